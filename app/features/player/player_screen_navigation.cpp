// The player screen's moves around the playing file: next and previous
// episode (across seasons and downloaded runs), the episode browser, the same
// episode in the season's other releases, Retry and the relaunch of the
// route, the sleep timer, the rate and the problem report.
#include "player_screen_state.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "episode_browser_state.h"
#include "episode_meta_resolver.h"
#include "player_lifetime.h"
#include "player_route.h"
#include "player_tracks.h"
#include "premium_stream_api.h"
#include "season_encode.h"
#include "stream_api.h"

#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// Labels match without regard to case or outer blanks: " E05 " and "e05" are the same. A blank
// label becomes empty, which matchEpisode treats as no label.
QString episodeMatchLabel(const QString &label)
{
    return label.trimmed().toLower();
}

// Holds the screen through a guarded pointer and owns its key, so a call made after the screen has
// gone throws instead of touching it or passing off an empty list as the season.
QCoro::Task<QList<StreamEpisode>> loadSeasonForBrowser(QPointer<PlayerScreenState> screen, QString seasonKey)
{
    if (!screen || screen->isDisposed())
        throw std::runtime_error("the player closed");
    auto loading = screen->loadSeason(seasonKey);
    const QList<StreamEpisode> episodes = co_await loading;
    co_return episodes;
}

} // namespace

// ---------------------------------------------------------------- seasons

QCoro::Task<QList<StreamEpisode>> PlayerScreenState::loadSeason(QString seasonKey)
{
    // Tests for the key, not for a filled list: a season that loaded empty is cached too and is
    // not requested again.
    if (m_seasonEpisodes.contains(seasonKey))
        co_return m_seasonEpisodes.value(seasonKey);
    // Without a content id there is nothing to ask for. This empty answer is not cached.
    if (!m_args.contentId)
        co_return QList<StreamEpisode>{};
    QPointer<PlayerScreenState> self(this);
    auto loading = PremiumStreamApi::episodes(*m_args.contentId, seasonKey);
    const QList<StreamEpisode> episodes = co_await loading;
    // The screen can be destroyed during the request; the caller still gets the episodes then,
    // only the cache write is skipped. A failed request throws past this line, so a later call
    // asks again.
    if (self)
        m_seasonEpisodes.insert(seasonKey, episodes);
    co_return episodes;
}

// Steps through the season numbers the catalogue really has, not by arithmetic: with seasons 1, 2
// and 4 and season 2 playing, +1 gives season 4. Past either end, or when the playing season has
// no number, there is no neighbour.
std::optional<SeasonVariant> PlayerScreenState::seasonNeighbour(int delta) const
{
    if (!m_args.series || !m_seasonKey)
        return std::nullopt;
    const SeriesCatalogue &catalogue = m_args.series->catalogue;
    const std::optional<SeasonVariant> playing = catalogue.variant(*m_seasonKey);
    if (!playing || !playing->season)
        return std::nullopt;
    QList<SeasonVariant> seasons;
    // Variants without a number are left out first, because the sort and the search below
    // dereference the season.
    for (const SeasonVariant &v : catalogue.distinctSeasons())
        if (v.season)
            seasons.append(v);
    std::stable_sort(seasons.begin(), seasons.end(),
                     [](const SeasonVariant &a, const SeasonVariant &b) { return *a.season < *b.season; });
    qsizetype i = -1;
    for (qsizetype k = 0; k < seasons.size(); ++k) {
        if (*seasons[k].season == *playing->season) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return std::nullopt;
    const qsizetype j = i + delta;
    if (j < 0 || j >= seasons.size())
        return std::nullopt;
    // The playing key goes into the choice of the neighbour's variant. The key that comes back is
    // used only if the catalogue knows it and it has the wanted season number; otherwise the entry
    // from the distinct seasons is taken.
    const QString key = seasonVariantKeyFor(catalogue, *seasons[j].season, *m_seasonKey);
    if (const std::optional<SeasonVariant> continuing = catalogue.variant(key);
        continuing && continuing->season == seasons[j].season)
        return continuing;
    return seasons[j];
}

bool PlayerScreenState::hasNextEpisode() const
{
    // A downloaded run comes first and never crosses into the catalogue's seasons: with 3 episodes
    // and index 2, 3 < 3 fails and there is no next one.
    if (m_localRun)
        return m_localRun->index + 1 < m_localRun->episodes.size();
    if (!isSeries())
        return false;
    return m_episodeIndex + 1 < m_episodes.size() || seasonNeighbour(+1).has_value();
}

bool PlayerScreenState::hasPrevEpisode() const
{
    if (m_localRun)
        return m_localRun->index > 0;
    if (!isSeries())
        return false;
    return m_episodeIndex >= 1 || seasonNeighbour(-1).has_value();
}

// The tasks started here are not awaited: a QCoro task begins at once and runs on after its Task
// object is dropped. Within the season the step is direct; at its last episode it goes through
// playAcrossSeason, which does nothing without a neighbour.
void PlayerScreenState::nextEpisode()
{
    if (m_disposed)
        return;
    if (m_localRun) {
        auto stepping = stepLocalRun(+1);
        Q_UNUSED(stepping);
        return;
    }
    if (!isSeries() || !m_seasonKey)
        return;
    if (m_episodeIndex + 1 < m_episodes.size()) {
        playEpisode(*m_seasonKey, m_episodeIndex + 1);
        return;
    }
    auto crossing = playAcrossSeason(seasonNeighbour(+1), false);
    Q_UNUSED(crossing);
}

void PlayerScreenState::prevEpisode()
{
    if (m_disposed)
        return;
    if (m_localRun) {
        auto stepping = stepLocalRun(-1);
        Q_UNUSED(stepping);
        return;
    }
    if (!isSeries() || !m_seasonKey)
        return;
    // At the first episode, going back means the last episode of the season before, hence the
    // `true`.
    if (m_episodeIndex < 1) {
        auto crossing = playAcrossSeason(seasonNeighbour(-1), true);
        Q_UNUSED(crossing);
        return;
    }
    playEpisode(*m_seasonKey, m_episodeIndex - 1);
}

// Loads the season before playing from it, since playEpisodeTask starts nothing from a season that
// is neither playing nor cached. Stepping back into a season of 10 episodes plays index 9,
// stepping forward plays index 0.
QCoro::Task<> PlayerScreenState::playAcrossSeason(std::optional<SeasonVariant> variant, bool toLast)
{
    if (!variant)
        co_return;
    QPointer<PlayerScreenState> self(this);
    QList<StreamEpisode> episodes;
    try {
        auto loading = loadSeason(variant->key);
        episodes = co_await loading;
    } catch (...) {
        // A failed load leaves the running episode as it is.
        co_return;
    }
    // `self` is tested first: once the screen is destroyed, even reading m_disposed would be
    // invalid.
    if (!self || m_disposed || episodes.isEmpty())
        co_return;
    auto playing = playEpisodeTask(variant->key, toLast ? int(episodes.size()) - 1 : 0);
    co_await playing;
}

void PlayerScreenState::playEpisode(const QString &seasonKey, int index)
{
    auto playing = playEpisodeTask(seasonKey, index);
    Q_UNUSED(playing);
}

void PlayerScreenState::hideNextPrompt()
{
    // Emits only on a real change, so callers can hide the prompt without asking whether it is up.
    if (!m_nextPromptShown)
        return;
    m_nextPromptShown = false;
    Q_EMIT viewChanged();
}

// These marks belong to one episode. Both ways of changing the episode clear them; a quality
// switch does not, as the same episode plays on.
void PlayerScreenState::forgetWatchedBuckets()
{
    m_watchedBuckets.clear();
    m_lastBucket = -1;
    m_autoWatched = false;
    m_tracks->episodeChanged();
}

QCoro::Task<> PlayerScreenState::playEpisodeTask(QString seasonKey, int index)
{
    if (m_disposed)
        co_return;
    hideNextPrompt();
    // The playing season is known without a load.
    if (m_seasonKey == seasonKey && !m_seasonEpisodes.contains(seasonKey))
        m_seasonEpisodes.insert(seasonKey, m_episodes);
    // No load happens here. playAcrossSeason and the browser fill the cache beforehand, and an
    // uncached season is ignored.
    if (!m_seasonEpisodes.contains(seasonKey))
        co_return;
    const QList<StreamEpisode> episodes = m_seasonEpisodes.value(seasonKey);
    // An index out of range or the episode already playing ends here, before the running session
    // is touched; only the prompt has been hidden by then.
    if (index < 0 || index >= episodes.size() || (m_seasonKey == seasonKey && m_episodeIndex == index))
        co_return;
    // Has to run before the season, index and start position change, while they still describe the
    // episode being left.
    recordProgress();
    resetStallGuard();
    m_startAt = 0;
    forgetWatchedBuckets();
    dropSession(StreamCloseReason::episodeSwitch);
    m_seasonKey = seasonKey;
    m_episodes = episodes;
    m_episodeIndex = index;
    m_error.reset();
    m_errorRetryable = false;
    m_videoAspect.reset();
    // episodeOptions() works from the new season, episode list and index, so it comes after they
    // are set. It offers only cached releases for now; loadVariants() adds the others later.
    m_options = episodeOptions();
    m_optionIndex = 0;
    // The options are sorted by resolution, so the chosen release need not be first: a 1080p file
    // behind a 2160p one has index 1.
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (m_options[i].seasonKey == std::optional<QString>(seasonKey)) {
            m_optionIndex = int(i);
            break;
        }
    }
    Q_EMIT viewChanged();
    start();
    // Comes after start(), so playback does not wait for the lists of the other releases.
    auto variants = loadVariants();
    co_await variants;
}

QCoro::Task<> PlayerScreenState::stepLocalRun(int delta)
{
    if (m_disposed || !m_localRun)
        co_return;
    hideNextPrompt();
    const std::optional<LocalEpisodeRun> next = m_localRun->step(delta);
    // At either end of the run there is no step: the current file keeps playing and nothing is
    // reset.
    if (!next)
        co_return;
    // Called before m_localRun is replaced, so the progress goes to the episode being left.
    recordProgress();
    resetStallGuard();
    forgetWatchedBuckets();
    m_localRun = next;
    m_error.reset();
    m_errorRetryable = false;
    m_videoAspect.reset();
    Q_EMIT viewChanged();
    start();
}

// ---------------------------------------------------------------- episode browser

// The Episodes button pushes the browser over the player with the player's
// own season loader; a picked episode plays here. The playing season's
// titles and stills are looked up ahead, while the first episode starts.
qint64 PlayerScreenState::playingSizeBytes() const
{
    // 0 stands for "no size known": a local file, no current option, or an option whose size is
    // not positive.
    if (isLocal())
        return 0;
    const std::optional<StreamOption> c = current();
    return c && c->sizeBytes > 0 ? c->sizeBytes : 0;
}

void PlayerScreenState::prefetchEpisodeMeta()
{
    if (!m_args.series || !m_seasonKey)
        return;
    const std::optional<SeasonVariant> variant = m_args.series->catalogue.variant(*m_seasonKey);
    // A key the catalogue does not know still starts the lookup, just without a season number.
    EpisodeMetaResolver::instance().prefetch(m_args.contentId, variant ? variant->season : std::nullopt,
                                             m_args.title);
}

void PlayerScreenState::showEpisodes(QQuickItem *context)
{
    if (m_disposed || !hasEpisodes())
        return;
    // The root view's navigator, found through the item tree of the watched
    // window (or, for a screen built before it had one, of any window).
    QPointer<QQuickItem> at = context;
    // A context given by the caller wins, then the watched window, then the other Qt Quick
    // windows. The first one with a navigator is used; without any, the browser does not open.
    QList<QQuickWindow *> windows;
    if (m_window)
        windows.append(m_window);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick != m_window)
            windows.append(quick);
    for (QQuickWindow *window : windows) {
        if (at)
            break;
        at = playerNavigatorOf(window->contentItem());
    }
    if (!at)
        return;
    auto showing = showEpisodesTask(at);
    Q_UNUSED(showing);
}

// Dereferences the series and the season key unchecked, so it relies on showEpisodes() having
// tested hasEpisodes() first.
QCoro::Task<> PlayerScreenState::showEpisodesTask(QPointer<QQuickItem> context)
{
    EpisodeBrowserArgs args;
    args.title = m_args.title;
    args.catalogue = m_args.series->catalogue;
    args.contentId = m_args.contentId;
    args.initialSeasonKey = *m_seasonKey;
    args.playingSeasonKey = *m_seasonKey;
    args.playingIndex = m_episodeIndex;
    // The browser keeps this loader, so it captures a guarded pointer instead of `this`.
    args.loadSeason = [self = QPointer<PlayerScreenState>(this)](QString seasonKey) {
        return loadSeasonForBrowser(self, std::move(seasonKey));
    };
    QPointer<PlayerScreenState> self(this);
    std::optional<EpisodePick> pick;
    // Started from a button: nothing may reach the event loop.
    try {
        auto browsing = showEpisodeBrowser(context, std::move(args));
        pick = co_await browsing;
    } catch (...) {
        co_return;
    }
    // Closing the browser without a pick changes nothing in the playback.
    if (!self || m_disposed || !pick)
        co_return;
    // The browser loaded the season through this screen, so it is cached.
    playEpisode(pick->seasonKey, pick->index);
}

// ---------------------------------------------------------------- variants

std::optional<StreamEpisode> PlayerScreenState::matchEpisode(const QList<StreamEpisode> &list,
                                                             const StreamEpisode &playing, int index) const
{
    // A label counts only if exactly one episode carries it. With none or several, the position
    // decides, and only when both lists are equally long: index 3 of 10 maps to index 3 of another
    // 10, but to nothing in a list of 11.
    const QString label = episodeMatchLabel(playing.label);
    if (!label.isEmpty()) {
        std::optional<StreamEpisode> found;
        int matches = 0;
        for (const StreamEpisode &e : list) {
            if (episodeMatchLabel(e.label) == label) {
                ++matches;
                found = e;
            }
        }
        if (matches == 1)
            return found;
    }
    if (list.size() == m_episodes.size() && index >= 0 && index < list.size())
        return list[index];
    return std::nullopt;
}

// The playing release is always offered if the catalogue knows it. A sibling release joins only
// once its episodes are cached and one of them matches the playing episode.
QList<StreamOption> PlayerScreenState::episodeOptions() const
{
    const std::optional<StreamEpisode> playing = episode();
    if (!m_args.series || !m_seasonKey || !playing)
        return {};
    const SeriesCatalogue &catalogue = m_args.series->catalogue;
    QList<StreamOption> out;
    if (const std::optional<SeasonVariant> variant = catalogue.variant(*m_seasonKey))
        out.append(StreamOption::fromEpisode(*playing, *variant));
    for (const SeasonVariant &sibling : catalogue.siblingsOf(*m_seasonKey)) {
        if (sibling.key == *m_seasonKey || !m_seasonEpisodes.contains(sibling.key))
            continue;
        if (const std::optional<StreamEpisode> match =
                matchEpisode(m_seasonEpisodes.value(sibling.key), *playing, m_episodeIndex))
            out.append(StreamOption::fromEpisode(*match, sibling));
    }
    // Highest resolution first, then the larger file: 2160p, 1080p at 8 GB, 1080p at 4 GB. An
    // unknown resolution counts as -1 and goes last.
    std::stable_sort(out.begin(), out.end(), [](const StreamOption &a, const StreamOption &b) {
        const int ha = resolutionHeight(a.resolution()).value_or(-1);
        const int hb = resolutionHeight(b.resolution()).value_or(-1);
        if (ha != hb)
            return ha > hb;
        return a.sizeBytes > b.sizeBytes;
    });
    return out;
}

QCoro::Task<> PlayerScreenState::loadVariants()
{
    if (!m_args.series || !m_seasonKey || !m_args.contentId)
        co_return;
    // A copy, because m_seasonKey can change during each request below. After every wait the two
    // are compared, and a run for a season no longer playing stops without touching the options.
    const QString key = *m_seasonKey;
    const QList<SeasonVariant> siblings = m_args.series->catalogue.siblingsOf(key);
    if (siblings.size() < 2)
        co_return;
    QPointer<PlayerScreenState> self(this);
    for (const SeasonVariant &sibling : siblings) {
        if (m_seasonEpisodes.contains(sibling.key))
            continue;
        QList<StreamEpisode> episodes;
        try {
            auto loading = PremiumStreamApi::episodes(*m_args.contentId, sibling.key);
            episodes = co_await loading;
        } catch (...) {
            if (!self || m_disposed || m_seasonKey != std::optional<QString>(key))
                co_return;
            // One release that fails to load is left out; the others are still tried.
            continue;
        }
        if (!self || m_disposed || m_seasonKey != std::optional<QString>(key))
            co_return;
        m_seasonEpisodes.insert(sibling.key, episodes);
    }
    // Read before the options are rebuilt, because the playing file can move: a 1080p file at
    // index 0 goes to index 1 when a 2160p release is found. If its key is not in the new list,
    // the index stays 0.
    const std::optional<QString> playingKey = current() ? std::optional(current()->fileKey()) : std::nullopt;
    m_options = episodeOptions();
    m_optionIndex = 0;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (std::optional(m_options[i].fileKey()) == playingKey) {
            m_optionIndex = int(i);
            break;
        }
    }
    Q_EMIT viewChanged();
}

// ---------------------------------------------------------------- retry

void PlayerScreenState::retryStart()
{
    if (m_disposed)
        return;
    // When the player itself has to be replaced, the whole route closes and opens again; otherwise
    // only the session is renewed below.
    if (retryNeedsFreshPlayer()) {
        relaunchForRetry();
        return;
    }
    m_error.reset();
    m_errorRetryable = false;
    m_ready = false;
    Q_EMIT viewChanged();
    m_stall.reset();
    // Marked again after the reset, so the fresh stall guard still knows that software decoding is
    // in use.
    if (m_softwareDecode)
        m_stall.markSoftwareTried();
    dropSession(StreamCloseReason::retry);
    start();
}

void PlayerScreenState::relaunchForRetry()
{
    // A pending start position wins: with m_startAt at 600 the fresh screen begins at 600 s. At 0,
    // the furthest credible playback position is used.
    closeForRelaunch(m_startAt > 0 ? m_startAt : playbackSeconds(m_reach.credible()));
}

void PlayerScreenState::closeForRelaunch(double start)
{
    if (m_disposed || m_relaunching)
        return;
    // The flag lets only the first request through, and the relaunch is stored before the signal,
    // because the route's opener reads it once the page is gone.
    m_relaunching = true;
    m_relaunch = relaunchFrom(start);
    Q_EMIT closeRequested();
}

PlayerRelaunch PlayerScreenState::relaunchFrom(double start) const
{
    PlayerRelaunch out;
    out.startAtSeconds = start;
    // Carries the season and episode playing now, not those the route was opened with, so a retry
    // after several episodes stays where the viewer was.
    if (m_args.series) {
        SeriesPlayback series;
        series.catalogue = m_args.series->catalogue;
        series.seasonKey = m_seasonKey.value_or(m_args.series->seasonKey);
        series.episodes = m_episodes;
        series.episodeIndex = m_episodeIndex;
        out.series = series;
    }
    // The playing file and local episode, so that the fresh screen plays
    // what this one played.
    if (!isSeries()) {
        // Only a non-series run names its file; relaunchedArgs() moves that one to the front of
        // the options.
        if (const std::optional<StreamOption> c = current())
            out.fileKey = c->fileKey();
    }
    out.localRun = m_localRun;
    return out;
}

// ---------------------------------------------------------------- sleep

void PlayerScreenState::armSleep(std::optional<SleepTimerChoice> choice)
{
    if (m_disposed)
        return;
    // The old timer stops first, so choosing again replaces it and a null choice turns it off.
    m_sleepTimer->stop();
    if (!choice) {
        m_sleep.reset();
        Q_EMIT viewChanged();
        return;
    }
    SleepState state{*choice, std::nullopt};
    // A choice without a duration starts no timer and has no end time; promptPlay() handles the
    // end-of-item choice. A duration of 60 minutes starts the timer with 3600000 ms and sets the
    // end that far from now.
    if (const std::optional<std::chrono::milliseconds> duration = sleepTimerDuration(*choice)) {
        m_sleepTimer->start(duration->count());
        state.endsAt = Clock::instance().now().addMSecs(duration->count());
    }
    m_sleep = state;
    Q_EMIT viewChanged();
}

void PlayerScreenState::armSleep(int choice)
{
    // Any number outside the enum's range turns the timer off.
    if (choice < int(SleepTimerChoice::endOfItem) || choice > int(SleepTimerChoice::minutes60))
        armSleep(std::optional<SleepTimerChoice>());
    else
        armSleep(std::optional(SleepTimerChoice(choice)));
}

QString PlayerScreenState::sleepRemainingText() const
{
    const std::optional<std::chrono::milliseconds> left = sleepTimerRemaining(m_sleep, Clock::instance().now());
    return left ? formatSleepRemaining(*left) : QString();
}

void PlayerScreenState::sleepFired(bool atEnd)
{
    if (m_disposed)
        return;
    m_sleepTimer->stop();
    // Copied before the reset, since the message below still depends on it.
    const std::optional<SleepTimerChoice> choice = m_sleep ? std::optional(m_sleep->choice) : std::nullopt;
    m_sleep.reset();
    Q_EMIT viewChanged();
    // Asked before toggling, because a toggle would start a player that is already paused.
    const bool wasPlaying = !atEnd && m_player->isPlaying();
    if (wasPlaying)
        togglePlayPause();
    QString detail = QStringLiteral("Paused. Press play to carry on.");
    // The "finished" wording is for an end-of-item timer that had nothing to pause; if the player
    // was still running, the "Paused" text stays.
    if (choice == SleepTimerChoice::endOfItem && !wasPlaying)
        detail = isSeries() || m_localRun ? QStringLiteral("The episode finished.") : QStringLiteral("The film finished.");
    showAppSnackBar(QStringLiteral("Sleep timer"), {.detail = detail, .kind = AppSnackKind::info});
}

// ---------------------------------------------------------------- rate, report, seek

void PlayerScreenState::setRate(double rate)
{
    // A rate of zero or below is ignored; pausing is not done through the rate.
    if (m_disposed || rate <= 0)
        return;
    m_rate = rate;
    Q_EMIT viewChanged();
    auto setting = PlayerLifetime::runSafely(m_player->setRate(rate));
    PlayerLifetime::letRun(std::move(setting));
}

void PlayerScreenState::reportProblem(PlaybackProblem problem)
{
    std::optional<QString> label;
    // The index is checked before it is used. A film ends up with no label and is reported by
    // content id and file key alone.
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        label = m_localRun->episodes[m_localRun->index].label;
    else if (const std::optional<StreamEpisode> ep = episode(); ep && isSeries())
        label = ep->label;
    PlaybackReport::send(problem, m_args.contentId, label, fileKey());
}

void PlayerScreenState::reportProblem(int problem)
{
    // Numbers other than these two problems are dropped before the cast.
    if (problem == int(PlaybackProblem::unplayable) || problem == int(PlaybackProblem::subtitleDrift))
        reportProblem(PlaybackProblem(problem));
}

void PlayerScreenState::noteReaderSeek(double target)
{
    m_lastSeekAtMs = Clock::instance().monotonicMs();
    m_lastSeekTarget = target;
    m_reach.seekedTo(playbackTime(target));
}

void PlayerScreenState::seekSafely(double seconds)
{
    if (m_disposed)
        return;
    // Noted before the seek begins, so the time and target are already in place when the position
    // jumps.
    noteReaderSeek(seconds);
    auto seeking = PlayerLifetime::seekSafely(m_player, seconds);
    PlayerLifetime::letRun(std::move(seeking));
}

} // namespace qv
