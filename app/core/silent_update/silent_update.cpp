/*
 * Prepares a newer build while the client runs and starts its installer when the main window
 * closes. Staging restores or downloads the build, records it in one process-wide state and
 * registers a close listener; that listener checks the recorded build again and starts the
 * install. Errors on the way are logged and not passed on to the caller.
 */
#include "silent_update.h"

#include "log.h"
#include "mac_window.h"
#include "update_download.h"

#include <optional>

namespace qv {

namespace {

struct SilentUpdateState {
    std::optional<UpdateInfo> staged;
    bool armed = false;
    bool applied = false;
    MacWindow::ListenerId listener = 0;
};

SilentUpdateState &silentUpdateState()
{
    static SilentUpdateState state;
    return state;
}

void silentUpdateLog(const QString &text)
{
    log(u"update", text);
}

QCoro::Task<> silentUpdateInstall()
{
    try {
        auto installing = UpdateDownload::installWhileClosing();
        const UpdateInstall answer = co_await installing;
        if (answer == UpdateInstall::failed)
            silentUpdateLog(QStringLiteral("silent install refused: the installer did not start"));
    } catch (const std::exception &error) {
        silentUpdateLog(QStringLiteral("silent install refused: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<> SilentUpdate::stage(UpdateInfo info)
{
    try {
        if (!info.isNewer() || !UpdateDownload::canInstall())
            co_return;
        auto restoring = UpdateDownload::restore(info);
        co_await restoring;
        UpdateStage stage = UpdateDownload::state().stage;
        if (stage == UpdateStage::running)
            co_return;
        if (stage != UpdateStage::ready) {
            auto starting = UpdateDownload::start(info, true);
            co_await starting;
        }
        // Read again after the waits: the download may have ended otherwise, or the file held may
        // belong to another build.
        if (UpdateDownload::state().stage != UpdateStage::ready || !UpdateDownload::holdsApkFor(info))
            co_return;
        SilentUpdateState &s = silentUpdateState();
        s.staged = info;
        // The listener is added once; a later stage() only replaces the build it will install.
        if (!s.armed) {
            s.armed = true;
            s.listener = MacWindow::addWillCloseListener(&SilentUpdate::applyNow);
        }
    } catch (const std::exception &error) {
        silentUpdateLog(QStringLiteral("silent stage skipped: ") + QString::fromUtf8(error.what()));
    }
}

void SilentUpdate::applyNow()
{
    SilentUpdateState &s = silentUpdateState();
    if (s.applied || !s.staged || !UpdateDownload::holdsApkFor(*s.staged))
        return;
    // Set before the install starts, so a second close event does not start another. It stays set
    // after a failure, and staging another build does not clear it.
    s.applied = true;
    auto installing = silentUpdateInstall();
    // Nobody waits for this task, which is why silentUpdateInstall() catches and logs errors
    // itself.
    Q_UNUSED(installing);
}

void SilentUpdate::markApplied()
{
    silentUpdateState().applied = true;
}

bool SilentUpdate::armed()
{
    return silentUpdateState().armed;
}

void SilentUpdate::resetForTest()
{
    SilentUpdateState &s = silentUpdateState();
    if (s.armed)
        MacWindow::removeWillCloseListener(s.listener);
    s = {};
}

} // namespace qv
