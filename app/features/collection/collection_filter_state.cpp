/*
 * Implements the filter value, its translation into query parameters and the client-side filtering
 * and sorting of loaded titles. Edits never change a state: they go through copyWith and return a
 * new one, and chips() builds on this by pairing each label with the state that remains without
 * it. For lists, collectionFilterOrder picks and sorts positions, using folded title keys from a
 * table built once, and applyCollectionFilters then copies the records into that order. The option
 * strings are compared literally throughout, so a renamed option has to change everywhere it is
 * tested.
 */
#include "collection_filter_state.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv {

CollectionFilterState CollectionFilterState::copyWith(const Changes &c) const
{
    CollectionFilterState s = *this;
    if (c.type)
        s.type = *c.type;
    if (c.genres)
        s.genres = *c.genres;
    // The outer optional says whether the bound is to change, the inner one what it becomes. An
    // engaged outer with an empty inner therefore clears the bound.
    if (c.yearFrom)
        s.yearFrom = *c.yearFrom;
    if (c.yearTo)
        s.yearTo = *c.yearTo;
    // Comes after the single year bounds, so clearYears wins if both are given.
    if (c.clearYears) {
        s.yearFrom.reset();
        s.yearTo.reset();
    }
    if (c.minRating)
        s.minRating = *c.minRating;
    if (c.minVotes)
        s.minVotes = *c.minVotes;
    if (c.maxVotes)
        s.maxVotes = *c.maxVotes;
    if (c.sort)
        s.sort = *c.sort;
    if (c.order)
        s.order = *c.order;
    return s;
}

CollectionFilterState CollectionFilterState::withType(const QString &newType) const
{
    return withChange([&](Changes &c) { c.type = newType; });
}

CollectionFilterState CollectionFilterState::withSort(const QString &newSort) const
{
    return withChange([&](Changes &c) { c.sort = newSort; });
}

CollectionFilterState CollectionFilterState::withGenreToggled(const QString &genre) const
{
    QStringList next = genres;
    // removeAll returns how many it removed; zero means the genre was not selected and is added at
    // the end. This keeps the list free of repeats and in the order of selection, on which
    // genreBeyondLimit depends.
    if (!next.removeAll(genre))
        next.append(genre);
    return withChange([&](Changes &c) { c.genres = next; });
}

CollectionFilterState CollectionFilterState::withOrderFlipped() const
{
    const SortOrder next = order == SortOrder::asc ? SortOrder::desc : SortOrder::asc;
    return withChange([&](Changes &c) { c.order = next; });
}

// Starts from the default state and carries over the sort alone, so the type returns to "All" and
// every bound is off.
CollectionFilterState CollectionFilterState::withoutFilters() const
{
    CollectionFilterState s;
    s.sort = sort;
    s.order = order;
    return s;
}

namespace {

// Undefined, null and values that do not convert to an integer all give an empty optional, which
// means no bound.
std::optional<int> collectionYearOf(const QVariant &year)
{
    if (!year.isValid() || year.isNull())
        return std::nullopt;
    bool ok = false;
    const int y = year.toInt(&ok);
    return ok ? std::optional<int>(y) : std::nullopt;
}

} // namespace

CollectionFilterState CollectionFilterState::editYearFrom(const QVariant &year) const
{
    // The assignment engages the outer optional even when the year is empty, so choosing "Any"
    // clears the bound instead of leaving the old one.
    return withChange([&](Changes &c) { c.yearFrom = collectionYearOf(year); });
}

CollectionFilterState CollectionFilterState::editYearTo(const QVariant &year) const
{
    return withChange([&](Changes &c) { c.yearTo = collectionYearOf(year); });
}

CollectionFilterState CollectionFilterState::editMinRating(int value) const
{
    return withChange([&](Changes &c) { c.minRating = value; });
}

CollectionFilterState CollectionFilterState::editMinVotes(int value) const
{
    return withChange([&](Changes &c) { c.minVotes = value; });
}

CollectionFilterState CollectionFilterState::editMaxVotes(int value) const
{
    return withChange([&](Changes &c) { c.maxVotes = value; });
}

CollectionFilterState CollectionFilterState::editOrder(bool ascending) const
{
    return withChange([&](Changes &c) { c.order = ascending ? SortOrder::asc : SortOrder::desc; });
}

// The index must come from the same state, since chips() is rebuilt here. chipLabels() lists the
// labels under the same indexes.
CollectionFilterState CollectionFilterState::editRemoveChip(int index) const
{
    const auto all = chips();
    return index >= 0 && index < all.size() ? all[index].second : *this;
}

// Text that is no whole number, such as "50K", or is too large for an int gives 0, which turns the
// bound off. A negative number is returned as it is, but the bounds only take effect above 0.
int CollectionFilterState::votesFieldValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Years are sent whenever they are set, while the integer bounds use 0 for "off" and are sent only
// above it.
void appendCollectionBounds(ApiQuery &q, const CollectionFilterState &f)
{
    if (f.yearFrom)
        q.append({QStringLiteral("year_from"), QString::number(*f.yearFrom)});
    if (f.yearTo)
        q.append({QStringLiteral("year_to"), QString::number(*f.yearTo)});
    if (f.minRating > 0)
        q.append({QStringLiteral("min_rating"), QString::number(f.minRating)});
    if (f.minVotes > 0)
        q.append({QStringLiteral("min_votes"), QString::number(f.minVotes)});
    if (f.maxVotes > 0)
        q.append({QStringLiteral("max_votes"), QString::number(f.maxVotes)});
}

void appendCollectionSort(ApiQuery &q, const QString &sort, SortOrder order)
{
    // A sort that is not among the offered options is skipped like "Default", and then no order is
    // sent either, so the service's own order applies.
    if (sort == u"Default" || !FilterOptions::sorts().contains(sort))
        return;
    // The parameter is the option's label in lower case: "Runtime" is sent as "runtime".
    q.append({QStringLiteral("sort_by"), sort.toLower()});
    q.append({QStringLiteral("sort_order"), order == SortOrder::asc ? QStringLiteral("asc") : QStringLiteral("desc")});
}

// Several genres count once, and so does a year range with both ends set. The sort is not a filter
// here and adds nothing.
int CollectionFilterState::activeCount() const
{
    return int(type != u"All") + int(!genres.isEmpty()) + int(yearFrom.has_value() || yearTo.has_value())
         + int(minRating > 0) + int(minVotes > 0) + int(maxVotes > 0);
}

namespace {

// Uses the toolbar's label when the value is one of its presets, else the plain number: 50000
// reads "50K+", 2500 reads "2500".
QString collectionVoteLabel(int votes)
{
    for (const auto &[value, label] : FilterOptions::votes())
        if (value == votes)
            return label;
    return QString::number(votes);
}

} // namespace

// Each chip's state is made from this one with a single change, so removing a chip leaves the
// others in force. Type "Movie" with genre "Drama" and years 1990 to 1999 gives three chips, and
// the second one's state still holds the type and the years. Unlike in activeCount(), each genre
// has its own chip and a chosen sort gets one too.
QList<QPair<QString, CollectionFilterState>> CollectionFilterState::chips() const
{
    QList<QPair<QString, CollectionFilterState>> out;
    if (type != u"All")
        out.append({type, withChange([](Changes &c) { c.type = QStringLiteral("All"); })});
    for (const QString &g : genres) {
        QStringList rest = genres;
        rest.removeAll(g);
        out.append({g, withChange([&](Changes &c) { c.genres = rest; })});
    }
    if (yearFrom || yearTo) {
        // Both ends give a range, one end gives "From 1990" or "Until 1999". Either way it is one
        // chip that clears both bounds.
        const QString label = yearFrom && yearTo ? QStringLiteral("%1\u2013%2").arg(*yearFrom).arg(*yearTo)
                            : yearFrom           ? QStringLiteral("From %1").arg(*yearFrom)
                                                 : QStringLiteral("Until %1").arg(*yearTo);
        out.append({label, withChange([](Changes &c) { c.clearYears = true; })});
    }
    if (minRating > 0)
        out.append({QStringLiteral("%1+ rating").arg(minRating), withChange([](Changes &c) { c.minRating = 0; })});
    if (minVotes > 0)
        out.append({QStringLiteral("min %1 votes").arg(collectionVoteLabel(minVotes)), withChange([](Changes &c) { c.minVotes = 0; })});
    if (maxVotes > 0)
        out.append({QStringLiteral("max %1 votes").arg(collectionVoteLabel(maxVotes)), withChange([](Changes &c) { c.maxVotes = 0; })});
    // Removing the sort chip resets the sort but keeps the order, which then applies to the next
    // sort chosen.
    if (sorted())
        out.append({sort + (order == SortOrder::asc ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193")),
                    withChange([](Changes &c) { c.sort = QStringLiteral("Default"); })});
    return out;
}

QStringList CollectionFilterState::chipLabels() const
{
    QStringList out;
    for (const auto &chip : chips())
        out.append(chip.first);
    return out;
}

namespace FilterOptions {

QStringList types()
{
    return {QStringLiteral("All"), QStringLiteral("Movie"), QStringLiteral("TV Show"), QStringLiteral("Anime"),
            QStringLiteral("Asian")};
}

// These labels are also the values stored in a state. A new one needs a case in
// collectionSortField, or lists stay unsorted, and its lower-case form must be a sort the service
// accepts.
QStringList sorts()
{
    return {QStringLiteral("Default"), QStringLiteral("Rating"), QStringLiteral("Year"), QStringLiteral("Votes"),
            QStringLiteral("Title"), QStringLiteral("Runtime")};
}

QList<int> ratings() { return {0, 5, 6, 7, 8, 9}; }

QList<QPair<int, QString>> votes()
{
    return {{0, QStringLiteral("Any")},
            {1000, QStringLiteral("1K+")},
            {10000, QStringLiteral("10K+")},
            {50000, QStringLiteral("50K+")},
            {100000, QStringLiteral("100K+")}};
}

// Newest first, 2026 down to 1950, both included.
QList<int> years()
{
    QList<int> out;
    for (int y = 2026; y >= 1950; --y)
        out.append(y);
    return out;
}

// An unknown option gives an empty string just as "All" does, and browseQuery then sends no
// content type.
QString serviceType(const QString &typeOption)
{
    if (typeOption == u"Movie")
        return QStringLiteral("MOVIE");
    if (typeOption == u"TV Show")
        return QStringLiteral("SERIES");
    if (typeOption == u"Anime")
        return QStringLiteral("ANIME");
    if (typeOption == u"Asian")
        return QStringLiteral("ASIAN");
    return {};
}

} // namespace FilterOptions

namespace {

// What lower-casing and then folding do to each code unit below 0x180 (every
// letter of the folding table lies there): keep the unit, drop it (ASCII
// punctuation and symbols) or write one or two other units. Built once, on
// first use. Lower-casing a lower-case unit keeps it, so the table also
// serves text that is lower-cased already.
struct CollectionFoldEntry {
    enum Kind : unsigned char { drop, write } kind = write;
    char16_t first = 0;
    char16_t second = 0; // 0: one unit
};

constexpr char16_t kCollectionFoldLimit = 0x180;
// The one unit below the limit whose lower case is two units ("i" and a
// combining dot): text holding it is lower-cased as a whole first.
constexpr char16_t kCollectionDottedCapitalI = 0x130;

// Built in two stages: first what each lower-case unit folds to, then for each unit the entry of
// its lower case. A lookup thus does both steps at once: "É" finds the entry of "é", which writes
// "e". The static is initialised once, and its callers share it by reference.
const std::array<CollectionFoldEntry, kCollectionFoldLimit> &collectionFoldTable()
{
    static const std::array<CollectionFoldEntry, kCollectionFoldLimit> table = [] {
        std::array<CollectionFoldEntry, kCollectionFoldLimit> folded{};
        for (char16_t u = 0; u < kCollectionFoldLimit; ++u)
            folded[u] = {CollectionFoldEntry::write, u, 0};
        const struct {
            const char *base;
            const char16_t *letters;
        } rows[] = {
            {"a", u"àáâãäåāăą"}, {"e", u"èéêëēĕėęě"}, {"i", u"ìíîïĩīĭįı"}, {"o", u"òóôõöøōŏő"},
            {"u", u"ùúûüũūŭůűų"}, {"c", u"çćĉċč"},   {"d", u"ďđð"},       {"g", u"ĝğġģ"},
            {"h", u"ĥħ"},         {"j", u"ĵ"},        {"k", u"ķ"},          {"l", u"ĺļľłŀ"},
            {"n", u"ñńņňŉ"},      {"r", u"ŕŗř"},      {"s", u"śŝşš"},       {"t", u"ţťŧ"},
            {"w", u"ŵ"},          {"y", u"ýÿŷ"},      {"z", u"źżž"},        {"ae", u"æ"},
            {"oe", u"œ"},         {"ss", u"ß"},       {"th", u"þ"},
        };
        for (const auto &row : rows)
            for (const char16_t *p = row.letters; *p; ++p) {
                Q_ASSERT(*p < kCollectionFoldLimit);
                // For a one-letter base, base[1] is the terminating zero, which is exactly the
                // mark for a single unit. "ae" fills both places.
                folded[*p] = {CollectionFoldEntry::write, char16_t(row.base[0]), char16_t(row.base[1])};
            }
        // Upper-case ASCII letters are marked as dropped here as well. That does no harm, because
        // the next stage looks them up by their lower case.
        for (char16_t u = 0; u < 128; ++u)
            if (!(u >= 'a' && u <= 'z') && !(u >= '0' && u <= '9') && u != ' ')
                folded[u].kind = CollectionFoldEntry::drop;
        // Lower case first (a single unit for every unit here but the dotted
        // capital I, which never reaches the table), then the fold.
        std::array<CollectionFoldEntry, kCollectionFoldLimit> t{};
        for (char16_t u = 0; u < kCollectionFoldLimit; ++u) {
            const char32_t lower = QChar::toLower(char32_t(u));
            // A lower case that falls outside the table is written unchanged, as there is no
            // folding for it.
            t[u] = lower < kCollectionFoldLimit ? folded[lower] : CollectionFoldEntry{CollectionFoldEntry::write, char16_t(lower), 0};
        }
        return t;
    }();
    return table;
}

// A missing rating counts as 0: such a title fails any minimum rating and sorts below the rated
// ones.
double collectionRatingOf(const ApiContent &c) { return c.meanRating.value_or(0.0); }
// A missing vote count is 0 too, so the title fails a minimum but passes a maximum.
qint64 collectionVotesOf(const ApiContent &c) { return c.votes.value_or(0); }
qint64 collectionRuntimeOf(const ApiContent &c) { return c.runtimeMinutes.value_or(0); }

// A title has to meet every filter that is set, though one matching genre out of those selected is
// enough. Bounds are inclusive, so a minimum rating of 7 keeps a title rated exactly 7.
bool collectionPasses(const ApiContent &c, const CollectionFilterState &s)
{
    if (s.type != u"All" && c.typeLabel() != s.type)
        return false;
    if (!s.genres.isEmpty()
        && std::none_of(s.genres.begin(), s.genres.end(), [&](const QString &g) { return c.genres.contains(g); }))
        return false;
    // A year of 0 is treated as unknown: the title fails as soon as either year bound is set, and
    // passes when none is.
    const int year = c.year();
    if (s.yearFrom && (year == 0 || year < *s.yearFrom))
        return false;
    if (s.yearTo && (year == 0 || year > *s.yearTo))
        return false;
    if (s.minRating > 0 && collectionRatingOf(c) < s.minRating)
        return false;
    if (s.minVotes > 0 && collectionVotesOf(c) < s.minVotes)
        return false;
    if (s.maxVotes > 0 && collectionVotesOf(c) > s.maxVotes)
        return false;
    return true;
}

} // namespace

// "Spider-Man" becomes "spiderman" and "Amélie" becomes "amelie". Spaces and digits stay, and so
// does a leading article, so "The Matrix" sorts under "t".
QString collectionSortKey(const QString &title)
{
    // Text of units below the limit (but the dotted capital I) goes through
    // the table as it stands; any other is lower-cased as a whole first.
    bool plain = true;
    for (const QChar ch : title)
        if (ch.unicode() >= kCollectionFoldLimit || ch.unicode() == kCollectionDottedCapitalI) {
            plain = false;
            break;
        }
    // Plain text skips this extra string, because the table lower-cases by itself. The source may
    // be longer than the title after toLower, which is why the output is sized from the source.
    const QString lowered = plain ? QString() : title.toLower();
    const QString &source = plain ? title : lowered;
    const auto &table = collectionFoldTable();
    // At most two units for each one read.
    QString out(source.size() * 2, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    const char16_t *const start = to;
    for (const QChar ch : source) {
        const char16_t u = ch.unicode();
        // Units beyond the table, such as Japanese text or the halves of a surrogate pair, are
        // copied as they are.
        if (u >= kCollectionFoldLimit) {
            *to++ = u;
            continue;
        }
        const CollectionFoldEntry &e = table[u];
        if (e.kind == CollectionFoldEntry::drop)
            continue;
        *to++ = e.first;
        if (e.second)
            *to++ = e.second;
    }
    // The buffer was neither initialised nor filled to its end, so it has to be cut to the units
    // written.
    out.truncate(to - start);
    return out;
}

namespace {

enum class CollectionSortField { none, rating, year, votes, runtime, title };

// "Default" and any unknown label map to none, which leaves the list in its given order.
CollectionSortField collectionSortField(const QString &sort)
{
    if (sort == u"Rating")
        return CollectionSortField::rating;
    if (sort == u"Year")
        return CollectionSortField::year;
    if (sort == u"Votes")
        return CollectionSortField::votes;
    if (sort == u"Runtime")
        return CollectionSortField::runtime;
    if (sort == u"Title")
        return CollectionSortField::title;
    return CollectionSortField::none;
}

// All metrics become doubles so that one comparison serves every field. The title sort never gets
// here, as it is handled by key.
double collectionMetricOf(const ApiContent &c, CollectionSortField field)
{
    switch (field) {
    case CollectionSortField::rating: return collectionRatingOf(c);
    case CollectionSortField::year: return c.year();
    case CollectionSortField::votes: return double(collectionVotesOf(c));
    case CollectionSortField::runtime: return double(collectionRuntimeOf(c));
    default: return 0;
    }
}

} // namespace

// Works on positions only, so no record is moved or copied while sorting. The filter pass collects
// them in list order, and the stable sorts below fall back on that order for ties.
QList<qsizetype> collectionFilterOrder(const QList<ApiContent> &items, const CollectionFilterState &state)
{
    QList<qsizetype> kept;
    kept.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        if (collectionPasses(items[i], state))
            kept.push_back(i);
    const CollectionSortField field = collectionSortField(state.sort);
    if (field == CollectionSortField::none)
        return kept;
    const bool ascending = state.order == SortOrder::asc;

    // Orders the positions in [from, to) by their titles' folded keys, each
    // folded once; equal keys by the raw titles when `raw`.
    struct Keyed {
        QString key;
        qsizetype at;
    };
    // Kept outside the lambda so that its storage is reused from one run of ties to the next.
    std::vector<Keyed> keyed;
    const auto byKey = [&](qsizetype *from, qsizetype *to, bool up, bool raw) {
        keyed.clear();
        // The range is read completely before anything is written back, so the positions can be
        // overwritten in place.
        for (qsizetype *p = from; p != to; ++p)
            keyed.push_back({collectionSortKey(items[*p].title), *p});
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            // Compares by code unit and not by locale, so the order is the same on every machine.
            int cmp = QStringView(a.key).compare(QStringView(b.key));
            if (cmp == 0 && raw)
                cmp = QStringView(items[a.at].title).compare(QStringView(items[b.at].title));
            // Descending tests for greater instead of negating the ascending test. Equal titles
            // then compare false both ways, as the sort requires, and keep their list order.
            return up ? cmp < 0 : cmp > 0;
        });
        for (const Keyed &k : keyed)
            *from++ = k.at;
    };

    if (field == CollectionSortField::title) {
        // The whole comparison, key and raw title, follows the order.
        byKey(kept.data(), kept.data() + kept.size(), ascending, true);
        return kept;
    }

    // The metric sorts: by the metric in the state's direction, then each run
    // of equal metrics by the folded keys, always ascending. Only titles in
    // such a run are folded.
    struct Metric {
        double value;
        qsizetype at;
    };
    std::vector<Metric> metrics;
    metrics.reserve(size_t(kept.size()));
    for (const qsizetype at : kept)
        metrics.push_back({collectionMetricOf(items[at], field), at});
    // Equal metrics must stay neighbours for the next step, which looks for runs of them.
    std::stable_sort(metrics.begin(), metrics.end(), [ascending](const Metric &a, const Metric &b) {
        return ascending ? a.value < b.value : a.value > b.value;
    });
    for (size_t i = 0; i < metrics.size(); ++i)
        kept[qsizetype(i)] = metrics[i].at;
    // Walks the runs of equal metrics. For ratings 9, 8, 8, 7 the runs are positions 0, 1 to 2,
    // and 3, and only the middle one is sorted by title.
    for (size_t from = 0; from < metrics.size();) {
        size_t to = from + 1;
        while (to < metrics.size() && metrics[to].value == metrics[from].value)
            ++to;
        // A run of one needs no tie-break, which saves folding its title. Equal keys within a run
        // keep their list order, since raw titles are not compared here.
        if (to - from > 1)
            byKey(kept.data() + from, kept.data() + to, true, false);
        from = to;
    }
    return kept;
}

QList<ApiContent> applyCollectionFilters(const QList<ApiContent> &items, const CollectionFilterState &state)
{
    // The records are copied once, into the answer, in their final order:
    // read in the order they lie in memory and written to their places.
    // Copying a record touches every text it shares, and a walk in a new
    // order would visit them all out of turn.
    const QList<qsizetype> order = collectionFilterOrder(items, state);
    // Turns the order round, from place to position into position to place, with -1 for titles
    // filtered out. With four items and the order 2, 0 it holds 1, -1, 0, -1, so item 0 goes to
    // place 1 and item 2 to place 0.
    std::vector<qsizetype> placeOf(size_t(items.size()), -1);
    for (qsizetype place = 0; place < order.size(); ++place)
        placeOf[size_t(order[place])] = place;
    // Filled with default records first so that places can be written in any order. Each is
    // overwritten exactly once, because no position occurs twice in the order.
    QList<ApiContent> out(order.size());
    for (qsizetype at = 0; at < items.size(); ++at)
        if (placeOf[size_t(at)] >= 0)
            out[placeOf[size_t(at)]] = items[at];
    return out;
}

} // namespace qv
