#pragma once
// The episode browser: the episodes of one season of the playing series as
// cards (number, title, still, running time or size, audio summary, plot,
// watch progress), the seasons in a rail (wide layout) or behind a chip that
// opens the season overlay (compact), and the pick of an episode to play.
//
// Titles, stills, plots and running times come from EpisodeMetaResolver and
// only grow while the browser is open. Answers for a season that is no longer
// shown, and answers after the browser closed, are dropped.
#include "app_export.h"
#include "episode_meta.h"
#include "stream_records.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace qv {

// The picked episode: its index within its season and the season's key.
struct EpisodePick {
    int index = 0;
    QString seasonKey;

    bool operator==(const EpisodePick &) const = default;
};

// What the player opens the browser with.
struct EpisodeBrowserArgs {
    QString title;
    SeriesCatalogue catalogue;
    std::optional<qint64> contentId;
    QString initialSeasonKey;
    QString playingSeasonKey;
    int playingIndex = 0;
    // The player's season loader (it keeps only lists that loaded).
    std::function<QCoro::Task<QList<StreamEpisode>>(QString seasonKey)> loadSeason;
};

// The downloads this browser starts one episode with: the client's own
// (the metered-start question, the episode label, the download engine).
struct EpisodeDownloadRequest {
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString fileName;
    qint64 sizeBytes = 0;
    std::optional<qint64> contentId;
    QString title;
    std::optional<QString> poster;
    bool isSeries = true;
    std::optional<QString> episodeLabel;
};
struct EpisodeDownloadResult {
    std::optional<QString> queuedId;
    std::optional<QString> message;
};
struct EpisodeDownloads {
    // Asks before a start on a metered connection; false: do not start.
    std::function<QCoro::Task<bool>(qint64 sizeBytes)> confirmMeteredStart;
    // The episode label a download is filed under, from a label or file name.
    std::function<std::optional<QString>(QString text)> episodeLabelOf;
    std::function<QCoro::Task<EpisodeDownloadResult>(EpisodeDownloadRequest)> start;
};
// Puts other downloads in place; nothing puts the client's own back.
QV_APP_EXPORT void setEpisodeDownloads(std::optional<EpisodeDownloads> downloads);

class QV_APP_EXPORT EpisodeBrowserState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("showEpisodeBrowser makes its state")
    Q_PROPERTY(QString title READ title CONSTANT)
    // The layout: the window's DesktopShell.wide, fed by the view.
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY layoutChanged)
    // The grid's column count at the last layout, fed by the view.
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY layoutChanged)
    Q_PROPERTY(QString seasonKey READ seasonKey NOTIFY seasonChanged)
    Q_PROPERTY(bool showRail READ showRail NOTIFY layoutChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY seasonChanged)
    Q_PROPERTY(bool chipOpensOverlay READ chipOpensOverlay NOTIFY layoutChanged)
    // One map per distinct season: label, selected.
    Q_PROPERTY(QVariantList railRows READ railRows NOTIFY seasonChanged)
    // "loading", "failed", "empty" or "cards".
    Q_PROPERTY(QString paneState READ paneState NOTIFY paneChanged)
    // One map per episode: number, title, playing, still, progress (-1: none),
    // info, overview, downloadBusy, downloadDone.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY paneChanged)
    Q_PROPERTY(bool downloadsAvailable READ downloadsAvailable CONSTANT)

public:
    static constexpr double kGridRowPixels = 276;   // card 252 + spacing 24
    static constexpr double kCompactSlotPixels = 342; // card 320 + gap 22

    explicit EpisodeBrowserState(EpisodeBrowserArgs args, QObject *parent = nullptr);
    ~EpisodeBrowserState() override;

    // Starts the two loads of the first season. Once.
    void begin();

    QString title() const { return m_args.title; }
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    QString seasonKey() const { return m_seasonKey; }
    bool showRail() const;
    QString chipText() const;
    bool chipOpensOverlay() const;
    QVariantList railRows() const;
    QString paneState() const;
    QVariantList cards() const;
    bool downloadsAvailable() const;

    std::optional<QList<StreamEpisode>> episodes() const { return m_episodes; }
    EpisodeMetaMap meta() const { return m_meta; }
    // The metadata of the episode at index i of the shown season.
    std::optional<EpisodeMeta> metaFor(int index) const;
    // Where the list jumps to for the playing episode; none when it stays.
    std::optional<double> playingOffset(const QString &seasonKey, int count) const;

    // Shows the season of the distinct-season row.
    Q_INVOKABLE void showSeasonAt(int row);
    void showSeason(const SeasonVariant &variant);
    // The chip of the compact layout: opens the season overlay.
    Q_INVOKABLE void pickSeason();
    // A card: closes the browser with that episode.
    Q_INVOKABLE void pickEpisode(int index);
    // The back button.
    Q_INVOKABLE void close();
    // The card's download button.
    Q_INVOKABLE void download(int index);

    // What the season overlay does (tests): answers the picked variant or none.
    using OverlayOpener = std::function<QCoro::Task<std::optional<SeasonVariant>>(
        std::optional<qint64> currentSeason, QList<SeasonVariant> seasons)>;
    void setOverlayOpener(OverlayOpener opener) { m_overlayOpener = std::move(opener); }
    void setView(QQuickItem *view);

    bool isOpen() const { return !m_closed; }
    std::optional<EpisodePick> result() const { return m_result; }

Q_SIGNALS:
    void layoutChanged();
    void seasonChanged();
    void paneChanged();
    // The list should jump (no animation, after the next frame) to this
    // offset, clamped to its extent, when the season is still this one.
    void scrollRequested(const QString &seasonKey, double offset);
    // The browser is done (a pick, the back button).
    void finished();

private:
    QCoro::Task<> loadEpisodes();
    QCoro::Task<> loadMeta();
    QCoro::Task<> runPickSeason();
    QCoro::Task<> runDownload(QString fileKey, StreamEpisode episode, std::optional<EpisodeMeta> meta);
    void scrollToPlaying(const QString &key, int count);
    void finish(std::optional<EpisodePick> pick);
    std::optional<qint64> shownSeasonNumber() const;
    QString audioLine() const;

    EpisodeBrowserArgs m_args;
    QString m_seasonKey;
    std::optional<QList<StreamEpisode>> m_episodes;
    bool m_failed = false;
    EpisodeMetaMap m_meta;
    int m_columns = 1;
    bool m_wide = false;
    std::optional<QString> m_scrolledFor;
    bool m_begun = false;
    bool m_closed = false;
    std::optional<EpisodePick> m_result;
    OverlayOpener m_overlayOpener;
    QPointer<QQuickItem> m_view;
    struct DownloadMark {
        bool busy = false;
        bool done = false;
    };
    QHash<QString, DownloadMark> m_downloads; // by file key
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes the browser on the root navigator over the player; completes with
// the pick, or none when it is closed without one.
QV_APP_EXPORT QCoro::Task<std::optional<EpisodePick>> showEpisodeBrowser(QQuickItem *context,
                                                                         EpisodeBrowserArgs args);

} // namespace qv
