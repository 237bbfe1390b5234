/*
 * Builds the requests for files, search, interactions, lists, franchises and saves, and turns the
 * JSON answers into structs. A fetch coroutine makes the path and query, awaits api() and passes
 * the answer to a read function or a fromJson, so parsing can run without a request. Ids, slugs
 * and kinds given by callers reach a path through apiPathSegment. Bad input is met in different
 * ways: malformed titled rows are skipped and logged, a detail that is no object becomes an
 * ApiException, and failed reads of saved ids or progress chunks are logged and leave an empty or
 * partial result.
 */
#include "content_api.h"

#include "api_exception.h"
#include "json_read.h"
#include "log.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>

namespace qv {

QString apiPathSegment(const QString &value)
{
    // A slash, even encoded, is decoded by common reverse proxies, which then
    // resolve the dot segments it makes: every part between slashes is held
    // to the rule of a segment.
    static const QRegularExpression slashes(QStringLiteral("[/\\\\]"));
    // An empty part is refused too, so "", "/a" and "a//b" throw just as "a/../b" does, while
    // "a/b" passes. The exception leaves before a request is made.
    for (const QString &part : value.split(slashes)) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            throw ApiException(QStringLiteral("Refused a request path segment: \"%1\"").arg(value));
    }
    // The whole value is encoded, slashes included, so it stays one segment: "a b/c" becomes
    // "a%20b%2Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString apiPathSegment(qint64 id) { return QString::number(id); }

QJsonValue firstPresentValue(const QJsonObject &object, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        const QJsonValue value = object.value(key);
        // Only an absent key or a null moves the search on. false, 0 and "" count as present, so
        // an earlier key holding one of them wins over a later key.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// ---------------------------------------------------------------- files, search, browse, interactions

QCoro::Task<QList<ApiFile>> fetchFiles(qint64 contentId)
{
    // A plain QJsonValue loses the order in which the service wrote the members, because
    // QJsonObject sorts them; the ordered form hands that order to readFilesAnswer.
    const OrderedJson answer = co_await api().getOrderedJson(QStringLiteral("/api/content/") + apiPathSegment(contentId)
                                                             + QStringLiteral("/files"));
    co_return readFilesAnswer(answer);
}

QList<ApiContent> readSearchAnswer(const QJsonValue &answer)
{
    return contentList(json::object(answer, u"the search answer").value(u"results"));
}

namespace {

// Queries and bodies are built outside the coroutines: a braced list of
// literals held across a suspension trips GCC 12.
ApiQuery searchQuery(const QString &text, const std::optional<QString> &type)
{
    // The parameters are written in this order, and content_type is added only when a type was
    // given, so a search without one carries just q and limit=20.
    ApiQuery query{{QStringLiteral("q"), text}, {QStringLiteral("limit"), QStringLiteral("20")}};
    if (type)
        query.append({QStringLiteral("content_type"), *type});
    return query;
}

ApiQuery publicListsQuery(const QString &type, const QString &sort)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sort"), sort}, {QStringLiteral("limit"), QStringLiteral("24")}};
}

ApiQuery listDetailQuery() { return {{QStringLiteral("limit"), QStringLiteral("60")}}; }

QJsonObject voteBody(int value) { return {{QStringLiteral("value"), value}}; }

} // namespace

QCoro::Task<QList<ApiContent>> fetchSearch(QString text, std::optional<QString> type)
{
    // Blank text answers an empty list without a request. The trimming is for this test only:
    // other text is sent with the spaces it came with.
    if (text.trimmed().isEmpty())
        co_return QList<ApiContent>{};
    const ApiQuery query = searchQuery(text, type);
    co_return readSearchAnswer(co_await api().getJson(QStringLiteral("/api/search"), query));
}

QCoro::Task<ApiPage> fetchBrowse(ApiQuery query)
{
    // This path is one that CatalogueCache::isCataloguePath accepts, so the answer may come from
    // the catalogue cache while the client asks again.
    co_return ApiPage::fromJson(co_await api().getJson(QStringLiteral("/api/content/browse"), query), u"items");
}

QCoro::Task<ApiInteractions> fetchInteractions()
{
    co_return ApiInteractions::fromJson(co_await api().getJson(QStringLiteral("/api/interactions")));
}

qint64 readRemovedAnswer(const QJsonValue &answer)
{
    // An empty body or an answer that is no object counts as nothing removed, not as a failure.
    if (!answer.isObject())
        return 0;
    return json::integer(answer.toObject(), u"removed");
}

namespace {

QCoro::Task<qint64> clearInteractionHistory(QString kind)
{
    // The kind goes into the path as it is, so callers must pass a fixed word, as the three
    // functions below do with "watched", "watchlist" and "liked".
    co_return readRemovedAnswer(co_await api().deleteJson(QStringLiteral("/api/interactions/") + kind));
}

} // namespace

QCoro::Task<qint64> clearWatchedHistory() { return clearInteractionHistory(QStringLiteral("watched")); }
QCoro::Task<qint64> clearWatchlistHistory() { return clearInteractionHistory(QStringLiteral("watchlist")); }
QCoro::Task<qint64> clearLikedHistory() { return clearInteractionHistory(QStringLiteral("liked")); }

ApiPage readTitledRowsAnswer(const QJsonValue &answer)
{
    // Two shapes are read: an object with the rows under "items", or the bare array. With anything
    // else toArray() is empty and so is the page.
    const QJsonValue rows = answer.isObject() ? answer.toObject().value(u"items") : answer;
    ApiPage page;
    for (const QJsonValue &row : rows.toArray()) {
        const QJsonObject object = row.toObject();
        const QJsonValue title = object.value(u"title");
        // Rows that are no object or have no title are passed over without a log line. An empty
        // title is still a title and goes on to fromJson.
        if (!row.isObject() || title.isUndefined() || title.isNull())
            continue;
        // The try stands inside the loop so that one malformed row costs only itself and the rows
        // after it are still read.
        try {
            page.items.append(ApiContent::fromJson(object));
        } catch (const JsonTypeError &e) {
            log(u"api", QStringLiteral("skipped a malformed row: ") + e.message());
        }
    }
    // The total is the number of rows kept, not a figure from the service: of ten rows with one
    // untitled and one malformed, it is 8.
    page.total = page.items.size();
    return page;
}

QCoro::Task<ApiPage> fetchMyInteraction(QString kind, std::optional<int> limit, ApiRead read)
{
    const QString path = QStringLiteral("/api/interactions/") + apiPathSegment(kind);
    // The test is for a given limit, not for its value: 0 is sent as limit=0, and without a limit
    // the query stays empty.
    const ApiQuery query = limit ? ApiQuery{{QStringLiteral("limit"), QString::number(*limit)}} : ApiQuery{};
    auto request = api().getJson(path, query, read);
    const QJsonValue answer = co_await request;
    co_return readTitledRowsAnswer(answer);
}

// ---------------------------------------------------------------- lists and franchises

ApiList ApiList::fromJson(const QJsonObject &o)
{
    ApiList l;
    l.id = json::integer(o, u"id");
    l.name = json::text(o, u"name");
    // Both keys are read under their rule; the second answers only when the
    // first is absent or null.
    const std::optional<QString> description = json::optText(o, u"description");
    const std::optional<QString> subtitle = json::optText(o, u"computedSubtitle");
    l.description = description ? description : subtitle;
    l.itemCount = json::integer(o, u"itemCount");
    l.owner = json::text(o, u"owner");
    l.ownerName = json::optText(o, u"ownerName");
    l.ownerImage = json::optText(o, u"ownerImage");
    l.saves = json::integer(o, u"saves");
    l.score = json::integer(o, u"score");
    const std::optional<QString> updated = json::optText(o, u"updatedAt");
    const std::optional<QString> created = json::optText(o, u"createdAt");
    l.editedAt = updated ? updated : created;
    l.previewPosters = json::textList(o, u"previewPosters");
    // Only the exact text "private" makes a list private; an absent, null or different visibility
    // leaves the flag false.
    l.isPrivate = o.value(u"visibility") == QJsonValue(QStringLiteral("private"));
    // Two spellings of the key are read. The first that is neither absent nor null is taken, and
    // if it is not a number, watchedCount keeps its initial state and the other spelling is not
    // tried.
    const QJsonValue watched = firstPresentValue(o, {u"watchedCount", u"watched_count"});
    if (watched.isDouble())
        l.watchedCount = jsonNumberToInt64(watched);
    return l;
}

std::optional<QString> ApiList::editedLabel() const
{
    if (!editedAt)
        return std::nullopt;
    // A date that is missing or does not parse gives no label at all. The conversion to UTC below
    // can move the day: 23:30 with the offset -02:00 is 01:30 UTC, so the label shows the next
    // day, while 23:30 without a zone keeps its own.
    QDateTime when = QDateTime::fromString(editedAt->trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    // A time with a zone designator is taken in UTC; one without, as written.
    if (when.timeSpec() != Qt::LocalTime)
        when = when.toUTC();
    // Fixed English names, so the label does not follow the system language. Months count from 1,
    // hence the index less one; a valid date keeps it within 0 to 11.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.date();
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year());
}

ApiListDetail ApiListDetail::fromJson(const QJsonObject &o)
{
    ApiListDetail d;
    d.id = json::integer(o, u"id");
    d.name = json::text(o, u"name");
    d.description = json::optText(o, u"description");
    d.itemCount = json::integer(o, u"itemCount");
    d.visibility = json::optText(o, u"visibility");
    // The titles of a list stand under "content" here and not under "items", as they do in the
    // browse and interaction answers; franchises use the same key.
    d.items = contentList(o.value(u"content"));
    json::flag(o, u"hasMore"); // checked for its type, not kept
    return d;
}

ApiFranchiseDetail ApiFranchiseDetail::fromJson(const QJsonObject &o)
{
    ApiFranchiseDetail d;
    d.id = json::integer(o, u"id");
    d.name = json::text(o, u"name");
    d.description = json::optText(o, u"description");
    d.items = contentList(o.value(u"content"));
    // Checked for their type, not kept.
    json::optText(o, u"slug");
    json::optText(o, u"titleImageUrl");
    return d;
}

ApiListPage readPublicListsAnswer(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"the public lists answer");
    ApiListPage page;
    // Nothing is caught in this loop: an error thrown for one card ends the reading of the whole
    // page, unlike in readTitledRowsAnswer, which skips the row.
    for (const QJsonValue &card : json::list(o, u"items"))
        page.items.append(ApiList::fromJson(json::object(card, u"a list card")));
    // Read after the loop, because the number of cards collected goes into the call.
    page.total = json::integer(o, u"total", page.items.size());
    return page;
}

QCoro::Task<ApiListPage> fetchPublicLists(QString type, QString sort)
{
    const ApiQuery query = publicListsQuery(type, sort);
    const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/lists/public"), query);
    co_return readPublicListsAnswer(answer);
}

QCoro::Task<ApiListDetail> fetchListDetail(qint64 listId, ApiRead read)
{
    const ApiQuery query = listDetailQuery();
    const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/lists/") + apiPathSegment(listId), query, read);
    // A request that succeeded but brought no object, such as an empty body, is reported with
    // status 404, so callers can treat it like a missing list. ApiException::failureOf sorts it as
    // unknown.
    if (!answer.isObject())
        throw ApiException(QStringLiteral("List not found"), 404, std::nullopt, ApiFailure::none);
    co_return ApiListDetail::fromJson(answer.toObject());
}

QCoro::Task<ApiFranchiseDetail> fetchFranchiseDetail(QString slug)
{
    // A slug that apiPathSegment refuses throws inside the coroutine, so the caller meets the
    // exception when it awaits the task, not at the call.
    const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/franchise/") + apiPathSegment(slug));
    if (!answer.isObject())
        throw ApiException(QStringLiteral("Franchise not found"), 404, std::nullopt, ApiFailure::none);
    co_return ApiFranchiseDetail::fromJson(answer.toObject());
}

namespace {

void mergeCounts(QHash<qint64, qint64> &into, const QJsonValue &value)
{
    // The ids are the member names, written as decimal text: {"12": 5, "x": 3, "13": null} adds
    // only 12 with the count 5. An id already in the map gets the newer count.
    if (!value.isObject())
        return;
    const QJsonObject counts = value.toObject();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        bool ok = false;
        const qint64 id = it.key().toLongLong(&ok, 10);
        if (!ok || !it.value().isDouble())
            continue;
        into.insert(id, jsonNumberToInt64(it.value()));
    }
}

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

} // namespace

void mergeCollectionProgress(CollectionProgress &into, const QJsonValue &answer)
{
    // An answer that is no object leaves the collected counts as they are. Otherwise they are
    // added to, never emptied, which lets the fetch below call this once per chunk.
    if (!answer.isObject())
        return;
    const QJsonObject o = answer.toObject();
    mergeCounts(into.lists, o.value(u"lists"));
    mergeCounts(into.franchises, o.value(u"franchises"));
}

QCoro::Task<CollectionProgress> fetchCollectionProgress(QList<qint64> listIds, QList<qint64> franchiseIds)
{
    CollectionProgress progress;
    if (listIds.isEmpty() && franchiseIds.isEmpty())
        co_return progress;
    // Whole chunks of the longer list plus one for the rest. When the length is an exact multiple,
    // the last pass finds both slices empty and the break below ends the loop before a request is
    // sent.
    const qsizetype chunks = std::max(listIds.size(), franchiseIds.size()) / kCollectionProgressChunk + 1;
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype from = i * kCollectionProgressChunk;
        // Both lists advance by the same offset. The start is held to the list's size, so the
        // shorter list gives empty slices once it is used up while the longer one goes on.
        const QList<qint64> lists = listIds.mid(std::min(from, listIds.size()), kCollectionProgressChunk);
        const QList<qint64> franchises =
            franchiseIds.mid(std::min(from, franchiseIds.size()), kCollectionProgressChunk);
        if (lists.isEmpty() && franchises.isEmpty())
            break;
        QJsonObject body;
        // A key is written only for a list that still has ids in this chunk, so the service never
        // gets an empty array.
        if (!lists.isEmpty())
            body.insert(QStringLiteral("listIds"), idArray(lists));
        if (!franchises.isEmpty())
            body.insert(QStringLiteral("franchiseIds"), idArray(franchises));
        // A failed chunk is logged and the loop goes on. Its ids are then missing from the result,
        // so a missing id does not mean a count of 0.
        try {
            // Counts are read-only: the reuse of earlier answers stays.
            const QJsonValue answer =
                co_await api().send("POST", QStringLiteral("/api/interactions/collection-progress"), body);
            mergeCollectionProgress(progress, answer);
        } catch (const std::exception &e) {
            log(u"api", QStringLiteral("collection progress chunk failed: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return progress;
}

// ---------------------------------------------------------------- saved

QSet<qint64> SavedApi::readIds(const QJsonValue &answer)
{
    QJsonValue list = answer;
    // An object may hold the list under one of four names, tried in this order; a bare array is
    // taken directly.
    if (answer.isObject())
        list = firstPresentValue(answer.toObject(), {u"ids", u"items", u"lists", u"franchises"});
    QSet<qint64> out;
    if (list.isUndefined() || list.isNull())
        return out;
    // Absent or null has already been answered with an empty set, so this throws only for a value
    // that is present and of another type.
    if (!list.isArray())
        throw JsonTypeError(QStringLiteral("saved ids are %1, expected list").arg(jsonTypeName(list)));
    for (const QJsonValue &element : list.toArray()) {
        if (element.isDouble()) {
            out.insert(jsonNumberToInt64(element));
        } else if (element.isObject()) {
            const QJsonObject o = element.toObject();
            // The first key that exists decides, and the break ends the search: {"id": 4,
            // "listId": 7} gives 4. Numbers are taken as ids directly, elements of other types are
            // ignored, and the set folds duplicates.
            for (QStringView key : {u"id", u"listId", u"franchiseId"}) {
                if (o.contains(key)) {
                    const std::optional<qint64> id = json::optInt(o, key);
                    if (id)
                        out.insert(*id);
                    break;
                }
            }
        }
    }
    return out;
}

QCoro::Task<QSet<qint64>> SavedApi::ids(QString path)
{
    try {
        // The user's own saves change under this very client (a page saves,
        // the screen behind it reads again): never an answer reused from
        // before that save.
        auto call = api().getJson(path, {}, ApiRead{.retry = true, .fresh = true});
        const QJsonValue answer = co_await call;
        co_return readIds(answer);
    } catch (const std::exception &e) {
        // After a failed request the caller gets an empty set, which looks the same as having no
        // saves; only the log tells them apart.
        log(u"api", QStringLiteral("saved ids unavailable: ") + QString::fromUtf8(e.what()));
    }
    co_return QSet<qint64>{};
}

QCoro::Task<QSet<qint64>> SavedApi::lists() { return ids(QStringLiteral("/api/saved/lists")); }
QCoro::Task<QSet<qint64>> SavedApi::franchises() { return ids(QStringLiteral("/api/saved/franchises")); }

QCoro::Task<> SavedApi::saveList(qint64 listId)
{
    // Saving and unsaving use the same path with POST and DELETE. Unlike ids(), these writes catch
    // nothing, so the caller learns of a failure.
    co_await api().postJson(QStringLiteral("/api/saved/lists/") + apiPathSegment(listId));
}

QCoro::Task<> SavedApi::unsaveList(qint64 listId)
{
    co_await api().deleteJson(QStringLiteral("/api/saved/lists/") + apiPathSegment(listId));
}

QCoro::Task<> SavedApi::saveFranchise(qint64 franchiseId)
{
    co_await api().postJson(QStringLiteral("/api/saved/franchises/") + apiPathSegment(franchiseId));
}

QCoro::Task<> SavedApi::unsaveFranchise(qint64 franchiseId)
{
    co_await api().deleteJson(QStringLiteral("/api/saved/franchises/") + apiPathSegment(franchiseId));
}

QCoro::Task<> SavedApi::voteList(qint64 listId, int value)
{
    const QString path = QStringLiteral("/api/lists/") + apiPathSegment(listId) + QStringLiteral("/vote");
    // 0 means no vote and is sent as a DELETE. Another value is posted as {"value": n}, without a
    // check of its range here.
    if (value == 0)
        co_await api().deleteJson(path);
    else
    {
        const QJsonObject body = voteBody(value);
        co_await api().postJson(path, body);
    }
}

MyList MyList::fromJson(const QJsonObject &o)
{
    MyList l;
    l.id = json::integer(o, u"id");
    l.name = json::text(o, u"name");
    l.itemCount = json::integer(o, u"itemCount");
    l.visibility = json::optText(o, u"visibility");
    l.description = json::optText(o, u"description");
    l.updatedAt = json::optText(o, u"updatedAt");
    // createdAt is read only when updatedAt gave nothing, so it is not checked for its type
    // otherwise; ApiList::fromJson reads both every time.
    if (!l.updatedAt)
        l.updatedAt = json::optText(o, u"createdAt");
    for (const QJsonValue &poster : json::list(o, u"previewPosters")) {
        if (poster.isString())
            l.previewPosters << poster.toString();
    }
    return l;
}

MyListsPage readMyListsAnswer(const QJsonValue &answer)
{
    MyListsPage page;
    const QJsonObject o = answer.toObject();
    // A bare array is accepted as well. The object is then empty, so total and hasMore are read as
    // absent members.
    const QJsonArray items = answer.isArray() ? answer.toArray() : json::list(o, u"items");
    for (const QJsonValue &element : items) {
        if (element.isObject())
            page.items << MyList::fromJson(element.toObject());
    }
    page.total = json::integer(o, u"total", page.items.size());
    page.hasMore = json::flag(o, u"hasMore");
    return page;
}

QCoro::Task<MyListsPage> fetchMyLists(int limit, int offset, ApiRead read)
{
    // "/api/lists" is not among the catalogue paths, which cover "/api/lists/public" and single
    // lists by number, so the user's own lists are not kept on disk there. The third page of 50 is
    // asked with limit=50 and offset=100.
    auto call = api().getJson(QStringLiteral("/api/lists"),
                              {{QStringLiteral("limit"), QString::number(limit)}, {QStringLiteral("offset"), QString::number(offset)}},
                              read);
    const QJsonValue answer = co_await call;
    co_return readMyListsAnswer(answer);
}

QCoro::Task<> addListItem(qint64 listId, qint64 contentId)
{
    // The answer is dropped: the task only tells that the write went through, or throws. A caller
    // that shows the list has to read it again.
    auto call = api().postJson(QStringLiteral("/api/lists/") + apiPathSegment(listId) + QStringLiteral("/items"),
                               QJsonObject{{QStringLiteral("contentId"), contentId}});
    co_await call;
}

QCoro::Task<> removeListItem(qint64 listId, qint64 contentId)
{
    auto call = api().deleteJson(QStringLiteral("/api/lists/") + apiPathSegment(listId) + QStringLiteral("/items/")
                                 + apiPathSegment(contentId));
    co_await call;
}

QCoro::Task<MyList> createList(QString name, std::optional<QString> description, QString visibility)
{
    QJsonObject body{{QStringLiteral("name"), name.trimmed()}, {QStringLiteral("visibility"), visibility}};
    // A description that is missing or blank is left out of the body, whereas updateList sends
    // null for a blank one.
    if (description && !description->trimmed().isEmpty())
        body.insert(QStringLiteral("description"), description->trimmed());
    auto call = api().postJson(QStringLiteral("/api/lists"), body);
    const QJsonValue answer = co_await call;
    // The id of the new list is known only from the answer, so an answer without an object is an
    // error even though the request itself succeeded.
    if (!answer.isObject())
        throw ApiException(QStringLiteral("The server did not return the new list."), std::nullopt, std::nullopt,
                           ApiFailure::none);
    co_return MyList::fromJson(answer.toObject());
}

QCoro::Task<MyList> updateList(qint64 listId, QString name, QString description, QString visibility)
{
    // All three members are sent at each update, so the caller must pass the current name and
    // visibility even when only the description changes. A description of spaces trims to nothing
    // and goes out as null.
    const QString trimmed = description.trimmed();
    const QJsonObject body{{QStringLiteral("name"), name.trimmed()},
                           {QStringLiteral("description"), trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed)},
                           {QStringLiteral("visibility"), visibility}};
    auto call = api().putJson(QStringLiteral("/api/lists/") + apiPathSegment(listId), body);
    const QJsonValue answer = co_await call;
    if (!answer.isObject())
        throw ApiException(QStringLiteral("The server did not return the list."), std::nullopt, std::nullopt,
                           ApiFailure::none);
    co_return MyList::fromJson(answer.toObject());
}

QCoro::Task<> deleteList(qint64 listId)
{
    // The same path as the update, with DELETE. The list is named by its id alone, and errors
    // reach the caller.
    auto call = api().deleteJson(QStringLiteral("/api/lists/") + apiPathSegment(listId));
    co_await call;
}

} // namespace qv
