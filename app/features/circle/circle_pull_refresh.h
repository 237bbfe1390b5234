#pragma once
// The pull to refresh of the circle screens (drag, F5, Ctrl+R): `running`
// from the pull until the screen's load is over; a pull meanwhile does
// nothing.
#include "app_export.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

class QV_APP_EXPORT CirclePullRefresh : public QObject {
    Q_OBJECT

public:
    explicit CirclePullRefresh(QObject *parent = nullptr) : QObject(parent) {}

    bool running() const { return m_running; }
    // Starts `load` unless a refresh is running.
    void run(std::function<QCoro::Task<>()> load);

Q_SIGNALS:
    void runningChanged();

private:
    QCoro::Task<> runTask(std::function<QCoro::Task<>()> load);
    void setRunning(bool running);

    bool m_running = false;
};

} // namespace qv
