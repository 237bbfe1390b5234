/*
 * Keeps the titles behind each home rail and grows them on request. loadMore() runs the section's
 * own loadMoreTask(), which asks for the held count plus 24 and gets the whole longer list back,
 * so paging re-fetches from the start and has no offset. An answer no longer than what is held
 * marks that list exhausted. Picking a window or bucket first clears the titles and emits
 * changed(), then fetches. After a wait, the code checks a QPointer, because the section may be
 * gone, and where an answer belongs to one selection, that this selection still stands.
 */
#include "home_sections.h"

#include "home_screen_state.h"
#include "log.h"

namespace qv {

namespace {

// "all" bypasses matchesSlice() and returns the list untouched; other keys keep the matching
// titles in their order.
QList<ApiContent> homeSectionsFilterBy(const QList<ApiContent> &titles, const QString &key)
{
    if (key == u"all")
        return titles;
    QList<ApiContent> kept;
    for (const ApiContent &c : titles)
        if (c.matchesSlice(key))
            kept.append(c);
    return kept;
}

} // namespace

QVariantList homeContentVariants(const QList<ApiContent> &titles)
{
    QVariantList out;
    out.reserve(titles.size());
    for (const ApiContent &c : titles)
        out.append(QVariant::fromValue(c));
    return out;
}

// ---- HomeSection

HomeSection::HomeSection(HomeScreenState *screen) : QObject(screen), m_screen(screen) {}

// The guard holds because a QCoro task runs at once up to its first suspension: m_loadingMore is
// already true when this returns, so a second call during the wait does nothing.
void HomeSection::loadMore()
{
    if (m_loadingMore || !canLoadMore())
        return;
    runLoadMore(); // catches everything itself
}

QCoro::Task<> HomeSection::runLoadMore()
{
    QPointer<HomeSection> self(this);
    m_loadingMore = true;
    Q_EMIT loadingMoreChanged();
    try {
        auto load = loadMoreTask();
        co_await load;
    } catch (...) {
        // Load-more failures are silent: the titles shown stay.
    }
    // The section can be deleted while the load waits; touching m_loadingMore or emitting after
    // that would use freed memory.
    if (!self)
        co_return;
    m_loadingMore = false;
    Q_EMIT loadingMoreChanged();
}

void HomeSection::openTitle(const QVariant &content)
{
    if (m_screen)
        m_screen->openTitle(content.value<ApiContent>());
}

// ---- HomeTrendingSection

QString HomeTrendingSection::windowWord(int window)
{
    switch (window) {
    case 1: return QStringLiteral("week");
    case 2: return QStringLiteral("month");
    // 0 lands here, as does a number outside the three windows.
    default: return QStringLiteral("day");
    }
}

HomeTrendingSection::HomeTrendingSection(HomeScreenState *screen, const ApiHomeRow &row)
    : HomeSection(screen), m_byType(row.byType)
{
    m_title = QStringLiteral("Trending");
}

QList<ApiContent> HomeTrendingSection::titleList() const
{
    if (!m_byType)
        return {};
    // A filter key with no slice of its own falls back to the "all" slice, so the rail shows
    // unfiltered titles instead of nothing.
    const auto list = homeSliceIfPresent(*m_byType, m_filterKey);
    return uniqueById(list.value_or(sliceItems(*m_byType, QStringLiteral("all"))));
}

// Failure is tested first, since a failed load also leaves m_byType unset. While a fetch runs
// neither test holds and the note is empty.
QString HomeTrendingSection::noteText() const
{
    if (m_failed)
        return kFailed;
    if (m_byType && titleList().isEmpty())
        return kNothing;
    return {};
}

// Filter and window both go into the key, for example "trending-movie-1" for movies in the week
// window.
QString HomeTrendingSection::railKey() const
{
    return QStringLiteral("trending-%1-%2").arg(m_filterKey).arg(m_window);
}

void HomeTrendingSection::setFilterKey(const QString &key)
{
    if (m_filterKey == key)
        return;
    m_filterKey = key;
    Q_EMIT changed();
}

void HomeTrendingSection::pickWindow(int window)
{
    pickWindowTask(window); // catches everything itself
}

// Unsets m_byType and m_failed together, which is what makes loading() true until the answer or
// the failure arrives.
QCoro::Task<> HomeTrendingSection::pickWindowTask(int window)
{
    if (window == m_window || window < 0 || window > 2)
        co_return;
    m_window = window;
    m_byType.reset();
    m_failed = false;
    Q_EMIT changed();
    QPointer<HomeTrendingSection> self(this);
    try {
        auto fetch = fetchTrending(24, windowWord(window));
        ContentBySlice answer = co_await fetch;
        // Drops late answers. If the user picks 1 and then 2 before the first reply, the reply for
        // 1 finds m_window at 2 and is ignored; the catch branch applies the same test.
        if (self && self->m_window == window) {
            self->m_byType = answer;
            Q_EMIT self->changed();
        }
    } catch (...) {
        if (self && self->m_window == window) {
            self->m_failed = true;
            Q_EMIT self->changed();
        }
    }
}

void HomeTrendingSection::openAll()
{
    if (m_screen)
        m_screen->openTrendingCollection(windowWord(m_window));
}

// ---- HomeTypeSlicedSection

HomeTypeSlicedSection::HomeTypeSlicedSection(HomeScreenState *screen, QString title, QString heroScope,
                                             bool withNote, Loader loader)
    : HomeSection(screen), m_loader(std::move(loader)), m_withNote(withNote)
{
    m_title = std::move(title);
    m_heroScope = std::move(heroScope);
}

// A filter other than "all" decides the type by itself; the tab counts only under "all", where tab
// 2 gives "anime".
QString HomeTypeSlicedSection::typeKey() const
{
    if (m_filterKey != u"all")
        return m_filterKey;
    static const QStringList tabs = {QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("anime"),
                                     QStringLiteral("asian")};
    return tabs.value(m_tab, tabs.first());
}

QList<ApiContent> HomeTypeSlicedSection::titleList() const
{
    auto list = homeSliceIfPresent(m_byType, typeKey());
    // Only a chosen filter falls back to the "all" slice. Under the tabs a missing slice yields an
    // empty list.
    if (!list && m_filterKey != u"all")
        list = homeSliceIfPresent(m_byType, QStringLiteral("all"));
    return uniqueById(list.value_or(QList<ApiContent>()));
}

void HomeTypeSlicedSection::setFilterKey(const QString &key)
{
    if (m_filterKey == key)
        return;
    m_filterKey = key;
    // Returning to "all" later therefore starts at the first tab.
    m_tab = 0;
    Q_EMIT changed();
}

// Merges a reloaded feed into the held lists. With 72 titles held and a new head of 24 that are
// all among them, the 24 come first in their new order and the other 48 follow, giving 72. Without
// a row the lists are cleared.
void HomeTypeSlicedSection::setRow(const std::optional<ApiHomeRow> &row)
{
    ContentBySlice next = row ? row->byType : ContentBySlice();
    // A newer feed carries only the head of each list: the titles the rail
    // had loaded beyond it stay after it, so a rail the user scrolled keeps
    // its length (and the place it was scrolled to) when the user returns.
    for (auto &[key, items] : next) {
        const QList<ApiContent> held = sliceItems(m_byType, key);
        if (held.size() <= items.size())
            continue;
        // Ids of the new head, so that a held title which moved into it is not appended a second
        // time.
        QSet<qint64> ids;
        for (const ApiContent &c : items)
            ids.insert(c.contentId);
        for (const ApiContent &c : held) {
            if (!ids.contains(c.contentId))
                items.append(c);
        }
    }
    // A key stays exhausted only if its merged list is at least as long as the held one; a list
    // that shrank or vanished may load again. This compares against the old m_byType, so it must
    // come before the move below.
    QSet<QString> exhausted;
    for (const QString &key : std::as_const(m_exhausted)) {
        if (sliceItems(next, key).size() >= sliceItems(m_byType, key).size())
            exhausted.insert(key);
    }
    m_byType = std::move(next);
    m_exhausted = exhausted;
    Q_EMIT changed();
}

void HomeTypeSlicedSection::setTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 3)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void HomeTypeSlicedSection::openAll()
{
    if (m_screen)
        m_screen->openSeeAll(m_title, m_heroScope, titleList(), typeKey());
}

// The key is fixed before the wait, because the user may switch tab or filter meanwhile. The
// answer carries slices by type and is stored whatever is now shown, but exhaustion is recorded
// for the key that was asked for. With 24 held it asks for 48: 30 back allows another load, 24
// back ends it.
QCoro::Task<> HomeTypeSlicedSection::loadMoreTask()
{
    const QString key = typeKey();
    if (m_exhausted.contains(key) || !m_loader)
        co_return;
    const qsizetype held = sliceItems(m_byType, key).size();
    QPointer<HomeTypeSlicedSection> self(this);
    // The copy lives in the coroutine frame, so the loader and anything it captured outlast the
    // section if that is deleted during the wait.
    Loader loader = m_loader;
    auto load = loader(int(held) + 24);
    ContentBySlice answer = co_await load;
    if (!self)
        co_return;
    self->m_byType = answer;
    if (sliceItems(answer, key).size() <= held)
        self->m_exhausted.insert(key);
    Q_EMIT self->changed();
}

// ---- HomeBucketSection

HomeBucketSection::HomeBucketSection(HomeScreenState *screen, const HomeFeedRow &row)
    : HomeSection(screen), m_slug(row.selectedSlug), m_items(row.startTitles)
{
    m_title = row.row ? row.row->name : QString();
    m_heroScope = row.heroScope;
    if (row.row)
        m_buckets = row.row->buckets;
}

QVariantList HomeBucketSection::buckets() const
{
    QVariantList out;
    for (const ApiBucket &b : m_buckets)
        out.append(QVariantMap{{QStringLiteral("value"), b.slug}, {QStringLiteral("label"), b.label}});
    return out;
}

void HomeBucketSection::pick(const QString &slug)
{
    pickTask(slug); // catches everything itself
}

// The slug is taken by value because the coroutine still compares it after the wait, when a
// caller's reference could be dangling.
QCoro::Task<> HomeBucketSection::pickTask(QString slug)
{
    if (slug == m_slug)
        co_return;
    m_slug = slug;
    m_items.reset();
    m_failed = false;
    m_exhausted = false;
    Q_EMIT changed();
    QPointer<HomeBucketSection> self(this);
    try {
        auto fetch = fetchWatchType(slug);
        QList<ApiContent> answer = co_await fetch;
        // An answer for a bucket the user has since left is dropped, so it can't overwrite the
        // newer choice.
        if (self && self->m_slug == slug) {
            self->m_items = answer;
            Q_EMIT self->changed();
        }
    } catch (...) {
        if (self && self->m_slug == slug) {
            self->m_failed = true;
            Q_EMIT self->changed();
        }
    }
}

void HomeBucketSection::openAll()
{
    if (!m_screen)
        return;
    // The first bucket's label stands in when no bucket matches m_slug; with no buckets the label
    // is empty.
    QString label = m_buckets.isEmpty() ? QString() : m_buckets.first().label;
    for (const ApiBucket &b : m_buckets)
        if (b.slug == m_slug) {
            label = b.label;
            break;
        }
    m_screen->openWatchType(label, m_slug, m_heroScope, titleList());
}

QCoro::Task<> HomeBucketSection::loadMoreTask()
{
    // m_items is unset while a pick is loading or after it failed, so there is no count to grow
    // from.
    if (!m_items || m_exhausted)
        co_return;
    const QString slug = m_slug;
    const qsizetype held = m_items->size();
    QPointer<HomeBucketSection> self(this);
    auto fetch = fetchWatchType(slug, int(held) + 24);
    QList<ApiContent> answer = co_await fetch;
    // The held count belongs to the old slug; after another pick neither the comparison nor the
    // answer would fit.
    if (!self || self->m_slug != slug)
        co_return;
    // Only a longer answer replaces the titles. An equal or shorter one leaves them as they are
    // and stops further loads for this bucket.
    if (answer.size() > held)
        self->m_items = answer;
    else
        self->m_exhausted = true;
    Q_EMIT self->changed();
}

// ---- HomeTailSection

HomeTailSection::HomeTailSection(HomeScreenState *screen, const HomeFeedRow &row, const QString &filterKey)
    : HomeSection(screen), m_pool(row.startTitles), m_filterKey(filterKey)
{
    m_title = row.row ? row.row->name : QString();
    m_slug = row.row ? row.row->slug.value_or(QString()) : QString();
    m_heroScope = row.heroScope;
}

// m_pool stays unfiltered and the filter is applied on each read, so a new filter key needs no
// fetch.
QList<ApiContent> HomeTailSection::visible() const
{
    return uniqueById(homeSectionsFilterBy(m_pool, m_filterKey));
}

void HomeTailSection::update(const HomeFeedRow &row, const QString &filterKey)
{
    const QString slug = row.row ? row.row->slug.value_or(QString()) : QString();
    m_title = row.row ? row.row->name : QString();
    m_heroScope = row.heroScope;
    m_filterKey = filterKey;
    // With the same slug the pool and its loaded extra titles are kept and the row's start titles
    // are ignored; only title, scope and filter change.
    if (slug != m_slug) {
        m_slug = slug;
        m_pool = row.startTitles;
        m_exhausted = false;
    }
    Q_EMIT changed();
}

void HomeTailSection::openAll()
{
    if (m_screen)
        m_screen->openWatchType(m_title, m_slug, m_heroScope, visible());
}

QCoro::Task<> HomeTailSection::loadMoreTask()
{
    if (m_slug.isEmpty() || m_exhausted)
        co_return;
    const QString slug = m_slug;
    // Counts the unfiltered pool, not visible(). With 24 held and 5 passing the filter it must ask
    // for 48; asking for 29 could bring almost nothing new.
    const qsizetype held = m_pool.size();
    QPointer<HomeTailSection> self(this);
    auto fetch = fetchWatchTypePage(slug, int(held) + 24);
    ApiPage page = co_await fetch;
    if (!self || self->m_slug != slug)
        co_return;
    if (page.items.size() > held)
        self->m_pool = page.items;
    else
        self->m_exhausted = true;
    Q_EMIT self->changed();
}

} // namespace qv
