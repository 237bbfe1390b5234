// Keeping playback going: the four-second watchdog tick (frozen picture, dead
// buffer, missing picture, drift), the jump-to-end check, an early end of the
// stream, libmpv's error texts with their 8-second debounce, and the moves
// that repair them or, failing that, say so.
#include "player_screen_state.h"

#include "app_snack_bar.h"
#include "av_sync_decision.h"
#include "clock.h"
#include "local_integrity.h"
#include "playback_recovery_rules.h"
#include "player_lifetime.h"
#include "player_render_prefs.h"
#include "player_tracks.h"
#include "qoe_fault.h"
#include "stream_link.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace qv {

namespace {

constexpr qint64 kWatchdogTickMs = StallMonitor::tickSeconds * 1000;
constexpr qint64 kMpvErrorDebounceMs = 8000;

PlayerWatchFilter &recoveryWatchFilter()
{
    static PlayerWatchFilter filter;
    return filter;
}

void recordPlayerFault(const QString &code, const QString &detail = {})
{
    QoeFault::record(code, QStringLiteral("player"), detail);
}

// Runs a recovery task whose failures end it quietly.
void runRecovery(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace

void PlayerScreenState::setWatchFilterForTest(PlayerWatchFilter filter)
{
    recoveryWatchFilter() = std::move(filter);
}

void PlayerScreenState::setPictureShown(bool shown)
{
    m_pictureReported = true;
    m_pictureShown = shown;
}

PlayerWatchReadings PlayerScreenState::watchReadings() const
{
    PlayerWatchReadings r;
    r.position = m_player->position();
    r.duration = m_player->duration();
    r.bufferEnd = m_player->bufferEnd();
    r.playing = m_player->isPlaying();
    r.buffering = m_player->isBuffering();
    r.hasPicture = m_pictureShown;
    r.avsync = m_player->playerProperty(QStringLiteral("avsync")).toString();
    if (recoveryWatchFilter())
        recoveryWatchFilter()(r);
    return r;
}

// ---------------------------------------------------------------- the tick

void PlayerScreenState::watchdogTick()
{
    if (m_disposed)
        return;
    const PlayerWatchReadings readings = watchReadings();
    runRecovery(checkAvSync(readings));
    checkStalled(readings);
    checkPicture(readings);
}

QCoro::Task<> PlayerScreenState::checkAvSync(PlayerWatchReadings readings)
{
    const std::optional<double> avsync = parseAvSync(readings.avsync);
    if (!avsync || m_disposed)
        co_return;
    const AvSyncDecision decision =
        decideAvSync(readings.buffering, readings.playing, m_tracks->avSyncDelay(), *avsync);
    if (decision.action == AvSyncAction::reseek) {
        if (m_driftReseeks >= 3)
            co_return;
        ++m_driftReseeks;
        m_tracks->setAvSyncDelay(0);
        auto seeking = PlayerLifetime::seekSafely(m_player, m_player->position());
        co_await seeking;
    } else if (decision.action == AvSyncAction::nudge) {
        m_tracks->setAvSyncDelay(decision.audioDelay);
    }
}

void PlayerScreenState::checkStalled(const PlayerWatchReadings &r)
{
    const StallAction action = m_stall.tick(playbackTime(r.bufferEnd), playbackTime(r.duration), r.playing,
                                            playbackTime(r.position), !isLocal());
    switch (action) {
    case StallAction::none:
        return;
    case StallAction::reconnect:
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("dead_link"));
        if (!m_disposed && !m_error)
            runRecovery(reopenFromHere(StreamCloseReason::deadLink));
        return;
    case StallAction::lostConnection:
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("dead_link_after_reconnect"));
        if (!m_disposed && !m_error)
            showLostConnection(r.position);
        return;
    case StallAction::giveUp:
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("decoder"));
        if (!m_disposed)
            giveUpText(QStringLiteral("This copy would not play. Try another quality or file."), {});
        return;
    case StallAction::retrySoftware:
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("decoder"));
        runRecovery(reopenWithSoftwareDecode(StreamCloseReason::stallRetry));
        return;
    }
}

void PlayerScreenState::checkPicture(const PlayerWatchReadings &r)
{
    // Without a video view there is no picture to miss.
    if (m_disposed || !m_pictureReported || !m_ready || m_relaunching || m_error)
        return;
    const PictureAction action =
        m_picture.tick(m_decoderErrorSeen, r.hasPicture, r.playing, qint64(r.position * 1000), m_softwareDecode,
                       m_softwareRender, m_userPaused, m_videoWidth);
    switch (action) {
    case PictureAction::none:
        return;
    case PictureAction::retrySoftwareDecode:
        recordPlayerFault(QStringLiteral("no_picture"), QStringLiteral("no_video_decoded"));
        runRecovery(reopenWithSoftwareDecode(StreamCloseReason::noPictureRetry));
        return;
    case PictureAction::retrySoftwareRender:
        recordPlayerFault(QStringLiteral("no_picture"), QStringLiteral("decoded_not_displayed"));
        relaunchWithSoftwareRender();
        return;
    case PictureAction::giveUp:
        recordPlayerFault(QStringLiteral("no_picture"), QStringLiteral("no_picture_giveup"));
        giveUpText(QStringLiteral("No picture from this copy on this device. Try another quality or file."),
                   QStringLiteral("No picture from this file on this device. Try another copy."));
        return;
    }
}

void PlayerScreenState::giveUpText(const QString &stream, const QString &local)
{
    // Without a text of its own, a local file says what the disk shows; the
    // disk is looked at only for a local file.
    if (!isLocal())
        showFailure(stream, false);
    else
        showFailure(local.isEmpty() ? localDiskFace() : local, false);
}

// ---------------------------------------------------------------- position and end

void PlayerScreenState::watchEndJump(double seconds)
{
    if (isLocal() || m_endJumpHandled || !m_lastSeekAtMs)
        return;
    const double duration = m_player->duration();
    const qint64 sinceSeek = Clock::instance().monotonicMs() - *m_lastSeekAtMs;
    if (duration > 300 && sinceSeek < 8000 && m_lastSeekTarget < duration - 45 && seconds >= duration - 3) {
        m_endJumpHandled = true;
        m_lastSeekAtMs.reset();
        recordPlayerFault(QStringLiteral("stream_stall"));
        m_resumeTarget = m_lastSeekTarget;
        runRecovery(recoverWithoutCache());
    }
}

void PlayerScreenState::onCompleted(bool completed)
{
    if (m_disposed)
        return;
    if (!completed) {
        hideNextPrompt();
        return;
    }
    const double duration = m_player->duration();
    if (m_reach.reachedEnd(playbackTime(duration))) {
        recordProgress(duration, true);
        if (m_sleep && m_sleep->choice == SleepTimerChoice::endOfItem) {
            sleepFired(true);
        } else if (hasNextEpisode()) {
            m_nextPromptShown = true;
            Q_EMIT viewChanged();
        }
        return;
    }
    if (!isLocal())
        onDeadEnd();
}

void PlayerScreenState::onDeadEnd()
{
    if (m_disposed || m_error)
        return;
    const PlaybackTime credible = m_reach.credible();
    if (credible <= PlaybackTime::zero())
        return;
    const StallAction action = m_stall.deadEnd(credible);
    if (action == StallAction::reconnect) {
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("dead_end"));
        runRecovery(reopenFromHere(StreamCloseReason::deadEnd, playbackSeconds(credible)));
    } else if (action == StallAction::lostConnection) {
        recordPlayerFault(QStringLiteral("stream_stall"), QStringLiteral("dead_end_after_reconnect"));
        showLostConnection(playbackSeconds(credible));
    }
}

// ---------------------------------------------------------------- error texts

bool PlayerScreenState::errorDebounceRunning() const { return m_mpvErrorTimer && m_mpvErrorTimer->isActive(); }

void PlayerScreenState::noteMpvError(const QString &text)
{
    if (m_disposed)
        return;
    if (mpvErrorLooksLikeVideoDecoderFailure(text))
        m_decoderErrorSeen = true;
    if (mpvErrorIsForbidden(text))
        m_linkForbidden = true;
    if (!m_positionSeen && mpvErrorIsNetwork(text))
        m_networkError = true;
    if (m_positionSeen)
        return;
    if (!m_mpvErrorTimer->isActive()) {
        m_mpvError = text;
        m_mpvErrorTimer->start(kMpvErrorDebounceMs);
    } else if (!mpvErrorLooksFatal(m_mpvError) && mpvErrorLooksFatal(text)) {
        m_mpvError = text;
    }
}

void PlayerScreenState::mpvErrorSettled()
{
    if (m_disposed || m_positionSeen || m_userPaused)
        return;
    if (!mpvErrorLooksFatal(m_mpvError) || m_error)
        return;
    if (!isLocal()) {
        const bool lapsing = m_session && streamLinkLapsing(m_session->expiresAt, Clock::instance().now());
        if (!m_reclaimed && (lapsing || m_linkForbidden)) {
            m_reclaimed = true;
            m_linkForbidden = false;
            m_renewTimer->stop();
            if (m_resumeTarget > 0)
                m_startAt = m_resumeTarget;
            dropSession(StreamCloseReason::linkLapsed);
            start();
            return;
        }
        if (m_networkError)
            showFailure(QStringLiteral("Could not reach the server. Check the connection and try again."), true);
        else
            showFailure(QStringLiteral("Could not start the stream."), false);
        return;
    }
    showFailure(localDiskFace(), false);
}

void PlayerScreenState::openThrew(int generation)
{
    // libmpv's texts of the failed open arrive with it: look once they are in.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (!isCurrent(generation) || m_error)
                return;
            if (!m_mpvErrorTimer->isActive())
                showFailure(QStringLiteral("Could not start the stream."), false);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- recovery moves

QCoro::Task<> PlayerScreenState::reopenFromHere(StreamCloseReason reason, std::optional<double> from)
{
    m_startAt = from.value_or(m_player->position());
    dropSession(reason);
    start();
    co_return;
}

QCoro::Task<> PlayerScreenState::reopenWithSoftwareDecode(StreamCloseReason reason)
{
    m_stall.markSoftwareTried();
    m_softwareDecode = true;
    auto setting = setMpvProperty(QStringLiteral("hwdec"), QStringLiteral("no"));
    co_await setting;
    if (m_disposed)
        co_return;
    auto reopening = reopenFromHere(reason);
    co_await reopening;
}

void PlayerScreenState::relaunchWithSoftwareRender()
{
    if (m_disposed || m_relaunching)
        return;
    const double position = m_player->position();
    PlayerRenderPrefs::instance().setSoftwareRender(true);
    showAppSnackBar(QStringLiteral("Switched to software rendering for this device."),
                    {.detail = QStringLiteral("The picture should appear in a moment."), .kind = AppSnackKind::info});
    closeForRelaunch(position);
}

QCoro::Task<> PlayerScreenState::recoverWithoutCache()
{
    m_mpvErrorTimer->stop();
    if (m_disposed || !m_session || m_session->url.isEmpty())
        co_return;
    QPointer<PlayerScreenState> self(this);
    const double target = m_resumeTarget > 0 ? m_resumeTarget : m_startAt;
    m_stall.reset();
    m_picture.reset();
    m_decoderErrorSeen = false;
    m_videoWidth.reset();
    m_positionSeen = false;
    m_reach.reset();
    m_reach.seekedTo(playbackTime(target));
    m_resumeSettled = false;
    const int generation = m_startGeneration;
    auto opening = PlayerLifetime::runSafely(m_player->open(m_session->url, target > 0 ? target : 0, !m_userPaused));
    if (!co_await opening || !self || !isCurrent(generation))
        co_return;
    if (m_error) {
        m_error.reset();
        m_errorRetryable = false;
        Q_EMIT viewChanged();
    }
    if (m_rate != 1.0) {
        auto rating = PlayerLifetime::runSafely(m_player->setRate(m_rate));
        co_await rating;
        if (!self || !isCurrent(generation))
            co_return;
    }
    auto reselecting = m_tracks->reselectSubtitle();
    co_await reselecting;
    if (!self || !isCurrent(generation))
        co_return;
    if (target > 0)
        armResumeFallback(target);
}

void PlayerScreenState::showLostConnection(double position)
{
    m_startAt = position;
    showFailure(QStringLiteral("The connection stopped. Check your internet, then try again."), true);
}

QString PlayerScreenState::localDiskFace()
{
    const QString path = localPath().value_or(QString());
    bool exists = false;
    bool readable = true;
    qint64 length = 0;
    try {
        const QFileInfo info(path);
        exists = info.exists() && info.isFile();
        length = exists ? info.size() : 0;
        if (exists) {
            QFile file(path);
            char byte = 0;
            readable = file.open(QIODevice::ReadOnly) && file.read(&byte, 1) >= 0;
        }
    } catch (...) {
        exists = false;
        readable = true;
    }
    const QString detail = !exists   ? QStringLiteral("file_on_disk=missing")
                           : !readable ? QStringLiteral("file_on_disk=unreadable")
                                       : QStringLiteral("file_on_disk=gave_up");
    recordPlayerFault(QStringLiteral("download_permanent_fail"), detail);
    return localGiveUpComplaint(exists, readable, length);
}

} // namespace qv
