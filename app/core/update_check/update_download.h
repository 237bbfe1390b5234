#pragma once
// UpdateDownload: fetches an offered build's AppImage into the private
// staging folder, verifies it against the feed's SHA-256 digest, and installs
// it by handing it to the replace script, which swaps it in after the client
// has quit. One download at a time for the whole process; the update card
// and the silent background update share its state.
#include "app_export.h"
#include "update_info.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QNetworkReply;

namespace qv {

enum class UpdateStage { idle, running, ready, failed };

struct QV_APP_EXPORT UpdateDownloadState {
    UpdateStage stage = UpdateStage::idle;
    qint64 received = 0;
    // 0 when the size was not announced.
    qint64 total = 0;
    std::optional<QString> filePath;
    bool minimised = false;

    // received / total in 0..1, or nothing when the size is unknown.
    std::optional<double> fraction() const;
    bool operator==(const UpdateDownloadState &) const = default;
};

enum class UpdateInstall { started, failed };

class QV_APP_EXPORT UpdateDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "idle", "running", "ready" or "failed".
    Q_PROPERTY(QString stage READ stageName NOTIFY stateChanged)
    Q_PROPERTY(qint64 received READ received NOTIFY stateChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
    Q_PROPERTY(bool minimised READ minimised NOTIFY stateChanged)

public:
    static constexpr qint64 kProgressBytes = 262144;
    static constexpr qint64 kProgressMs = 200;
    static constexpr qint64 kTimeoutMs = 20000;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kQuitDelayMs = 1200;
    static constexpr qint64 kCloseDeadlineMs = 10000;
    // Ends the process after `ms` whatever the event loop does meanwhile.
    static void armCloseDeadline(qint64 ms);
    static inline const QString kFaultFile = QStringLiteral("install-fault.log");
    static constexpr qint64 kFaultMaxBytes = 4096;

    static UpdateDownload *instance();
    static UpdateDownload *create(QQmlEngine *, QJSEngine *);

    static UpdateDownloadState state();
    static QString stageName(UpdateStage stage);
    QString stageName() const { return stageName(m_state.stage); }
    qint64 received() const { return m_state.received; }
    qint64 total() const { return m_state.total; }
    bool minimised() const { return m_state.minimised; }

    // Downloads and verifies the build's image; ignored while one runs and
    // when this copy cannot update itself.
    static QCoro::Task<> start(UpdateInfo info, bool background = false);
    // Brings the state in line with what is staged on disk for the build.
    static QCoro::Task<> restore(UpdateInfo info);
    // Hands the staged image to the replace script; with `relaunch` the new
    // build opens once it is in place. The client then closes.
    static QCoro::Task<UpdateInstall> install(bool relaunch = true);
    // The same, for the install at window close: the client is closing already.
    static QCoro::Task<UpdateInstall> installWhileClosing();
    static void cancel();
    static void minimise();
    static void expand();
    // True when the staged image is this build's.
    static bool holdsApkFor(const UpdateInfo &info);
    // Why the last install was refused, for the user; nothing when it was not.
    static std::optional<QString> installHint();
    // True when this copy can replace itself.
    static bool canInstall();

    // The next-launch report of an install that did not take.
    static QCoro::Task<> reportInstallFault();
    // At launch: removes staged images not newer than the running build and
    // what an interrupted swap left beside the AppImage.
    static void sweepStaging();
    // The running build has drawn its first frame: the previous build that
    // an install kept aside is no longer needed.
    static void firstFrameShown();

    // "updates" in the private cache folder, owned by this user and 0700;
    // nothing when it cannot be made so.
    static std::optional<QString> stagingDir();
    static QString imageFileName(qint64 build);

    // ---- seams for tests ----
    // What ends the client after a started install (default: the window's
    // normal close path, with a hard deadline).
    static void setQuitHandler(std::function<void()> handler);
    // The process id the script waits for (default: this process).
    static void setClientPid(std::optional<qint64> pid);
    static void resetForTest();
    // Puts the state as views would see it (view tests).
    static void setStateForTest(UpdateDownloadState state) { publish(std::move(state)); }

Q_SIGNALS:
    void stateChanged();

private:
    UpdateDownload() = default;
    static void publish(UpdateDownloadState next);
    static QCoro::Task<UpdateInstall> installImpl(bool relaunch, bool closeClient);
    static void replaceApplication(const QString &image, bool relaunch, bool closeClient);

    UpdateDownloadState m_state;
    bool m_cancel = false;
    QNetworkReply *m_reply = nullptr;
    std::optional<QString> m_hint;
    // The digest the staged image was verified against.
    QString m_stagedDigest;
};

} // namespace qv
