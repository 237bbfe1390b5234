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
#include "app_export.h"
#include "mpv_player.h"
#include "played_reach.h"
#include "series_playback.h"
#include "shared_result.h"
#include "stream_records.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

#include <QtQuick/QQuickWindow>

namespace qv {

class ClockTimer;
class PlayerTracks;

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

    std::optional<StreamOption> current() const;
    std::optional<StreamEpisode> episode() const;
    bool isLocal() const { return m_args.localPath.has_value(); }
    bool isSeries() const { return m_args.series.has_value(); }
    std::optional<StreamSession> session() const { return m_session; }
    bool autoWatched() const { return m_autoWatched; }
    bool mediaOpened() const { return m_mediaOpened; }
    QString audioLanguage() const { return m_audioLanguage; }
    double subDelay() const { return m_subDelay; }
    bool dialogueOnly() const { return m_dialogueOnly; }
    int startCount() const { return m_startGeneration; }
    // Commands of the host that the screen's controls will act on, as they
    // arrived (close and play/pause act here already).
    QStringList pendingWindowCommands() const { return m_windowCommands; }

    // Options the players of this process are made with (tests: the null
    // audio output and the null video output).
    static void setPlayerOptionsForTest(const QVariantMap &options);

Q_SIGNALS:
    void viewChanged();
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
    QCoro::Task<> tune();
    QCoro::Task<> setMpvProperty(QString name, QVariant value);
    QCoro::Task<> applyAlang();
    QCoro::Task<> applySubCodepage();
    void applyAudioDelay();
    void applySubDelay(double seconds);
    void applyDialogueOnly();
    // The track preferences this screen starts from.
    void loadTrackPrefs();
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
    QString m_audioLanguage = QStringLiteral("eng");
    std::optional<QString> m_subtitleTrack;
    double m_audioDelay = 0;
    double m_driftCorrection = 0;
    int m_driftReseeks = 0;
    bool m_softwareDecode = false;
    bool m_dialogueOnly = false;
    double m_subDelay = 0;
    bool m_audioLanguageNoted = false;
    QString m_subCodepage = QStringLiteral("auto");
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

    ClockTimer *m_progressTimer = nullptr;
    ClockTimer *m_resumeFallbackTimer = nullptr;
    double m_resumeFallbackFrom = 0;
    quint64 m_willCloseListener = 0;
    QPointer<QQuickWindow> m_window;
    bool m_inBackground = false;
};

} // namespace qv
