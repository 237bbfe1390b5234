#pragma once
// PlayerScreenState: the session engine of the player screen. It runs one
// playback from the moment the screen opens until it closes: it owns the
// libmpv player, claims a stream session for the chosen file (or checks and
// opens a downloaded file), sets libmpv's fixed properties, opens the media
// at the right resume position once the video view is ready, records watch
// progress, marks a finished title watched and closes the stream session
// when the screen goes.
//
// The screen shows: loading (not ready, no error: a spinner), playing (ready,
// no error: the video) or failed (error: the message, with Retry when
// errorRetryable, and Close).
//
// Starts are numbered: a start overtaken by a newer one (Retry during a
// start) or by the screen's closing closes the session it claimed as
// "abandoned" and stops.
//
// Around the playing file it also keeps playback going (the watchdog tick,
// libmpv's error texts, the recovery moves), renews the link ahead of time,
// switches quality in place, moves between episodes (across seasons and
// downloaded runs), retries, and runs the sleep timer and the rate.
#include "app_export.h"
#include "mpv_player.h"
#include "picture_monitor.h"
#include "playback_report.h"
#include "played_reach.h"
#include "series_playback.h"
#include "sleep_timer.h"
#include "stall_monitor.h"
#include "video_fit.h"
#include "shared_result.h"
#include "stream_api.h"
#include "stream_records.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QRectF>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

class ClockTimer;
class PlayerTracks;
struct CatalogueEpisode;
class KeepAwake;

// What the watchdog tick reads from the player and the video view. Tests
// can alter the readings of the real player (hold its position, hide its
// picture, answer a drift).
struct PlayerWatchReadings {
    double position = 0;
    double duration = 0;
    double bufferEnd = 0;
    bool playing = false;
    bool buffering = false;
    bool hasPicture = false;
    QString avsync;
};
using PlayerWatchFilter = std::function<void(PlayerWatchReadings &)>;

// The libmpv value of "sub-filter-regex": subtitle lines that advertise a
// subtitle or release site, a paid membership or a video site.
QV_APP_EXPORT QString subtitleAdFilter();
// "auto" stays; another code page gets "+" in front.
QV_APP_EXPORT QString subCodepageProperty(const QString &codePage);
// The first audio track other than "no"/"auto" in that language.
QV_APP_EXPORT std::optional<PlayerTrack> preferredAudio(const QList<PlayerTrack> &tracks, const QString &language);

class QV_APP_EXPORT PlayerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player route makes its state")
    Q_PROPERTY(MpvPlayer *player READ player CONSTANT)
    Q_PROPERTY(bool softwareRender READ softwareRender CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY viewChanged)
    Q_PROPERTY(QString error READ error NOTIFY viewChanged)
    Q_PROPERTY(bool errorRetryable READ errorRetryable NOTIFY viewChanged)
    // Width / height of the picture, 0 while unknown.
    Q_PROPERTY(double videoAspect READ videoAspect NOTIFY viewChanged)
    Q_PROPERTY(qv::PlayerTracks *tracks READ tracks CONSTANT)
    Q_MOC_INCLUDE("player_tracks.h")
    Q_PROPERTY(double rate READ rate NOTIFY viewChanged)
    Q_PROPERTY(int optionIndex READ optionIndex NOTIFY viewChanged)
    Q_PROPERTY(int optionCount READ optionCount NOTIFY viewChanged)
    Q_PROPERTY(bool switching READ switching NOTIFY viewChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY viewChanged)
    Q_PROPERTY(bool hasPrevEpisode READ hasPrevEpisode NOTIFY viewChanged)
    // Playback reached the end and another episode follows.
    Q_PROPERTY(bool nextPromptShown READ nextPromptShown NOTIFY viewChanged)
    // The armed SleepTimerChoice as a number, -1 when the timer is off.
    Q_PROPERTY(int sleepChoice READ sleepChoice NOTIFY viewChanged)
    // next-episode prompt and controls
    Q_PROPERTY(bool isSeries READ isSeries CONSTANT)
    // ---- the screen's view, window and picture-in-picture (player_screen_view.cpp)
    Q_PROPERTY(QVariantMap layers READ layers NOTIFY viewChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY viewChanged)
    Q_PROPERTY(QString fitLabel READ fitLabel NOTIFY viewChanged)
    Q_PROPERTY(QString fitDetail READ fitDetail NOTIFY viewChanged)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY viewChanged)
    Q_PROPERTY(bool windowFullscreen READ windowFullscreen NOTIFY viewChanged)
    Q_PROPERTY(bool pipMode READ pipMode NOTIFY viewChanged)
    Q_PROPERTY(QString pipLabel READ pipLabel NOTIFY viewChanged)
    Q_PROPERTY(bool isLocal READ isLocal CONSTANT)
    // episode browser and buffer readout: a series offers its episodes; the
    // playing file's key (a local file's path) and size in bytes (0 unknown).
    Q_PROPERTY(bool hasEpisodes READ hasEpisodes NOTIFY viewChanged)
    Q_PROPERTY(QString playingFileKey READ playingFileKey NOTIFY viewChanged)
    Q_PROPERTY(qint64 playingSizeBytes READ playingSizeBytes NOTIFY viewChanged)

public:
    enum class Lifecycle { resumed, inactive, hidden, paused };

    explicit PlayerScreenState(PlayerOpenArgs args, QObject *parent = nullptr);
    ~PlayerScreenState() override;

    // Starts the engine (timers, listeners, the first start). Once.
    void begin();
    // Ends it: records progress, closes the session, disposes the player.
    // Idempotent; the destructor calls it.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The video view's render context exists: media may be opened.
    Q_INVOKABLE void videoReady();
    // Retry of a failed start: closes the held session as "retry" and starts
    // again in place.
    Q_INVOKABLE void retryStart();
    // The screen's Close (and the host's "close" command).
    Q_INVOKABLE void close();
    Q_INVOKABLE void togglePlayPause();
    // Follows the window: minimised or hidden is the background, its return
    // is resumed.
    Q_INVOKABLE void watchWindow(QQuickWindow *window);
    void didChangeAppLifecycleState(Lifecycle state);
    // Writes the watch position (the player's, or `at`).
    void recordProgress(std::optional<double> at = std::nullopt, bool deliberate = false);
    // The host's playback menu commands.
    void onWindowCommand(const QString &command);

    // ---- rate, sleep, report
    Q_INVOKABLE void setRate(double rate);
    void armSleep(std::optional<SleepTimerChoice> choice);
    // QML: a SleepTimerChoice as a number, -1 switches the timer off.
    Q_INVOKABLE void armSleep(int choice);
    std::optional<SleepState> sleep() const { return m_sleep; }
    // "14m", "42s"; empty when no timed choice is running.
    Q_INVOKABLE QString sleepRemainingText() const;
    void reportProblem(PlaybackProblem problem);
    // QML: a PlaybackProblem as a number.
    Q_INVOKABLE void reportProblem(int problem);

    // ---- watchdogs
    // The video view shows a picture (or no longer does).
    Q_INVOKABLE void setPictureShown(bool shown);
    static void setWatchFilterForTest(PlayerWatchFilter filter);
    // Renews at once when the held link lapses within two minutes.
    void renewIfLapsing();
    int renewFailures() const { return m_renewFailures; }
    // libmpv said something is wrong and the 8-second wait is running.
    bool errorDebounceRunning() const;
    // libmpv said a video decoder could not start for the current item.
    bool decoderErrorSeen() const { return m_decoderErrorSeen; }
    bool videoWidthKnown() const { return m_videoWidth.has_value(); }
    bool softwareDecode() const { return m_softwareDecode; }
    double driftCorrection() const;
    int driftReseeks() const { return m_driftReseeks; }

    // ---- seeking
    // A seek of the user: noted for the jump-to-end check, then made without
    // failing when the player is gone.
    Q_INVOKABLE void seekSafely(double seconds);
    Q_INVOKABLE void noteReaderSeek(double target);

    // ---- episodes
    bool hasNextEpisode() const;
    bool hasPrevEpisode() const;
    Q_INVOKABLE void nextEpisode();
    Q_INVOKABLE void prevEpisode();
    // Plays the episode at index of a season whose episodes are loaded;
    // nothing for the playing one.
    Q_INVOKABLE void playEpisode(const QString &seasonKey, int index);
    // A season's episodes: loaded once per screen, kept for its life. A
    // failure reaches the caller.
    QCoro::Task<QList<StreamEpisode>> loadSeason(QString seasonKey);
    std::optional<SeasonVariant> seasonNeighbour(int delta) const;
    QMap<QString, QList<StreamEpisode>> seasonEpisodes() const { return m_seasonEpisodes; }
    std::optional<QString> seasonKey() const { return m_seasonKey; }
    int episodeIndex() const { return m_episodeIndex; }
    std::optional<LocalEpisodeRun> localRun() const { return m_localRun; }
    bool nextPromptShown() const { return m_nextPromptShown; }

    // ---- next-episode prompt (player_screen_prompt.cpp)
    // Play now or the countdown's end: lowers the prompt, then moves to the
    // next episode, or with a sleep timer set to the end of the item runs
    // the timer's end instead.
    Q_INVOKABLE void promptPlay();
    // Cancel: lowers the prompt.
    Q_INVOKABLE void promptCancel();
    // ---- episode browser
    bool hasEpisodes() const { return isSeries() && m_seasonKey.has_value(); }
    // Pushes the episode browser over the player (on the root navigator of
    // `context`, else of the watched window); a picked episode plays.
    Q_INVOKABLE void showEpisodes(QQuickItem *context = nullptr);
    QString playingFileKey() const { return fileKey().value_or(localPath().value_or(QString())); }
    qint64 playingSizeBytes() const;

    // ---- quality
    QList<StreamOption> options() const { return m_options; }
    int optionIndex() const { return m_optionIndex; }
    int optionCount() const { return int(m_options.size()); }
    bool switching() const { return m_switching; }
    // Switches to the option of `_options` with this option's file key.
    void switchQualityTo(const StreamOption &option);
    // Switches to the option at index: one switch at a time, the latest
    // request waiting its turn.
    Q_INVOKABLE void switchQuality(int index);

    // ---- retry and relaunch
    // Set once the screen closes to be opened afresh.
    std::optional<PlayerRelaunch> relaunch() const { return m_relaunch; }
    bool relaunching() const { return m_relaunching; }
    bool retryNeedsFreshPlayer() const { return !isLocal() && m_mediaOpened; }
    // What a fresh route opens with to carry on from `start`.
    PlayerRelaunch relaunchFrom(double start) const;

    static bool shouldAutoWatch(double position, double duration, double seenSeconds);
    static bool atSeriesEnd(const SeriesCatalogue &catalogue, const std::optional<StreamEpisode> &episode,
                            const std::optional<QString> &seasonKey);
    static bool resumeFallbackWorthArming(double from);
    static bool resumeFallbackNeeded(double duration, double position, bool settled, double pendingTarget,
                                     double from);

    MpvPlayer *player() const { return m_player; }
    PlayerTracks *tracks() const { return m_tracks; }
    bool softwareRender() const { return m_softwareRender; }
    QString title() const { return m_args.title; }
    bool ready() const { return m_ready; }
    QString error() const { return m_error.value_or(QString()); }
    bool errorRetryable() const { return m_errorRetryable; }
    double videoAspect() const { return m_videoAspect.value_or(0); }
    double rate() const { return m_rate; }
    int sleepChoice() const { return m_sleep ? int(m_sleep->choice) : -1; }

    std::optional<StreamOption> current() const;
    std::optional<StreamEpisode> episode() const;
    bool isLocal() const { return m_args.localPath.has_value(); }
    bool isSeries() const { return m_args.series.has_value(); }
    std::optional<StreamSession> session() const { return m_session; }
    bool autoWatched() const { return m_autoWatched; }
    bool mediaOpened() const { return m_mediaOpened; }
    int startCount() const { return m_startGeneration; }
    // Commands of the host that the screen's controls will act on, as they
    // arrived (close and play/pause act here already).
    QStringList pendingWindowCommands() const { return m_windowCommands; }

    // Options the players of this process are made with (tests: the null
    // audio output and the null video output).
    static void setPlayerOptionsForTest(const QVariantMap &options);

    // ---- the screen's view, window and picture-in-picture (player_screen_view.cpp)
    // The layers drawn over the black page, from the session's state.
    QVariantMap layers() const;
    QString heading() const;
    VideoFit fit() const { return m_fit; }
    QString fitLabel() const;
    QString fitDetail() const;
    bool chromeVisible() const { return m_chromeVisible; }
    bool windowFullscreen() const { return m_windowFullscreen; }
    bool enteredFullscreen() const { return m_enteredFullscreen; }
    bool pipMode() const { return m_pipMode; }
    QString pipLabel() const;
    // The screen's page: the panels' context; its "player-keys" scope takes
    // the focus back; its window is followed (minimised pauses).
    Q_INVOKABLE void attachView(QQuickItem *page);
    // Where the picture lies on a page of that size.
    Q_INVOKABLE QRectF pictureRect(double width, double height) const;
    Q_INVOKABLE void cycleFit();
    Q_INVOKABLE void holdSpeed(bool held);
    Q_INVOKABLE void setChromeShown(bool visible);
    // A seek made by the controls: noted, and below two minutes the watch
    // progress is written at once.
    Q_INVOKABLE void seekedFromControls(double target);
    Q_INVOKABLE void setFullscreen(bool on);
    Q_INVOKABLE void toggleFullscreen();
    void onWindowFullscreen();
    Q_INVOKABLE void enterPip();
    Q_INVOKABLE void exitPip();
    // The floating window's close: back to a normal window, then the route
    // closes.
    Q_INVOKABLE void closeFromPip();
    // The host's "mode" on "quorvane/pip"; anything but true is false.
    void onPipMode(const QVariant &flag);
    void setPipPlaying(bool playing);
    // The Linux host has no automatic picture-in-picture: changes nothing.
    void setPipAutoEnter(bool on);
    Q_INVOKABLE void cycleSubtitle();
    Q_INVOKABLE void cycleAudio();
    // Side panels, through showPlayerPanel at the screen's widths.
    Q_INVOKABLE void showQuality();
    Q_INVOKABLE void showTracks();
    Q_INVOKABLE void showSpeed();
    Q_INVOKABLE void showSleepTimer();
    Q_INVOKABLE void showShortcuts();
    QCoro::Task<> pickQuality();
    QCoro::Task<> pickSpeed();
    QCoro::Task<> pickSleepTimer();
    QCoro::Task<> pickTracks();
    QCoro::Task<> pickShortcuts();
    // Whether the display is being kept awake now.
    bool keepingAwake() const;

Q_SIGNALS:
    void viewChanged();
    // A key or menu command changed a track: the controls show.
    void controlsWakeRequested();

    // The route should close (Close, the host's "close").
    void closeRequested();
    void windowCommandReceived(const QString &command);

private:
    void start();
    QCoro::Task<> startStreamTask(int generation);
    QCoro::Task<> startLocalTask(int generation);
    // Opens the media once the video view is ready; false when the start was
    // overtaken or the screen went meanwhile.
    QCoro::Task<bool> openWhenViewReady(QString location, double startAt, int generation);
    // The start of the file just opened at `startAt`: zero, once it is
    // opened again at its start, when that place is at or past its end.
    QCoro::Task<double> startWithinFile(QString location, double startAt, int generation);
    QCoro::Task<> tune();
    QCoro::Task<> setMpvProperty(QString name, QVariant value);
    // Closes the held session on the service (never waited for, never
    // failing) and lets it go: its renewal stops with it.
    void dropSession(StreamCloseReason reason);
    static void closeSessionQuietly(const QString &token, StreamCloseReason reason);
    // Where the catalogue step looks for the playing file.
    CatalogueEpisode catalogueEpisode() const;
    bool isCurrent(int generation) const { return !m_disposed && generation == m_startGeneration; }
    void showFailure(const QString &text, bool retryable);
    void onPlaying(bool playing);
    void onPosition(double seconds);
    void onVideoParams(const VideoParams &params);
    void armResumeFallback(double from);
    void resumeFallbackFired();
    void markWatched();
    std::optional<QString> fileKey() const;
    std::optional<QString> localPath() const;

    // navigation
    QCoro::Task<> playAcrossSeason(std::optional<SeasonVariant> variant, bool toLast);
    QCoro::Task<> playEpisodeTask(QString seasonKey, int index);
    QCoro::Task<> stepLocalRun(int delta);
    QCoro::Task<> loadVariants();
    QList<StreamOption> episodeOptions() const;
    std::optional<StreamEpisode> matchEpisode(const QList<StreamEpisode> &list, const StreamEpisode &playing,
                                              int index) const;
    void hideNextPrompt();
    void forgetWatchedBuckets();
    // episode browser
    QCoro::Task<> showEpisodesTask(QPointer<QQuickItem> context);
    void prefetchEpisodeMeta();
    // retry
    void relaunchForRetry();
    void closeForRelaunch(double start);
    // sleep
    // atEnd: playback reached the end of the item (nothing plays on).
    void sleepFired(bool atEnd = false);
    // quality
    QCoro::Task<> switchQualityTask(int index);
    QCoro::Task<bool> switchQualityGuarded(int index);
    QCoro::Task<StreamSession> claimForSwitch(StreamOption option);
    void tellSwitchFailed();
    // watchdogs and recovery
    void resetStallGuard();
    PlayerWatchReadings watchReadings() const;
    void watchdogTick();
    QCoro::Task<> checkAvSync(PlayerWatchReadings readings);
    void checkStalled(const PlayerWatchReadings &readings);
    void checkPicture(const PlayerWatchReadings &readings);
    void watchEndJump(double seconds);
    void onCompleted(bool completed);
    void onDeadEnd();
    void noteMpvError(const QString &text);
    void mpvErrorSettled();
    // A thrown open of the media: left to the error debounce when libmpv
    // said why, else the start failed.
    void openThrew(int generation);
    QCoro::Task<> reopenFromHere(StreamCloseReason reason, std::optional<double> from = std::nullopt);
    QCoro::Task<> reopenWithSoftwareDecode(StreamCloseReason reason);
    void relaunchWithSoftwareRender();
    QCoro::Task<> recoverWithoutCache();
    void showLostConnection(double position);
    QString localDiskFace();
    void giveUpText(const QString &stream, const QString &local);
    // renewal
    void scheduleRenew(const StreamSession &session, bool now = false);
    QCoro::Task<> renewStep(StreamSession session);
    bool holds(const StreamSession &session) const
    {
        return m_session && m_session->sessionToken == session.sessionToken;
    }

    PlayerOpenArgs m_args;
    MpvPlayer *m_player = nullptr;
    PlayerTracks *m_tracks = nullptr;
    bool m_softwareRender = false;
    bool m_begun = false;
    bool m_disposed = false;

    std::optional<StreamSession> m_session;
    std::optional<StreamSession> m_preclaimed;
    bool m_ready = false;
    std::optional<QString> m_error;
    bool m_errorRetryable = false;
    double m_startAt = 0;
    bool m_startOver = false;
    QList<StreamOption> m_options;
    int m_optionIndex = 0;
    std::optional<QString> m_seasonKey;
    QList<StreamEpisode> m_episodes;
    int m_episodeIndex = 0;
    std::optional<LocalEpisodeRun> m_localRun;
    double m_rate = 1.0;
    int m_driftReseeks = 0;
    bool m_softwareDecode = false;
    double m_resumeTarget = 0;
    bool m_resumeSettled = false;
    bool m_positionSeen = false;
    bool m_userPaused = false;
    bool m_mediaOpened = false;
    bool m_playedOnce = false;
    QSet<qint64> m_watchedBuckets;
    qint64 m_lastBucket = -1;
    bool m_autoWatched = false;
    std::optional<int> m_videoWidth;
    std::optional<double> m_videoAspect;
    PlayedReach m_reach;
    int m_startGeneration = 0;
    bool m_videoIsReady = false;
    SharedResult<bool> m_videoReadyResult;
    QStringList m_windowCommands;

    // navigation and retry
    QMap<QString, QList<StreamEpisode>> m_seasonEpisodes;
    bool m_nextPromptShown = false;
    bool m_relaunching = false;
    std::optional<PlayerRelaunch> m_relaunch;
    // sleep
    std::optional<SleepState> m_sleep;
    ClockTimer *m_sleepTimer = nullptr;
    // quality switching
    bool m_switching = false;
    std::optional<int> m_queuedSwitch;
    // renewal
    ClockTimer *m_renewTimer = nullptr;
    int m_renewFailures = 0;
    // watchdogs and recovery
    StallMonitor m_stall;
    PictureMonitor m_picture;
    std::optional<qint64> m_lastSeekAtMs;
    double m_lastSeekTarget = 0;
    bool m_endJumpHandled = false;
    ClockTimer *m_watchdogTimer = nullptr;
    ClockTimer *m_mpvErrorTimer = nullptr;
    QString m_mpvError;
    bool m_reclaimed = false;
    bool m_linkForbidden = false;
    bool m_networkError = false;
    bool m_decoderErrorSeen = false;
    bool m_pictureShown = false;
    bool m_pictureReported = false;
    std::function<void()> m_renewAction;

    ClockTimer *m_progressTimer = nullptr;
    ClockTimer *m_resumeFallbackTimer = nullptr;
    double m_resumeFallbackFrom = 0;
    quint64 m_willCloseListener = 0;
    QPointer<QQuickWindow> m_window;
    bool m_inBackground = false;

    // ---- the screen's view, window and picture-in-picture (player_screen_view.cpp)
    void beginScreenView();
    void disposeScreenView();
    void updateControlsShown();
    void reclaimKeys();
    void updateKeepAwake();
    QCoro::Task<std::optional<QVariant>> panel(QString panelFile, QVariantMap properties, double maxWidth,
                                               std::function<void(QQuickItem *)> prepare = {});
    VideoFit m_fit = VideoFit::best;
    bool m_chromeVisible = true;
    bool m_controlsShown = false;
    std::optional<double> m_rateBeforeHold;
    bool m_windowFullscreen = true;
    bool m_enteredFullscreen = false;
    bool m_pipMode = false;
    QPointer<QQuickItem> m_page;
    QMetaObject::Connection m_reclaimConnection;
    QMetaObject::Connection m_fullscreenListener;
    KeepAwake *m_keepAwake = nullptr;
};

} // namespace qv
