#pragma once
// The signed-in user's own interaction sets, statistics and milestones, kept
// per account (the user of the session cookie; calls without one act on an
// account of their own) for the life of the service:
//   GET    "/svc/api/interactions": {"watched", "watchlist", "liked"} id lists
//          (at first the sample sets of "interactions.json");
//   GET    "/svc/api/interactions/<kind>" with "limit": {"items": the titles,
//          most recently added first, "total"};
//   POST   "/svc/api/interactions/<kind>" {"contentId"} adds a title;
//          DELETE ".../<kind>/<id>" removes it;
//          DELETE ".../<kind>" empties the set, answering {"removed"};
//   GET    "/svc/api/me/stats": totals from the account's sets (watchedThisYear:
//          the titles marked watched through the service since it started),
//          150 lists, 4 ratings and reviews, 2 saved lists, 1 saved franchise;
//          type, genre and decade breakdowns from the watched titles' records;
//          sample people (24 actors with photos on the CDN, 3 directors),
//          ratings, months, weekdays, tags and watchlist growth. The shapes of
//          MeStatsShape replace it with an edge case;
//   GET    "/svc/api/me/milestones": six sample milestones (see MilestonesShape),
//          and ".../milestones/<key>": {"items": that canon's titles}.
//   GET    "/svc/api/lists" with "limit" and "offset": the account's own lists
//          once setMyListsCount gave it a number (the review routes' 150
//          answer otherwise): "List <n>" (the second "<b>x</b>"), newest
//          first, {"items", "total", "hasMore"}.
// Per-path delays and failures (setMeDelay, setMeFailure) apply to all of it.
#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

enum class MeStatsShape {
    standard,
    actors11,       // 11 actors with photos, 11 directors
    actors40,       // 40 actors with photos, the faces of a long grid
    unknownType,    // byType with 3 movies, 1 series and 4 of an unknown type
    fullDayName,    // byWeekday with "Tuesday" 5 beside "Tue" 2 and "Sat" 2
    scoreEdges,     // distribution scores "3" (text) and 11 beside 10
    nonObject,      // a list instead of an object
    mistypedMember, // "topActors" an object
    empty,          // an object with nothing in it
    hostile,        // names "<b>x</b>", photos "" and "file:///etc/passwd"
};

enum class MilestonesShape {
    six,       // {"milestones": [6]}: 0 % and 130 % among them
    fourteen,  // {"milestones": [14]}
    bareList,  // [the six]
    null,      // {"milestones": null}
};

std::optional<ScriptedResponse> meRoute(TestService &service, const RecordedRequest &request, const QString &dataDir,
                                        const QString &origin);

void setMeStatsShape(TestService &service, MeStatsShape shape);
void setMilestonesShape(TestService &service, MilestonesShape shape);
// Every answer of that path (under "/svc/api", e.g. "/api/me/stats") waits this long first.
void setMeDelay(TestService &service, const QString &apiPath, int ms);
// Every answer of that path is held back until `released` is true (null: no
// longer held).
void setMeHold(TestService &service, const QString &apiPath, std::shared_ptr<std::atomic<bool>> released);
// Every answer of that path fails with this status (0: no longer).
void setMeFailure(TestService &service, const QString &apiPath, int status);
// The number of the account's own lists ("u-1" for the sample account; ""
// for every account without a number of its own); -1: no longer.
void setMyListsCount(TestService &service, int count, const QString &account = {});

// One account's interaction sets as counted by its statistics, for other
// routes (a public profile's counts): totals, the titles marked watched
// through the service since it started, and the latest watched titles.
struct MeSetTotals {
    qint64 watched = 0;
    qint64 watchlist = 0;
    qint64 liked = 0;
    qint64 watchedThisYear = 0;
    // The watched titles as rows, newest first, at most 12.
    QJsonArray recentWatched;
};
MeSetTotals meSetTotals(TestService &service, const QString &account, const QString &dataDir);

} // namespace qvtest

namespace qvtest {

// The account the me routes keep a request's sets under (the session's user,
// else an account of that session cookie, else the cookie-less account).
QString meAccountKey(const TestService &service, const RecordedRequest &request);
// Adds titles to one of an account's sets ("watched", "watchlist", "liked"),
// newest last, as POSTs to the set would; answers how many were new.
int addMeMarks(TestService &service, const QString &account, const QString &dataDir, const QString &kind,
               const QList<qint64> &ids);

} // namespace qvtest
