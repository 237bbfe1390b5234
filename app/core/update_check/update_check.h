#pragma once
// UpdateCheck: reads the version feed on the service's web site, decides
// whether it offers a build newer than the running one, and publishes it in
// `available` for the update banner. At launch the check runs at most once a
// day; the settings can run it on request. A newer build is also handed to
// the silent background update.
#include "app_export.h"
#include "update_info.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT UpdateCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasAvailable READ hasAvailable NOTIFY availableChanged)

public:
    static inline const QString kCheckedKey = QStringLiteral("qv:update:checked:v1");
    static inline const QString kSkippedKey = QStringLiteral("qv:update:skipped:v1");
    static constexpr qint64 kDayMs = 24LL * 3600 * 1000;
    static constexpr qint64 kFeedTimeoutMs = 10000;
    static constexpr qint64 kFeedMaxBytes = 1024 * 1024;

    static UpdateCheck *instance();
    static UpdateCheck *create(QQmlEngine *, QJSEngine *);

    // The offered build, or nothing.
    static std::optional<UpdateInfo> available();
    static void setAvailable(std::optional<UpdateInfo> info);
    bool hasAvailable() const { return m_available.has_value(); }

    // "/app/version.json" on the service's web site, and the beta feed beside it.
    static QString feedUrl();
    static QString betaFeedUrl();

    // Reads the main feed and, for an administrator, the beta feed. Never fails.
    static QCoro::Task<UpdateFetch> fetch();
    // Reads one feed. Never fails.
    static QCoro::Task<UpdateFetch> read(QString url);

    // True when a launch check may run now; records the time.
    static bool claimDailySlot();
    // The launch check; never fails.
    static QCoro::Task<> checkOnLaunch();
    // Stages a newer build silently and shows it unless skipped.
    static QCoro::Task<> offer(UpdateInfo info);

    static bool isSkipped(qint64 build);
    static void skip(qint64 build);
    static void unskip();
    static void reveal(UpdateInfo info);

    // Forgets the offer, as a fresh process (tests).
    static void resetForTest();

Q_SIGNALS:
    void availableChanged();

private:
    UpdateCheck() = default;
    std::optional<UpdateInfo> m_available;
};

} // namespace qv
