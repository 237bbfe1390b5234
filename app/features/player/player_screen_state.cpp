#include "player_screen_state.h"

#include "api_exception.h"
#include "app_storage.h"
#include "auth_service.h"
#include "clock.h"
#include "continue_watching.h"
#include "episode_label.h"
#include "interactions_store.h"
#include "language_codes.h"
#include "local_integrity.h"
#include "mac_window.h"
#include "player_lifetime.h"
#include "player_render_prefs.h"
#include "playback_recovery_rules.h"
#include "player_tracks.h"
#include "qoe_fault.h"
#include "stream_api.h"
#include "stream_link.h"

#include <QtCore/QFileInfo>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qint64 kScreenProgressEveryMs = 10000;
constexpr qint64 kScreenResumeFallbackMs = 20000;

QVariantMap &screenPlayerOptions()
{
    static QVariantMap options;
    return options;
}

} // namespace

QString subtitleAdFilter()
{
    static const QStringList patterns = {
        QStringLiteral("opensubtitles"),
        QStringLiteral("subscene"),
        QStringLiteral("podnapisi"),
        QStringLiteral("addic7ed"),
        QStringLiteral("saveanilluminati"),
        QStringLiteral("yts\\.(mx|am|lt|ag)"),
        QStringLiteral("yify"),
        QStringLiteral("rarbg"),
        QStringLiteral("advertise your (product|brand)"),
        QStringLiteral("become a? ?vip member"),
        QStringLiteral("watch any video online"),
        QStringLiteral("support us and become"),
    };
    return patterns.join(QLatin1Char(','));
}

QString subCodepageProperty(const QString &codePage)
{
    return codePage == u"auto" ? codePage : QStringLiteral("+") + codePage;
}

std::optional<PlayerTrack> preferredAudio(const QList<PlayerTrack> &tracks, const QString &language)
{
    for (const PlayerTrack &t : tracks) {
        if (t.type != u"audio")
            continue;
        if (canonicalLanguage(t.language) == std::optional<QString>(language))
            return t;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- creation

PlayerScreenState::PlayerScreenState(PlayerOpenArgs args, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_softwareRender(PlayerRenderPrefs::instance().softwareRender())
{
    m_player = new MpvPlayer(this, screenPlayerOptions());
    m_tracks = new PlayerTracks(m_player, m_args.contentId, this);
    // The title's audio choices: the playing file's tracks, then the
    // languages the other options offer.
    const auto titleAudioChoices = [this] {
        QList<AudioTrackInfo> tracks;
        for (const PlayerTrack &t : m_player->tracksOfType(QStringLiteral("audio")))
            tracks.append(AudioTrackInfo{QString::number(t.id), t.language.isEmpty() ? std::nullopt
                                                                                    : std::optional(t.language)});
        return audioChoices(m_options, current(), tracks);
    };
    m_tracks->setLink({titleAudioChoices, [this](const StreamOption &option) { switchQualityTo(option); },
                       [this](PlaybackProblem problem) { reportProblem(problem); },
                       [this] { return catalogueEpisode(); }, [this] { Q_EMIT controlsWakeRequested(); }});
    m_startOver = m_args.startOver;
    m_progressTimer = new ClockTimer(this);
    m_progressTimer->setSingleShot(false);
    connect(m_progressTimer, &ClockTimer::timeout, this, [this] { recordProgress(); });
    m_resumeFallbackTimer = new ClockTimer(this);
    m_resumeFallbackTimer->setSingleShot(true);
    connect(m_resumeFallbackTimer, &ClockTimer::timeout, this, &PlayerScreenState::resumeFallbackFired);
    m_sleepTimer = new ClockTimer(this);
    m_sleepTimer->setSingleShot(true);
    connect(m_sleepTimer, &ClockTimer::timeout, this, [this] { sleepFired(); });
    m_renewTimer = new ClockTimer(this);
    m_renewTimer->setSingleShot(true);
    connect(m_renewTimer, &ClockTimer::timeout, this, [this] {
        // A copy: the action may arm the next one.
        const std::function<void()> action = m_renewAction;
        if (action && !m_disposed)
            action();
    });
    m_watchdogTimer = new ClockTimer(this);
    m_watchdogTimer->setSingleShot(false);
    connect(m_watchdogTimer, &ClockTimer::timeout, this, &PlayerScreenState::watchdogTick);
    m_mpvErrorTimer = new ClockTimer(this);
    m_mpvErrorTimer->setSingleShot(true);
    connect(m_mpvErrorTimer, &ClockTimer::timeout, this, &PlayerScreenState::mpvErrorSettled);
}

PlayerScreenState::~PlayerScreenState()
{
    dispose();
}

void PlayerScreenState::setPlayerOptionsForTest(const QVariantMap &options)
{
    screenPlayerOptions() = options;
}

void PlayerScreenState::begin()
{
    if (m_begun || m_disposed)
        return;
    m_begun = true;
    m_startAt = m_args.startAtSeconds.value_or(0);
    if (m_args.series) {
        m_seasonKey = m_args.series->seasonKey;
        m_episodes = m_args.series->episodes;
        m_episodeIndex = m_args.series->episodeIndex;
        // The playing episode in its own release; the other releases of the
        // season join when the player's season tools load them.
        const std::optional<StreamEpisode> ep = episode();
        const std::optional<SeasonVariant> variant = m_args.series->catalogue.variant(*m_seasonKey);
        if (ep)
            m_options = {StreamOption::fromEpisode(*ep, variant.value_or(SeasonVariant{*m_seasonKey, {}, {}, {}}))};
    } else {
        m_options = m_args.options;
    }
    m_localRun = m_args.localRun;
    auto tuning = tune();
    Q_UNUSED(tuning);
    m_progressTimer->start(kScreenProgressEveryMs);
    m_watchdogTimer->start(StallMonitor::tickSeconds * 1000);
    connect(m_player, &PlayerBackend::playingChanged, this, &PlayerScreenState::onPlaying);
    connect(m_player, &PlayerBackend::completedChanged, this, &PlayerScreenState::onCompleted);
    connect(m_player, &PlayerBackend::errorText, this, &PlayerScreenState::noteMpvError);
    // libmpv's warnings that say why a link failed (a 403, a refused or lost
    // connection) join its error texts.
    connect(m_player, &MpvPlayer::logMessage, this,
            [this](const QString &prefix, const QString &level, const QString &text) {
                if (level != u"warn")
                    return;
                const QString line = prefix == u"ffmpeg" ? text : prefix + QStringLiteral(": ") + text;
                if (mpvErrorIsForbidden(line) || mpvErrorIsNetwork(line))
                    noteMpvError(line);
            });
    m_willCloseListener = MacWindow::addWillCloseListener([self = QPointer(this)] {
        if (self)
            self->recordProgress();
    });
    MacWindow::attachPlayer(
        [self = QPointer(this)](const QString &command) {
            if (self)
                self->onWindowCommand(command);
        },
        this);
    connect(m_player, &PlayerBackend::positionChanged, this, &PlayerScreenState::onPosition);
    // Positions that come before a new file starts are the previous file's
    // last ones: they say nothing of whether the new one plays, and must not
    // hide the errors of an open that fails.
    connect(m_player, &MpvPlayer::fileStarted, this, [this] { m_positionSeen = false; });
    connect(m_player, &PlayerBackend::videoParamsChanged, this, &PlayerScreenState::onVideoParams);
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
    m_tracks->loadPreferences();
    beginScreenView();
    prefetchEpisodeMeta();
}

void PlayerScreenState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_begun) {
        MacWindow::removeWillCloseListener(m_willCloseListener);
        MacWindow::detachPlayer(this);
        recordProgress();
        disposeScreenView();
    }
    disconnect(m_player, nullptr, this, nullptr);
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_progressTimer->stop();
    m_resumeFallbackTimer->stop();
    m_sleepTimer->stop();
    m_renewTimer->stop();
    m_watchdogTimer->stop();
    m_mpvErrorTimer->stop();
    dropSession(StreamCloseReason::closed);
    m_tracks->dispose();
    m_player->dispose();
    // A start waiting for the video view gives up.
    if (!m_videoReadyResult.isDone())
        m_videoReadyResult.resolve(false);
}

void PlayerScreenState::videoReady()
{
    m_videoIsReady = true;
    if (!m_videoReadyResult.isDone())
        m_videoReadyResult.resolve(true);
}

// ---------------------------------------------------------------- sessions

void PlayerScreenState::closeSessionQuietly(const QString &token, StreamCloseReason reason)
{
    // The closing of a session never holds up or fails its caller.
    auto closing = StreamApi::close(token, reason);
    Q_UNUSED(closing);
}

void PlayerScreenState::dropSession(StreamCloseReason reason)
{
    m_renewTimer->stop();
    m_renewAction = {};
    if (const std::optional<StreamSession> held = std::exchange(m_session, std::nullopt))
        closeSessionQuietly(held->sessionToken, reason);
}

double PlayerScreenState::driftCorrection() const
{
    return m_tracks->avSyncDelay();
}

CatalogueEpisode PlayerScreenState::catalogueEpisode() const
{
    std::optional<QString> label;
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        label = m_localRun->episodes[m_localRun->index].label;
    else if (const std::optional<StreamEpisode> ep = episode(); ep && isSeries())
        label = ep->label;
    else if (!isSeries() && !m_args.localIsSeries)
        return {};
    CatalogueEpisode where;
    where.episodic = true;
    if (const std::optional<EpisodeLabel> parsed = parseEpisodeLabel(label)) {
        where.season = parsed->season;
        where.episode = parsed->episode;
    }
    return where;
}

// ---------------------------------------------------------------- views

std::optional<StreamOption> PlayerScreenState::current() const
{
    if (m_optionIndex < 0 || m_optionIndex >= m_options.size())
        return std::nullopt;
    return m_options[m_optionIndex];
}

std::optional<StreamEpisode> PlayerScreenState::episode() const
{
    if (m_episodeIndex < 0 || m_episodeIndex >= m_episodes.size())
        return std::nullopt;
    return m_episodes[m_episodeIndex];
}

std::optional<QString> PlayerScreenState::fileKey() const
{
    if (isLocal())
        return std::nullopt;
    const std::optional<StreamOption> c = current();
    return c ? std::optional<QString>(c->fileKey()) : std::nullopt;
}

std::optional<QString> PlayerScreenState::localPath() const
{
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        return m_localRun->episodes[m_localRun->index].path;
    return m_args.localPath;
}

// ---------------------------------------------------------------- tune

QCoro::Task<> PlayerScreenState::setMpvProperty(QString name, QVariant value)
{
    try {
        auto setting = m_player->setPlayerProperty(name, value);
        co_await setting;
    } catch (...) {
    }
}

QCoro::Task<> PlayerScreenState::tune()
{
    QPointer<PlayerScreenState> self(this);
    const QList<std::pair<QString, QString>> before = {
        {QStringLiteral("hwdec"), m_softwareDecode ? QStringLiteral("no") : QStringLiteral("auto-safe")},
        {QStringLiteral("sub-visibility"), QStringLiteral("no")},
        {QStringLiteral("sub-auto"), QStringLiteral("fuzzy")},
        {QStringLiteral("subs-with-matching-audio"), QStringLiteral("yes")},
    };
    for (const auto &[name, value] : before) {
        auto setting = setMpvProperty(name, value);
        co_await setting;
        if (!self || m_disposed)
            co_return;
    }
    const QList<std::pair<QString, QString>> after = {
        {QStringLiteral("sub-filter-regex"), subtitleAdFilter()},
        {QStringLiteral("sub-filter-regex-enable"), QStringLiteral("yes")},
        {QStringLiteral("cache"), QStringLiteral("yes")},
        {QStringLiteral("cache-secs"), QStringLiteral("60")},
        {QStringLiteral("cache-pause-initial"), QStringLiteral("no")},
        {QStringLiteral("cache-pause"), QStringLiteral("yes")},
        {QStringLiteral("cache-pause-wait"), QStringLiteral("2")},
        {QStringLiteral("demuxer-max-bytes"), QStringLiteral("67108864")},
        {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("50331648")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("8")},
        {QStringLiteral("hr-seek"), QStringLiteral("no")},
        {QStringLiteral("hr-seek-framedrop"), QStringLiteral("yes")},
        {QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("2")},
        {QStringLiteral("demuxer-lavf-probesize"), QStringLiteral("8388608")},
        {QStringLiteral("stream-lavf-o"),
         QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,multiple_requests=1")},
        {QStringLiteral("user-agent"),
         QStringLiteral("Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 "
                        "Mobile Safari/537.36")},
    };
    for (const auto &[name, value] : after) {
        auto setting = setMpvProperty(name, value);
        co_await setting;
        if (!self || m_disposed)
            co_return;
    }
}

// ---------------------------------------------------------------- start

void PlayerScreenState::start()
{
    if (m_disposed)
        return;
    const int generation = ++m_startGeneration;
    if (isLocal()) {
        auto starting = startLocalTask(generation);
        Q_UNUSED(starting);
    } else {
        auto starting = startStreamTask(generation);
        Q_UNUSED(starting);
    }
}

void PlayerScreenState::showFailure(const QString &text, bool retryable)
{
    m_error = text;
    m_errorRetryable = retryable;
    m_ready = true;
    Q_EMIT viewChanged();
}

QCoro::Task<> PlayerScreenState::startStreamTask(int generation)
{
    QPointer<PlayerScreenState> self(this);
    m_playedOnce = false;
    m_mpvErrorTimer->stop();
    m_positionSeen = false;
    // What libmpv said of the previous file speaks for this one no more.
    m_linkForbidden = false;
    m_networkError = false;
    m_picture.reset();
    m_decoderErrorSeen = false;
    const std::optional<StreamOption> option = current();
    if (!option) {
        showFailure(QStringLiteral("Nothing to play here."), false);
        co_return;
    }
    try {
        StreamSession session;
        if (m_preclaimed) {
            session = *std::exchange(m_preclaimed, std::nullopt);
        } else {
            auto claiming = StreamApi::claim(option->channelId, m_args.contentId, option->messageId,
                                             option->sizeBytes, m_args.title);
            session = co_await claiming;
        }
        // A screen closed meanwhile, or a newer start, will not play this
        // session: it is closed here rather than left open on the service.
        if (!self || !isCurrent(generation)) {
            closeSessionQuietly(session.sessionToken, StreamCloseReason::abandoned);
            co_return;
        }
        m_session = session;
        m_ready = true;
        Q_EMIT viewChanged();
        scheduleRenew(session);
        if (isSeries()) {
            auto variants = loadVariants();
            Q_UNUSED(variants);
        }

        double startAt = m_startAt;
        if (startAt <= 0 && !m_startOver && m_args.contentId) {
            const std::optional<StreamEpisode> ep = episode();
            const qint64 saved = ContinueWatching::instance().positionFor(
                *m_args.contentId, isSeries() ? m_seasonKey : std::nullopt,
                isSeries() ? std::optional<qint64>(m_episodeIndex) : std::nullopt, option->fileKey());
            if (saved > 0)
                startAt = double(saved);
        }
        m_startAt = 0;
        m_startOver = false;
        m_driftReseeks = 0;
        m_userPaused = false;
        m_resumeSettled = false;
        m_positionSeen = false;
        m_reach.reset();
        m_reach.seekedTo(playbackTime(startAt));
        m_videoWidth.reset();
        const QString location = session.url;
        if (startAt > 0)
            m_resumeTarget = startAt;
        auto applying = m_tracks->applyForStart();
        co_await applying;
        if (!self || !isCurrent(generation))
            co_return;
        auto opening = openWhenViewReady(location, startAt, generation);
        if (!co_await opening)
            co_return;
        auto placing = startWithinFile(location, startAt, generation);
        startAt = co_await placing;
        if (!self || !isCurrent(generation))
            co_return;
        if (m_userPaused) {
            auto pausing = m_player->pause();
            co_await pausing;
            if (!self || !isCurrent(generation))
                co_return;
        }
        if (startAt > 0)
            armResumeFallback(startAt);
        if (m_rate != 1.0) {
            auto rating = m_player->setRate(m_rate);
            co_await rating;
            if (!self || !isCurrent(generation))
                co_return;
        }
        const QString audioLanguage = m_tracks->audioLanguage();
        const std::optional<PlayerTrack> audio = m_player->currentTrack(QStringLiteral("audio"));
        if (!audio || canonicalLanguage(audio->language) != std::optional<QString>(audioLanguage)) {
            if (const std::optional<PlayerTrack> wanted = preferredAudio(m_player->tracks(), audioLanguage)) {
                try {
                    auto selecting = m_player->selectAudioTrack(QString::number(wanted->id));
                    co_await selecting;
                } catch (...) {
                }
                if (!self || !isCurrent(generation))
                    co_return;
            }
        }
        auto reselecting = m_tracks->reselectSubtitle();
        co_await reselecting;
    } catch (const ApiException &e) {
        if (!self || !isCurrent(generation))
            co_return;
        QoeFault::record(QStringLiteral("stream_claim_refused"), QStringLiteral("player"), e.faultClass());
        if (e.failure == ApiFailure::none) {
            showFailure(e.status == 429 ? QStringLiteral("Could not start playback. Try again.") : e.message, false);
        } else {
            showFailure(QStringLiteral("Could not reach the server. Check the connection and try again."), true);
        }
    } catch (...) {
        if (!self || !isCurrent(generation))
            co_return;
        openThrew(generation);
    }
}

QCoro::Task<bool> PlayerScreenState::openWhenViewReady(QString location, double startAt, int generation)
{
    QPointer<PlayerScreenState> self(this);
    m_mediaOpened = true;
    if (!m_videoIsReady) {
        SharedResult<bool> viewReady = m_videoReadyResult;
        co_await viewReady;
        if (!self || !isCurrent(generation))
            co_return false;
    }
    auto opening = m_player->open(location, startAt, true);
    co_await opening;
    co_return self && isCurrent(generation);
}

QCoro::Task<double> PlayerScreenState::startWithinFile(QString location, double startAt, int generation)
{
    // A saved place of a longer copy can lie past this file's end. libmpv
    // would start on the last frames (or wait on a link for bytes past them),
    // and playing them would count as having played to the end: the next
    // episode would follow. The file opens again at its start instead (a
    // seek would wait behind the read still pending for that place).
    const double duration = m_player->playerProperty(QStringLiteral("duration")).toDouble();
    if (startAt <= 0 || duration <= 0 || startAt < duration)
        co_return startAt;
    QPointer<PlayerScreenState> self(this);
    m_resumeTarget = 0;
    m_reach.reset();
    auto opening = m_player->open(location, 0, true);
    co_await opening;
    if (!self || !isCurrent(generation))
        co_return startAt;
    co_return 0.0;
}

QCoro::Task<> PlayerScreenState::startLocalTask(int generation)
{
    QPointer<PlayerScreenState> self(this);
    m_playedOnce = false;
    m_picture.reset();
    m_decoderErrorSeen = false;
    const QString path = localPath().value_or(QString());
    std::optional<LocalBytesVerdict> verdict;
    try {
        const QFileInfo info(path);
        const bool exists = info.exists() && info.isFile();
        const std::optional<qint64> expected =
            path == m_args.localPath ? m_args.localExpectedBytes : std::nullopt;
        verdict = judgeLocalBytes(exists, expected, exists ? info.size() : 0);
    } catch (...) {
    }
    if (verdict) {
        QoeFault::record(QStringLiteral("download_permanent_fail"), QStringLiteral("player"), verdict->detail);
        showFailure(verdict->message, false);
        co_return;
    }
    m_driftReseeks = 0;
    double startAt = m_startAt;
    const bool localSeries = m_args.localIsSeries || m_localRun.has_value();
    const std::optional<LocalEpisodeIdentity> identity =
        m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size()
            ? localEpisodeIdentity(m_localRun->episodes[m_localRun->index].label)
            : std::nullopt;
    if (startAt <= 0 && !m_startOver && m_args.contentId && (!localSeries || identity)) {
        const qint64 saved = ContinueWatching::instance().positionFor(
            *m_args.contentId, identity ? std::optional<QString>(identity->seasonKey) : std::nullopt,
            identity ? std::optional<qint64>(identity->episode) : std::nullopt);
        if (saved > 0)
            startAt = double(saved);
    }
    m_startAt = 0;
    m_startOver = false;
    if (startAt > 0)
        m_resumeTarget = startAt;
    m_reach.reset();
    m_reach.seekedTo(playbackTime(startAt));
    m_videoWidth.reset();
    try {
        auto applying = m_tracks->applyForStart();
        co_await applying;
        if (!self || !isCurrent(generation))
            co_return;
        auto opening = openWhenViewReady(path, startAt, generation);
        if (!co_await opening)
            co_return;
        auto placing = startWithinFile(path, startAt, generation);
        startAt = co_await placing;
        if (!self || !isCurrent(generation))
            co_return;
        if (startAt > 0)
            armResumeFallback(startAt);
        if (m_rate != 1.0) {
            auto rating = m_player->setRate(m_rate);
            co_await rating;
            if (!self || !isCurrent(generation))
                co_return;
        }
        auto reselecting = m_tracks->reselectSubtitle();
        co_await reselecting;
        if (!self || !isCurrent(generation))
            co_return;
        m_ready = true;
        Q_EMIT viewChanged();
    } catch (...) {
        if (!self || !isCurrent(generation))
            co_return;
        openThrew(generation);
    }
}

void PlayerScreenState::close()
{
    if (!m_disposed)
        Q_EMIT closeRequested();
}

void PlayerScreenState::togglePlayPause()
{
    if (m_disposed)
        return;
    m_userPaused = m_player->isPlaying();
    auto toggling = PlayerLifetime::runSafely(m_player->playOrPause());
    PlayerLifetime::letRun(std::move(toggling));
}

// ---------------------------------------------------------------- events

void PlayerScreenState::onPlaying(bool playing)
{
    if (m_disposed)
        return;
    if (!playing)
        recordProgress();
    if (playing && !m_playedOnce)
        m_playedOnce = true;
    if (playing)
        hideNextPrompt();
}

void PlayerScreenState::resetStallGuard()
{
    m_stall.reset();
    m_softwareDecode = false;
    m_resumeTarget = 0;
    m_lastSeekAtMs.reset();
    m_lastSeekTarget = 0;
    m_endJumpHandled = false;
    m_tracks->bumpCatalogueRequest();
}

void PlayerScreenState::onPosition(double seconds)
{
    if (m_disposed)
        return;
    m_reach.observe(playbackTime(seconds));
    const bool handled = m_endJumpHandled;
    watchEndJump(seconds);
    if (m_disposed || handled != m_endJumpHandled)
        return;
    if (m_resumeTarget > 0 && seconds >= m_resumeTarget)
        m_resumeTarget = 0;
    if (seconds > 0) {
        m_positionSeen = true;
        m_reclaimed = false;
        m_linkForbidden = false;
        m_networkError = false;
    }
    if (!m_resumeSettled && seconds > 5) {
        m_resumeSettled = true;
        m_resumeFallbackTimer->stop();
    }
    const qint64 bucket = qint64(std::floor(seconds / 5.0));
    if (bucket != m_lastBucket) {
        m_lastBucket = bucket;
        m_watchedBuckets.insert(bucket);
        if (!m_autoWatched && shouldAutoWatch(seconds, m_player->duration(), 5.0 * m_watchedBuckets.size())) {
            m_autoWatched = true;
            markWatched();
        }
    }
}

void PlayerScreenState::onVideoParams(const VideoParams &params)
{
    if (params.width > 0)
        m_videoWidth = params.width;
    if (params.displayWidth >= 1 && params.displayHeight >= 1) {
        const bool turned = params.rotate == 90 || params.rotate == 270;
        const double aspect = turned ? double(params.displayHeight) / params.displayWidth
                                     : double(params.displayWidth) / params.displayHeight;
        if (m_videoAspect != aspect) {
            m_videoAspect = aspect;
            Q_EMIT viewChanged();
        }
    }
}

void PlayerScreenState::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        const bool background = v == QWindow::Minimized || v == QWindow::Hidden;
        if (background == m_inBackground)
            return;
        m_inBackground = background;
        didChangeAppLifecycleState(background ? Lifecycle::paused : Lifecycle::resumed);
    });
}

void PlayerScreenState::didChangeAppLifecycleState(Lifecycle state)
{
    if (m_disposed)
        return;
    if (state == Lifecycle::resumed) {
        auto flushing = ContinueWatching::instance().flushIfDirty();
        Q_UNUSED(flushing);
        renewIfLapsing();
        return;
    }
    recordProgress();
}

void PlayerScreenState::onWindowCommand(const QString &command)
{
    if (m_disposed)
        return;
    static const QStringList known = {
        QStringLiteral("close"),       QStringLiteral("playPause"),    QStringLiteral("seekBack"),
        QStringLiteral("seekForward"), QStringLiteral("jumpBack"),     QStringLiteral("jumpForward"),
        QStringLiteral("volumeUp"),    QStringLiteral("volumeDown"),   QStringLiteral("mute"),
        QStringLiteral("cycleSubtitle"), QStringLiteral("cycleAudio"), QStringLiteral("shortcuts"),
    };
    if (!known.contains(command))
        return;
    if (command == u"close") {
        close();
    } else if (command == u"playPause") {
        togglePlayPause();
    } else {
        // Drawn by the player's controls and panels.
        m_windowCommands.append(command);
    }
    Q_EMIT windowCommandReceived(command);
}

// ---------------------------------------------------------------- resume fallback

bool PlayerScreenState::resumeFallbackWorthArming(double from)
{
    return from > 10;
}

bool PlayerScreenState::resumeFallbackNeeded(double duration, double position, bool settled, double pendingTarget,
                                             double from)
{
    return from > 10 && !settled && pendingTarget > 0 && duration > 0 && position <= 5;
}

void PlayerScreenState::armResumeFallback(double from)
{
    m_resumeFallbackTimer->stop();
    if (!resumeFallbackWorthArming(from))
        return;
    m_resumeFallbackFrom = from;
    m_resumeFallbackTimer->start(kScreenResumeFallbackMs);
}

void PlayerScreenState::resumeFallbackFired()
{
    if (m_disposed)
        return;
    const double from = m_resumeFallbackFrom;
    if (!resumeFallbackNeeded(m_player->duration(), m_player->position(), m_resumeSettled, m_resumeTarget, from))
        return;
    auto seeking = PlayerLifetime::seekSafely(m_player, from);
    [](QCoro::Task<bool> t, QPointer<PlayerScreenState> self) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            if (self)
                self->m_resumeTarget = 0;
        }
    }(std::move(seeking), QPointer(this));
}

// ---------------------------------------------------------------- progress

void PlayerScreenState::recordProgress(std::optional<double> at, bool deliberate)
{
    if (!m_args.contentId)
        return;
    const bool localSeries = isLocal() && (m_args.localIsSeries || m_localRun.has_value());
    std::optional<LocalEpisodeIdentity> identity;
    std::optional<QString> localLabel;
    if (isLocal() && m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size()) {
        localLabel = m_localRun->episodes[m_localRun->index].label;
        identity = localEpisodeIdentity(localLabel);
    }
    if (localSeries && !identity)
        return;
    const qint64 position = qint64(at.value_or(m_player->position()));
    const qint64 duration = qint64(m_player->duration());
    if (duration <= 0)
        return;
    if (m_resumeTarget > 0 && double(position) < m_resumeTarget)
        return;
    std::optional<QString> seasonKey;
    std::optional<qint64> episodeIndex;
    std::optional<QString> episodeLabel;
    if (isSeries()) {
        seasonKey = m_seasonKey;
        episodeIndex = m_episodeIndex;
        if (const std::optional<StreamEpisode> ep = episode())
            episodeLabel = ep->label;
    } else if (identity) {
        seasonKey = identity->seasonKey;
        episodeIndex = identity->episode;
        episodeLabel = localLabel;
    }
    auto recording = ContinueWatching::instance().record(*m_args.contentId, m_args.title,
                                                         m_args.imageUrl.isEmpty() ? std::nullopt
                                                                                   : std::optional(m_args.imageUrl),
                                                         position, duration, episodeLabel, seasonKey, episodeIndex,
                                                         fileKey(), !isLocal(), deliberate);
    Q_UNUSED(recording);
}

// ---------------------------------------------------------------- watched

bool PlayerScreenState::shouldAutoWatch(double position, double duration, double seenSeconds)
{
    const qint64 d = qint64(duration);
    if (d <= 0)
        return false;
    return double(qint64(position)) / double(d) >= 0.9 && seenSeconds >= 0.5 * double(d);
}

bool PlayerScreenState::atSeriesEnd(const SeriesCatalogue &catalogue, const std::optional<StreamEpisode> &episode,
                                    const std::optional<QString> &seasonKey)
{
    if (!catalogue.lastSeasonKey || !seasonKey || !episode || !episode->isLastEpisode)
        return false;
    const std::optional<SeasonVariant> last = catalogue.variant(*catalogue.lastSeasonKey);
    const std::optional<SeasonVariant> playing = catalogue.variant(*seasonKey);
    return last && playing && last->season && playing->season && *last->season == *playing->season;
}

void PlayerScreenState::markWatched()
{
    if (!m_args.contentId || !AuthService::instance().signedIn())
        return;
    if (isLocal() && (m_args.localIsSeries || m_localRun))
        return;
    if (isSeries() && !atSeriesEnd(m_args.series->catalogue, episode(), m_seasonKey))
        return;
    if (InteractionsStore::instance().has(Interaction::watched, *m_args.contentId))
        return;
    auto toggling = InteractionsStore::instance().toggle(Interaction::watched, *m_args.contentId);
    PlayerLifetime::letRun(std::move(toggling));
}

} // namespace qv
