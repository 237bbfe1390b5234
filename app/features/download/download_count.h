#pragma once
// The number of unfinished downloads (queued, running or paused), observable
// from QML as DownloadCount.count. While the number is above 0 and someone
// listens, it is recounted every 3 seconds.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT DownloadCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr qint64 kRepollMs = 3000;

    static DownloadCount &instance();
    static DownloadCount *create(QQmlEngine *, QJSEngine *);

    int count() const { return m_count; }
    bool repollPending() const;

    // Recounts after the download feature is ready; never fails.
    QCoro::Task<> refresh();
    // The badge asks for a recount without waiting for it.
    Q_INVOKABLE void requestRefresh();
    // The badge's texts.
    Q_INVOKABLE static QString badgeText(int count);
    Q_INVOKABLE static QString accessibleText(int count);

Q_SIGNALS:
    void countChanged();

private:
    DownloadCount() = default;
    void setCount(int count);

    int m_count = 0;
    ClockTimer *m_repoll = nullptr;
};

} // namespace qv
