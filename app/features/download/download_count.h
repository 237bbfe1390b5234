#pragma once
// The number of unfinished downloads (queued, running or paused), observable
// from QML as DownloadCount.count.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT DownloadCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static DownloadCount &instance();
    static DownloadCount *create(QQmlEngine *, QJSEngine *);

    int count() const { return m_count; }

    // Recounts after the download feature is ready; never fails.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void countChanged();

private:
    DownloadCount() = default;
    void setCount(int count);

    int m_count = 0;
};

} // namespace qv
