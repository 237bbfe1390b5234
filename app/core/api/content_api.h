#pragma once
// Typed calls of the service's catalogue: a title's files, search, browse, the
// user's interaction sets, public lists, a list's and a franchise's page, the
// saved lists and franchises with list votes, and the watched counts of lists
// and franchises.
#include "api_client.h"
#include "app_export.h"
#include "content_records.h"
#include "home_api.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <initializer_list>
#include <optional>

namespace qv {

// A value from the service (slug, key, id) made into exactly one path segment:
// everything but unreserved characters is percent-encoded, so "/", "?", "#"
// and ".." cannot change which path or query a request goes to. An empty
// value, "." and "..", and a value whose parts between "/" or "\" are
// such, throw ApiException
// (called where the request is made, so the call fails and nothing is sent).
QV_APP_EXPORT QString apiPathSegment(const QString &value);
QV_APP_EXPORT QString apiPathSegment(qint64 id);

// The value of the first key that is present and not null; undefined when none is.
QV_APP_EXPORT QJsonValue firstPresentValue(const QJsonObject &object, std::initializer_list<QStringView> keys);

// ---------------------------------------------------------------- files, search, browse, interactions

// GET "/api/content/<contentId>/files".
QV_APP_EXPORT QCoro::Task<QList<ApiFile>> fetchFiles(qint64 contentId);
// GET "/api/search" with "q" (as given), "limit" 20 and "content_type" when a
// type is given. A blank text sends nothing and answers no rows.
QV_APP_EXPORT QCoro::Task<QList<ApiContent>> fetchSearch(QString text, std::optional<QString> type = std::nullopt);
// GET "/api/content/browse" with the browse filter as it is.
QV_APP_EXPORT QCoro::Task<ApiPage> fetchBrowse(ApiQuery query);
// GET "/api/interactions".
QV_APP_EXPORT QCoro::Task<ApiInteractions> fetchInteractions();
// DELETE "/api/interactions/<kind>": the number of entries removed.
QV_APP_EXPORT QCoro::Task<qint64> clearWatchedHistory();
QV_APP_EXPORT QCoro::Task<qint64> clearWatchlistHistory();
QV_APP_EXPORT QCoro::Task<qint64> clearLikedHistory();

// GET "/api/interactions/<kind>" (kind "watched", "watchlist" or "liked"),
// with "limit" only when one is given: the signed-in user's titles of that
// kind, read by readTitledRowsAnswer.
QV_APP_EXPORT QCoro::Task<ApiPage> fetchMyInteraction(QString kind, std::optional<int> limit = std::nullopt,
                                                      ApiRead read = {});

QV_APP_EXPORT QList<ApiContent> readSearchAnswer(const QJsonValue &answer);
// The rows under "items" of an object, else of the list itself (nothing when
// that is no list); objects without a "title" (or with a null one) and
// malformed rows are passed over. The total is the number of rows kept.
QV_APP_EXPORT ApiPage readTitledRowsAnswer(const QJsonValue &answer);
// "removed" of a clear answer; 0 without one.
QV_APP_EXPORT qint64 readRemovedAnswer(const QJsonValue &answer);

// ---------------------------------------------------------------- lists and franchises

// One public list card.
struct QV_APP_EXPORT ApiList {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 itemCount = 0;
    QString owner;
    std::optional<QString> ownerName;
    std::optional<QString> ownerImage;
    qint64 saves = 0;
    qint64 score = 0;
    std::optional<QString> editedAt;
    QStringList previewPosters;
    bool isPrivate = false;
    std::optional<qint64> watchedCount;

    // "Mar 5, 2025"; none when there is no readable edit time.
    std::optional<QString> editedLabel() const;

    static ApiList fromJson(const QJsonObject &object);
    bool operator==(const ApiList &other) const = default;
};

struct QV_APP_EXPORT ApiListPage {
    QList<ApiList> items;
    qint64 total = 0;
};

struct QV_APP_EXPORT ApiListDetail {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 itemCount = 0;
    std::optional<QString> visibility;
    QList<ApiContent> items;

    static ApiListDetail fromJson(const QJsonObject &object);
};

struct QV_APP_EXPORT ApiFranchiseDetail {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    QList<ApiContent> items;

    static ApiFranchiseDetail fromJson(const QJsonObject &object);
};

// Watched counts by list id and by franchise id.
struct QV_APP_EXPORT CollectionProgress {
    QHash<qint64, qint64> lists;
    QHash<qint64, qint64> franchises;

    bool operator==(const CollectionProgress &other) const = default;
};

// How many ids of each kind one collection-progress request carries.
inline constexpr qsizetype kCollectionProgressChunk = 60;

// GET "/api/lists/public" with "type", "sort" and "limit" 24.
QV_APP_EXPORT QCoro::Task<ApiListPage> fetchPublicLists(QString type, QString sort);
// GET "/api/lists/<listId>" with "limit" 60. A non-object answer fails with
// the ApiException "List not found" (404).
QV_APP_EXPORT QCoro::Task<ApiListDetail> fetchListDetail(qint64 listId, ApiRead read = {});
// GET "/api/franchise/<slug>". A non-object answer fails with the
// ApiException "Franchise not found" (404).
QV_APP_EXPORT QCoro::Task<ApiFranchiseDetail> fetchFranchiseDetail(QString slug);
// POST "/api/interactions/collection-progress" in chunks of at most 60 ids of
// each kind, one after another. Never fails: a failed chunk adds nothing.
QV_APP_EXPORT QCoro::Task<CollectionProgress> fetchCollectionProgress(QList<qint64> listIds = {},
                                                                     QList<qint64> franchiseIds = {});

QV_APP_EXPORT ApiListPage readPublicListsAnswer(const QJsonValue &answer);
// Adds the counts of one collection-progress answer (later entries overwrite).
QV_APP_EXPORT void mergeCollectionProgress(CollectionProgress &into, const QJsonValue &answer);

// One of the signed-in user's own lists.
struct QV_APP_EXPORT MyList {
    qint64 id = 0;
    QString name;
    qint64 itemCount = 0;
    std::optional<QString> visibility; // "private" or "public"
    std::optional<QString> description;
    std::optional<QString> updatedAt;  // else "createdAt"
    QStringList previewPosters;

    static MyList fromJson(const QJsonObject &object);
    bool operator==(const MyList &other) const = default;
};

struct QV_APP_EXPORT MyListsPage {
    QList<MyList> items;
    qint64 total = 0;
    bool hasMore = false;
};

// "items" (or the answer itself when it is a list), elements that are not
// objects skipped; "total" else the number of items; "hasMore" else false.
QV_APP_EXPORT MyListsPage readMyListsAnswer(const QJsonValue &answer);
// GET "/api/lists" with "limit" and "offset".
QV_APP_EXPORT QCoro::Task<MyListsPage> fetchMyLists(int limit = 12, int offset = 0, ApiRead read = {});
// POST "/api/lists/<listId>/items" with {"contentId"}.
QV_APP_EXPORT QCoro::Task<> addListItem(qint64 listId, qint64 contentId);
// DELETE "/api/lists/<listId>/items/<contentId>".
QV_APP_EXPORT QCoro::Task<> removeListItem(qint64 listId, qint64 contentId);
// POST "/api/lists" with the trimmed "name", "description" (when not blank)
// and "visibility"; the new list. An answer that is not an object fails with
// "The server did not return the new list.".
QV_APP_EXPORT QCoro::Task<MyList> createList(QString name, std::optional<QString> description = std::nullopt,
                                             QString visibility = QStringLiteral("private"));
// PUT "/api/lists/<id>" with all three keys: the trimmed "name", the trimmed
// "description" (null when that leaves it empty, which clears it) and
// "visibility"; the updated list. An answer that is not an object fails with
// "The server did not return the list.".
QV_APP_EXPORT QCoro::Task<MyList> updateList(qint64 listId, QString name, QString description, QString visibility);
// DELETE "/api/lists/<id>".
QV_APP_EXPORT QCoro::Task<> deleteList(qint64 listId);

// The user's saved lists and franchises, and list votes.
class QV_APP_EXPORT SavedApi {
public:
    // GET "/api/saved/lists" / "/api/saved/franchises", read fresh (past the
    // client's reuse of recent answers); never fail (an unreadable answer is
    // the empty set).
    static QCoro::Task<QSet<qint64>> lists();
    static QCoro::Task<QSet<qint64>> franchises();
    static QCoro::Task<> saveList(qint64 listId);
    static QCoro::Task<> unsaveList(qint64 listId);
    static QCoro::Task<> saveFranchise(qint64 franchiseId);
    static QCoro::Task<> unsaveFranchise(qint64 franchiseId);
    // +1 or -1 votes; 0 withdraws the vote.
    static QCoro::Task<> voteList(qint64 listId, int value);

    // Reads a saved-ids answer; throws JsonTypeError for a non-list or a
    // mistyped id.
    static QSet<qint64> readIds(const QJsonValue &answer);

private:
    static QCoro::Task<QSet<qint64>> ids(QString path);
};

} // namespace qv
