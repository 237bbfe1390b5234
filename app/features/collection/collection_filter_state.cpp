#include "collection_filter_state.h"

#include <QtCore/QHash>

#include <algorithm>
#include <vector>

namespace qv {

CollectionFilterState CollectionFilterState::copyWith(const Changes &c) const
{
    CollectionFilterState s = *this;
    if (c.type)
        s.type = *c.type;
    if (c.genres)
        s.genres = *c.genres;
    if (c.yearFrom)
        s.yearFrom = *c.yearFrom;
    if (c.yearTo)
        s.yearTo = *c.yearTo;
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
    if (!next.removeAll(genre))
        next.append(genre);
    return withChange([&](Changes &c) { c.genres = next; });
}

CollectionFilterState CollectionFilterState::withOrderFlipped() const
{
    const SortOrder next = order == SortOrder::asc ? SortOrder::desc : SortOrder::asc;
    return withChange([&](Changes &c) { c.order = next; });
}

CollectionFilterState CollectionFilterState::withoutFilters() const
{
    CollectionFilterState s;
    s.sort = sort;
    s.order = order;
    return s;
}

namespace {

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

CollectionFilterState CollectionFilterState::editRemoveChip(int index) const
{
    const auto all = chips();
    return index >= 0 && index < all.size() ? all[index].second : *this;
}

int CollectionFilterState::votesFieldValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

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
    if (sort == u"Default" || !FilterOptions::sorts().contains(sort))
        return;
    q.append({QStringLiteral("sort_by"), sort.toLower()});
    q.append({QStringLiteral("sort_order"), order == SortOrder::asc ? QStringLiteral("asc") : QStringLiteral("desc")});
}

int CollectionFilterState::activeCount() const
{
    return int(type != u"All") + int(!genres.isEmpty()) + int(yearFrom.has_value() || yearTo.has_value())
         + int(minRating > 0) + int(minVotes > 0) + int(maxVotes > 0);
}

namespace {

QString collectionVoteLabel(int votes)
{
    for (const auto &[value, label] : FilterOptions::votes())
        if (value == votes)
            return label;
    return QString::number(votes);
}

} // namespace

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

QList<int> years()
{
    QList<int> out;
    for (int y = 2026; y >= 1950; --y)
        out.append(y);
    return out;
}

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

const QHash<QChar, QString> &collectionFoldTable()
{
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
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
            for (const char16_t *p = row.letters; *p; ++p)
                t.insert(QChar(*p), QString::fromLatin1(row.base));
        return t;
    }();
    return table;
}

double collectionRatingOf(const ApiContent &c) { return c.meanRating.value_or(0.0); }
qint64 collectionVotesOf(const ApiContent &c) { return c.votes.value_or(0); }
qint64 collectionRuntimeOf(const ApiContent &c) { return c.runtimeMinutes.value_or(0); }

bool collectionPasses(const ApiContent &c, const CollectionFilterState &s)
{
    if (s.type != u"All" && c.typeLabel() != s.type)
        return false;
    if (!s.genres.isEmpty()
        && std::none_of(s.genres.begin(), s.genres.end(), [&](const QString &g) { return c.genres.contains(g); }))
        return false;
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

QString collectionSortKey(const QString &title)
{
    const QString lower = title.toLower();
    const QHash<QChar, QString> &table = collectionFoldTable();
    QString out;
    out.reserve(lower.size());
    for (const QChar ch : lower) {
        const auto it = table.constFind(ch);
        if (it != table.constEnd()) {
            out += *it;
            continue;
        }
        const char16_t u = ch.unicode();
        if (u < 128 && !(u >= 'a' && u <= 'z') && !(u >= '0' && u <= '9') && u != ' ')
            continue;
        out += ch;
    }
    return out;
}

QList<ApiContent> applyCollectionFilters(const QList<ApiContent> &items, const CollectionFilterState &state)
{
    QList<ApiContent> out;
    for (const ApiContent &c : items)
        if (collectionPasses(c, state))
            out.append(c);
    const bool title = state.sort == u"Title";
    const bool metricSort = state.sort == u"Rating" || state.sort == u"Year" || state.sort == u"Votes"
                         || state.sort == u"Runtime";
    if (!title && !metricSort)
        return out;
    const int factor = state.order == SortOrder::asc ? 1 : -1;
    // Each title decorated once: its metric and its folded key (the metric
    // sorts break ties by the key, always ascending; "Title" compares the
    // key, then the raw title, both in the state's direction).
    struct Keyed {
        double metric = 0;
        QString key;
        qsizetype at = 0;
    };
    std::vector<Keyed> keyed(size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const ApiContent &c = out[i];
        Keyed &k = keyed[size_t(i)];
        k.at = i;
        k.key = collectionSortKey(c.title);
        if (state.sort == u"Rating")
            k.metric = collectionRatingOf(c);
        else if (state.sort == u"Year")
            k.metric = c.year();
        else if (state.sort == u"Votes")
            k.metric = double(collectionVotesOf(c));
        else if (state.sort == u"Runtime")
            k.metric = double(collectionRuntimeOf(c));
    }
    if (title) {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            const int byKey = a.key.compare(b.key);
            const int cmp = byKey != 0 ? byKey : out[a.at].title.compare(out[b.at].title);
            return cmp * factor < 0;
        });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            if (a.metric != b.metric)
                return factor > 0 ? a.metric < b.metric : a.metric > b.metric;
            return a.key.compare(b.key) < 0;
        });
    }
    QList<ApiContent> sorted;
    sorted.reserve(out.size());
    for (const Keyed &k : keyed)
        sorted.append(out[k.at]);
    return sorted;
}

} // namespace qv
