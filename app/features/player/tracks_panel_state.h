#pragma once
// TracksPanelState: the state behind the "Audio & Subtitles" panel. It reads
// its inputs from the player's tracks when it is given them, rebuilds its
// rows with every track list the player announces, passes every setting on
// at once (delays, dialogue-only, style, added files, library subtitles, the
// boost, the drift report) and closes with a track pick, which it applies.
#include "app_export.h"
#include "catalogue_subs.h"
#include "player_tracks.h"
#include "stream_option.h"
#include "subtitle_prefs.h"
#include "track_choice.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

class QV_APP_EXPORT TracksPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::PlayerTracks *tracks READ tracks WRITE setTracks NOTIFY changed)
    Q_PROPERTY(bool appearancePage READ appearancePage WRITE setAppearancePage NOTIFY changed)
    Q_PROPERTY(bool audioTab READ audioTab WRITE setAudioTab NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList subtitleRows READ subtitleRows NOTIFY changed)
    Q_PROPERTY(QVariantList audioRows READ audioRows NOTIFY changed)
    Q_PROPERTY(QVariantList libraryRows READ libraryRows NOTIFY changed)
    Q_PROPERTY(bool hasSubtitleTracks READ hasSubtitleTracks NOTIFY changed)
    Q_PROPERTY(bool hasPictureSubtitles READ hasPictureSubtitles NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool adding READ adding NOTIFY changed)
    Q_PROPERTY(bool reported READ reported NOTIFY changed)
    Q_PROPERTY(bool dialogueOnly READ dialogueOnly NOTIFY changed)
    Q_PROPERTY(double subDelay READ subDelay NOTIFY changed)
    Q_PROPERTY(double audioDelay READ audioDelay NOTIFY changed)
    Q_PROPERTY(QString subDelayText READ subDelayText NOTIFY changed)
    Q_PROPERTY(QString audioDelayText READ audioDelayText NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY changed)
    Q_PROPERTY(double lift READ lift NOTIFY changed)
    Q_PROPERTY(int colorIndex READ colorIndex NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors CONSTANT)
public:
    explicit TracksPanelState(QObject *parent = nullptr);

    PlayerTracks *tracks() const { return m_tracks; }
    void setTracks(PlayerTracks *tracks);
    bool appearancePage() const { return m_appearance; }
    void setAppearancePage(bool on);
    bool audioTab() const { return m_audioTab; }
    void setAudioTab(bool on);
    QString title() const;
    QVariantList subtitleRows() const;
    QVariantList audioRows() const;
    QVariantList libraryRows() const;
    bool hasSubtitleTracks() const;
    bool hasPictureSubtitles() const;
    QString message() const { return m_message; }
    bool adding() const { return m_adding; }
    bool reported() const { return m_reported; }
    bool dialogueOnly() const { return m_dialogueOnly; }
    double subDelay() const { return m_delay; }
    double audioDelay() const { return m_audioDelay; }
    QString subDelayText() const { return timingDelayLabel(m_delay); }
    QString audioDelayText() const { return timingDelayLabel(m_audioDelay); }
    double fontSize() const { return m_style.fontSize; }
    double backgroundOpacity() const { return m_style.backgroundOpacity; }
    double lift() const { return m_style.lift; }
    int colorIndex() const;
    QVariantList colors() const;

    Q_INVOKABLE void tapSubtitle(int index);
    Q_INVOKABLE void tapAudio(int index);
    Q_INVOKABLE void pickLibrary(int index);
    Q_INVOKABLE void addSubtitle();
    Q_INVOKABLE void stepSubDelay(int direction);
    Q_INVOKABLE void stepAudioDelay(int direction);
    Q_INVOKABLE void toggleDialogueOnly();
    Q_INVOKABLE void report();
    // Sliders: "size", "background" or "lift"; the style follows live and
    // is stored when the slider is let go (store true).
    Q_INVOKABLE void slide(const QString &which, double value, bool store);
    Q_INVOKABLE void pickColor(int index);
    Q_INVOKABLE void resetStyle();

    // Where the add flow gets its file (tests; default: the open panel).
    using FilePicking = std::function<QCoro::Task<std::optional<PickedSubtitleFile>>()>;
    void setFilePicking(FilePicking picking) { m_picking = std::move(picking); }

Q_SIGNALS:
    void changed();
    // The panel is done (with or without a pick); the view closes.
    void closeRequested();

private:
    struct AudioRow {
        QString label;
        bool marked = false;
        std::optional<TrackEntry> entry;
        std::optional<AudioChoice> choice;
    };
    QList<AudioRow> buildAudioRows() const;
    QList<TrackEntry> subtitleRowEntries() const;
    QStringList subtitleLabels(const QList<TrackEntry> &entries) const;
    void closeWith(std::optional<TrackEntry> audio, std::optional<TrackEntry> subtitle);
    void applyStyle(const SubtitleStyle &style, bool store);
    QCoro::Task<> libraryTask(CatalogueSubTrack track);
    QCoro::Task<> addTask();

    QPointer<PlayerTracks> m_tracks;
    bool m_appearance = false;
    bool m_audioTab = false;
    std::optional<QString> m_busyKey;
    SubtitleStyle m_style;
    double m_delay = 0;
    double m_audioDelay = 0;
    bool m_dialogueOnly = false;
    QString m_message;
    bool m_adding = false;
    bool m_reported = false;
    bool m_closed = false;
    QList<AudioChoice> m_audioChoices;
    std::optional<QString> m_audioLanguage;
    QList<CatalogueSubTrack> m_library;
    QStringList m_subtitleLanguages;
    FilePicking m_picking;
};

} // namespace qv
