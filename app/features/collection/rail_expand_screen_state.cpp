/*
 * Keeps the items of a see-all listing and derives from them the visible cards, the count and the
 * notes. start() takes the inputs, then fetches the full page and the genres where the inputs call
 * for them. Filter changes come through onFilters(), which either applies them locally or asks the
 * service again after a short pause. While cards are flying in, changes that would disturb the
 * grid are queued by whenSettled() and run in order when settled() is called.
 */
#include "rail_expand_screen_state.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "collection_screen_state.h"
#include "content_detail.h"
#include "format.h"
#include "interactions_store.h"
#include "log.h"

#include <QtQuick/QQuickItem>

#include <cmath>

namespace qv {

namespace {

// The sort of a see-all listing runs in the direction of its key.
SortOrder railExpandOrderOf(const QString &sort)
{
    // Titles run from A to Z; any other key, "Default" included, runs descending.
    return sort == u"Title" ? SortOrder::asc : SortOrder::desc;
}

} // namespace

RailExpandScreenState::RailExpandScreenState(QObject *parent) : QObject(parent), m_debounce(new ClockTimer(this))
{
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { refetchListing(); });
    // A change in the store can alter which cards count as watched, so the values derived from it
    // are read again.
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this, &RailExpandScreenState::changed);
}

RailExpandScreenState::~RailExpandScreenState() = default;

void RailExpandScreenState::start(Inputs inputs)
{
    if (m_started)
        return;
    m_started = true;
    m_in = std::move(inputs);
    m_items = m_in.items;
    // Remembers the ids already on screen so that fetchTask() doesn't append them again. Id 0 is
    // left out, because it can't tell two items apart.
    for (const ApiContent &c : m_items)
        if (c.contentId != 0)
            m_seeded.insert(c.contentId);
    // With a hero scope the state waits for settled(); without one, whenSettled() runs its actions
    // at once.
    m_inFlight = !m_in.heroScope.isEmpty();
    // Records the query of the untouched filters, so a first choice that leads to the same query
    // sends no request.
    m_lastQuery = queryText(listingQuery(m_filters, m_genres));
    Q_EMIT inputsChanged();
    Q_EMIT changed();
    if (m_in.fetch)
        fetchTask(); // catches everything itself
    if (serverFilters() || m_in.clientFilters)
        loadGenres(); // catches everything itself
}

void RailExpandScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

// Runs the action now, or queues it until the flight is over. A queued action can run much later,
// so it must check again whatever may have changed by then.
void RailExpandScreenState::whenSettled(std::function<void()> action)
{
    if (!m_inFlight) {
        action();
        return;
    }
    m_deferred.append(std::move(action));
}

void RailExpandScreenState::settled()
{
    if (!m_inFlight)
        return;
    m_inFlight = false;
    // The flag is down and the queue emptied before the actions run, so an action that calls
    // whenSettled() itself runs directly instead of growing the list being walked.
    const QList<std::function<void()>> actions = std::exchange(m_deferred, {});
    for (const auto &action : actions)
        action();
    Q_EMIT flightChanged();
}

void RailExpandScreenState::setClosing(bool closing)
{
    if (m_closing == closing)
        return;
    m_closing = closing;
    Q_EMIT flightChanged();
}

bool RailExpandScreenState::isWatched(qint64 contentId) const
{
    return InteractionsStore::instance().has(Interaction::watched, contentId);
}

QList<ApiContent> RailExpandScreenState::visible() const
{
    QList<ApiContent> list;
    for (const ApiContent &c : m_items) {
        if (m_status == u"watched" && !isWatched(c.contentId))
            continue;
        if (m_status == u"toWatch" && isWatched(c.contentId))
            continue;
        list.append(c);
    }
    // The service has already filtered and sorted these items. Only the watched status, which
    // listingQuery() doesn't carry, is applied here.
    if (serverFilters())
        return list;
    // Without client filters only the chosen sort is kept from m_filters; the rest goes back to
    // its defaults.
    CollectionFilterState applied = clientFilters() ? m_filters : CollectionFilterState{}.withChange([this](CollectionFilterState::Changes &c) { c.sort = m_filters.sort; });
    applied.order = railExpandOrderOf(applied.sort);
    return applyCollectionFilters(list, applied);
}

QVariantList RailExpandScreenState::visibleList() const
{
    QVariantList out;
    for (const ApiContent &c : visible())
        out.append(QVariant::fromValue(c));
    return out;
}

// The watched status doesn't affect this number: it counts what the filters leave, or the whole
// listing, not the cards shown.
int RailExpandScreenState::count() const
{
    if (clientFilters()) {
        // The sort is reset because the order makes no difference to a count.
        CollectionFilterState only = m_filters.withChange([](CollectionFilterState::Changes &c) { c.sort = QStringLiteral("Default"); });
        return int(applyCollectionFilters(m_items, only).size());
    }
    // The service's total wins over what is loaded: 20 items of 137 count as 137.
    return m_total ? int(*m_total) : int(m_items.size());
}

QString RailExpandScreenState::countText() const
{
    if (m_items.isEmpty())
        return {};
    const int n = count();
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("title") : QStringLiteral("titles"));
}

bool RailExpandScreenState::firstLoad() const
{
    return m_items.isEmpty() && !m_total && !m_error && m_in.fetch;
}

bool RailExpandScreenState::sortMenu() const
{
    return !serverFilters() && !clientFilters() && !m_in.showUpdateNote;
}

bool RailExpandScreenState::toolbar() const
{
    // With server filters the toolbar stays even over an empty result, so the filters that emptied
    // it can be cleared.
    return !firstLoad() && !m_error && (serverFilters() || !m_items.isEmpty());
}

QString RailExpandScreenState::sortedNote() const
{
    // Needed only while part of the listing is loaded: with 20 of 137 titles the sort covers just
    // those 20, with all of them loaded the note is empty.
    if (!sortMenu() || !m_filters.sorted() || m_items.size() >= count())
        return {};
    return QStringLiteral("Sorted within the %1 loaded titles.").arg(m_items.size());
}

QString RailExpandScreenState::noteTitle() const
{
    // Tested before the error, so an earlier failure isn't shown while a new listing is on its
    // way.
    if (firstLoad() || m_listingLoading)
        return {};
    if (m_error)
        return QStringLiteral("Couldn't load this page.");
    if (!visible().isEmpty())
        return {};
    if (filterToolbar() && m_filters.activeCount() > 0)
        return QStringLiteral("Nothing matches.");
    return QStringLiteral("Nothing here.");
}

QString RailExpandScreenState::noteDetail() const
{
    const QString title = noteTitle();
    if (title.isEmpty())
        return {};
    if (m_error)
        return QStringLiteral("Check your connection and try again.");
    // Compares against the text returned by noteTitle(), so both strings must change together.
    if (title == u"Nothing matches.")
        return QStringLiteral("Try clearing a filter or two.");
    return m_status == u"all" ? QStringLiteral("This collection is empty.") : QStringLiteral("Nothing matches that filter.");
}

QStringList RailExpandScreenState::genreTitles() const
{
    QStringList out;
    for (const ApiGenre &g : m_genres)
        out.append(g.title);
    return out;
}

void RailExpandScreenState::setGenres(const QList<ApiGenre> &genres)
{
    m_genres = genres;
    Q_EMIT changed();
}

void RailExpandScreenState::setListView(bool list)
{
    // Waits for the flight, since another layout would move the cells the cards are flying to. The
    // comparison is made inside the action, against the value held when it runs.
    whenSettled([this, list] {
        if (m_listView == list)
            return;
        m_listView = list;
        Q_EMIT changed();
    });
}

void RailExpandScreenState::setStatus(const QString &status)
{
    // A status other than these three is ignored, so visible() never meets an unknown one.
    if (m_status == status || (status != u"all" && status != u"watched" && status != u"toWatch"))
        return;
    m_status = status;
    Q_EMIT changed();
}

void RailExpandScreenState::setDimWatched(bool dim)
{
    if (m_dim == dim)
        return;
    m_dim = dim;
    Q_EMIT changed();
}

// Counts over all loaded items, whatever the status and filters hide.
int RailExpandScreenState::watchedCount() const
{
    int n = 0;
    for (const ApiContent &c : m_items)
        n += isWatched(c.contentId) ? 1 : 0;
    return n;
}

QString RailExpandScreenState::runtimeText(const QVariant &minutes)
{
    bool ok = false;
    const qint64 value = minutes.toLongLong(&ok);
    // A missing, null or non-numeric value gives an empty text rather than a runtime of zero.
    return minutes.isValid() && !minutes.isNull() && ok ? formatRuntime(value) : QString();
}

int RailExpandScreenState::columnsFor(double width)
{
    // cellWidthFor() takes off the same 32, so columns and tile width are worked out from one grid
    // width: 400 gives 368 in both.
    return collectionGridColumns(width - 32);
}

double RailExpandScreenState::cellWidthFor(double width)
{
    return collectionGridTileWidth(width - 32);
}

ApiQuery RailExpandScreenState::listingQuery(const CollectionFilterState &f, const QList<ApiGenre> &genres)
{
    ApiQuery q;
    const QString type = FilterOptions::serviceType(f.type);
    if (!type.isEmpty())
        q.append({QStringLiteral("content_type"), type});
    QStringList ids;
    // Walks the loaded genres rather than the chosen titles. The ids therefore come out in the
    // same order however the genres were picked, and a title that isn't loaded adds nothing.
    for (const ApiGenre &g : genres)
        if (f.genres.contains(g.title))
            ids.append(QString::number(g.id));
    if (!ids.isEmpty())
        q.append({QStringLiteral("genres"), ids.join(QLatin1Char(','))});
    appendCollectionBounds(q, f);
    appendCollectionSort(q, f.sort, railExpandOrderOf(f.sort));
    return q;
}

// Serves as a key for comparing two queries, for example "content_type=x&genres=3,7"; nothing is
// escaped.
QString RailExpandScreenState::queryText(const ApiQuery &query)
{
    QStringList parts;
    for (const auto &[k, v] : query)
        parts.append(k + QLatin1Char('=') + v);
    return parts.join(QLatin1Char('&'));
}

void RailExpandScreenState::onFilters(const CollectionFilterState &chosen)
{
    if (!serverFilters()) {
        // Local filters can remove or reorder cards at once, so the change waits until the flight
        // is over.
        whenSettled([this, chosen] {
            m_filters = chosen;
            Q_EMIT changed();
        });
        return;
    }
    const QString q = queryText(listingQuery(chosen, m_genres));
    m_filters = chosen;
    Q_EMIT changed();
    // The request would be the same as the last one, so none is sent. After a failure m_lastQuery
    // is empty, and the same choice asks again.
    if (m_lastQuery && *m_lastQuery == q)
        return;
    m_lastQuery = q;
    // Queued before the answer of refetchListing() can be, so the loading flag goes up before that
    // answer takes it down.
    whenSettled([this] {
        m_listingLoading = true;
        Q_EMIT changed();
    });
    // Each change restarts the pause, so a quick run of choices sends one request, with the
    // filters of the last.
    m_debounce->stop();
    m_debounce->start(kListingDebounceMs);
}

void RailExpandScreenState::setSort(const QString &sort) { onFilters(m_filters.withSort(sort)); }
void RailExpandScreenState::setType(const QString &type) { onFilters(m_filters.withType(type)); }
void RailExpandScreenState::toggleGenre(const QString &genre) { onFilters(m_filters.withGenreToggled(genre)); }
void RailExpandScreenState::clearFilters() { onFilters(m_filters.withoutFilters()); }

void RailExpandScreenState::removeChip(int index)
{
    const auto chips = m_filters.chips();
    // Each chip carries the filter state that applies once it is removed.
    if (index >= 0 && index < chips.size())
        onFilters(chips[index].second);
}

void RailExpandScreenState::open(int index)
{
    // The index counts the cards as shown, so it is looked up in visible() and not in m_items.
    const QList<ApiContent> list = visible();
    if (index < 0 || index >= list.size())
        return;
    const ApiContent &c = list[index];
    openContentDetail(m_view, c.contentId, c.title, c.backdropUrl.value_or(QString()));
}

// Adds the rest of the listing behind the seeded items. If it fails, those items stay without an
// error; only a page that started empty shows one.
QCoro::Task<> RailExpandScreenState::fetchTask()
{
    QPointer<RailExpandScreenState> self(this);
    const bool seeded = !m_in.items.isEmpty();
    try {
        auto request = m_in.fetch();
        const ApiPage page = co_await request;
        if (!self)
            co_return;
        self->whenSettled([self, page] {
            // Once refetchListing() has been called, its filtered result owns the items, and this
            // unfiltered page must not replace it. Checked here because that call may come while
            // the action is queued.
            if (!self || self->m_listingRequest != 0)
                return;
            // Starts again from the seed, so its cards keep their places: a seed of 1, 2, 3 and a
            // page of 2, 3, 4 give 1, 2, 3, 4.
            QList<ApiContent> items = self->m_in.items;
            for (const ApiContent &c : page.items)
                if (c.contentId == 0 || !self->m_seeded.contains(c.contentId))
                    items.append(c);
            self->m_items = items;
            self->m_total = page.total;
            Q_EMIT self->changed();
        });
    } catch (const std::exception &e) {
        log(u"home", QStringLiteral("see-all fetch failed: %1").arg(QString::fromUtf8(e.what())));
        if (self && !seeded) {
            self->m_error = true;
            Q_EMIT self->changed();
        }
    } catch (...) {
        if (self && !seeded) {
            self->m_error = true;
            Q_EMIT self->changed();
        }
    }
}

QCoro::Task<> RailExpandScreenState::refetchListing()
{
    QPointer<RailExpandScreenState> self(this);
    // Numbers the request so that only the newest one counts: if request 1 answers after request 2
    // has started, it finds 2 instead of 1 and is dropped.
    const int n = ++m_listingRequest;
    const QString slug = m_in.slug;
    const ApiQuery query = listingQuery(m_filters, m_genres);
    try {
        auto request = fetchWatchTypeListing(slug, query);
        const ApiPage page = co_await request;
        if (!self || self->m_listingRequest != n)
            co_return;
        self->whenSettled([self, page, n] {
            // Asked a second time, because a newer request may have started between the answer and
            // the end of the flight.
            if (!self || self->m_listingRequest != n)
                return;
            self->m_items = uniqueById(page.items);
            self->m_total = page.total;
            self->m_error = false;
            self->m_listingLoading = false;
            Q_EMIT self->changed();
        });
    } catch (...) {
        if (!self || self->m_listingRequest != n)
            co_return;
        // Forgets the failed query, so choosing the same filters again isn't taken for a repeat.
        // The items already loaded stay on screen.
        self->m_lastQuery.reset();
        self->whenSettled([self, n] {
            if (!self || self->m_listingRequest != n)
                return;
            self->m_listingLoading = false;
            Q_EMIT self->changed();
        });
        showAppSnackBar(QStringLiteral("Couldn't apply that"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
}

QCoro::Task<> RailExpandScreenState::loadGenres()
{
    QPointer<RailExpandScreenState> self(this);
    try {
        auto request = fetchGenres();
        const QList<ApiGenre> genres = co_await request;
        // Goes through setGenres(), whose signal lets the toolbar pick up the titles; until then
        // listingQuery() can't turn a genre into an id.
        if (self)
            self->setGenres(genres);
    } catch (...) {
        // The toolbar offers no genres.
    }
}

} // namespace qv
