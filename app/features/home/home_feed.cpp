/*
 * Decides which rows the home feed shows under a type filter, and in what order. composeHomeRows
 * takes the named rows out of HomeData, tests each against the filter and returns a flat list of
 * HomeFeedRow, with the later rows passing through homeTailRow and homeTailKeeps. The remaining
 * functions supply labels and names, split titles by type, pick teaser posters and choose the
 * state of the next-watch row. They keep no state between calls apart from constant tables.
 */
#include "home_feed.h"

#include <QtCore/QHash>

namespace qv {

namespace {

constexpr double kHomeRowGap = 30;

// Lists the filters under which each bucketed row appears. The keys must match the service's row
// keys, and the filters those of homeTypeKeys.
const QHash<QString, QStringList> &homeBucketFilterTable()
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("movies_by_genre"), {QStringLiteral("all"), QStringLiteral("movie")}},
        {QStringLiteral("anime_by_genre"), {QStringLiteral("all"), QStringLiteral("anime")}},
        {QStringLiteral("asian_by_genre"), {QStringLiteral("all"), QStringLiteral("asian")}},
        {QStringLiteral("drama_by_romance"), {QStringLiteral("all"), QStringLiteral("asian")}},
        {QStringLiteral("series_picks"), {QStringLiteral("all"), QStringLiteral("series")}},
        {QStringLiteral("standup_comedy"), {QStringLiteral("all")}},
        {QStringLiteral("directors"), {QStringLiteral("all")}},
        {QStringLiteral("best_of"), {QStringLiteral("all")}},
        {QStringLiteral("male_actors"), {QStringLiteral("all")}},
        {QStringLiteral("female_actors"), {QStringLiteral("all")}},
    };
    return table;
}

// Gives the first match, or -1 when no row has the key; rows without a key never match.
int homeRowIndexOf(const HomeData &data, const QString &key)
{
    for (qsizetype i = 0; i < data.rows.size(); ++i)
        if (data.rows[i].key == key)
            return int(i);
    return -1;
}

// The two personal rows travel as a pair, and only the second carries the gap, so no gap is set
// between them.
QList<HomeFeedRow> homePersonalRows()
{
    HomeFeedRow cont;
    cont.key = QStringLiteral("row-continue");
    cont.kind = HomeRowKind::continueWatching;
    HomeFeedRow next;
    next.key = QStringLiteral("row-next-watch");
    next.kind = HomeRowKind::nextWatch;
    next.gapAfter = kHomeRowGap;
    return {cont, next};
}

// A row of the head of the feed, followed by the row gap.
HomeFeedRow homeHeadRow(const QString &key, HomeRowKind kind, const std::optional<ApiHomeRow> &row)
{
    HomeFeedRow r;
    r.key = key;
    r.kind = kind;
    r.row = row;
    r.gapAfter = kHomeRowGap;
    return r;
}

} // namespace

// Tells a missing slice (nothing) from one that is present but empty (an empty list), which
// sliceItems can't do; the choice of the top-rated list depends on it.
std::optional<QList<ApiContent>> homeSliceIfPresent(const ContentBySlice &slices, const QString &key)
{
    for (const auto &slice : slices)
        if (slice.first == key)
            return slice.second;
    return std::nullopt;
}

const QStringList &homeTypeKeys()
{
    static const QStringList keys = {QStringLiteral("all"), QStringLiteral("movie"), QStringLiteral("series"),
                                     QStringLiteral("anime"), QStringLiteral("asian")};
    return keys;
}

QString homeTypeLabel(const QString &key)
{
    if (key == u"movie")
        return QStringLiteral("Movie");
    if (key == u"series")
        return QStringLiteral("TV Show");
    if (key == u"anime")
        return QStringLiteral("Anime");
    if (key == u"asian")
        return QStringLiteral("Asian");
    // Any key not handled above, not just "all", gets this label.
    return QStringLiteral("All");
}

QString homeRowKindName(HomeRowKind kind)
{
    switch (kind) {
    case HomeRowKind::continueWatching: return QStringLiteral("continue");
    case HomeRowKind::nextWatch: return QStringLiteral("nextWatch");
    case HomeRowKind::trending: return QStringLiteral("trending");
    case HomeRowKind::latest: return QStringLiteral("latest");
    case HomeRowKind::topRated: return QStringLiteral("topRated");
    case HomeRowKind::bucket: return QStringLiteral("bucket");
    case HomeRowKind::tailRail: return QStringLiteral("tail");
    case HomeRowKind::franchises: return QStringLiteral("franchises");
    case HomeRowKind::emptyNote: return QStringLiteral("note");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return {};
}

bool homeBucketRowShownUnder(const QString &rowKey, const QString &filterKey)
{
    const auto &table = homeBucketFilterTable();
    const auto it = table.constFind(rowKey);
    // A row the table doesn't know shows only when no type is chosen. For a known one such as
    // "drama_by_romance", "asian" shows it and "series" hides it.
    if (it == table.constEnd())
        return filterKey == u"all";
    return it->contains(filterKey);
}

QList<ApiContent> homeTailStart(const ApiHomeRow &row)
{
    // The row's own items come first; the first non-empty slice stands in when there are none.
    return row.items.isEmpty() ? row.firstSlice() : row.items;
}

QList<ApiContent> homeTailVisible(const ApiHomeRow &row, const QString &filterKey)
{
    QList<ApiContent> titles = homeTailStart(row);
    if (filterKey != u"all") {
        QList<ApiContent> kept;
        for (const ApiContent &c : titles)
            if (c.matchesSlice(filterKey))
                kept.append(c);
        titles = kept;
    }
    // Repeated titles are dropped after the filter, so callers count distinct ones.
    return uniqueById(titles);
}

bool homeTailKeeps(const ApiHomeRow &row, const QString &filterKey)
{
    // A bucketed row is judged by its key and needs just one starting title, which is not matched
    // against the filter.
    if (!row.buckets.isEmpty())
        return homeBucketRowShownUnder(row.key.value_or(QString()), filterKey) && !homeTailStart(row).isEmpty();
    // A plain rail needs five distinct titles that match: six matches of which two share an id
    // still pass, while five with such a pair do not.
    return homeTailVisible(row, filterKey).size() >= 5;
}

// Counts the rows composeHomeRows could show at most from the tail under this filter, whatever its
// tailCount.
int homeKeptTailCount(const HomeData &data, const QString &filterKey)
{
    int n = 0;
    for (const ApiHomeRow &row : data.tail())
        n += homeTailKeeps(row, filterKey) ? 1 : 0;
    return n;
}

std::optional<HomeFeedRow> homeTailRow(const ApiHomeRow &row, int position, const QString &filterKey,
                                       const QString &key)
{
    if (!homeTailKeeps(row, filterKey))
        return std::nullopt;
    HomeFeedRow out;
    out.key = key;
    out.row = row;
    // Combines position and name: position 2 with slug "noir" gives "tail-2-noir". The key
    // replaces a missing slug.
    out.heroScope = QStringLiteral("tail-%1-%2").arg(position).arg(row.slug.value_or(row.key.value_or(QString())));
    out.startTitles = homeTailStart(row);
    if (!row.buckets.isEmpty()) {
        out.kind = HomeRowKind::bucket;
        // Taking the first bucket is valid here because the list was just found not to be empty.
        out.selectedSlug = row.defaultSlug.value_or(row.buckets.first().slug);
    } else {
        out.kind = HomeRowKind::tailRail;
    }
    return out;
}

QList<HomeFeedRow> composeHomeRows(const HomeData &data, const QString &filterKey, int tailCount)
{
    const auto trending = data.row(QStringLiteral("trending"));
    const auto latest = data.row(QStringLiteral("latest"));
    const auto topRated = data.row(QStringLiteral("top_rated"));
    const auto franchisesRow = data.row(QStringLiteral("franchises"));
    const QList<ApiFranchise> franchises = franchisesRow ? franchisesRow->franchises : QList<ApiFranchise>();

    qsizetype latestCount = 0;
    if (latest) {
        // Under "all" the sizes of all slices are added up, so a title listed in two slices counts
        // twice; only whether the sum is above zero matters.
        if (filterKey == u"all") {
            for (const auto &slice : latest->byType)
                latestCount += slice.second.size();
        } else {
            latestCount = sliceItems(latest->byType, filterKey).size();
        }
    }
    QList<ApiContent> topList;
    if (topRated) {
        // The "all" slice is used only when the filter's slice is absent. A slice that is present
        // but empty stays empty and hides the row.
        topList = homeSliceIfPresent(topRated->byType, filterKey)
                      .value_or(sliceItems(topRated->byType, QStringLiteral("all")));
    }
    // Trending needs only to exist; its titles are not checked against the filter, unlike the
    // other rows.
    const bool showTrending = trending.has_value();
    const bool showLatest = latestCount > 0;
    const bool showTop = topRated.has_value() && topList.size() >= 5;
    const bool showFranchises = filterKey == u"all" && !franchises.isEmpty();
    std::optional<HomeFeedRow> bestOf;
    // This row is looked up among all rows, not just the tail, and its index there becomes the
    // position in its hero scope.
    const int bestIndex = homeRowIndexOf(data, QStringLiteral("best_of"));
    if (bestIndex >= 0)
        bestOf = homeTailRow(data.rows[bestIndex], bestIndex, filterKey, QStringLiteral("row-best-of"));

    QList<HomeFeedRow> tailRows;
    const QList<ApiHomeRow> tail = data.tail();
    // The limit counts rows kept, not rows looked at: with tailCount 2 and the second row dropped,
    // the first and third are shown.
    for (qsizetype j = 0; j < tail.size() && tailRows.size() < tailCount; ++j) {
        const QString name = tail[j].slug.value_or(tail[j].key.value_or(QString()));
        // The key uses the position in the unfiltered tail, so it stays the same when tailCount
        // grows or a neighbour is dropped.
        auto row = homeTailRow(tail[j], int(j), filterKey, QStringLiteral("row-tail-%1-%2").arg(j).arg(name));
        if (!row)
            continue;
        row->gapBefore = kHomeRowGap;
        tailRows.append(*row);
    }

    QList<HomeFeedRow> out;
    // The personal rows appear exactly once: right after the latest row when that is shown, else
    // at the very top.
    if (!showLatest)
        out << homePersonalRows();
    if (showTrending)
        out << homeHeadRow(QStringLiteral("row-trending"), HomeRowKind::trending, trending);
    if (showLatest)
        out << homeHeadRow(QStringLiteral("row-latest"), HomeRowKind::latest, latest) << homePersonalRows();
    if (showTop)
        out << homeHeadRow(QStringLiteral("row-top-rated"), HomeRowKind::topRated, topRated);
    if (bestOf) {
        bestOf->gapAfter = kHomeRowGap;
        out << *bestOf;
    }
    if (showFranchises) {
        // No gap is set after this row, since each tail row brings its own gap before it.
        HomeFeedRow r;
        r.key = QStringLiteral("row-franchises");
        r.kind = HomeRowKind::franchises;
        r.row = franchisesRow;
        out << r;
    }
    out << tailRows;
    // The personal rows are in the list even now, so the note depends on the catalogue rows alone
    // rather than on the list being empty.
    if (!showTrending && !showLatest && !showTop && !showFranchises && !bestOf && tailRows.isEmpty()) {
        HomeFeedRow note;
        note.key = QStringLiteral("row-note");
        note.kind = HomeRowKind::emptyNote;
        out << note;
    }
    return out;
}

ContentBySlice homeSliceByType(const QList<ApiContent> &titles)
{
    ContentBySlice out;
    // "all" takes the titles unfiltered and goes first. Each other type then gets a slice even
    // when nothing matches, and a title may fall into several.
    out.append({QStringLiteral("all"), titles});
    for (const QString &key : homeTypeKeys()) {
        if (key == u"all")
            continue;
        QList<ApiContent> kept;
        for (const ApiContent &c : titles)
            if (c.matchesSlice(key))
                kept.append(c);
        out.append({key, kept});
    }
    return out;
}

QList<ApiContent> homeTeaserPosters(const HomeData &data)
{
    const auto trending = data.row(QStringLiteral("trending"));
    const QList<ApiContent> all = trending ? sliceItems(trending->byType, QStringLiteral("all")) : QList<ApiContent>();
    // mid() returns what there is when fewer than ten are available.
    if (!all.isEmpty())
        return all.mid(0, 10);
    const auto latest = data.row(QStringLiteral("latest"));
    if (!latest)
        return {};
    // Movies go before series and the cut comes last: 7 movies and 8 series give 7 and 3, while
    // ten movies leave no room for series.
    const QList<ApiContent> both = sliceItems(latest->byType, QStringLiteral("movie")) +
                                   sliceItems(latest->byType, QStringLiteral("series"));
    return both.mid(0, 10);
}

QString nextWatchViewName(NextWatchView view)
{
    switch (view) {
    case NextWatchView::loading: return QStringLiteral("loading");
    case NextWatchView::ready: return QStringLiteral("ready");
    case NextWatchView::lockedOut: return QStringLiteral("lockedOut");
    case NextWatchView::lockedBelow: return QStringLiteral("lockedBelow");
    }
    return {};
}

NextWatchView nextWatchViewFor(const std::optional<NextWatchData> &next, bool failed, bool authLoading,
                               bool signedIn)
{
    // The order of the tests matters. While the sign-in state is unknown nothing is shown as
    // locked, and being signed out or a failure outranks data that is already held.
    if (authLoading)
        return NextWatchView::loading;
    if (!signedIn || failed)
        return NextWatchView::lockedOut;
    // Signed in and not failed, but no answer yet.
    if (!next)
        return NextWatchView::loading;
    // An answer without shelves means locked; the progress numbers are not consulted.
    if (next->shelves.isEmpty())
        return NextWatchView::lockedBelow;
    return NextWatchView::ready;
}

} // namespace qv
