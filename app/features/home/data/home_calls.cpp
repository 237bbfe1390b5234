/*
 * Fetches the home, watch-type, genre and franchise answers and turns them into records. Each
 * fetch coroutine builds its query, awaits the shared api() client and hands the JSON to a reader
 * that does no I/O, so the readers can be used on any answer already at hand. Answers with named
 * slices travel as OrderedJson, because the order of the slices matters. Readers differ in
 * strictness: some skip bad rows, others let JsonTypeError fail the whole answer.
 */
#include "home_calls.h"

#include "content_api.h"
#include "json_read.h"
#include "log.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

namespace qv {

namespace {

// Catalogue rows read strictly: every element must be a well-formed object.
QList<ApiContent> strictRows(const QJsonArray &rows)
{
    // A single bad row throws out of the loop and discards the rows already read. contentList is
    // the counterpart that skips such rows.
    QList<ApiContent> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows)
        out.append(ApiContent::fromJson(json::object(row, u"a catalogue row")));
    return out;
}

// Catalogue rows where non-objects are passed over and objects read strictly.
QList<ApiContent> strictObjectRows(const QJsonArray &rows)
{
    QList<ApiContent> out;
    for (const QJsonValue &row : rows)
        if (row.isObject())
            out.append(ApiContent::fromJson(row.toObject()));
    return out;
}

// A value that is a list, or none (empty); anything else fails.
QJsonArray listValue(const QJsonValue &value, QStringView what)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonTypeError(QStringLiteral("%1 is %2, expected list").arg(what, jsonTypeName(value)));
    return value.toArray();
}

// Queries are built outside the coroutines: a braced list of literals held
// across a suspension trips GCC 12.
ApiQuery limitQuery(int limit) { return {{QStringLiteral("limit"), QString::number(limit)}}; }

ApiQuery windowQuery(const QString &window, int limit)
{
    return {{QStringLiteral("window"), window}, {QStringLiteral("limit"), QString::number(limit)}};
}

// The listing filter with its limit set to 48.
ApiQuery listingQuery(ApiQuery query)
{
    // The caller's limit is removed before the fixed one is added, so the query carries exactly
    // one: limit=20, genre=3 becomes genre=3, limit=48.
    query.removeIf([](const std::pair<QString, QString> &item) { return item.first == u"limit"; });
    query.append({QStringLiteral("limit"), QStringLiteral("48")});
    return query;
}

QString watchTypePath(const QString &slug) { return QStringLiteral("/api/watch-type/") + apiPathSegment(slug); }

// A page answer (must be an object) with its rows under "content", read
// leniently; never capped.
ApiPage contentPage(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"the page answer");
    ApiPage page;
    page.items = contentList(o.value(u"content"));
    // The fallback is the number of rows kept after skipping, so the items have to be read before
    // the total.
    page.total = json::integer(o, u"total", page.items.size());
    return page;
}

} // namespace

QList<ApiContent> sliceItems(const ContentBySlice &slices, const QString &slice)
{
    // A linear search in slice order, where the first slice of that name wins. An unknown name
    // gives an empty list, which the caller can't tell from a slice that has no items.
    for (const auto &[name, items] : slices)
        if (name == slice)
            return items;
    return {};
}

ApiBucket ApiBucket::fromJson(const QJsonObject &o)
{
    return {json::text(o, u"slug"), json::text(o, u"label")};
}

ApiFranchiseEntry ApiFranchiseEntry::fromJson(const QJsonObject &o)
{
    return {json::text(o, u"title"), json::text(o, u"poster")};
}

// Entries are read strictly: one that is not an object throws, and as nothing here catches it, the
// whole franchise fails with it.
ApiFranchise ApiFranchise::fromJson(const QJsonObject &o)
{
    ApiFranchise f;
    f.id = json::integer(o, u"id");
    f.name = json::text(o, u"name");
    f.slug = json::text(o, u"slug");
    f.description = json::optText(o, u"description");
    f.titleCount = json::integer(o, u"titleCount");
    f.startYear = json::optInt(o, u"startYear");
    f.endYear = json::optInt(o, u"endYear");
    f.avgRating = json::optNumber(o, u"avgRating");
    f.totalVotes = json::optInt(o, u"totalVotes");
    for (const QJsonValue &entry : json::list(o, u"entries"))
        f.entries.append(ApiFranchiseEntry::fromJson(json::object(entry, u"a franchise entry")));
    return f;
}

ApiHomeRow ApiHomeRow::fromJson(const QJsonObject &o) { return fromJson(o, OrderedJson{}, QString()); }

// The pointer is this row's place in the full answer, such as "/rows/2". It lets keysOf look up
// the slice names for "/rows/2/byType", and row.byType is filled in the order keysOf returns,
// which firstSlice later depends on.
ApiHomeRow ApiHomeRow::fromJson(const QJsonObject &o, const OrderedJson &answer, const QString &pointer)
{
    ApiHomeRow row;
    row.name = json::text(o, u"name");
    row.key = json::optText(o, u"key");
    row.slug = json::optText(o, u"slug");
    const QJsonValue byType = o.value(u"byType");
    if (byType.isObject()) {
        const QJsonObject slices = byType.toObject();
        for (const QString &name : answer.keysOf(slices, jsonPointerChild(pointer, u"byType")))
            row.byType.append({name, strictRows(json::list(slices, name))});
    } else if (!byType.isUndefined() && !byType.isNull()) {
        // An absent or null byType just means a row without slices; a value of another type fails
        // the row.
        throw JsonTypeError(QStringLiteral("byType is %1, expected object").arg(jsonTypeName(byType)));
    }
    for (const QJsonValue &bucket : json::list(o, u"buckets"))
        row.buckets.append(ApiBucket::fromJson(json::object(bucket, u"a bucket")));
    row.items = strictRows(json::list(o, u"content"));
    for (const QJsonValue &franchise : json::list(o, u"franchises"))
        row.franchises.append(ApiFranchise::fromJson(json::object(franchise, u"a franchise")));
    // The keys are in order of preference. With no "defaultSlug", a "defaultBucket" of "a" beats a
    // "selectedBucket" of "b".
    for (QStringView key : {u"defaultSlug", u"defaultBucket", u"selectedBucket"}) {
        // Each is checked for its type even when an earlier one answered.
        const std::optional<QString> value = json::optText(o, key);
        if (!row.defaultSlug && value)
            row.defaultSlug = value;
    }
    json::optText(o, u"kind"); // checked for its type, not kept
    return row;
}

QList<ApiContent> ApiHomeRow::firstSlice() const
{
    // Empty slices are passed over, so the result is empty only when no slice has items.
    for (const auto &slice : byType)
        if (!slice.second.isEmpty())
            return slice.second;
    return {};
}

QList<ApiHomeRow> HomeData::tail() const
{
    // Rows keyed x, franchises, y, z give y and z. The result is empty both when the franchises
    // row comes last and when there is none. A row without a key never matches.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].key == QStringLiteral("franchises"))
            return rows.mid(i + 1);
    return {};
}

std::optional<ApiHomeRow> HomeData::row(const QString &key) const
{
    // Returns a copy of the first row with this key, so changing it leaves the home data as it
    // was.
    for (const ApiHomeRow &r : rows)
        if (r.key == key)
            return r;
    return std::nullopt;
}

ApiGenre ApiGenre::fromJson(const QJsonObject &o)
{
    // The id is read leniently and falls back to 0, but a title of the wrong type still throws.
    return {json::lenientInt(o, u"id").value_or(0), json::text(o, u"title")};
}

// ---------------------------------------------------------------- readers

HomeData readHomeAnswer(const QJsonValue &answer) { return readHomeAnswer(OrderedJson{answer, nullptr}); }

HomeData readHomeAnswer(const OrderedJson &answer)
{
    const QJsonObject o = json::object(answer.value, u"the home answer");
    HomeData home;
    const QJsonArray rows = json::list(o, u"rows");
    const QString rowsPointer = QStringLiteral("/rows");
    // The index goes into the pointer, so it must be the row's position in the answer itself.
    // Skipping or reordering rows here would make keysOf look at another row's slices. A malformed
    // row fails the whole home answer.
    for (qsizetype i = 0; i < rows.size(); ++i)
        home.rows.append(ApiHomeRow::fromJson(json::object(rows.at(i), u"a home row"), answer,
                                              jsonPointerChild(rowsPointer, i)));
    return home;
}

ContentBySlice readByTypeAnswer(const QJsonValue &answer) { return readByTypeAnswer(OrderedJson{answer, nullptr}); }

ContentBySlice readByTypeAnswer(const OrderedJson &answer)
{
    const QJsonObject o = json::object(answer.value, u"the rail answer");
    const QJsonValue byType = o.value(u"byType");
    ContentBySlice out;
    if (byType.isUndefined() || byType.isNull())
        return out;
    const QJsonObject slices = json::object(byType, u"byType");
    // Slices keep the order keysOf gives. Unlike the slices inside a home row, these go through
    // contentList, so a malformed title is skipped instead of failing the rail.
    for (const QString &name : answer.keysOf(slices, QStringLiteral("/byType")))
        out.append({name, contentList(slices.value(name))});
    return out;
}

QList<ApiContent> readWatchTypeAnswer(const QJsonValue &answer)
{
    QJsonValue rows = answer;
    // The answer may be a bare list or an object holding the list under one of these keys. The
    // rows are then read strictly, so one bad row fails the call.
    if (answer.isObject())
        rows = firstPresentValue(answer.toObject(), {u"content", u"items", u"results"});
    return strictRows(listValue(rows, u"the watch-type rows"));
}

ApiPage readWatchTypeListingAnswer(const QJsonValue &answer)
{
    // Anything but an object, even a bare list, gives an empty page with a total of 0 and no
    // error. Inside an object, a malformed row object still throws.
    if (!answer.isObject())
        return {};
    const QJsonObject o = answer.toObject();
    ApiPage page;
    page.items = strictObjectRows(json::list(o, u"content"));
    page.total = json::integer(o, u"total", page.items.size());
    return page;
}

QList<ApiGenre> readGenresAnswer(const QJsonValue &answer)
{
    QJsonValue list = answer;
    if (answer.isObject())
        list = firstPresentValue(answer.toObject(), {u"genres", u"items"});
    QList<ApiGenre> out;
    // Elements that are not objects are passed over here, while a genre object with a title of the
    // wrong type fails the list.
    for (const QJsonValue &genre : listValue(list, u"the genres"))
        if (genre.isObject())
            out.append(ApiGenre::fromJson(genre.toObject()));
    return out;
}

QList<ApiFranchise> readFranchiseCardsAnswer(const QJsonValue &answer)
{
    QJsonValue list = answer;
    if (answer.isObject())
        list = firstPresentValue(answer.toObject(), {u"franchises", u"items"});
    QList<ApiFranchise> out;
    // Stricter than the genres: a card that is not an object throws and fails the whole list.
    for (const QJsonValue &card : listValue(list, u"the franchise cards"))
        out.append(ApiFranchise::fromJson(json::object(card, u"a franchise card")));
    return out;
}

// ---------------------------------------------------------------- calls

QCoro::Task<HomeData> fetchHome()
{
    co_return readHomeAnswer(co_await api().getOrderedJson(QStringLiteral("/api/home")));
}

// The window is taken by value so that the coroutine frame owns it, whatever becomes of the
// caller's string during the wait.
QCoro::Task<ContentBySlice> fetchTrending(int limit, QString window)
{
    const ApiQuery query = windowQuery(window, limit);
    const OrderedJson answer = co_await api().getOrderedJson(QStringLiteral("/api/home/trending"), query);
    co_return readByTypeAnswer(answer);
}

QCoro::Task<ContentBySlice> fetchLatest(int limit)
{
    const ApiQuery query = limitQuery(limit);
    const OrderedJson answer = co_await api().getOrderedJson(QStringLiteral("/api/home/latest"), query);
    co_return readByTypeAnswer(answer);
}

QCoro::Task<ApiPage> fetchTopRated(int limit)
{
    const ApiQuery query = limitQuery(limit);
    const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/home/top-rated"), query);
    co_return contentPage(answer);
}

// Requests the same path as fetchWatchTypePage but reads it differently: here only the rows come
// back and a bad one throws, there bad rows are skipped and the total is kept.
QCoro::Task<QList<ApiContent>> fetchWatchType(QString slug, int limit)
{
    const ApiQuery query = limitQuery(limit);
    const QJsonValue answer = co_await api().getJson(watchTypePath(slug), query);
    co_return readWatchTypeAnswer(answer);
}

QCoro::Task<ApiPage> fetchWatchTypePage(QString slug, int limit)
{
    const ApiQuery query = limitQuery(limit);
    const QJsonValue answer = co_await api().getJson(watchTypePath(slug), query);
    co_return contentPage(answer);
}

QCoro::Task<ApiPage> fetchWatchTypeListing(QString slug, ApiQuery query)
{
    // Whatever limit the caller put in its filter is replaced by listingQuery before the request
    // goes out.
    const ApiQuery listing = listingQuery(std::move(query));
    const QString path = watchTypePath(slug) + QStringLiteral("/content");
    const QJsonValue answer = co_await api().getJson(path, listing);
    co_return readWatchTypeListingAnswer(answer);
}

QCoro::Task<QList<ApiGenre>> fetchGenres()
{
    co_return readGenresAnswer(co_await api().getJson(QStringLiteral("/api/home/genres")));
}

QCoro::Task<QList<ApiFranchise>> fetchFranchiseCards()
{
    // The request asks for at most 200 cards, and no further page is fetched.
    const ApiQuery query = limitQuery(200);
    const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/franchise/cards"), query);
    co_return readFranchiseCardsAnswer(answer);
}

QString sizedBackdrop(const QString &url, int width)
{
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression pattern(QStringLiteral("width=[0-9]+"));
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return url;
    QString out = url;
    // Only the matched span changes: with a width of 640, "width=1280,quality=80" becomes
    // "width=640,quality=80". A second width in the same URL would stay as it is.
    out.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("width=") + QString::number(width));
    return out;
}

} // namespace qv
