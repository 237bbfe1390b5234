/*
 * Answers the profile, user review, follow, username check and avatar calls of the test service.
 * profileRoute takes a request, lets an injected failure stand in for the answer, and otherwise
 * has answer() build one from the sample JSON files, the signed-in sessions and the account's own
 * marks and imported reviews. Follows, injected delays and failures, and avatar settings live in
 * one state per service, which the setters below change and the routes read under its mutex. The
 * follows are seeded from the sample accounts on first use, so every reader of them seeds before
 * it looks.
 */
#include "profile_routes.h"
#include "route_helpers.h"

#include "import_routes.h"
#include "me_routes.h"
#include "sample_answers.h"
#include "session_account.h"
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <memory>
#include <mutex>

namespace qvtest {

namespace {

// What the routes remember between requests. The functions taking a reference to it expect the
// caller to hold the mutex already.
struct ProfileRoutesState {
    std::mutex mutex;
    QHash<QString, QSet<QString>> follows; // account -> followed user ids
    QHash<QString, int> delays;           // api path prefix -> ms
    QHash<QString, int> failures;         // api path prefix -> status
    // When set, a successful upload answers {"ok"} with no "url".
    bool avatarWithoutUrl = false;
    // Uploads answered with a URL so far, counted over all accounts; the number goes into the next
    // picture's name.
    int avatars = 0;
    // Set once the sample follows are in, so that seeding again can't bring back one removed by
    // DELETE.
    bool followsSeeded = false;
};

// Setters and routes meet only through this state, so each call for one service has to reach the
// same object.
std::shared_ptr<ProfileRoutesState> profileState(const TestService &service)
{
    return serviceState<ProfileRoutesState>(service);
}

// The follows the accounts start with: each account's "follows" in "accounts.json".
void seedFollows(ProfileRoutesState &s, const QString &dataDir)
{
    // The caller holds the mutex, which covers both this flag and the sets filled below.
    if (s.followsSeeded)
        return;
    s.followsSeeded = true;
    for (const QJsonValue &v : readJsonObject(dataDir + QStringLiteral("/accounts.json")).value(u"accounts").toArray()) {
        const QJsonObject account = v.toObject();
        const QString id = account.value(u"user").toObject().value(u"id").toString();
        for (const QJsonValue &followed : account.value(u"follows").toArray())
            s.follows[id].insert(followed.toString());
    }
}

// A sample user entry: {"user", "stats", "lists", "reviews"}.
struct Entry {
    QJsonObject user;
    QJsonObject stats;
    QJsonArray lists;
    QJsonArray reviews;
    // When true, statsOf replaces the sample's counts with live ones and the review route puts
    // imported reviews first.
    bool account = false; // a signed-in account: its counts are its interaction sets
};

// Builds sample review k of reviewer n. Ids leave ten places per reviewer: n = 12, k = 1 gives
// 880121, with score 7, rating 7 and the date 2024-03-06. The date pattern has room for one digit,
// so k must stay at 4 or below.
QJsonObject reviewerReview(int n, int k, qint64 contentId, const QString &title, const QString &type)
{
    return {{QStringLiteral("id"), 880000 + n * 10 + k},
            {QStringLiteral("contentId"), contentId},
            {QStringLiteral("body"), k == 0 ? QStringLiteral("Quietly devastating. The last twenty minutes stay with you.")
                                            : QStringLiteral("A slow burn that pays off if you let it.")},
            {QStringLiteral("score"), 12 - k * 5},
            {QStringLiteral("rating"), 8 - k},
            {QStringLiteral("createdAt"), QStringLiteral("2024-03-0%1T22:10:00Z").arg(5 + k)},
            {QStringLiteral("content"),
             QJsonObject{{QStringLiteral("title"), title},
                         {QStringLiteral("poster"), QStringLiteral("/poster/%1.jpg").arg(contentId)},
                         {QStringLiteral("content_type"), type}}}};
}

// Looks a handle up in order: signed-in sessions, sample accounts, sample profiles, then the
// generated "reviewer<n>" names. The first match wins. Usernames match in any letter case, ids
// only exactly.
std::optional<Entry> findEntry(const TestService &service, const QString &handle, const QString &dataDir)
{
    const QString wanted = handle.toLower();
    const auto matches = [&](const QJsonObject &user) {
        return user.value(u"username").toString().toLower() == wanted || user.value(u"id").toString() == handle;
    };
    const QJsonObject sample = readJsonObject(dataDir + QStringLiteral("/profiles.json"));
    QHash<QString, QJsonObject> extras; // user id -> the sample's stats, lists and reviews
    for (const QJsonValue &v : sample.value(u"users").toArray())
        extras.insert(v.toObject().value(u"user").toObject().value(u"id").toString(), v.toObject());
    // The accounts, with the fields they were last given.
    QList<QJsonObject> accounts;
    // Sessions go in ahead of the sample accounts, so a user present in both is found with the
    // session's current fields.
    for (const auto &[token, user] : service.signedInSessions())
        accounts.append(user);
    for (const QJsonValue &v : readJsonObject(dataDir + QStringLiteral("/accounts.json")).value(u"accounts").toArray())
        accounts.append(v.toObject().value(u"user").toObject());
    for (const QJsonObject &user : accounts) {
        if (!matches(user))
            continue;
        // Joined by user id, not by username, so a renamed account keeps its sample lists and
        // reviews. An account with no sample profile gets empty ones.
        const QJsonObject extra = extras.value(user.value(u"id").toString());
        Entry e;
        // Only these members are copied, which keeps anything else in the account's record out of
        // the public answer. A member the account lacks is left out too, since inserting an
        // undefined value adds no key.
        for (const char *key : {"id", "name", "username", "displayUsername", "image", "createdAt"})
            e.user.insert(QLatin1String(key), user.value(QLatin1String(key)));
        e.stats = extra.value(u"stats").toObject();
        e.lists = extra.value(u"lists").toArray();
        e.reviews = extra.value(u"reviews").toArray();
        e.account = true;
        return e;
    }
    for (const QJsonValue &v : sample.value(u"users").toArray()) {
        const QJsonObject o = v.toObject();
        if (!matches(o.value(u"user").toObject()))
            continue;
        return Entry{o.value(u"user").toObject(), o.value(u"stats").toObject(), o.value(u"lists").toArray(),
                     o.value(u"reviews").toArray(), false};
    }
    // The authors of the titles' sample reviews.
    static const QRegularExpression reviewer(QStringLiteral("^reviewer(\\d{1,3})$"));
    // Matches the lowercased handle with one to three digits. Leading zeros drop out in the
    // conversion: "Reviewer007" gives n = 7 and the username "reviewer7".
    const QRegularExpressionMatch m = reviewer.match(wanted);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    Entry e;
    // The numbers follow from n, so a reviewer looks the same on each call. For n = 12 the account
    // dates from 2024-04-12 (1 + 12 % 9 = 4), with 52 watched, 8 of them this year, and 36
    // upvotes. The remainder by 9 keeps the month to a single digit.
    e.user = {{QStringLiteral("id"), QStringLiteral("r-%1").arg(n)},
              {QStringLiteral("name"), QStringLiteral("Reviewer %1").arg(n)},
              {QStringLiteral("username"), QStringLiteral("reviewer%1").arg(n)},
              {QStringLiteral("image"), QJsonValue::Null},
              {QStringLiteral("createdAt"), QStringLiteral("2024-0%1-12T09:00:00Z").arg(1 + n % 9)}};
    e.stats = {{QStringLiteral("watched"), 40 + n},   {QStringLiteral("watchedThisYear"), 6 + n % 5},
               {QStringLiteral("watchlist"), 12},     {QStringLiteral("liked"), 9},
               {QStringLiteral("publicLists"), 0},    {QStringLiteral("upvotes"), 3 * n},
               {QStringLiteral("saved"), 1},
               {QStringLiteral("recentlyWatched"),
                QJsonArray{QJsonObject{{"content_id", 101}, {"content_type", "MOVIE"}, {"title", "The Lighthouse Keeper"}, {"poster", "/poster/101.jpg"}},
                           QJsonObject{{"content_id", 201}, {"content_type", "SERIES"}, {"title", "The Quiet Orchard"}, {"poster", "/poster/201.jpg"}}}}};
    e.reviews = {reviewerReview(n, 0, 101, QStringLiteral("The Lighthouse Keeper"), QStringLiteral("MOVIE")),
                 reviewerReview(n, 1, 201, QStringLiteral("The Quiet Orchard"), QStringLiteral("SERIES"))};
    return e;
}

// Completes an entry's stats in layers: the sample's values, defaults for missing counts, then
// live totals for an account. The order matters, as the live totals must overwrite the sample's.
QJsonObject statsOf(TestService &service, const Entry &e, const QString &dataDir)
{
    QJsonObject stats = e.stats;
    // A count given by the sample stands, even where it differs from the number of lists it holds.
    if (!stats.contains(u"publicLists"))
        stats.insert(QStringLiteral("publicLists"), e.lists.size());
    for (const char *key : {"watched", "watchedThisYear", "watchlist", "liked", "upvotes", "saved"}) {
        if (!stats.contains(QLatin1String(key)))
            stats.insert(QLatin1String(key), 0);
    }
    if (e.account) {
        // Runs while profileRoute holds this state's mutex, so nothing reached from here may call
        // back into accountFollowing or the setters: the mutex is not recursive.
        const MeSetTotals t = meSetTotals(service, e.user.value(u"id").toString(), dataDir);
        stats.insert(QStringLiteral("watched"), t.watched);
        stats.insert(QStringLiteral("watchedThisYear"), t.watchedThisYear);
        stats.insert(QStringLiteral("watchlist"), t.watchlist);
        stats.insert(QStringLiteral("liked"), t.liked);
        stats.insert(QStringLiteral("recentlyWatched"), t.recentWatched);
    }
    // A missing or non-text creation date becomes an explicit null, so the key is present either
    // way.
    stats.insert(QStringLiteral("memberSince"), e.user.value(u"createdAt").isString() ? e.user.value(u"createdAt")
                                                                                       : QJsonValue(QJsonValue::Null));
    return stats;
}

// The "file" part of a multipart body: its content type and size.
struct FilePart {
    QByteArray contentType;
    // Bytes of content without headers or the line break before the next delimiter; 0 for an empty
    // file. The -1 is replaced before a part is returned.
    qint64 size = -1;
};

// Walks the multipart body from delimiter to delimiter until a part's headers name it "file".
// Gives nothing when there is no boundary, no such part, or a part that is cut off before its
// closing delimiter.
std::optional<FilePart> filePart(const RecordedRequest &request)
{
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // Takes the rest of the header after the 9 characters of "boundary=", so the boundary has to
    // be its last parameter. Quotes around it are not part of the delimiter.
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        // The 2 skips the line break after the delimiter. At the closing delimiter it skips the
        // final "--" instead; with no further header block after that, the search below fails and
        // ends the walk.
        const qsizetype headStart = pos + delimiter.size() + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            return std::nullopt;
        // The line break belongs to the delimiter, not to the content, so it is searched for along
        // with it. The 4 is the length of the blank line ending the headers.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        const QByteArray head = body.mid(headStart, headEnd - headStart);
        if (head.contains("name=\"file\"")) {
            FilePart part;
            part.size = next - (headEnd + 4);
            for (const QByteArray &line : head.split('\n')) {
                const QByteArray l = line.trimmed();
                // Compared in lower case because header names may come in any case; 13 is the
                // length of "content-type:". The value is lowercased too, which the "image/" check
                // on uploads relies on.
                if (l.toLower().startsWith("content-type:"))
                    part.contentType = l.mid(13).trimmed().toLower();
            }
            return part;
        }
        // Steps over the line break, so pos is again at the start of a delimiter as the loop
        // expects.
        pos = next + 2;
    }
    return std::nullopt;
}

// Picks the answer by method and path, with the state's mutex held by profileRoute. An empty
// result means the request is none of these routes; a known route that refuses gives an error
// reply instead.
std::optional<ScriptedResponse> answer(TestService &service, ProfileRoutesState &s, const RecordedRequest &r,
                                       const QStringList &seg, const QString &dataDir, const QString &origin)
{
    const QString account = sessionAccount(service, r);
    const bool guest = !isSignedInAccount(account);
    // "/api/profile/<handle>[/stats]"
    if (r.method == u"GET" && seg.size() >= 3 && seg[0] == u"api" && seg[1] == u"profile" && seg.size() <= 4) {
        const std::optional<Entry> e = findEntry(service, seg[2], dataDir);
        if (!e)
            return ScriptedResponse::error(404, QStringLiteral("User not found"));
        if (seg.size() == 3)
            return ok(QJsonObject{{QStringLiteral("user"), e->user}, {QStringLiteral("lists"), e->lists}});
        if (seg[3] == u"stats")
            return ok(statsOf(service, *e, dataDir));
        return std::nullopt;
    }
    if (r.method == u"GET" && seg.size() == 4 && seg[0] == u"api" && seg[1] == u"reviews" && seg[2] == u"user") {
        const std::optional<Entry> e = findEntry(service, seg[3], dataDir);
        if (!e)
            return ScriptedResponse::error(404, QStringLiteral("User not found"));
        bool limited = false;
        // Without a "limit", or with one that isn't a number, the whole list is answered. A limit
        // of 0 or less gives an empty list.
        const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&limited);
        QJsonArray items;
        // Imported reviews come before the sample ones and use up the limit first: 3 imported and
        // 2 sample reviews with a limit of 4 give 3 and 1.
        QJsonArray all = e->account ? importedReviews(service, e->user.value(u"id").toString()) : QJsonArray{};
        for (const QJsonValue &v : e->reviews)
            all.append(v);
        for (const QJsonValue &v : all) {
            if (limited && items.size() >= limit)
                break;
            items.append(v);
        }
        return ok(QJsonObject{{QStringLiteral("items"), items}});
    }
    const bool social = seg.size() == 4 && seg[0] == u"api" && seg[1] == u"social";
    if (social && (seg[2] == u"relationship" || seg[2] == u"follow")) {
        // Checked before the method and target, so a guest gets 401 for any call to these two
        // routes.
        if (guest)
            return ScriptedResponse::error(401, QStringLiteral("Sign in required"));
        const QString target = seg[3];
        if (target == account)
            return ScriptedResponse::error(400, QStringLiteral("You can't follow yourself"));
        if (seg[2] == u"relationship" && r.method == u"GET")
            return ok(QJsonObject{{QStringLiteral("following"), s.follows.value(account).contains(target)}});
        if (seg[2] == u"follow" && (r.method == u"POST" || r.method == u"DELETE")) {
            // The follows are a set, so repeating a POST or DELETE changes nothing and still
            // answers ok. The target is not looked up: an id without a profile can be followed.
            if (r.method == u"POST")
                s.follows[account].insert(target);
            else
                s.follows[account].remove(target);
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        }
        return std::nullopt;
    }
    if (r.method == u"POST" && r.path == u"/svc/api/auth/is-username-available") {
        const QString wanted = r.json().toObject().value(u"username").toString().trimmed().toLower();
        // Names are gathered in lower case to match the lowercased wish. The constant goes in as
        // it is, so it has to be lower case itself. A caller's own current name counts as taken,
        // and an empty wish is never available.
        QSet<QString> taken{QString::fromLatin1(kTakenUsername)};
        for (const QJsonValue &v : readJsonObject(dataDir + QStringLiteral("/profiles.json")).value(u"users").toArray())
            taken.insert(v.toObject().value(u"user").toObject().value(u"username").toString().toLower());
        for (const auto &[token, user] : service.signedInSessions())
            taken.insert(user.value(u"username").toString().toLower());
        for (const QJsonValue &v : readJsonObject(dataDir + QStringLiteral("/accounts.json")).value(u"accounts").toArray())
            taken.insert(v.toObject().value(u"user").toObject().value(u"username").toString().toLower());
        ScriptedResponse reply = ok(QJsonObject{
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("available"), !wanted.isEmpty() && !taken.contains(wanted)}}}});
        // Only a default: a delay set for this path through setProfileDelay overwrites it in
        // profileRoute.
        reply.delayMs = kUsernameCheckDelayMs;
        return reply;
    }
    if (r.method == u"POST" && r.path == u"/svc/api/profile/avatar") {
        if (guest)
            return ScriptedResponse::error(401, QStringLiteral("Sign in required"));
        const std::optional<FilePart> part = filePart(r);
        if (!part)
            return ScriptedResponse::error(400, QStringLiteral("A file is needed"));
        // Size is checked before type, so an oversized file that isn't a picture gets 413, not
        // 415. A file of exactly the limit passes.
        if (part->size > kAvatarLimitBytes)
            return ScriptedResponse::error(413, QStringLiteral("That image is over 5 MB"));
        if (!part->contentType.startsWith("image/"))
            return ScriptedResponse::error(415, QStringLiteral("Only pictures can be a portrait"));
        if (s.avatarWithoutUrl)
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        // Counted up first, so the first picture is "avatar-1.jpg" and each later upload gets a
        // URL of its own.
        ++s.avatars;
        return ok(QJsonObject{{QStringLiteral("url"), origin + QStringLiteral("/person/avatar-%1.jpg").arg(s.avatars)}});
    }
    return std::nullopt;
}

// Decides whether profileRoute looks at a request at all, so a new route in answer() needs its
// path here too. The avatar upload comes in through the "/svc/api/profile/" prefix.
bool isProfilePath(const QString &path)
{
    return path.startsWith(u"/svc/api/profile/") || path.startsWith(u"/svc/api/reviews/user/")
           || path.startsWith(u"/svc/api/social/relationship/") || path.startsWith(u"/svc/api/social/follow/")
           || path == u"/svc/api/auth/is-username-available";
}

} // namespace

// Gives nothing for a request that belongs to other routes. An injected failure is chosen before
// answer() runs, so a POST made to fail leaves follows and avatar count untouched.
std::optional<ScriptedResponse> profileRoute(TestService &service, const RecordedRequest &request,
                                             const QString &dataDir, const QString &origin)
{
    if (!isProfilePath(request.path))
        return std::nullopt;
    // Drops the 4 characters of "/svc", as the delay and failure tables are keyed from "/api" on.
    const QString apiPath = request.path.mid(4);
    // Declared before the lock so that it is destroyed after it: the mutex lives inside the state.
    auto state = profileState(service);
    std::lock_guard lock(state->mutex);
    seedFollows(*state, dataDir);
    std::optional<ScriptedResponse> reply;
    if (const std::optional<int> status = longestPrefix(state->failures, apiPath))
        reply = ScriptedResponse::error(*status, QStringLiteral("Failed on purpose"));
    else
        reply = answer(service, *state, request, requestSegments(request), dataDir, origin);
    if (!reply)
        return std::nullopt;
    serveSampleAnswer(*reply, origin, dataDir, service.mediaDir());
    // Applied last, so it also slows injected failures and replaces a delay the answer brought
    // along.
    if (const std::optional<int> delay = longestPrefix(state->delays, apiPath))
        reply->delayMs = *delay;
    return reply;
}

// A later call for the same path replaces the earlier delay. A delay of 0 is stored as an entry,
// not removed, unlike status 0 in setProfileFailure.
void setProfileDelay(TestService &service, const QString &apiPath, int ms)
{
    auto state = profileState(service);
    std::lock_guard lock(state->mutex);
    state->delays.insert(apiPath, ms);
}

void setProfileFailure(TestService &service, const QString &apiPath, int status)
{
    auto state = profileState(service);
    std::lock_guard lock(state->mutex);
    // Removes only the entry with exactly this path; a failure set for a shorter prefix still
    // applies.
    if (status == 0)
        state->failures.remove(apiPath);
    else
        state->failures.insert(apiPath, status);
}

void setAvatarAnswerWithoutUrl(TestService &service, bool without)
{
    auto state = profileState(service);
    std::lock_guard lock(state->mutex);
    state->avatarWithoutUrl = without;
}

// Takes no lock itself, because accountFollowing locks the same non-recursive mutex.
bool accountFollows(TestService &service, const QString &account, const QString &userId)
{
    return accountFollowing(service, account).contains(userId);
}

// Returns a copy, which later follows don't change. An unknown account gives an empty set.
QSet<QString> accountFollowing(TestService &service, const QString &account)
{
    auto state = profileState(service);
    std::lock_guard lock(state->mutex);
    // Seeds here as well, since a caller may ask before the first profile request. Whichever comes
    // first decides the directory read, so service.dataDir() and the one passed to profileRoute
    // should agree.
    seedFollows(*state, service.dataDir());
    return state->follows.value(account);
}

} // namespace qvtest
