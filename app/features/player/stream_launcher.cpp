/*
 * Takes a title from a tap to the open player. A launch starts the link probe, and a progress
 * refresh when no season was asked for, beside the catalogue read, then branches into a series or
 * a film path; both end in one function that asks about starting over, prewarms the stream and
 * opens the player. A shared launch record travels through every step, reports once that the
 * launch has settled, and tells after a wait whether the launching view still exists. Failed
 * catalogue and file reads become empty results, so the next source can be tried.
 */
#include "stream_launcher.h"

#include "api_exception.h"
#include "app_dialog.h"
#include "app_snack_bar.h"
#include "clock.h"
#include "content_api.h"
#include "continue_watching.h"
#include "download_file.h"
#include "playback_progress_sync.h"
#include "player_route.h"
#include "premium_stream_api.h"
#include "release_ranking.h"
#include "resume_cache_store.h"
#include "shared_result.h"
#include "stream_api.h"
#include "stream_launch_rules.h"
#include "stream_option.h"
#include "support_channel.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

#include <memory>

namespace qv {

namespace {

// Bounds how long a launch waits for fresh progress; afterwards it goes on with the progress
// already held.
constexpr qint64 kLaunchRefreshLimitMs = 3000;

// One launch: the view it was started from and its settled flag.
struct StreamLaunch {
    QPointer<QQuickItem> context;
    // A null context alone is ambiguous: this tells a launch that never had a view from one whose
    // view has since been destroyed.
    bool hadContext = false;
    qint64 contentId = 0;
    QString imageUrl;
    QString title;
    std::function<void()> onSettled;
    bool settled = false;

    // The launching view is still there (a launch without a view always is).
    bool shown() const { return !hadContext || !context.isNull(); }
    void settle()
    {
        if (settled)
            return;
        // Set before the callback runs, so a callback that leads back here does not fire twice.
        settled = true;
        if (onSettled)
            onSettled();
    }
    void fail(const QString &message, const QString &detail, bool fault = false)
    {
        // The caller is told even when its view is gone; only the message depends on the view.
        settle();
        if (!shown())
            return;
        AppSnackOptions options;
        options.kind = AppSnackKind::error;
        options.detail = detail;
        // Support is offered for faults alone, not for plain outcomes such as a season without
        // episodes.
        if (fault && SupportChannel::offeredHere()) {
            options.detail += QStringLiteral(" Tap to contact support.");
            options.onTap = [] {
                auto opening = SupportChannel::open();
                Q_UNUSED(opening);
            };
        }
        showAppSnackBar(message, options);
    }
};

using LaunchPtr = std::shared_ptr<StreamLaunch>;

// Runs the link probe in the background; its outcome lands in `out`.
QCoro::Task<> launchProbeInto(SharedResult<std::optional<qint64>> out)
{
    std::optional<qint64> kbps;
    try {
        auto probing = estimateLinkKbps();
        kbps = co_await probing;
    } catch (...) {
    }
    // Resolved after a failure as well, with none; launchFilm awaits this result and would
    // otherwise never resume.
    out.resolve(kbps);
}

// Runs the progress refresh; `out` resolves when it ends or after the limit,
// whichever comes first (the refresh itself goes on).
QCoro::Task<> launchRefreshInto(SharedResult<bool> out)
{
    auto *limit = new ClockTimer;
    limit->setSingleShot(true);
    QObject::connect(limit, &ClockTimer::timeout, limit, [out]() mutable {
        // The refresh may already have resolved the shared result, and it is resolved only once.
        if (!out.isDone())
            out.resolve(false);
    });
    limit->start(kLaunchRefreshLimitMs);
    try {
        auto refreshing = PlaybackProgressSync::instance().refresh();
        co_await refreshing;
    } catch (...) {
    }
    // Stopped and deleted only when the refresh ends, which can be well after the limit has let
    // the launch go on.
    limit->stop();
    limit->deleteLater();
    if (!out.isDone())
        out.resolve(true);
}

QCoro::Task<std::optional<StreamCatalogue>> launchCatalogue(qint64 contentId)
{
    // A failed read becomes none, which startStream handles like a film, so the file list still
    // gets its chance.
    try {
        auto reading = PremiumStreamApi::catalogue(contentId);
        StreamCatalogue catalogue = co_await reading;
        co_return catalogue;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<ApiFile>> launchFiles(qint64 contentId)
{
    // A failed read becomes an empty list, which callers cannot tell from a title that has no
    // files.
    try {
        auto reading = fetchFiles(contentId);
        QList<ApiFile> files = co_await reading;
        co_return files;
    } catch (...) {
    }
    co_return QList<ApiFile>{};
}

std::optional<int> launchFileHeight(const ApiFile &file)
{
    // The service's label takes precedence; the file name is parsed only when the label gives no
    // height.
    if (auto h = resolutionHeight(file.resolutionLabel.isEmpty() ? std::nullopt
                                                                  : std::optional<QString>(file.resolutionLabel)))
        return h;
    return resolutionHeight(parseResolution(file.fileName));
}

// The film's file list in download order with the 720p-first adjustment,
// only files with both service ids.
QList<ApiFile> launchStreamableFiles(const QList<ApiFile> &files)
{
    QList<DownloadFile> downloads;
    for (const ApiFile &f : files)
        downloads.append(DownloadFile::fromApiFile(f));
    const QList<DownloadFile> ranked = rankedForDownload(downloads, std::nullopt);
    // Ranking works on DownloadFile values, so this map leads from a ranked entry's two ids back
    // to the ApiFile it came from.
    QHash<QString, ApiFile> byKey;
    for (const ApiFile &f : files) {
        if (f.streamable())
            byKey.insert(f.fileKey(), f); // the last of a shared key wins
    }
    QList<std::pair<ApiFile, RankTerms>> kept;
    for (const DownloadFile &d : ranked) {
        if (!d.channelId || !d.messageId)
            continue;
        const auto found = byKey.constFind(streamFileKey(*d.channelId, *d.messageId));
        // Entries whose file is not streamable were left out of the map and drop out here.
        if (found == byKey.constEnd())
            continue;
        const ApiFile &file = *found;
        StreamRankInput in;
        in.durationSeconds = file.duration;
        in.hasSubtitles = file.engSubtitle;
        // Counts kept files, not ranked ones: if the first ranked file is skipped, the second gets
        // index 0.
        in.index = kept.size();
        in.isHdr = file.isHdr;
        in.name = file.fileName;
        if (!file.resolutionLabel.isEmpty())
            in.resolution = file.resolutionLabel;
        in.sizeBytes = file.fileSizeBytes;
        in.source = file.source;
        in.lowTrust = file.source && file.source->toUpper() == u"LOW";
        kept.append({file, streamRankTerms(in)});
    }
    // No demand is defined for a file of the list: the link budget keeps
    // this order.
    return sevenTwentyFirst<ApiFile>(kept, launchFileHeight);
}

QCoro::Task<bool> launchAskStartOver(LaunchPtr launch, std::optional<int> episodeIndex,
                                     std::optional<QString> seasonKey)
{
    // A series mark is looked up by season and episode, a film's by the title alone.
    const std::optional<EpisodeMark> mark = ContinueWatching::instance().markFor(
        launch->contentId, seasonKey, episodeIndex ? std::optional<qint64>(*episodeIndex) : std::nullopt);
    if (!mark || !launch->shown())
        co_return false;
    const std::optional<QString> text = startOverText(mark->position, mark->duration, launch->title);
    if (!text)
        co_return false;
    AppDialogRequest request;
    request.title = QStringLiteral("You're near the end");
    request.text = *text;
    request.buttons = {QStringLiteral("Start over"), QStringLiteral("Resume")};
    auto asking = showAppDialog(request);
    const std::optional<int> choice = co_await asking;
    // Button 0 is "Start over"; "Resume" and a dialog closed without a choice both leave the saved
    // position in use.
    co_return choice == 0;
}

QCoro::Task<> launchPlay(LaunchPtr launch, StreamOption first, QList<StreamOption> options,
                         std::optional<SeriesPlayback> series)
{
    const std::optional<ContinueEntry> entry = ContinueWatching::instance().entryFor(launch->contentId);
    // A film resumes in the file it was saved with, so that file moves to the front of the
    // options. If it is no longer listed, the launch stops instead of carrying on in a different
    // file. Series arrive with empty options and are matched in launchSeries.
    if (!series && !options.isEmpty() && entry && entry->fileKey) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (options[i].fileKey() == *entry->fileKey) {
                at = i;
                break;
            }
        }
        if (at < 0) {
            launch->fail(QStringLiteral("Saved file unavailable"),
                         QStringLiteral("Choose another file from this title’s file list to continue."));
            co_return;
        }
        options.move(at, 0);
        // Must follow the move, since the prewarm below uses this option's ids and size.
        first = options.first();
    }
    auto asking = launchAskStartOver(launch, series ? std::optional<int>(series->episodeIndex) : std::nullopt,
                                     series ? std::optional<QString>(series->seasonKey) : std::nullopt);
    const bool startOver = co_await asking;
    // The view can disappear while the question is open.
    if (!launch->shown()) {
        launch->settle();
        co_return;
    }
    // A zero id names no stream to prepare, so the player then opens without a prewarm.
    if (first.channelId != 0 && first.messageId != 0) {
        StreamApi::prewarm(first.channelId, launch->contentId, first.messageId, first.sizeBytes, launch->title);
        // Not awaited: the cache warms while the player opens.
        auto warming = ResumeCacheStore::instance().warm();
        Q_UNUSED(warming);
    }
    PlayerOpenArgs args;
    args.contentId = launch->contentId;
    args.imageUrl = launch->imageUrl;
    args.title = launch->title;
    args.options = options;
    args.series = series;
    args.startOver = startOver;
    // A coroutine cannot await inside a catch block, so the exception is kept, the prewarm is
    // dropped on both paths, and the exception is thrown again at the end.
    std::exception_ptr failure;
    try {
        auto playing = openPlayer(launch->context, std::move(args));
        co_await playing;
    } catch (...) {
        failure = std::current_exception();
    }
    auto dropping = StreamApi::dropPrewarm();
    co_await dropping;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> launchSeries(LaunchPtr launch, SeriesCatalogue catalogue, std::optional<QString> requestedSeason,
                           std::optional<int> requestedIndex)
{
    const std::optional<ContinueEntry> entry = ContinueWatching::instance().entryFor(launch->contentId);
    const std::optional<QString> savedSeason = entry ? entry->seasonKey : std::nullopt;
    // Yields the requested season, the saved one or the best variant, in that order, and none when
    // the catalogue offers no season.
    const std::optional<QString> key = seriesLaunchSeasonKey(catalogue, requestedSeason, savedSeason);
    if (!key) {
        launch->fail(QStringLiteral("Nothing to stream"), QStringLiteral("This series isn't available yet."));
        co_return;
    }
    // False as well when a season was requested but the catalogue lacks it and another was chosen.
    const bool honoured = requestedSeason && *requestedSeason == *key;
    // Progress in a season that has vanished is not moved to another: with "a" saved and "b"
    // chosen by default the user is asked to pick. An honoured request skips this check.
    if (!honoured && savedSeason && *savedSeason != *key) {
        launch->fail(QStringLiteral("Saved season unavailable"),
                     QStringLiteral("Choose a season and episode to continue."));
        co_return;
    }
    QList<StreamEpisode> episodes;
    try {
        auto reading = PremiumStreamApi::episodes(launch->contentId, *key);
        episodes = co_await reading;
    } catch (...) {
        // Passed as a fault, so the message can offer support.
        launch->fail(QStringLiteral("Could not load this season"), QStringLiteral("Try again in a moment."), true);
        co_return;
    }
    if (episodes.isEmpty()) {
        launch->fail(QStringLiteral("Nothing to stream"), QStringLiteral("This season has no episodes yet."));
        co_return;
    }
    // The view can have closed during the episode read.
    if (!launch->shown()) {
        launch->settle();
        co_return;
    }
    launch->settle();
    // The requested index belongs to the requested season, so it is dropped when another season
    // was chosen.
    int index = seriesLaunchIndex(int(episodes.size()), honoured ? requestedIndex : std::nullopt,
                                  entry ? entry->episodeIndex : std::nullopt, savedSeason, *key);
    // When resuming, the saved file decides and not the saved index, since the list may have
    // shifted: saved at index 4 but now found at 5, episode 5 plays. The entry exists here,
    // because a saved season equal to the key can only come from one.
    if (!honoured && savedSeason == key && entry->fileKey) {
        index = -1;
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            if (episodes[i].fileKey() == *entry->fileKey) {
                index = int(i);
                break;
            }
        }
        if (index < 0) {
            launch->fail(QStringLiteral("Saved file unavailable"),
                         QStringLiteral("Choose an episode from the season list to continue."));
            co_return;
        }
    }
    const StreamEpisode &episode = episodes[index];
    // Carries just what the prewarm needs; the player gets its episodes from the series value.
    StreamOption first;
    first.channelId = episode.channelId;
    first.messageId = episode.messageId;
    first.sizeBytes = episode.sizeBytes;
    SeriesPlayback series{catalogue, *key, episodes, index};
    auto playing = launchPlay(launch, first, {}, series);
    co_await playing;
}

QCoro::Task<> launchFilm(LaunchPtr launch, std::optional<StreamCatalogue> catalogue,
                         SharedResult<std::optional<qint64>> probe)
{
    // The probe ends by its own deadline, so this wait is bounded; by now it has usually run
    // beside the catalogue read.
    const std::optional<qint64> linkKbps = co_await probe;
    auto reading = launchFiles(launch->contentId);
    const QList<ApiFile> files = co_await reading;
    QList<StreamOption> options;
    const QList<ApiFile> streamable = launchStreamableFiles(files);
    // The file list comes first; catalogue candidates, ordered by the link budget, are used only
    // when no file in it can be streamed.
    if (!streamable.isEmpty()) {
        if (!launch->shown()) {
            launch->settle();
            co_return;
        }
        launch->settle();
        for (const ApiFile &f : streamable)
            options.append(StreamOption::fromFile(f));
    } else {
        QList<StreamCandidate> candidates;
        if (catalogue && catalogue->movie())
            candidates = budgetedCandidates(rankedCandidates(catalogue->movie()->candidates), linkKbps);
        if (candidates.isEmpty()) {
            // Settled before the view check, so the caller hears of it even when no message can be
            // shown.
            launch->settle();
            if (!launch->shown())
                co_return;
            AppSnackOptions snack;
            snack.kind = AppSnackKind::error;
            // Files exist but none can be streamed, which calls for a different hint than having
            // no files.
            if (!files.isEmpty()) {
                snack.detail = QStringLiteral("This title can only be downloaded. Try Download instead.");
                showAppSnackBar(QStringLiteral("Not available to stream"), snack);
            } else {
                snack.detail = QStringLiteral("No streamable file for this title.");
                showAppSnackBar(QStringLiteral("Nothing to stream"), snack);
            }
            co_return;
        }
        launch->settle();
        for (const StreamCandidate &c : candidates)
            options.append(StreamOption::fromCandidate(c));
    }
    // The options hold at least one entry on both branches, so first() is valid.
    auto playing = launchPlay(launch, options.first(), options, std::nullopt);
    co_await playing;
}

} // namespace

// The strings and the callback are taken by value because the coroutine uses them after its caller
// has returned.
QCoro::Task<> startStream(QQuickItem *context, qint64 contentId, QString imageUrl, QString title,
                          std::optional<QString> seasonKey, std::optional<int> episodeIndex,
                          std::function<void()> onSettled)
{
    auto launch = std::make_shared<StreamLaunch>();
    launch->context = context;
    launch->hadContext = context != nullptr;
    launch->contentId = contentId;
    launch->imageUrl = imageUrl;
    launch->title = title;
    launch->onSettled = std::move(onSettled);

    SharedResult<std::optional<qint64>> probe;
    // A QCoro task starts at once and runs on after its handle is dropped, so the probe overlaps
    // the reads below; its outcome arrives through the shared result.
    auto probing = launchProbeInto(probe);
    Q_UNUSED(probing);
    std::optional<SharedResult<bool>> refreshed;
    // Without a requested season the saved progress picks the season, so it is refreshed first;
    // with one, the launch does not wait for it.
    if (!seasonKey) {
        refreshed.emplace();
        auto refreshing = launchRefreshInto(*refreshed);
        Q_UNUSED(refreshing);
    }
    auto reading = launchCatalogue(contentId);
    const std::optional<StreamCatalogue> catalogue = co_await reading;
    if (!launch->shown()) {
        launch->settle();
        co_return;
    }
    // The refresh began before the catalogue read, so only the rest of its three seconds is still
    // waited for.
    if (refreshed) {
        SharedResult<bool> waiting = *refreshed;
        co_await waiting;
        if (!launch->shown()) {
            launch->settle();
            co_return;
        }
    }
    // A missing catalogue takes the film path too, where the file list alone can still supply
    // options.
    if (catalogue && catalogue->series()) {
        auto series = launchSeries(launch, *catalogue->series(), seasonKey, episodeIndex);
        co_await series;
    } else {
        auto film = launchFilm(launch, catalogue, probe);
        co_await film;
    }
}

QCoro::Task<> prefetchStreamCatalogue(qint64 contentId, bool isSeries)
{
    if (isSeries)
        co_return;
    // The list itself is dropped here, and a failed read does not reach the caller, as launchFiles
    // catches it.
    auto reading = launchFiles(contentId);
    co_await reading;
}

} // namespace qv
