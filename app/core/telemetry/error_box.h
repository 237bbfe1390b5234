#pragma once
// The client's unexpected errors, kept in a bounded queue that is spooled to
// "<support>/error_box/spool.json" and uploaded to the service in batches of
// at most 20, a few seconds after they arrive, backing off after a failure.
// Process-wide and static; it never throws and never shows anything.
#include "app_export.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace qv {

class QV_APP_EXPORT ErrorBox {
public:
    enum Severity : int { Warning = 13, Error = 17, Fatal = 21 };

    // Once per process: installs the uncaught-error hooks (Qt's message
    // handler, std::set_terminate), starts resolving the install id and loads
    // the spool. Records made before init are ignored.
    static void init();

    // Queues one report: "<context>: <error>" (or the error alone).
    static void record(const QString &error, const QString &context, int severity = Error);
    static void record(const std::exception &error, const QString &context, int severity = Error);

    // Writes the queue to the spool now, synchronously (window close,
    // start-up watchdog), after any write the spool worker has in hand.
    static void flushToDiskNow();
    // Waits until the spool worker has written what it was given.
    static void waitForSpoolWrites();

    // The install id: 32 lower-case hexadecimal characters, created once and
    // kept in the preferences.
    static QCoro::Task<QString> installId();

    // What a task started from an event handler or a timer calls with an
    // error that escaped it. Answers whether the error counts as handled: a
    // refusal of the service (ApiException with a 4xx status other than 401)
    // is dropped with a log line; anything else is reported as fatal.
    static bool reportUncaught(std::exception_ptr error);

    // Awaits `task` and hands whatever escapes it to reportUncaught, so that
    // nothing reaches the event loop: for tasks started from event handlers
    // and timers.
    static QCoro::Task<> guard(QCoro::Task<> task);

    // A failure of the web view (kind "creation": the view could not be
    // created; "detached": it failed after its host went away). The first of
    // each kind in a process is reported, repeats are only logged.
    static void recordWebViewFault(const QString &kind, const QString &error, int severity = Error);

    // The platform named in reports, the app header and the feed: "linux" here.
    static QString surface();
    // The version text "1.9.9+2555", its name "1.9.9" and its build 2555.
    static QString appVersionText();
    static QString versionNameOf(const QString &versionText);
    static int buildNumberOf(const QString &versionText);

    // ---- wiring ----
    // Sends one batch body; throws on failure. By default the batch goes to
    // "/api/errors/ingest" through ApiClient::postJsonQuiet.
    using Uploader = std::function<QCoro::Task<>(QJsonObject body, QString installId)>;
    static void setUploader(Uploader uploader);
    // The signed-in user's id (empty: nobody). Installed by the sign-in service.
    static void setUserIdProvider(std::function<QString()> provider);
    // Where the application-support folder is (empty: none). Defaults to
    // AppStorage::support().
    static void setSupportDirProvider(std::function<QString()> provider);
    // Reads and writes the stored install id; a failing store throws. By
    // default the preference "qv:errorbox:install:v1" of AppStorage.
    struct InstallIdStore {
        std::function<QString()> read;
        std::function<void(const QString &)> write;
    };
    static void setInstallIdStore(InstallIdStore store);

    // ---- inspection for tests ----
    static QList<QJsonObject> pendingEnvelopes();
    static bool isFlushScheduled();
    // Drops all state and uninstalls the hooks, as a fresh process would start.
    static void resetForTest();
    // Runs on the thread that writes the spool, before each write (tests).
    static void setSpoolWriteHook(std::function<void()> hook);

    static constexpr int kMaxReports = 200;
    static constexpr qint64 kMaxWeight = 262144;
    static constexpr int kBatch = 20;
    static constexpr qint64 kFlushDelayMs = 5000;
    static constexpr qint64 kBackOffMs = 120000;
    static constexpr qint64 kLeftoverDelayMs = 10000;
};

} // namespace qv
