#pragma once
// PlayerTracks: the track methods of the player screen. They decide which
// audio and subtitle tracks play: the viewer's audio language, a preferred
// subtitle prepared hidden at the first start of playback, a service
// subtitle added when it suits the viewer better than the file's own,
// cycling from keys and menus, picks of the tracks panel, switching to
// another file that carries a wanted audio language, and subtitle files
// from disk. They hold and apply the delays, the code page, the
// dialogue-only filter and the subtitle style, and they carry the subtitle
// text the screen draws (libmpv draws none).
//
// What belongs to the session (switching files, problem reports, the
// current episode, waking the controls) reaches it through the Link's
// function objects; each may be left empty.
//
// Outside text (file names, service labels) reaches libmpv only as command
// argument lists, never as a command string.
#include "app_export.h"
#include "catalogue_subs.h"
#include "player_backend.h"
#include "playback_report.h"
#include "shared_result.h"
#include "stream_option.h"
#include "subtitle_prefs.h"
#include "track_choice.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryFile>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class ClockTimer;

// A pick of the tracks panel or of a cycle.
struct TrackPick {
    std::optional<TrackEntry> audio;
    std::optional<TrackEntry> subtitle;
};

// Where the catalogue step looks: a film, or an episode whose label gave
// (or did not give) its numbers.
struct CatalogueEpisode {
    bool episodic = false;
    std::optional<int> season;
    std::optional<int> episode;
};

class QV_APP_EXPORT PlayerTracks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player state makes its tracks")
    Q_PROPERTY(PlayerBackend *player READ player CONSTANT)
    Q_PROPERTY(bool subtitlesShown READ subtitlesShown NOTIFY changed)
    Q_PROPERTY(QString subText READ subText NOTIFY subTextChanged)
    Q_PROPERTY(qv::SubtitleStyle subStyle READ subStyle NOTIFY changed)
    Q_PROPERTY(double subDelay READ subDelay NOTIFY changed)
    Q_PROPERTY(double audioDelay READ userAudioDelay NOTIFY changed)
    Q_PROPERTY(bool dialogueOnly READ dialogueOnly NOTIFY changed)
    Q_PROPERTY(QString audioLanguage READ audioLanguage NOTIFY changed)
public:
    struct Link {
        // The title's audio choices (the session's options); empty: the
        // languages of the playing file only.
        std::function<QList<AudioChoice>()> audioChoices;
        std::function<void(const StreamOption &)> switchQualityTo;
        std::function<void(PlaybackProblem)> reportProblem;
        std::function<CatalogueEpisode()> catalogueEpisode;
        std::function<void()> wakeControls;
    };

    static constexpr qint64 kLandingMs = 6000;

    PlayerTracks(PlayerBackend *player, std::optional<qint64> contentId, QObject *parent = nullptr);
    ~PlayerTracks() override;

    void setLink(Link link) { m_link = std::move(link); }
    // Starting values (the preference loads); nothing is applied here.
    void seed(const QStringList &subtitleLanguages, const SubtitleStyle &style, const QString &codePage);
    // Loads every stored track preference: the code page, style and
    // subtitle languages, the dialogue-only switch, the title's subtitle
    // delay and the audio language (unless a pick here chose one). Nothing
    // reaches libmpv until applyForStart.
    void loadPreferences();
    // The session starts a file: the audio language, code page, subtitle
    // delay, dialogue-only filter and audio delay go to libmpv; the drift
    // correction of the previous file is dropped.
    QCoro::Task<> applyForStart();
    // The session reopened the file (quality switch, reconnect, re-claim,
    // retry, renewal): the viewer's subtitle is selected again, an added or
    // library file added again.
    QCoro::Task<> reselectSubtitle();
    // The session moved to another episode: an added file belonged to the
    // previous one, and a catalogue step in flight stops.
    void episodeChanged();
    // Drops the temporary subtitle files and stops every step in flight.
    void dispose();

    PlayerBackend *player() const { return m_player; }
    bool subtitlesShown() const { return m_subtitlesShown; }
    QString subText() const { return m_subText; }
    SubtitleStyle subStyle() const { return m_subStyle; }
    double subDelay() const { return m_subDelay; }
    double userAudioDelay() const { return m_userAudioDelay; }
    double avSyncDelay() const { return m_avSyncDelay; }
    bool dialogueOnly() const { return m_dialogueOnly; }
    QString subCodepage() const { return m_subCodepage; }
    QString audioLanguage() const { return m_audioLanguage; }
    bool audioLanguageNoted() const { return m_audioLanguageNoted; }
    QStringList subtitleLanguages() const { return m_subtitleLanguages; }
    QList<CatalogueSubTrack> catalogueTracks() const { return m_catalogueTracks; }
    std::optional<TrackEntry> addedSubtitle() const { return m_addedSubtitle; }
    bool firstPlayDone() const { return m_firstPlayDone; }
    int catalogueRequest() const { return m_catalogueRequest; }
    std::optional<qint64> contentId() const { return m_contentId; }
    QStringList temporaryFiles() const;

    QList<TrackEntry> audioEntries() const;
    QList<TrackEntry> subtitleEntries() const;
    TrackEntry selectedAudio() const;
    TrackEntry selectedSubtitle() const { return m_selectedSubtitle; }
    QList<AudioChoice> audioChoiceList() const;
    std::optional<QString> audioLanguageInForce() const;

    // Selection through the player: "sid"/"aid", or "sub-add" for added tracks.
    QCoro::Task<> selectSubtitle(TrackEntry entry);
    QCoro::Task<> selectAudio(TrackEntry entry);

    QCoro::Task<> warmSubtitles();
    QCoro::Task<> maybeAddCatalogueSub();
    Q_INVOKABLE void cycleAudio();
    Q_INVOKABLE void cycleSubtitle();
    QCoro::Task<> applyTrackPick(TrackPick pick);
    void notePreferredAudio(const std::optional<QString> &code);
    QCoro::Task<> applyAlang();
    QCoro::Task<> pickAudioLanguage(AudioChoice choice);
    // Answers a message, or nothing on success.
    QCoro::Task<std::optional<QString>> addSubtitle(TrackEntry track);
    QCoro::Task<std::optional<QString>> pickCatalogueSub(CatalogueSubTrack track);

    QCoro::Task<> setSubDelay(double seconds);
    QCoro::Task<> applySubDelay(double seconds);
    QCoro::Task<> setAudioDelay(double seconds);
    QCoro::Task<> applyAudioDelay();
    QCoro::Task<> applySubCodepage();
    QCoro::Task<> applyDialogueOnly();
    Q_INVOKABLE void setDialogueOnly(bool value);
    Q_INVOKABLE void setSubStyle(const qv::SubtitleStyle &style);
    Q_INVOKABLE void reportProblem(int problem);

    // The session: a new file starts (first-play steps run again), or its
    // stall watch was reset (a catalogue step in flight stops).
    void fileStarting();
    void bumpCatalogueRequest() { ++m_catalogueRequest; }
    void forgetAddedSubtitle() { m_addedSubtitle.reset(); }
    // The session's drift correction (written on every nudge and reseek).
    void setAvSyncDelay(double seconds);

Q_SIGNALS:
    void changed();
    void subTextChanged();
    // The audio language the viewer chose (the session follows it).
    void audioLanguagePicked(const QString &code);
    // Lift changed: the insets apply at once with a short transition.
    void liftChanged();

private:
    QCoro::Task<> onFirstPlay();
    QCoro::Task<> setProperty(QString name, QVariant value);
    QCoro::Task<> restoreSubtitle(TrackEntry previous, QList<TrackEntry> earlier);
    std::optional<QString> writeTemporary(const QString &text);
    std::optional<TrackEntry> reopenedMatch(const TrackEntry &chosen) const;
    bool libmpvBacked() const;
    bool alive() const { return !m_disposed && m_player; }
    bool catalogueCurrent(int generation) const { return alive() && m_catalogueRequest == generation; }
    void endLanding(const QMetaObject::Connection &listening, ClockTimer *timer);
    QString mpvString(const QString &name) const;

    QPointer<PlayerBackend> m_player;
    std::optional<qint64> m_contentId;
    Link m_link;
    bool m_disposed = false;

    QString m_audioLanguage = QStringLiteral("eng");
    bool m_audioLanguageNoted = false;
    QStringList m_subtitleLanguages;
    bool m_subtitlesShown = false;
    bool m_firstPlayDone = false;
    int m_catalogueRequest = 0;
    QList<CatalogueSubTrack> m_catalogueTracks;
    std::optional<TrackEntry> m_addedSubtitle;
    TrackEntry m_selectedSubtitle = TrackEntry::autoEntry();
    double m_subDelay = 0;
    double m_userAudioDelay = 0;
    double m_avSyncDelay = 0;
    bool m_dialogueOnly = false;
    QString m_subCodepage = QStringLiteral("auto");
    SubtitleStyle m_subStyle;
    QString m_subText;
    std::vector<std::unique_ptr<QTemporaryFile>> m_tempFiles;
    std::vector<SharedResult<bool>> m_pendingLandings;
};

} // namespace qv
