#pragma once
// EpisodeGuideState: the seasons and episodes of a series on its title page,
// for both guides (the desktop rail and the compact rows). It loads the
// title's stream catalogue, opens the season the user is in the middle of
// (else the preferred release of the default season), loads each season's
// episodes once, asks the episode metadata once per season number, follows
// the watch progress live and starts one episode at a time through the page.
//
// The episodes are a list model whose rows change in place (dataChanged) when
// progress, metadata or the starting mark change; it is reset only when the
// shown season or its list changes, which is also when paneKey changes.
#include "app_export.h"
#include "content_detail_screen_state.h"
#include "episode_meta.h"
#include "stream_records.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

// One episode as a guide shows it.
struct EpisodeGuideRow {
    int number = 0;
    QString title;
    QString subtitle;       // empty: none
    QUrl picture;           // empty: none
    double progress = -1;   // -1: none
    bool watched = false;
    bool starting = false;

    bool operator==(const EpisodeGuideRow &) const = default;
};

class QV_APP_EXPORT EpisodeGuideEpisodes : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("EpisodeGuideState owns its episodes")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NumberRole = Qt::UserRole + 1, TitleRole, SubtitleRole, PictureRole, ProgressRole, WatchedRole, StartingRole };

    explicit EpisodeGuideEpisodes(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const QList<EpisodeGuideRow> &rows() const { return m_rows; }

    // Replaces the rows: a reset when asked or when the count differs,
    // otherwise dataChanged for each changed row with the roles that changed.
    void setRows(QList<EpisodeGuideRow> rows, bool reset);

Q_SIGNALS:
    void countChanged();

private:
    QList<EpisodeGuideRow> m_rows;
};

class QV_APP_EXPORT EpisodeGuideState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // Inputs. contentId is an integer, or undefined for none.
    Q_PROPERTY(QVariant contentId READ contentIdValue WRITE setContentIdValue NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY inputsChanged)
    Q_PROPERTY(int seasonCount READ seasonCount WRITE setSeasonCount NOTIFY countLabelChanged)
    Q_PROPERTY(int episodeCount READ episodeCount WRITE setEpisodeCount NOTIFY countLabelChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY inputsChanged)
    // The title page that plays an episode (tests set a callback instead).
    Q_PROPERTY(qv::ContentDetailScreenState *page READ page WRITE setPage NOTIFY inputsChanged)

    Q_PROPERTY(bool isSeries READ isSeries NOTIFY inputsChanged)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY countLabelChanged)
    // "none", "loading", "ready", "empty" or "failed".
    Q_PROPERTY(QString view READ view NOTIFY stateChanged)
    // What the pane shows: "skeleton", "failed" (Retry reopens the guide),
    // "note", "seasonFailed" (Retry reloads the season), "seasonSkeleton" or
    // "episodes".
    Q_PROPERTY(QString pane READ pane NOTIFY stateChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY stateChanged)
    Q_PROPERTY(int placeholderCount READ placeholderCount NOTIFY stateChanged)
    // Changes only with the guide's state, the season and whether its
    // episodes arrived; never with metadata or progress.
    Q_PROPERTY(QString paneKey READ paneKey NOTIFY paneKeyChanged)
    Q_PROPERTY(QString selectedSeasonKey READ selectedSeasonKey NOTIFY stateChanged)
    // The distinct seasons: [{value, label}] (dropdown items, chips).
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY stateChanged)
    Q_PROPERTY(bool showSeasons READ showSeasons NOTIFY stateChanged)
    Q_PROPERTY(QString selectedDistinctKey READ selectedDistinctKey NOTIFY stateChanged)
    Q_PROPERTY(int selectedChip READ selectedChip NOTIFY stateChanged)
    Q_PROPERTY(QString startingEpisode READ startingEpisode NOTIFY startingChanged)
    Q_PROPERTY(qv::EpisodeGuideEpisodes *episodes READ episodes CONSTANT)

public:
    // Plays an episode; completes when its start has settled.
    using PlayCallback = std::function<QCoro::Task<>(QString seasonKey, int index)>;

    static constexpr double kCardWidth = 264;
    static constexpr double kRailStride = 276;

    explicit EpisodeGuideState(QObject *parent = nullptr);
    ~EpisodeGuideState() override;

    void classBegin() override {}
    void componentComplete() override;
    // Opens the guide (for a film in the compact guide: nothing). Once.
    void start();

    std::optional<qint64> contentId() const { return m_contentId; }
    QVariant contentIdValue() const;
    void setContentIdValue(const QVariant &value);
    void setContentId(std::optional<qint64> id);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &type);
    int seasonCount() const { return m_seasonCount; }
    void setSeasonCount(int n);
    int episodeCount() const { return m_episodeCount; }
    void setEpisodeCount(int n);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    ContentDetailScreenState *page() const { return m_page; }
    void setPage(ContentDetailScreenState *page);
    void setPlayCallback(PlayCallback play) { m_play = std::move(play); }

    bool isSeries() const { return m_contentType != u"MOVIE"; }
    QString countLabel() const;
    static std::optional<QString> countLabelFor(int seasons, int episodes);
    QString view() const;
    QString pane() const;
    QString noteText() const;
    int placeholderCount() const;
    QString paneKey() const { return m_paneKey; }
    QString selectedSeasonKey() const { return m_selected.value_or(QString()); }
    QVariantList seasons() const;
    bool showSeasons() const;
    QString selectedDistinctKey() const;
    int selectedChip() const;
    QString startingEpisode() const { return m_starting.value_or(QString()); }
    EpisodeGuideEpisodes *episodes() const { return m_model; }

    const std::optional<SeriesCatalogue> &catalogue() const { return m_catalogue; }
    std::optional<QString> failedSeasonKey() const { return m_failedSeason; }
    bool seasonLoaded(const QString &key) const { return m_episodes.contains(key); }
    const EpisodeMetaMap &meta() const { return m_meta; }

    // The steps of the guide.
    QCoro::Task<> openGuide();
    std::optional<QString> openingSeasonKey(const SeriesCatalogue &catalogue) const;
    QCoro::Task<> loadEpisodes(QString seasonKey);
    QCoro::Task<> loadMeta(std::optional<qint64> season);
    // Desktop: a dropdown value; compact: the key of a chip's variant.
    void pickSeason(const QString &key);
    std::optional<EpisodeMeta> metaFor(const StreamEpisode &episode, int index) const;
    std::optional<double> progressFor(const QString &seasonKey, int index) const;
    // Fails as the play callback failed, after the starting mark cleared.
    QCoro::Task<> playEpisode(QString seasonKey, int index);

    // Actions of the views.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void pickSeasonValue(const QString &key) { pickSeason(key); }
    Q_INVOKABLE void pickChip(int index);
    Q_INVOKABLE void play(int index);
    // The episode the rail opens at, or -1.
    Q_INVOKABLE int openingIndex() const;

    // Rail geometry (QML reads it through EpisodeGuideLayout).
    static double railHeight(double textScale);
    static int stillDecodeWidth(double devicePixelRatio);
    static double pagingTarget(double offset, double maxOffset, double viewportWidth, int direction);
    static double openingOffset(int index, double maxOffset);

Q_SIGNALS:
    void inputsChanged();
    void countLabelChanged();
    void stateChanged();
    void paneKeyChanged();
    void startingChanged();

private:
    enum class View { none, loading, ready, empty, failed };

    QCoro::Task<> runPlay(QString seasonKey, int index);
    std::optional<qint64> seasonOf(const std::optional<QString> &key) const;
    std::optional<SeasonVariant> currentVariant() const;
    // Recomputes the pane key and the rows; resets the rows when the pane
    // key changed.
    void changed();
    void refreshRows(bool reset);
    EpisodeGuideRow rowFor(const StreamEpisode &episode, int index) const;

    std::optional<qint64> m_contentId;
    QString m_title;
    QString m_contentType;
    int m_seasonCount = 0;
    int m_episodeCount = 0;
    bool m_compact = false;
    QPointer<ContentDetailScreenState> m_page;
    PlayCallback m_play;
    bool m_started = false;

    View m_view = View::none;
    std::optional<SeriesCatalogue> m_catalogue;
    std::optional<QString> m_selected;
    QHash<QString, QList<StreamEpisode>> m_episodes;
    QSet<QString> m_episodesAsked; // seasons whose load is under way
    std::optional<QString> m_failedSeason;
    EpisodeMetaMap m_meta;
    QSet<qint64> m_metaAsked;
    std::optional<QString> m_starting;

    QString m_paneKey;
    EpisodeGuideEpisodes *m_model = nullptr;
};

// The rail's geometry for QML: EpisodeGuideLayout.railHeight(...).
class QV_APP_EXPORT EpisodeGuideLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit EpisodeGuideLayout(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double railHeight(double textScale) const { return EpisodeGuideState::railHeight(textScale); }
    Q_INVOKABLE int stillDecodeWidth(double devicePixelRatio) const
    {
        return EpisodeGuideState::stillDecodeWidth(devicePixelRatio);
    }
    Q_INVOKABLE double pagingTarget(double offset, double maxOffset, double viewportWidth, int direction) const
    {
        return EpisodeGuideState::pagingTarget(offset, maxOffset, viewportWidth, direction);
    }
    Q_INVOKABLE double openingOffset(int index, double maxOffset) const
    {
        return EpisodeGuideState::openingOffset(index, maxOffset);
    }
};

} // namespace qv
