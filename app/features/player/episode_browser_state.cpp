/*
 * Runs a page that lists one season's episodes and answers with at most one pick.
 * showEpisodeBrowser creates the state, pushes the page, calls begin, waits until the page is gone
 * and then reads the result. The episode list and the metadata load side by side as coroutines,
 * and what they bring reaches the view through paneChanged. The object can close or die while a
 * coroutine waits, so each one keeps a copy of the shared alive flag and tests it before touching
 * members again.
 */
#include "episode_browser_state.h"

#include "app_snack_bar.h"
#include "cdn_images.h"
#include "continue_watching.h"
#include "download_api.h"
#include "download_guards.h"
#include "download_manager.h"
#include "episode_label.h"
#include "episode_meta_resolver.h"
#include "language_codes.h"
#include "layer_answer.h"
#include "season_encode.h"
#include "season_overlay.h"
#include "stack_navigation.h"
#include "stream_option.h"

#include <QtQuick/QQuickItem>

#include <algorithm>

namespace qv {

namespace {

QCoro::Task<EpisodeDownloadResult> startEpisodeDownload(EpisodeDownloadRequest request)
{
    DownloadRequest download;
    download.channelId = request.channelId;
    download.messageId = request.messageId;
    download.fileName = request.fileName;
    download.expectedBytes = request.sizeBytes;
    download.contentId = request.contentId;
    download.title = request.title;
    download.posterUrl = request.poster;
    download.isSeries = request.isSeries;
    download.episodeLabel = request.episodeLabel;
    auto starting = DownloadManager::start(download);
    const DownloadResult result = co_await starting;
    std::optional<QString> message = result.message;
    // With neither an id nor a message the user would get only runDownload's generic text, so a
    // more telling one is filled in here.
    if (!result.id && !message)
        message = QStringLiteral("The download could not start.");
    co_return EpisodeDownloadResult{result.id, message};
}

// The client's downloads: the metered-connection question, the label a
// download is filed under and the download engine.
EpisodeDownloads clientEpisodeDownloads()
{
    EpisodeDownloads downloads;
    downloads.confirmMeteredStart = [](qint64 sizeBytes) { return confirmMeteredStart(nullptr, sizeBytes, 1); };
    downloads.episodeLabelOf = [](QString text) { return episodeLabelOf(text); };
    downloads.start = [](EpisodeDownloadRequest request) { return startEpisodeDownload(std::move(request)); };
    return downloads;
}

// Filled on first use, and setEpisodeDownloads never leaves it empty, which is why runDownload may
// dereference it directly.
std::optional<EpisodeDownloads> &episodeDownloadsSlot()
{
    static std::optional<EpisodeDownloads> downloads = clientEpisodeDownloads();
    return downloads;
}

} // namespace

void setEpisodeDownloads(std::optional<EpisodeDownloads> downloads)
{
    // Nothing given: the client's own downloads again.
    episodeDownloadsSlot() = downloads ? std::move(downloads) : clientEpisodeDownloads();
}

EpisodeBrowserState::EpisodeBrowserState(EpisodeBrowserArgs args, QObject *parent)
    : QObject(parent), m_args(std::move(args)), m_seasonKey(m_args.initialSeasonKey)
{
    // Watch progress on the cards is read from ContinueWatching, so a change there redraws them;
    // without loaded episodes there is nothing to redraw.
    connect(&ContinueWatching::instance(), &ContinueWatching::changed, this, [this] {
        if (m_episodes && !m_episodes->isEmpty())
            Q_EMIT paneChanged();
    });
}

// Coroutines still suspended now hold copies of the flag; they see false on resuming and leave
// without touching the destroyed object.
EpisodeBrowserState::~EpisodeBrowserState()
{
    *m_alive = false;
}

void EpisodeBrowserState::begin()
{
    if (m_begun)
        return;
    m_begun = true;
    // Neither task is awaited: QCoro tasks start at once and run on after the returned Task is
    // dropped.
    loadEpisodes();
    loadMeta();
}

void EpisodeBrowserState::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    Q_EMIT layoutChanged();
}

void EpisodeBrowserState::setColumns(int columns)
{
    // A count below 1 is dropped, so the last usable one stays in force for playingOffset.
    if (m_columns == columns || columns < 1)
        return;
    m_columns = columns;
    Q_EMIT layoutChanged();
}

std::optional<qint64> EpisodeBrowserState::shownSeasonNumber() const
{
    // None covers two cases: an unknown season key and a variant that has no season number.
    const std::optional<SeasonVariant> v = m_args.catalogue.variant(m_seasonKey);
    return v ? v->season : std::nullopt;
}

bool EpisodeBrowserState::showRail() const { return m_wide && m_args.catalogue.distinctSeasons().size() > 1; }

// The rail and the overlay offer the same choice: with two or more seasons exactly one of them is
// available, with fewer neither is.
bool EpisodeBrowserState::chipOpensOverlay() const
{
    return m_args.catalogue.distinctSeasons().size() >= 2 && !showRail();
}

QString EpisodeBrowserState::chipText() const
{
    const std::optional<SeasonVariant> v = m_args.catalogue.variant(m_seasonKey);
    if (!v)
        return QStringLiteral("Season");
    if (v->season)
        return QStringLiteral("Season %1").arg(*v->season);
    return v->label.isEmpty() ? QStringLiteral("Season") : v->label;
}

QVariantList EpisodeBrowserState::railRows() const
{
    const std::optional<qint64> shown = shownSeasonNumber();
    QVariantList rows;
    for (const SeasonVariant &v : m_args.catalogue.distinctSeasons()) {
        // A numbered season is matched by number, because the shown key may belong to another
        // variant of that season than the one listed here. Only unnumbered seasons compare keys.
        const bool selected = v.season ? v.season == shown : v.key == m_seasonKey;
        rows.append(QVariantMap{{QStringLiteral("label"), seasonRowLabel(v)},
                                {QStringLiteral("selected"), selected}});
    }
    return rows;
}

QString EpisodeBrowserState::paneState() const
{
    // Failure is tested first, since a failed load also leaves m_episodes unset and would
    // otherwise read as loading.
    if (m_failed)
        return QStringLiteral("failed");
    if (!m_episodes)
        return QStringLiteral("loading");
    return m_episodes->isEmpty() ? QStringLiteral("empty") : QStringLiteral("cards");
}

std::optional<EpisodeMeta> EpisodeBrowserState::metaFor(int index) const
{
    if (!m_episodes || index < 0 || index >= m_episodes->size())
        return std::nullopt;
    return episodeMetaFor(m_meta, m_episodes->at(index).label, index, shownSeasonNumber());
}

QString EpisodeBrowserState::audioLine() const
{
    const std::optional<SeasonVariant> v = m_args.catalogue.variant(m_seasonKey);
    if (!v)
        return {};
    // The tags come from the season variant's label, not from the episodes, so all cards of a
    // season carry the same audio text.
    const AudioTags tags = parseAudioTags(v->label, true);
    return audioSummary(tags.codes, tags).value_or(QString());
}

QVariantList EpisodeBrowserState::cards() const
{
    QVariantList cards;
    if (!m_episodes)
        return cards;
    const QString audio = audioLine();
    std::optional<ContinueEntry> entry;
    if (m_args.contentId)
        entry = ContinueWatching::instance().entryFor(*m_args.contentId);
    const bool playingSeason = m_seasonKey == m_args.playingSeasonKey;
    for (int i = 0; i < m_episodes->size(); ++i) {
        const StreamEpisode &episode = m_episodes->at(i);
        const std::optional<EpisodeMeta> meta = metaFor(i);
        QString title = meta ? meta->title.trimmed() : QString();
        // The title falls back from the metadata to the episode's label and then to its file name.
        if (title.isEmpty())
            title = !episode.label.isEmpty() ? episode.label : episode.name;
        double progress = -1;
        if (entry) {
            const std::optional<double> fraction = entry->episodeProgress(m_seasonKey, i);
            // Zero or less keeps -1, meaning no progress, and anything above 1 is capped: 1.2
            // becomes 1.
            if (fraction && *fraction > 0)
                progress = std::clamp(*fraction, 0.0, 1.0);
        }
        // The running time is preferred, and the file size stands in when the metadata has none.
        const std::optional<QString> first =
            meta && meta->runtimeLabel() ? meta->runtimeLabel() : formatSize(episode.sizeBytes);
        // The separator appears only when both halves exist; otherwise the one present stands
        // alone, or the text is empty.
        QString info;
        if (first && !audio.isEmpty())
            info = *first + QStringLiteral(" \u00B7 ") + audio;
        else
            info = first.value_or(audio);
        // value() answers a blank mark for a file never downloaded here, without inserting one.
        // Keys are file keys, so marks survive a season switch.
        const DownloadMark mark = m_downloads.value(episode.fileKey());
        cards.append(QVariantMap{
            {QStringLiteral("number"), i + 1},
            {QStringLiteral("title"), title},
            {QStringLiteral("playing"), playingSeason && i == m_args.playingIndex},
            {QStringLiteral("still"), meta && meta->hasStill()
                                          ? CdnImages::sourceOf(meta->stillUrl().value_or(QString()), std::nullopt)
                                          : QUrl()},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("info"), info},
            {QStringLiteral("overview"), meta ? meta->overview.trimmed() : QString()},
            {QStringLiteral("downloadBusy"), mark.busy},
            {QStringLiteral("downloadDone"), mark.done},
        });
    }
    return cards;
}

bool EpisodeBrowserState::downloadsAvailable() const { return episodeDownloadsSlot().has_value(); }

QCoro::Task<> EpisodeBrowserState::loadEpisodes()
{
    // The key is copied because m_seasonKey can change during the wait; comparing the two
    // afterwards drops an answer for a season already left.
    const QString key = m_seasonKey;
    m_episodes.reset();
    m_failed = false;
    Q_EMIT paneChanged();
    std::shared_ptr<bool> alive = m_alive;
    try {
        // A missing loader is thrown so that it ends in the same failed pane as a loader that
        // throws.
        if (!m_args.loadSeason)
            throw std::runtime_error("no season loader");
        auto loading = m_args.loadSeason(key);
        QList<StreamEpisode> list = co_await loading;
        // The alive flag must come first, since the other two tests read members.
        if (!*alive || m_closed || m_seasonKey != key)
            co_return;
        m_episodes = list;
        Q_EMIT paneChanged();
        // Follows paneChanged, so the view hears of the new cards before it is asked to jump among
        // them.
        scrollToPlaying(key, int(list.size()));
    } catch (...) {
        if (!*alive || m_closed || m_seasonKey != key)
            co_return;
        m_failed = true;
        Q_EMIT paneChanged();
    }
}

QCoro::Task<> EpisodeBrowserState::loadMeta()
{
    const std::optional<qint64> season = shownSeasonNumber();
    std::shared_ptr<bool> alive = m_alive;
    auto resolving = EpisodeMetaResolver::instance().resolve(m_args.contentId, season, m_args.title);
    const EpisodeMetaMap answer = co_await resolving;
    // There is no season test here, unlike in loadEpisodes: a late answer for a season already
    // left is still merged, and metaFor looks entries up with the shown season's number.
    if (!*alive || m_closed || answer.isEmpty())
        co_return;
    EpisodeMetaMap merged = m_meta;
    merged.insert(answer);
    m_meta = merged;
    Q_EMIT paneChanged();
}

// No offset is given for another season, for an index outside the list, or for index 0, where the
// list starts anyway. With index 7 and 3 columns, the wide layout gives row 7 / 3 = 2 and 2 * 276
// = 552; the compact one gives 7 * 342 = 2394.
std::optional<double> EpisodeBrowserState::playingOffset(const QString &seasonKey, int count) const
{
    if (seasonKey != m_args.playingSeasonKey || m_args.playingIndex <= 0 || m_args.playingIndex >= count)
        return std::nullopt;
    if (m_wide)
        return double(m_args.playingIndex / std::max(1, m_columns)) * kGridRowPixels;
    return double(m_args.playingIndex) * kCompactSlotPixels;
}

void EpisodeBrowserState::scrollToPlaying(const QString &key, int count)
{
    // Only the last key is kept. Going from A to B and back jumps again if B's list arrived in
    // between, but not if the user returned before that.
    if (m_scrolledFor == key)
        return;
    m_scrolledFor = key;
    if (const std::optional<double> offset = playingOffset(key, count))
        Q_EMIT scrollRequested(key, *offset);
}

void EpisodeBrowserState::showSeasonAt(int row)
{
    const QList<SeasonVariant> seasons = m_args.catalogue.distinctSeasons();
    if (row >= 0 && row < seasons.size())
        showSeason(seasons.at(row));
}

void EpisodeBrowserState::showSeason(const SeasonVariant &variant)
{
    const QString key =
        variant.season ? seasonVariantKeyFor(m_args.catalogue, *variant.season, m_seasonKey) : variant.key;
    if (key == m_seasonKey || m_closed)
        return;
    // The key must change before the loads start: both read it at once, and the change is what
    // makes an earlier episode load stale.
    m_seasonKey = key;
    Q_EMIT seasonChanged();
    loadEpisodes();
    loadMeta();
}

void EpisodeBrowserState::pickSeason()
{
    if (m_args.catalogue.distinctSeasons().size() > 1)
        runPickSeason();
}

QCoro::Task<> EpisodeBrowserState::runPickSeason()
{
    std::shared_ptr<bool> alive = m_alive;
    try {
        const std::optional<qint64> current = shownSeasonNumber();
        const QList<SeasonVariant> seasons = m_args.catalogue.distinctSeasons();
        std::optional<SeasonVariant> picked;
        if (m_overlayOpener) {
            auto asking = m_overlayOpener(current, seasons);
            picked = co_await asking;
        } else {
            auto asking = showSeasonOverlay(m_view, current, seasons);
            picked = co_await asking;
        }
        if (picked && *alive && !m_closed)
            showSeason(*picked);
    } catch (...) {
        // Nothing to show: the browser stays on its season.
    }
}

void EpisodeBrowserState::pickEpisode(int index)
{
    if (m_closed || !m_episodes || index < 0 || index >= m_episodes->size())
        return;
    // The index counts within one season only, so the season key has to travel with it.
    finish(EpisodePick{index, m_seasonKey});
}

void EpisodeBrowserState::close() { finish(std::nullopt); }

void EpisodeBrowserState::finish(std::optional<EpisodePick> pick)
{
    // The first call wins, so a close after a pick cannot erase the pick. The flag is set before
    // the signal, so a handler that calls back in finds the browser closed.
    if (m_closed)
        return;
    m_closed = true;
    m_result = std::move(pick);
    Q_EMIT finished();
}

void EpisodeBrowserState::setView(QQuickItem *view) { m_view = view; }

void EpisodeBrowserState::download(int index)
{
    if (m_closed || !m_episodes || index < 0 || index >= m_episodes->size() || !downloadsAvailable())
        return;
    // Copied, since a season switch can replace the list while the download is being prepared.
    const StreamEpisode episode = m_episodes->at(index);
    const QString fileKey = episode.fileKey();
    DownloadMark &mark = m_downloads[fileKey];
    // A running or queued download is not started twice; a refusal or failure clears busy, so the
    // button works again.
    if (mark.busy || mark.done)
        return;
    mark.busy = true;
    Q_EMIT paneChanged();
    runDownload(fileKey, episode, metaFor(index));
}

QCoro::Task<> EpisodeBrowserState::runDownload(QString fileKey, StreamEpisode episode,
                                               std::optional<EpisodeMeta> meta)
{
    std::shared_ptr<bool> alive = m_alive;
    // A copy keeps these functions alive through the waits even if setEpisodeDownloads swaps the
    // slot meanwhile.
    const EpisodeDownloads downloads = *episodeDownloadsSlot();
    EpisodeDownloadResult result;
    bool asked = false;
    try {
        auto confirming = downloads.confirmMeteredStart(episode.sizeBytes);
        const bool yes = co_await confirming;
        if (!*alive)
            co_return;
        // Declining is not an error: the busy mark goes away and no message appears.
        if (!yes || m_closed) {
            if (!m_closed) {
                m_downloads[fileKey].busy = false;
                Q_EMIT paneChanged();
            }
            co_return;
        }
        std::optional<QString> label = downloads.episodeLabelOf(episode.label);
        if (!label)
            label = downloads.episodeLabelOf(episode.name);
        // Nothing suspends between the alive test above and this point, so m_args can still be
        // read.
        EpisodeDownloadRequest request;
        request.channelId = episode.channelId;
        request.messageId = episode.messageId;
        request.fileName = episode.name;
        request.sizeBytes = episode.sizeBytes;
        request.contentId = m_args.contentId;
        request.title = m_args.title;
        request.poster = meta ? (meta->thumb ? meta->thumb : meta->still) : std::nullopt;
        request.isSeries = true;
        request.episodeLabel = label;
        asked = true;
        auto starting = downloads.start(request);
        result = co_await starting;
    } catch (const std::exception &error) {
        result = {std::nullopt, QString::fromUtf8(error.what())};
    } catch (...) {
        result = {};
    }
    // Once the browser is closed, the outcome is neither marked nor announced, even when the start
    // failed.
    if (!*alive || m_closed)
        co_return;
    // Looked up afresh, because another download may have grown the hash during the waits and
    // moved its entries.
    DownloadMark &mark = m_downloads[fileKey];
    mark.busy = false;
    mark.done = asked && result.queuedId.has_value();
    Q_EMIT paneChanged();
    if (!mark.done) {
        AppSnackOptions options;
        options.kind = AppSnackKind::error;
        options.detail = result.message.value_or(QStringLiteral("Something went wrong."));
        showAppSnackBar(QStringLiteral("Couldn't download that"), options);
    }
}

QCoro::Task<std::optional<EpisodePick>> showEpisodeBrowser(QQuickItem *context, EpisodeBrowserArgs args)
{
    // The root navigator; a root view placed into a window by hand is found
    // through the item tree.
    QPointer<QQuickItem> navigator = nav::rootNavigator(context);
    if (!navigator)
        navigator = nav::nearestNavigator(context);
    if (!navigator)
        co_return std::nullopt;
    // The state has no parent, so this coroutine owns it and must delete it on each path out.
    auto *state = new EpisodeBrowserState(std::move(args));
    // The page below (the player) keeps drawing under the browser.
    keepCurrentPageDrawing(navigator);
    QPointer<QQuickItem> page = nav::pushUrl(
        navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/EpisodeBrowser.qml")),
        {{QStringLiteral("browserState"), QVariant::fromValue(state)}}, true);
    if (!page) {
        delete state;
        co_return std::nullopt;
    }
    state->setView(page);
    // Begun only once the page exists and the view is set, so signals from a load that ends at
    // once already have a listener.
    state->begin();
    // Waiting for the page rather than for finished() also covers a page removed some other way,
    // which yields no pick.
    auto gone = nav::untilGone(page);
    co_await gone;
    const std::optional<EpisodePick> pick = state->result();
    // Deferred to the event loop, so handlers of the state still on the call stack can return
    // first.
    state->deleteLater();
    co_return pick;
}

} // namespace qv
