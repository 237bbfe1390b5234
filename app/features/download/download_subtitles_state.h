#pragma once
// The subtitle part of the download sheet: the film's library and extra
// subtitles, the series listing with its season chips, the subtitles of the
// episodes in an open folder, and the save of one row (fetch, wait while the
// service extracts it, write beside the downloads, report).
//
// The sheet owns one and drives it: loadFilm / loadSeries / loadBrowsed as
// its mode and folders change, close() when it goes. The QML sections read
// the row lists and call save().
#include "app_export.h"
#include "subtitle_download_api.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT DownloadSubtitlesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId READ contentId NOTIFY changed)
    Q_PROPERTY(bool filmMode READ filmMode WRITE setFilmMode NOTIFY changed)
    // Film: the library rows (present once listed) and the extra subtitles.
    Q_PROPERTY(bool hasMovieSubs READ hasMovieSubs NOTIFY changed)
    Q_PROPERTY(QVariantList movieEntries READ movieEntries NOTIFY changed)
    Q_PROPERTY(bool hasMoreSubs READ hasMoreSubs NOTIFY changed)
    Q_PROPERTY(QVariantList moreGroups READ moreGroups NOTIFY changed)
    Q_PROPERTY(QString moreSummary READ moreSummary NOTIFY changed)
    // An open folder: the rows of its episodes.
    Q_PROPERTY(bool hasBrowsedSubs READ hasBrowsedSubs NOTIFY changed)
    Q_PROPERTY(QVariantList browsedEntries READ browsedEntries NOTIFY changed)
    // The series listing: season chips (two seasons or more) and the rows of the shown season.
    Q_PROPERTY(bool hasSeriesSubs READ hasSeriesSubs NOTIFY changed)
    Q_PROPERTY(QVariantList seasonChips READ seasonChips NOTIFY changed)
    Q_PROPERTY(QVariantList seriesEntries READ seriesEntries NOTIFY changed)
    // Save key -> "busy" or "saved" (absent: idle).
    Q_PROPERTY(QVariantMap rowStates READ rowStates NOTIFY rowStatesChanged)

public:
    static constexpr int kExtractionWaits = 36;
    static constexpr int kExtractionWaitMs = 5000;

    explicit DownloadSubtitlesState(QObject *parent = nullptr);
    ~DownloadSubtitlesState() override;

    qint64 contentId() const { return m_contentId; }
    bool filmMode() const { return m_filmMode; }
    void setFilmMode(bool film);

    bool hasMovieSubs() const { return m_movieSubs.has_value(); }
    bool hasMoreSubs() const { return m_moreSubs.has_value() && !m_moreSubs->isEmpty(); }
    bool hasBrowsedSubs() const { return m_browsedSubs.has_value(); }
    bool hasSeriesSubs() const { return m_seriesSubs.has_value(); }
    QVariantList movieEntries() const;
    QVariantList moreGroups() const;
    QString moreSummary() const;
    QVariantList browsedEntries() const;
    QVariantList seasonChips() const;
    QVariantList seriesEntries() const;
    QVariantMap rowStates() const;

    const std::optional<QList<CatalogueSubTrack>> &movieSubs() const { return m_movieSubs; }
    const std::optional<QList<CatalogSubtitle>> &moreSubs() const { return m_moreSubs; }
    const std::optional<QList<QPair<QString, QList<CatalogueSubTrack>>>> &browsedSubs() const { return m_browsedSubs; }
    const std::optional<SubtitleListing> &seriesSubs() const { return m_seriesSubs; }
    // The season whose episodes are shown (none without seasons).
    std::optional<int> shownSeason() const;

    // Film mode: the library listing, then the extra subtitles.
    Q_INVOKABLE void loadFilm(qint64 contentId);
    // Series mode: the listing of every episode.
    Q_INVOKABLE void loadSeries(qint64 contentId);
    // An open folder: the library rows of the episodes with these labels, in
    // this order (the series listing is reused when it is there).
    Q_INVOKABLE void loadBrowsed(qint64 contentId, const QStringList &labels);
    // The folder closed or changed: its rows go, an answer still coming is dropped.
    Q_INVOKABLE void clearBrowsed();
    // The sheet has gone: answers and waits still running end silently.
    Q_INVOKABLE void close();

    Q_INVOKABLE void selectSeason(int season);
    Q_INVOKABLE void toggleLanguage(const QString &language);
    Q_INVOKABLE bool isExpanded(const QString &language) const { return m_expanded.contains(language); }
    // Saves the row with that save key; `row` is the row's item (its sheet's
    // scope gives the title; the row going away ends a wait silently).
    Q_INVOKABLE void save(QQuickItem *row, const QString &saveKey);

    QCoro::Task<> loadFilmTask(qint64 contentId);
    QCoro::Task<> loadSeriesTask(qint64 contentId);
    QCoro::Task<> loadBrowsedTask(qint64 contentId, QStringList labels);
    QCoro::Task<> saveTask(QQuickItem *row, QString saveKey);

Q_SIGNALS:
    void changed();
    void rowStatesChanged();

private:
    struct RowTarget {
        CatalogueSubTrack track;
        std::optional<QString> episodeLabel;
        std::optional<QString> lang;
    };
    std::optional<RowTarget> rowTarget(const QString &saveKey) const;

    qint64 m_contentId = 0;
    bool m_filmMode = true;
    bool m_closed = false;
    int m_browseGeneration = 0;
    std::optional<QList<CatalogueSubTrack>> m_movieSubs;
    std::optional<QList<CatalogSubtitle>> m_moreSubs;
    std::optional<QList<QPair<QString, QList<CatalogueSubTrack>>>> m_browsedSubs;
    std::optional<SubtitleListing> m_seriesSubs;
    std::optional<int> m_selectedSeason;
    QSet<QString> m_expanded;
    QHash<QString, QString> m_rowStates;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
