#pragma once
// The home feed as the test service answers it: a home answer with every
// kind of row, trending windows, latest and top-rated rails and watch-type
// rails that grow with "limit" up to a fixed size, and next-watch answers.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace qvtest {

class TestService;

// A catalogue row of a made-up title: type "MOVIE", "SERIES", "ANIME" or
// "ASIAN" (anime and Asian titles carry their flags).
QJsonObject homeTitle(int id, const QString &type, const QString &title = {});
// `count` titles of a type starting at id `first`.
QJsonArray homeTitles(int first, int count, const QString &type);

// The full home answer ({"rows": [...]}):
//   trending (byType with "all"), latest (movie 5, series 4, anime 3, asian 2),
//   top_rated (all 10; movie 5, series 4), best_of (buckets), franchises (3),
//   then the tail: bucket rows of the filter table with real slugs, rails with
//   and without slug, one with only 4 titles, and more rows than one step shows.
QJsonObject homeFeedAnswer();

// Next-watch answers: "ready" (two shelves), "one" (one shelf with a
// reason), "below" (no shelves, progress 3 of 10 and 1 of 5).
QJsonObject nextWatchAnswer(const QString &face);

// The size a watch-type rail grows to ("big": 200 titles).
int homeRailSize(const QString &slug);

// Where the made-up titles' images live (the CDN paths of the service,
// "<origin>/d/<width>/..."); empty: host-relative paths.
void setHomeImageOrigin(const QString &origin);

// Installs the routes above on the service (GET only).
void installHomeRoutes(TestService &service);

} // namespace qvtest
