#pragma once
// The home feed's calls: the home rows, the trending, latest and top-rated
// rails, the watch-type rails and listings, the genre list and the franchise
// cards, with the records they read. Every path here is a catalogue path of
// the service (served from the catalogue cache and revalidated).
#include "api_client.h"
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace qv {

// Catalogue rows by type slice ("movie", "series", "anime", "asian", ...), in
// the order the answer lists them (name order when read without the answer's
// member order).
using ContentBySlice = QList<std::pair<QString, QList<ApiContent>>>;
// The rows of one slice, empty when the slice is not there.
QV_APP_EXPORT QList<ApiContent> sliceItems(const ContentBySlice &slices, const QString &slice);

// A selectable sub-list of a home row.
struct QV_APP_EXPORT ApiBucket {
    QString slug;
    QString label;

    static ApiBucket fromJson(const QJsonObject &object);
    bool operator==(const ApiBucket &other) const = default;
};

struct QV_APP_EXPORT ApiFranchiseEntry {
    QString title;
    QString poster;

    static ApiFranchiseEntry fromJson(const QJsonObject &object);
    bool operator==(const ApiFranchiseEntry &other) const = default;
};

// A franchise card.
struct QV_APP_EXPORT ApiFranchise {
    qint64 id = 0;
    QString name;
    QString slug;
    std::optional<QString> description;
    qint64 titleCount = 0;
    std::optional<qint64> startYear;
    std::optional<qint64> endYear;
    std::optional<double> avgRating;
    std::optional<qint64> totalVotes;
    QList<ApiFranchiseEntry> entries;

    // Strict: a mistyped key or a non-object entry throws JsonTypeError.
    static ApiFranchise fromJson(const QJsonObject &object);
    bool operator==(const ApiFranchise &other) const = default;
};

// One row of the home feed.
struct QV_APP_EXPORT ApiHomeRow {
    QString name;
    std::optional<QString> key;
    std::optional<QString> slug;
    ContentBySlice byType;
    QList<ApiBucket> buckets;
    QList<ApiContent> items;
    QList<ApiFranchise> franchises;
    std::optional<QString> defaultSlug;

    // The first non-empty slice of byType; empty when there is none.
    QList<ApiContent> firstSlice() const;

    // Strict: every row item, bucket and franchise must be a well-formed
    // object, else JsonTypeError.
    static ApiHomeRow fromJson(const QJsonObject &object);
    // The same, with byType in the order of `answer`, the answer that holds
    // this row at `pointer` (e.g. "/rows/2").
    static ApiHomeRow fromJson(const QJsonObject &object, const OrderedJson &answer, const QString &pointer);
};

struct QV_APP_EXPORT HomeData {
    QList<ApiHomeRow> rows;

    // The rows after the first row keyed "franchises" (none without one).
    QList<ApiHomeRow> tail() const;
    // The first row with this key.
    std::optional<ApiHomeRow> row(const QString &key) const;
};

struct QV_APP_EXPORT ApiGenre {
    qint64 id = 0;
    QString title;

    static ApiGenre fromJson(const QJsonObject &object);
    bool operator==(const ApiGenre &other) const = default;
};

// The limit a watch-type rail asks for unless told otherwise.
inline constexpr int kWatchTypeLimit = 24;

// GET "/api/home".
QV_APP_EXPORT QCoro::Task<HomeData> fetchHome();
// GET "/api/home/trending" with "window" ("day", "week", "month") and "limit".
QV_APP_EXPORT QCoro::Task<ContentBySlice> fetchTrending(int limit, QString window);
// GET "/api/home/latest" with "limit".
QV_APP_EXPORT QCoro::Task<ContentBySlice> fetchLatest(int limit);
// GET "/api/home/top-rated" with "limit".
QV_APP_EXPORT QCoro::Task<ApiPage> fetchTopRated(int limit);
// GET "/api/watch-type/<slug>" with "limit": the rail's rows, read strictly.
QV_APP_EXPORT QCoro::Task<QList<ApiContent>> fetchWatchType(QString slug, int limit = kWatchTypeLimit);
// The same path as a page (rows read leniently, with the total).
QV_APP_EXPORT QCoro::Task<ApiPage> fetchWatchTypePage(QString slug, int limit);
// GET "/api/watch-type/<slug>/content" with the listing filter and "limit" 48.
QV_APP_EXPORT QCoro::Task<ApiPage> fetchWatchTypeListing(QString slug, ApiQuery query);
// GET "/api/home/genres".
QV_APP_EXPORT QCoro::Task<QList<ApiGenre>> fetchGenres();
// GET "/api/franchise/cards" with "limit" 200.
QV_APP_EXPORT QCoro::Task<QList<ApiFranchise>> fetchFranchiseCards();

// The address with its first "width=<digits>" set to this width; unchanged
// when it has none.
QV_APP_EXPORT QString sizedBackdrop(const QString &url, int width);

// Readers of the answers above (exposed for the views that hold an answer).
// The overloads taking an OrderedJson keep byType in the answer's order.
QV_APP_EXPORT HomeData readHomeAnswer(const QJsonValue &answer);
QV_APP_EXPORT HomeData readHomeAnswer(const OrderedJson &answer);
QV_APP_EXPORT ContentBySlice readByTypeAnswer(const QJsonValue &answer);
QV_APP_EXPORT ContentBySlice readByTypeAnswer(const OrderedJson &answer);
QV_APP_EXPORT QList<ApiContent> readWatchTypeAnswer(const QJsonValue &answer);
QV_APP_EXPORT ApiPage readWatchTypeListingAnswer(const QJsonValue &answer);
QV_APP_EXPORT QList<ApiGenre> readGenresAnswer(const QJsonValue &answer);
QV_APP_EXPORT QList<ApiFranchise> readFranchiseCardsAnswer(const QJsonValue &answer);

} // namespace qv
