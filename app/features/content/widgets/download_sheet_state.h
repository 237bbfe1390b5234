#pragma once
// The download picker of one title: a film's files with audio, quality and
// quick-filter chips, search and sort; a series' seasons and its folder tree,
// opened folder by folder and page by page. The views only bind to it.
#include "app_export.h"
#include "download_file.h"
#include "download_subtitles_state.h"
#include "premium_download_api.h"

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

// A chip's text and how many files it stands for.
using DownloadChipOption = std::pair<QString, int>;

// The badges of a film's file row, in their order, each a map of "text" and
// "kind": "best", "source", "plain", "longer", "subtitles", "audio", "hdr",
// "tv" or "lowTrust".
QV_APP_EXPORT QVariantList downloadFileBadges(const DownloadFile &file, bool best, std::optional<int> runtimeMinutes);

class QV_APP_EXPORT DownloadSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set before start().
    Q_PROPERTY(qint64 contentId READ contentId WRITE setContentId NOTIFY inputsChanged)
    Q_PROPERTY(bool requestedSeries READ requestedSeries WRITE setRequestedSeries NOTIFY inputsChanged)
    Q_PROPERTY(int runtimeMinutes READ runtimeMinutesValue WRITE setRuntimeMinutesValue NOTIFY inputsChanged)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool closed READ isClosed NOTIFY changed)
    // Film mode.
    Q_PROPERTY(QVariantList audioChips READ audioChips NOTIFY changed)
    Q_PROPERTY(QVariantList qualityChips READ qualityChips NOTIFY changed)
    Q_PROPERTY(QVariantList quickChips READ quickChips NOTIFY changed)
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY changed)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY changed)
    Q_PROPERTY(bool sortOpen READ sortOpen NOTIFY changed)
    // The centred text in place of the rows, or empty.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // Series mode.
    Q_PROPERTY(QVariantList seasonRows READ seasonRows NOTIFY changed)
    Q_PROPERTY(bool browsing READ browsing NOTIFY changed)
    Q_PROPERTY(QStringList pathLabels READ pathLabels NOTIFY changed)
    Q_PROPERTY(QVariantList childNodeRows READ childNodeRows NOTIFY changed)
    Q_PROPERTY(bool nodeBusy READ nodeBusy NOTIFY changed)
    Q_PROPERTY(bool nodeFailed READ nodeFailed NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool hasBrowsedFiles READ hasBrowsedFiles NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    // The subtitle sections' state, driven by this sheet.
    Q_PROPERTY(qv::DownloadSubtitlesState *subtitles READ subtitles CONSTANT)

public:
    static constexpr int kScanPages = 40;

    explicit DownloadSheetState(QObject *parent = nullptr);
    ~DownloadSheetState() override;

    qint64 contentId() const { return m_contentId; }
    void setContentId(qint64 id);
    bool requestedSeries() const { return m_requestedSeries; }
    void setRequestedSeries(bool series);
    std::optional<int> runtimeMinutes() const { return m_runtimeMinutes; }
    void setRuntimeMinutes(std::optional<int> minutes);
    int runtimeMinutesValue() const { return m_runtimeMinutes.value_or(-1); }
    void setRuntimeMinutesValue(int minutes);

    // Starts the loaders; the first call counts.
    Q_INVOKABLE void start();
    // The sheet is gone: later answers change nothing.
    Q_INVOKABLE void close();
    bool isClosed() const { return m_closed; }
    // The loaders, for callers that wait for them.
    QCoro::Task<> load();

    // Filters and sort.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    Q_INVOKABLE void toggleAudio(const QString &language);
    Q_INVOKABLE void toggleQuality(const QString &label);
    Q_INVOKABLE void toggleQuickFilter(const QString &tag);
    QString sort() const { return m_sort; }
    void setSort(const QString &key);
    QString sortLabel() const;
    bool sortOpen() const { return m_sortOpen; }
    // Opens the sort menu beside the pill.
    Q_INVOKABLE void openSortMenu(QQuickItem *pill);
    QStringList audioPicks() const { return m_audioPicks; }
    std::optional<QString> quality() const { return m_quality; }
    std::optional<QString> quickFilter() const { return m_quickFilter; }

    bool isSeries() const { return m_isSeries; }
    bool loading() const;
    const QList<DownloadFile> &files() const;
    QList<DownloadFile> filtered() const;
    QList<DownloadChipOption> audioOptions() const;
    QList<DownloadChipOption> qualityOptions() const;
    QList<DownloadChipOption> quickFilterOptions() const;
    // Id of the best file among the filtered ones.
    std::optional<qint64> bestFileId(const QList<DownloadFile> &filtered) const;

    QVariantList audioChips() const;
    QVariantList qualityChips() const;
    QVariantList quickChips() const;
    QVariantList fileRows() const;
    QString emptyText() const;

    // Series browsing.
    std::optional<QList<DownloadSeason>> seasons() const { return m_seasons; }
    const QList<DownloadNode> &nodeStack() const { return m_nodeStack; }
    const QList<DownloadNode> &childNodes() const { return m_childNodes; }
    const QList<DownloadFile> &browsedFiles() const { return m_browsedFiles; }
    const QSet<QString> &ownedLabels() const { return m_ownedLabels; }
    qint64 browsedTotal() const { return m_browsedTotal; }
    qint64 nextOffset() const { return m_nextOffset; }
    int browseGeneration() const { return m_browseGeneration; }
    bool browsing() const { return !m_nodeStack.isEmpty(); }
    bool nodeBusy() const { return m_nodeBusy; }
    bool nodeFailed() const { return m_nodeFailed; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const;
    bool hasBrowsedFiles() const { return !m_browsedFiles.isEmpty(); }
    QStringList pathLabels() const;
    QVariantList seasonRows() const;
    QVariantList childNodeRows() const;

    QCoro::Task<> openNode(DownloadNode node, bool push = true);
    QCoro::Task<> browseBack();
    QCoro::Task<> loadMore();
    // The files of a folder not on this device yet; throws when a page fails.
    QCoro::Task<QList<DownloadFile>> missingFilesOf(DownloadNode node);

    // For the views (each starts the work and returns).
    Q_INVOKABLE void openSeason(int index);
    Q_INVOKABLE void openChild(int index);
    Q_INVOKABLE void back();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void more();
    // The season row's Download menu, anchored at its pill.
    Q_INVOKABLE void openSeasonMenu(int index, QQuickItem *anchor);

    DownloadSubtitlesState *subtitles() const { return m_subtitles; }

    // What a resolution label stands for in pixels ("4K" 2160, "HD" 0).
    static int qualityHeight(const QString &label);
    // The quality the file list opens with.
    static std::optional<QString> openingQuality(const QList<DownloadFile> &files,
                                                 const std::optional<QString> &remembered);

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QCoro::Task<> loadSeasons();
    QCoro::Task<QList<DownloadSeason>> fetchSeasons();
    // The film's files; none when the list could not be read.
    QCoro::Task<std::optional<QList<DownloadFile>>> fetchFilmFiles();
    QCoro::Task<> loadOwned();
    void useFilmFiles(const QList<DownloadFile> &files);
    void afterFilesPage();
    void useSeasons(const QList<DownloadSeason> &rows);
    bool stale(const std::shared_ptr<bool> &alive, int generation) const;

    qint64 m_contentId = 0;
    bool m_requestedSeries = false;
    std::optional<int> m_runtimeMinutes;
    bool m_started = false;
    bool m_closed = false;

    QString m_searchText;
    QStringList m_audioPicks;
    std::optional<QString> m_quickFilter;
    QString m_sort = QStringLiteral("position");
    std::optional<QString> m_quality;
    bool m_sortOpen = false;
    QList<DownloadNode> m_nodeStack;
    bool m_isSeries = false;
    bool m_seasonsTried = false;
    std::optional<QList<DownloadFile>> m_allFiles;
    std::optional<QList<DownloadSeason>> m_seasons;
    QList<DownloadNode> m_childNodes;
    QList<DownloadFile> m_browsedFiles;
    QSet<QString> m_ownedLabels;
    qint64 m_browsedTotal = 0;
    qint64 m_nextOffset = 0;
    bool m_nodeBusy = false;
    bool m_loadingMore = false;
    bool m_nodeFailed = false;
    int m_browseGeneration = 0;
    DownloadSubtitlesState *m_subtitles = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
