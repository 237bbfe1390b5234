/*
 * Runs the catalogue page as a small state machine over a loaded page, an error flag and a
 * generation number. A filter edit goes through onFilters, which discards the page and starts the
 * pause, and the timer then calls fetch, which builds the query from the current filters and
 * stores the answer. Start-up, retry and catalogue announcements call fetch directly. The texts
 * and lists the page shows are computed from that state on each read, so every change to it has to
 * be followed by the changed signal.
 */
#include "browse_screen_state.h"

#include "catalogue_updates.h"
#include "clock.h"
#include "content_api.h"
#include "content_detail.h"
#include "genre_vocabulary.h"
#include "log.h"

#include <QtQuick/QQuickItem>

#include <cmath>

namespace qv {

QStringList BrowseScreenState::defaultCountries()
{
    return {QStringLiteral("United States"), QStringLiteral("United Kingdom"), QStringLiteral("Japan"),
            QStringLiteral("South Korea"),   QStringLiteral("Canada"),         QStringLiteral("France"),
            QStringLiteral("Spain"),         QStringLiteral("China")};
}

// Counts as three active filters (type, rating, votes). With the default countries the query
// carries content_type=MOVIE, min_rating=7, min_votes=50000, the country names joined by commas,
// sort_by=year and sort_order=desc.
CollectionFilterState BrowseScreenState::defaultFilters()
{
    CollectionFilterState f;
    f.type = QStringLiteral("Movie");
    f.minRating = 7;
    f.minVotes = 50000;
    f.sort = QStringLiteral("Year");
    f.order = SortOrder::desc;
    return f;
}

// Genres are left out on purpose, since shown() applies them to the loaded page. A type without a
// service name, such as "All", sends no content_type, and an empty country list sends no
// countries.
ApiQuery BrowseScreenState::browseQuery(const CollectionFilterState &f, const QStringList &countries)
{
    ApiQuery q;
    const QString type = FilterOptions::serviceType(f.type);
    if (!type.isEmpty())
        q.append({QStringLiteral("content_type"), type});
    appendCollectionBounds(q, f);
    if (!countries.isEmpty())
        q.append({QStringLiteral("countries"), countries.join(QLatin1Char(','))});
    appendCollectionSort(q, f.sort, f.order);
    return q;
}

// Sort and order are not compared, so changing only these keeps the default countries in the
// query. Genres are compared without regard to order: with equal sizes and no repeats, finding
// each genre of b in a is enough.
bool BrowseScreenState::sameFilters(const CollectionFilterState &a, const CollectionFilterState &b)
{
    if (a.type != b.type || a.yearFrom != b.yearFrom || a.yearTo != b.yearTo || a.minRating != b.minRating
        || a.minVotes != b.minVotes || a.maxVotes != b.maxVotes || a.genres.size() != b.genres.size())
        return false;
    for (const QString &g : b.genres)
        if (!a.genres.contains(g))
            return false;
    return true;
}

BrowseScreenState::BrowseScreenState(QObject *parent) : QObject(parent), m_debounce(new ClockTimer(this))
{
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { fetch(); });
    m_genres = GenreVocabulary::kept().value_or(QStringList());
    if (m_genres.isEmpty())
        loadGenres(); // never fails
    fetch();          // catches everything itself
    // A refetch keeps the loaded page in place, so the page does not fall back to its loading
    // state while the answer is on its way.
    connect(&CatalogueUpdates::instance(), &CatalogueUpdates::announced, this, [this](const QString &path, int) {
        if (path == u"/api/content/browse")
            fetch();
    });
}

BrowseScreenState::~BrowseScreenState() = default;

void BrowseScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void BrowseScreenState::setFiltersOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT changed();
}

// The query has already applied the other filters, so only the genres go into a fresh state. Its
// sort stays "Default", which keeps the order the service answered in.
QList<ApiContent> BrowseScreenState::shown() const
{
    if (!m_items)
        return {};
    if (m_filters.genres.isEmpty())
        return *m_items;
    CollectionFilterState only;
    only.genres = m_filters.genres;
    return applyCollectionFilters(*m_items, only);
}

QVariantList BrowseScreenState::shownList() const
{
    QVariantList out;
    for (const ApiContent &c : shown())
        out.append(QVariant::fromValue(c));
    return out;
}

// With genres chosen the service's total no longer fits, so the titles left on the loaded page are
// counted instead. Otherwise the total is shown, with a plus when it is capped: "1 result", "250
// results", "1000+ results".
QString BrowseScreenState::countText() const
{
    if (!m_items)
        return {};
    QString count;
    bool plus = false;
    if (!m_filters.genres.isEmpty()) {
        count = QString::number(shownCount());
    } else {
        plus = m_capped;
        count = QString::number(m_total) + (plus ? QStringLiteral("+") : QString());
    }
    const bool one = !plus && count == u"1";
    return count + (one ? QStringLiteral(" result") : QStringLiteral(" results"));
}

// Empty while loading and while there are titles to show. The wording for an empty page depends on
// hasAny(), which ignores the sort.
QString BrowseScreenState::messageTitle() const
{
    if (failed())
        return QStringLiteral("Couldn't load Browse.");
    if (m_items && shown().isEmpty())
        return m_filters.hasAny() ? QStringLiteral("Nothing matches.") : QStringLiteral("There is nothing to browse right now.");
    return {};
}

QString BrowseScreenState::messageDetail() const
{
    if (failed())
        return QStringLiteral("Check your connection and try again.");
    if (m_items && shown().isEmpty() && m_filters.hasAny())
        return QStringLiteral("Try clearing a filter or two.");
    return {};
}

void BrowseScreenState::onFilters(const CollectionFilterState &chosen)
{
    // Must run before m_filters is overwritten, as it compares the old filters with the new ones.
    // Once false it stays false, even if the user goes back to the default filters.
    m_untouched = m_untouched && sameFilters(m_filters, chosen);
    m_filters = chosen;
    // Without items and without an error, loading() becomes true at once, before the pause has
    // passed.
    m_items.reset();
    m_error = false;
    // An answer still on its way was asked with the earlier filters: it is
    // dropped when it lands, though the new query waits out its pause first.
    ++m_generation;
    Q_EMIT changed();
    // Restarting the timer makes the pause count from the last edit, so several quick edits end in
    // one fetch.
    m_debounce->stop();
    m_debounce->start(kDebounceMs);
}

void BrowseScreenState::setSort(const QString &sort) { onFilters(m_filters.withSort(sort)); }
void BrowseScreenState::toggleOrder() { onFilters(m_filters.withOrderFlipped()); }
void BrowseScreenState::setType(const QString &type) { onFilters(m_filters.withType(type)); }
void BrowseScreenState::toggleGenre(const QString &genre) { onFilters(m_filters.withGenreToggled(genre)); }
void BrowseScreenState::clearFilters() { onFilters(m_filters.withoutFilters()); }

// The index refers to chips() of the current filters, where each chip carries the state that
// remains without it. An index out of range is ignored.
void BrowseScreenState::removeChip(int index)
{
    const auto chips = m_filters.chips();
    if (index >= 0 && index < chips.size())
        onFilters(chips[index].second);
}

void BrowseScreenState::retry()
{
    m_error = false;
    Q_EMIT changed();
    // A pending pause would only repeat the query that is sent right here with the same filters.
    m_debounce->stop();
    fetch();
}

// The index counts in shown(), the list after the genre filter, and not in the loaded page.
void BrowseScreenState::open(int index)
{
    const QList<ApiContent> list = shown();
    if (index >= 0 && index < list.size())
        openContentDetail(m_view, list[index].contentId);
}

// Each column takes a card of at least 150 and a gap of 12; 32 is kept off the width, and 12 is
// added back because the last card has no gap after it. Width 1000 gives 980 / 162, so 6 columns.
// Below three columns the minimum of 3 wins and cards become narrower than 150.
int BrowseScreenState::columnsFor(double width)
{
    return std::max(3, int(std::floor((width - 32 + 12) / 162)));
}

// Shares out what is left after the 32 and the gaps between columns, so the row is filled exactly:
// width 1000 with 6 columns gives (1000 - 32 - 60) / 6, about 151.3.
double BrowseScreenState::cardWidthFor(double width)
{
    const int c = columnsFor(width);
    return (width - 32 - (c - 1) * 12) / c;
}

QCoro::Task<> BrowseScreenState::fetch()
{
    // The object may be destroyed while the request is awaited, so after the await members are
    // reached only through this guarded pointer, once it has been tested.
    QPointer<BrowseScreenState> self(this);
    const int generation = ++m_generation;
    const ApiQuery query = browseQuery(m_filters, m_untouched ? defaultCountries() : QStringList());
    try {
        auto request = fetchBrowse(query);
        const ApiPage page = co_await request;
        // A higher generation means that a newer fetch or a filter edit has overtaken this
        // request. Its answer must not touch the page, and the same test guards the failure paths
        // below.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_items = page.items;
        self->m_total = page.total;
        self->m_capped = page.capped;
        self->m_error = false;
        Q_EMIT self->changed();
    } catch (const std::exception &e) {
        if (!self || self->m_generation != generation)
            co_return;
        log(u"browse", QStringLiteral("browse failed: %1").arg(QString::fromUtf8(e.what())));
        // m_items is left alone: when a refetch fails over a loaded page, that page stays and
        // failed() remains false.
        self->m_error = true;
        Q_EMIT self->changed();
    } catch (...) {
        if (self && self->m_generation == generation) {
            self->m_error = true;
            Q_EMIT self->changed();
        }
    }
}

// An empty answer leaves the present genres as they are. No generation is needed, because the
// request does not depend on the filters.
QCoro::Task<> BrowseScreenState::loadGenres()
{
    QPointer<BrowseScreenState> self(this);
    auto request = GenreVocabulary::load();
    const QStringList genres = co_await request;
    if (self && !genres.isEmpty()) {
        self->m_genres = genres;
        Q_EMIT self->changed();
    }
}

} // namespace qv
