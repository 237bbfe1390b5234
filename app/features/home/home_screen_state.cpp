/*
 * Fetches the home answer, composes it into rows for the list model and opens the pages that taps
 * lead to. First load, refresh and catalogue reload each take a number from one counter, and
 * applyFeed() accepts an answer only if its number is above the shown one. Changes of feed,
 * filter, tail length or sign-in end in rebuild(), which reuses sections by row key and passes the
 * next-watch section its inputs. Recommendations load separately and are checked against the
 * account instead. The loading coroutines are started without being awaited, so they hold a
 * QPointer to the state and test it after a suspension before touching members.
 */
#include "home_screen_state.h"

#include "api_client.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "catalogue_updates.h"
#include "clock.h"
#include "content_detail.h"
#include "franchise_item.h"
#include "home_calls.h"
#include "home_openers.h"
#include "home_personal.h"
#include "home_sections.h"
#include "log.h"
#include "startup_watchdog.h"

#include <QtCore/QScopeGuard>

namespace qv {

// ---- HomeRowsModel

int HomeRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HomeRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries[index.row()];
    switch (role) {
    case KeyRole: return e.key;
    case KindRole: return e.kind;
    case GapBeforeRole: return e.gapBefore;
    case GapAfterRole: return e.gapAfter;
    // Null for the franchises and empty-note rows, which have no section object.
    case SectionRole: return QVariant::fromValue(e.section);
    default: return {};
    }
}

QHash<int, QByteArray> HomeRowsModel::roleNames() const
{
    // These names are what QML delegates bind to, so renaming one means changing the delegates as
    // well.
    return {{KeyRole, "rowKey"}, {KindRole, "kind"}, {GapBeforeRole, "gapBefore"}, {GapAfterRole, "gapAfter"},
            {SectionRole, "section"}};
}

QStringList HomeRowsModel::keys() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out.append(e.key);
    return out;
}

// ---- HomeScreenState

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent), m_rows(new HomeRowsModel(this)), m_continue(new HomeContinueSection(this)),
      m_nextWatch(new HomeNextWatchSection(this))
{
    // Read before connecting, so the first change signal is compared with the account already
    // present and isn't taken for a new sign-in.
    m_lastUserId = AuthService::instance().userId();
    connect(&AuthService::instance(), &AuthService::changed, this, &HomeScreenState::onAuth);
    connect(&CatalogueUpdates::instance(), &CatalogueUpdates::announced, this,
            [this](const QString &path, int) { onCatalogue(path); });
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QString HomeScreenState::phase() const
{
    // Data wins over an error: once a feed has been shown, a later failed load doesn't bring back
    // the error block.
    if (m_data)
        return QStringLiteral("loaded");
    return m_error ? QStringLiteral("failed") : QStringLiteral("loading");
}

HomeSection *HomeScreenState::section(const QString &key) const
{
    // The map leaves out the continue and next-watch sections, so their row keys give null here;
    // they have accessors of their own.
    return m_sections.value(key, nullptr);
}

NextWatchView HomeScreenState::nextWatchView() const
{
    const AuthService &auth = AuthService::instance();
    return nextWatchViewFor(m_next, m_nextFailed, auth.loading(), auth.signedIn());
}

bool HomeScreenState::tailExhausted() const
{
    // With 6 tail rows kept by the filter, a count of 4 is not exhausted and a count of 8 is.
    // Without a feed there is nothing to grow, so that counts as exhausted too.
    return !m_data || m_tailCount >= homeKeptTailCount(*m_data, m_filterKey);
}

QVariantList HomeScreenState::franchises() const
{
    QVariantList out;
    if (!m_data)
        return out;
    const auto row = m_data->row(QStringLiteral("franchises"));
    if (!row)
        return out;
    for (const ApiFranchise &f : row->franchises) {
        out.append(FranchiseItem::from(f, false).toValues());
    }
    return out;
}

void HomeScreenState::start()
{
    if (m_started)
        return;
    // Makes a second call harmless to the running load, and also lets onCatalogue() begin to
    // react.
    m_started = true;
    // Before an answer exists this composes no feed rows, but it gives the next-watch section its
    // first inputs.
    rebuild();
    loadTask(); // catches everything itself
}

void HomeScreenState::retry()
{
    // Cleared and signalled before the request goes out, so with no feed held the phase returns to
    // "loading" while it runs.
    m_error = false;
    Q_EMIT phaseChanged();
    loadTask(); // catches everything itself
}

bool HomeScreenState::applyFeed(HomeData data, quint64 generation)
{
    // Numbers follow the order of asking, not of arrival. If load 2 arrives before load 1, the
    // shown number is 2 and answer 1 is dropped. If load 2 fails, the shown number hasn't moved
    // and answer 1 is still accepted.
    if (generation <= m_shownGeneration)
        return false; // a newer feed is already shown
    // Taken before m_data is replaced, so the comparison at the end can tell whether the phase
    // really changed.
    const QString before = phase();
    m_shownGeneration = generation;
    m_data = std::move(data);
    m_error = false;
    ++m_feedSerial;
    // A new feed gives the sliced rails new lists.
    for (const QString &key : {QStringLiteral("row-latest"), QStringLiteral("row-top-rated")}) {
        // A rail that doesn't exist yet gives null here and receives its row when rebuild()
        // creates it.
        if (auto *s = qobject_cast<HomeTypeSlicedSection *>(m_sections.value(key)))
            s->setRow(m_data->row(key == u"row-latest" ? QStringLiteral("latest") : QStringLiteral("top_rated")));
    }
    // Runs before phaseChanged, so the rows are already in the model when the page switches to
    // "loaded".
    rebuild();
    if (phase() != before)
        Q_EMIT phaseChanged();
    return true;
}

QCoro::Task<> HomeScreenState::loadTask()
{
    QPointer<HomeScreenState> self(this);
    const AuthService &auth = AuthService::instance();
    // A session still being restored counts as well; loadRecommendations() decides afterwards
    // whether the answer fits the account that came out of it.
    if (auth.signedIn() || auth.loading())
        loadRecommendations(); // not awaited; catches everything itself
    // Taken before the fetch, so the number reflects when the feed was asked for.
    const quint64 generation = ++m_loadGeneration;
    try {
        auto fetch = fetchHome();
        HomeData answer = co_await fetch;
        if (!self)
            co_return;
        if (self->applyFeed(std::move(answer), generation))
            Q_EMIT self->fillRequested();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        log(u"home", QStringLiteral("feed did not load: %1").arg(QString::fromUtf8(e.what())));
        // The failure shows only when there is no feed to keep.
        if (!self->m_data) {
            self->m_error = true;
            Q_EMIT self->phaseChanged();
            // What the first screen shows is in: its failure.
            FirstScreen::noteSettled();
        }
    } catch (...) {
        // Handles exceptions not derived from std::exception, which carry no message to log, with
        // the same effect on the phase.
        if (self && !self->m_data) {
            self->m_error = true;
            Q_EMIT self->phaseChanged();
            FirstScreen::noteSettled();
        }
    }
}

void HomeScreenState::refresh()
{
    refreshTask(); // catches everything itself
}

QCoro::Task<> HomeScreenState::refreshTask()
{
    const QDateTime now = Clock::instance().now();
    // The time is set only by a refresh that got its answer, so the first load doesn't count and a
    // failed refresh can be repeated at once. After a refresh at 12:00:00, one at 12:00:20 is
    // 20000 ms later and only shows the note; one at 12:00:30 goes through.
    if (m_lastRefresh && m_lastRefresh->msecsTo(now) < kRefreshSpacingMs) {
        showAppSnackBar(kUpToDate, {.detail = kUpToDateDetail, .kind = AppSnackKind::info});
        co_return;
    }
    QPointer<HomeScreenState> self(this);
    // Must come before the fetch, which could otherwise be answered from the cache.
    api().clearCache();
    const quint64 generation = ++m_loadGeneration;
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    // Runs on every way out after this point, including exceptions and the early return. It goes
    // through the QPointer because the state may be gone by then, and the flag test prevents a
    // second signal when refreshes overlap.
    const auto settled = qScopeGuard([self] {
        if (self && self->m_refreshing) {
            self->m_refreshing = false;
            Q_EMIT self->refreshingChanged();
        }
    });
    try {
        auto fetch = fetchHome();
        HomeData answer = co_await fetch;
        if (!self)
            co_return;
        // Stamped on arrival, and even if applyFeed() then drops the answer for a newer one.
        self->m_lastRefresh = Clock::instance().now();
        self->applyFeed(std::move(answer), generation);
        if (AuthService::instance().signedIn())
            self->loadRecommendations(); // not awaited
    } catch (...) {
        if (self)
            showAppSnackBar(kRefreshFailed, {.detail = kRefreshFailedDetail, .kind = AppSnackKind::error});
    }
}

void HomeScreenState::onCatalogue(const QString &path)
{
    // Before start() an announcement can be ignored, because the first load is still to come.
    if (path != u"/api/home" || !m_started)
        return;
    reconcileTask(); // catches everything itself
}

QCoro::Task<> HomeScreenState::reconcileTask()
{
    QPointer<HomeScreenState> self(this);
    // Shares the numbering with the other loads, so an earlier request that arrives after this one
    // can't put the older feed back. Neither the refreshing flag nor the error state is touched.
    const quint64 generation = ++m_loadGeneration;
    try {
        auto fetch = fetchHome();
        HomeData answer = co_await fetch;
        if (self && self->applyFeed(std::move(answer), generation))
            Q_EMIT self->fillRequested();
    } catch (...) {
        // The shown feed stays.
    }
}

QCoro::Task<> HomeScreenState::loadRecommendations()
{
    // One request at a time. A call made meanwhile is dropped, and the running request asks again
    // at its end if the account has changed.
    if (m_nextLoading)
        co_return;
    QPointer<HomeScreenState> self(this);
    // These three values record who was asking; they are compared with the state after the await.
    const QString asked = AuthService::instance().userId();
    const bool askedWhileLoading = AuthService::instance().loading();
    const quint64 accountAtAsk = m_accountChanges;
    m_nextLoading = true;
    m_nextFailed = false;
    Q_EMIT personalChanged();
    std::optional<NextWatchData> answer;
    bool failed = false;
    try {
        auto fetch = fetchNextWatch();
        answer = co_await fetch;
    } catch (...) {
        // Only noted here, since a failure has to pass the same account check as an answer before
        // it may be shown.
        failed = true;
    }
    if (!self)
        co_return;
    // Reset before the repeat call below, which would otherwise return at its first test.
    self->m_nextLoading = false;
    const AuthService &auth = AuthService::instance();
    // An answer asked for while the session was being restored belongs to the
    // first account signed in after it; any other change of account drops it.
    const bool sameAccount = auth.userId() == asked
                             ? self->m_accountChanges == accountAtAsk
                             : asked.isEmpty() && askedWhileLoading && self->m_accountChanges == accountAtAsk;
    // If "a" asks, signs out and signs in again, the ids match but the counter has moved from 0 to
    // 1, so the answer is dropped. If the request went out with an empty id during the restore and
    // "a" then appears, the counter is unchanged and the answer is kept.
    if (!sameAccount) {
        // Asked for another account: dropped; the account signed in now is asked for itself.
        self->rebuild();
        if (auth.signedIn())
            self->loadRecommendations();
        co_return;
    }
    // A failure leaves the previous recommendations in m_next.
    if (failed)
        self->m_nextFailed = true;
    else
        self->m_next = answer;
    self->rebuild();
}

void HomeScreenState::onAuth()
{
    const AuthService &auth = AuthService::instance();
    if (auth.userId() != m_lastUserId) {
        // Only leaving a known account counts. Going from empty to "a" keeps the counter at 0, "a"
        // to "b" makes it 1, and "b" to empty makes it 2. That lets an answer asked for during the
        // restore survive the first sign-in.
        if (!m_lastUserId.isEmpty())
            ++m_accountChanges; // signed out or switched
        m_lastUserId = auth.userId();
    }
    if (!auth.signedIn()) {
        // Signing out forgets the recommendations, so the rebuild below no longer hands them to
        // the section.
        m_next.reset();
        m_nextFailed = false;
    } else if (auth.signedIn() && !m_next) {
        loadRecommendations(); // catches everything itself
    }
    rebuild();
}

void HomeScreenState::setFilter(const QString &key)
{
    if (key == m_filterKey || !homeTypeKeys().contains(key))
        return;
    m_filterKey = key;
    // Reset before the rebuild, so the new filter starts with the first four tail rows however far
    // the previous one had grown.
    m_tailCount = kTailStep;
    Q_EMIT filterKeyChanged();
    rebuild();
    // Sent after the rebuild, so the view jumps within the new rows.
    Q_EMIT jumpToTop();
    Q_EMIT fillRequested();
}

void HomeScreenState::showMoreTail()
{
    if (!m_data)
        return;
    if (m_tailCount >= m_data->tail().size())
        return;
    // With 10 kept rows the count goes 4, 8, 12 and then stops. Each step asks the view to measure
    // again, and viewportNotFilled() leads back here until the page is full or the kept rows run
    // out.
    if (m_tailCount < homeKeptTailCount(*m_data, m_filterKey)) {
        m_tailCount += kTailStep;
        rebuild();
        Q_EMIT fillRequested();
    }
}

void HomeScreenState::viewportNotFilled()
{
    showMoreTail();
}

void HomeScreenState::rebuild()
{
    QList<HomeFeedRow> composed;
    if (m_data)
        composed = composeHomeRows(*m_data, m_filterKey, m_tailCount);
    // Collects the sections still in use; those in m_sections but not in here are deleted after
    // the loop.
    QHash<QString, HomeSection *> kept;
    QList<HomeRowsModel::Entry> entries;
    for (const HomeFeedRow &row : composed) {
        HomeSection *section = m_sections.value(row.key, nullptr);
        switch (row.kind) {
        case HomeRowKind::trending: {
            // The cast gives null for a missing section and for one of another class under the
            // same key. Either way a new one is made, and the sweep below removes the old one.
            auto *s = qobject_cast<HomeTrendingSection *>(section);
            if (!s)
                s = new HomeTrendingSection(this, row.row.value_or(ApiHomeRow()));
            s->setFilterKey(m_filterKey);
            section = s;
            break;
        }
        case HomeRowKind::latest:
        case HomeRowKind::topRated: {
            auto *s = qobject_cast<HomeTypeSlicedSection *>(section);
            if (!s) {
                const bool latest = row.kind == HomeRowKind::latest;
                HomeTypeSlicedSection::Loader loader;
                if (latest)
                    loader = [](int limit) { return fetchLatest(limit); };
                else
                    loader = [](int limit) -> QCoro::Task<ContentBySlice> {
                        // Top rated arrives as one mixed page, so it is split by type here to
                        // match what fetchLatest() returns.
                        auto fetch = fetchTopRated(limit);
                        ApiPage page = co_await fetch;
                        co_return homeSliceByType(page.items);
                    };
                s = new HomeTypeSlicedSection(this, latest ? QStringLiteral("Latest") : QStringLiteral("Top Rated"),
                                              latest ? QStringLiteral("latest") : QStringLiteral("top_rated"), latest,
                                              std::move(loader));
                // Only for a new rail. An existing one gets its row in applyFeed(), so a rebuild
                // for a filter or sign-in change leaves its row alone.
                s->setRow(row.row);
            }
            s->setFilterKey(m_filterKey);
            section = s;
            break;
        }
        case HomeRowKind::bucket: {
            auto *s = qobject_cast<HomeBucketSection *>(section);
            if (!s)
                s = new HomeBucketSection(this, row);
            section = s;
            break;
        }
        case HomeRowKind::tailRail: {
            auto *s = qobject_cast<HomeTailSection *>(section);
            if (!s)
                s = new HomeTailSection(this, row, m_filterKey);
            else
                s->update(row, m_filterKey);
            section = s;
            break;
        }
        case HomeRowKind::continueWatching:
            // Made once in the constructor and shown again whenever its row returns, unlike the
            // sections kept by key.
            section = m_continue;
            break;
        case HomeRowKind::nextWatch:
            section = m_nextWatch;
            break;
        case HomeRowKind::franchises:
        case HomeRowKind::emptyNote:
            section = nullptr;
            break;
        }
        // The two personal sections must stay out of the map, or the sweep would delete them when
        // their rows leave the feed.
        if (section && section != m_continue && section != m_nextWatch)
            kept.insert(row.key, section);
        entries.append({row.key, homeRowKindName(row.kind), row.gapBefore, row.gapAfter, section});
    }
    // Sections of rows that left the feed go with them.
    for (auto it = m_sections.constBegin(); it != m_sections.constEnd(); ++it)
        if (kept.value(it.key()) != it.value())
            it.value()->deleteLater();
    // deleteLater() waits for the event loop, so the dropped sections still exist while apply()
    // below takes their rows out of the model.
    m_sections = kept;
    // Done even when the next-watch row isn't shown, so the section is current when it appears.
    m_nextWatch->setInputs(nextWatchView(), m_next, m_data ? homeTeaserPosters(*m_data) : QList<ApiContent>());
    m_rows->apply(entries);
    Q_EMIT rowsChanged();
    Q_EMIT personalChanged();
}

namespace {

// The larger pages of the see-all listings: 48 titles of the chosen type.
QCoro::Task<ApiPage> homeLatestPage(QString key)
{
    auto request = fetchLatest(48);
    const ContentBySlice bySlice = co_await request;
    ApiPage page;
    page.items = sliceItems(bySlice, key);
    // The total is the size of the slice, so the page counts as complete with what it holds.
    page.total = page.items.size();
    co_return page;
}

QCoro::Task<ApiPage> homeTopRatedPage(QString key)
{
    auto request = fetchTopRated(48);
    const ApiPage all = co_await request;
    ApiPage page;
    // The limit is sent without the type, and the narrowing happens here: if 48 titles come back
    // and 10 match, the page holds 10 and reports a total of 10.
    for (const ApiContent &c : all.items)
        if (key == u"all" || c.matchesSlice(key))
            page.items.append(c);
    page.total = page.items.size();
    co_return page;
}

std::function<QCoro::Task<ApiPage>()> homeSeeAllFetch(const QString &title, const QString &key)
{
    // Matched by the same title text that rebuild() gives the two rails, so changing one means
    // changing the other. The key is captured by value because the function outlives this call.
    if (title == u"Latest")
        return [key] { return homeLatestPage(key); };
    if (title == u"Top Rated")
        return [key] { return homeTopRatedPage(key); };
    // An empty function for other titles: there is no larger page to fetch, just the titles passed
    // in the request.
    return {};
}

} // namespace

void HomeScreenState::openTitle(const ApiContent &content)
{
    openContentDetail(m_view, content.contentId, content.title,
                      content.backdropUrl.value_or(content.posterUrl));
}

void HomeScreenState::openSeeAll(const QString &title, const QString &heroScope, const QList<ApiContent> &titles,
                                 const QString &typeKey)
{
    HomeExpandRequest request;
    request.title = title;
    request.heroScope = heroScope;
    request.items = titles;
    request.showUpdateNote = title == u"Latest";
    request.clientFilters = title == u"Top Rated";
    request.fetch = homeSeeAllFetch(title, typeKey);
    pushExpand(m_view, request);
}

void HomeScreenState::openWatchType(const QString &title, const QString &slug, const QString &heroScope,
                                    const QList<ApiContent> &titles)
{
    // The slug identifies the list to open, so without one the tap does nothing.
    if (slug.isEmpty())
        return;
    HomeExpandRequest request;
    request.title = title;
    request.heroScope = heroScope;
    request.items = titles;
    request.slug = slug;
    request.showWatchStatus = true;
    pushExpand(m_view, request);
}

void HomeScreenState::openTrendingCollection(const QString &windowWord)
{
    // The qualifier is needed: inside the class the plain name finds this member and hides the
    // free function.
    qv::openTrendingCollection(m_view, windowWord);
}

void HomeScreenState::openWatchedCollection()
{
    qv::openWatchedCollection(m_view);
}

void HomeScreenState::openNextWatchShelf(const QString &label, const QString &heroScope,
                                         const QList<ApiContent> &titles)
{
    HomeExpandRequest request;
    request.title = label;
    request.heroScope = heroScope;
    request.items = titles;
    request.showTypeBadge = true;
    pushExpand(m_view, request);
}

void HomeScreenState::openFranchise(int index)
{
    if (!m_data)
        return;
    const auto row = m_data->row(QStringLiteral("franchises"));
    // The index refers to the list from franchises(), which has the same order, but the feed may
    // have been replaced since, so it is checked against the current row.
    if (!row || index < 0 || index >= row->franchises.size())
        return;
    const ApiFranchise &f = row->franchises[index];
    qv::openFranchise(m_view, f.name, f.slug, f.description.value_or(QString()));
}

void HomeScreenState::openFranchises()
{
    QStringList slugs;
    if (m_data)
        if (const auto row = m_data->row(QStringLiteral("franchises")))
            for (const ApiFranchise &f : row->franchises)
                slugs.append(f.slug);
    // The page opens even without a feed, then with an empty slug list.
    openFranchisesPage(m_view, slugs);
}

void HomeScreenState::openBrowse()
{
    openBrowsePage(m_view);
}

void HomeScreenState::openCircles()
{
    openCirclesPage(m_view);
}

void HomeScreenState::openLogin()
{
    openLoginPage(m_view);
}

} // namespace qv
