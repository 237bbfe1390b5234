/*
 * Answers the calls for reviews, votes, replies and title lists by laying what accounts have
 * changed over generated sample data. reviewRoute hands a request to reviewRoutesAnswer, which
 * tries the list paths first and then the review paths; no value means the request is not handled
 * here. The changes live in one store for the whole process, guarded by its mutex and keyed by the
 * session cookie. After a successful change the whole store is written to the state file, if one
 * is set. Where both locks are needed, the state file's is taken before the store's.
 */
#include "review_routes.h"

#include "content_routes.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>

#include <algorithm>
#include <type_traits>
#include <mutex>

namespace qvtest {

namespace {

// One account's review of one title. An id of 0 means it has not been numbered yet, which the PUT
// call uses to spot a new review. The rating stays a JSON value so that null, for no rating,
// passes through unchanged. A higher order means a review first written later.
struct ReviewRoutesOwn {
    qint64 id = 0;
    QJsonValue rating = QJsonValue::Null;
    QString body;
    bool hasSpoilers = false;
    qint64 order = 0;
};

struct ReviewRoutesReply {
    qint64 id = 0;
    QString body;
    QString name;
    qint64 score = 0;
    QHash<QByteArray, int> votes;
};

struct ReviewRoutesList {
    qint64 id = 0;
    QString name;
    QString visibility;
};

// Everything here is read and changed with the mutex held. Plain lookups with [] add empty
// entries, so even a GET can change the maps and needs the lock.
struct ReviewRoutesStore {
    std::mutex mutex;
    // content id -> account -> review
    QHash<qint64, QMap<QByteArray, ReviewRoutesOwn>> reviews;
    // Raised before use, so the first stored review is 900001. The helpers below tell stored
    // reviews from generated ones by this starting number, so the two must change together.
    qint64 nextReviewId = 900000;
    qint64 nextOrder = 0;
    // review id -> account -> vote
    QHash<qint64, QHash<QByteArray, int>> reviewVotes;
    // review id -> posted replies
    QHash<qint64, QList<ReviewRoutesReply>> posted;
    // reply id -> account -> vote (sample replies)
    QHash<qint64, QHash<QByteArray, int>> replyVotes;
    qint64 nextReplyId = 800000;
    // account -> created lists, and changes to the sample lists
    QHash<QByteArray, QList<ReviewRoutesList>> created;
    // Only the differences from the sample lists are kept: titles an account put in, and sample
    // titles it took out. reviewRoutesHolds combines the two with the sample membership.
    QHash<QByteArray, QHash<qint64, QSet<qint64>>> addedTo;   // list -> titles
    QHash<QByteArray, QHash<qint64, QSet<qint64>>> removedFrom;
};

ReviewRoutesStore &reviewRoutesStore()
{
    static ReviewRoutesStore store;
    return store;
}

// The value of the session cookie serves as the account key as it stands, and an empty result
// means a guest. From "a=1; qv_session=abc" it takes "abc"; 11 is the length of the prefix with
// its equals sign. The first match wins.
QByteArray reviewRoutesAccount(const RecordedRequest &request)
{
    for (const auto &header : request.headerValues("cookie")) {
        for (const auto &pair : header.split(';')) {
            const QByteArray item = pair.trimmed();
            if (item.startsWith("qv_session="))
                return item.mid(11);
        }
    }
    return {};
}

ScriptedResponse reviewRoutesGuest()
{
    return ScriptedResponse::json(401, QJsonObject{{QStringLiteral("message"), QStringLiteral("Sign in required")}});
}

ScriptedResponse reviewRoutesOk() { return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}}); }

// The sample score of a generated review (see contentRoute) or 0 for a stored one.
qint64 reviewRoutesBaseScore(qint64 reviewId) { return reviewId >= 900000 ? 0 : 20 - reviewId % 100; }

// Gives 0 to 2 replies from the last two digits: review 4105 has 5 % 3 = 2. The result must stay
// within the three names and bodies the replies call indexes with it.
int reviewRoutesSampleReplies(qint64 reviewId) { return reviewId >= 900000 ? 0 : int(reviewId % 100 % 3); }

qint64 reviewRoutesVoteSum(const QHash<QByteArray, int> &votes)
{
    qint64 sum = 0;
    for (int v : votes)
        sum += v;
    return sum;
}

// The sample membership of a title: list 12 for ids divisible by 3, list 140 for ids ending in 7.
QSet<qint64> reviewRoutesSampleLists(qint64 contentId)
{
    // Both rules can apply at once: title 27 is divisible by 3 and ends in 7, so it is in lists 12
    // and 140.
    QSet<qint64> ids;
    if (contentId % 3 == 0)
        ids.insert(12);
    if (contentId % 10 == 7)
        ids.insert(140);
    return ids;
}

// A removal is checked first because it has to hide a title the sample data still claims. Without
// an entry of its own for the title, the list holds what the sample says.
bool reviewRoutesHolds(ReviewRoutesStore &s, const QByteArray &account, qint64 listId, qint64 contentId)
{
    if (s.removedFrom[account][listId].contains(contentId))
        return false;
    if (s.addedTo[account][listId].contains(contentId))
        return true;
    return reviewRoutesSampleLists(contentId).contains(listId);
}

QJsonObject reviewRoutesListJson(qint64 id, const QString &name, const QString &visibility, qint64 items)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("itemCount"), items},
            {QStringLiteral("visibility"), visibility},
            {QStringLiteral("createdAt"), QStringLiteral("2025-01-02T10:00:00Z")}};
}

// Returns no value for a path that is not about lists, so that the caller goes on to the review
// paths. It takes the store's lock itself and must be called without it.
std::optional<ScriptedResponse> reviewRoutesLists(const RecordedRequest &request)
{
    static const QRegularExpression containing(QStringLiteral("^/svc/api/lists/content/(\\d+)$"));
    static const QRegularExpression items(QStringLiteral("^/svc/api/lists/(\\d+)/items$"));
    static const QRegularExpression item(QStringLiteral("^/svc/api/lists/(\\d+)/items/(\\d+)$"));
    const bool listsPath = request.path == u"/svc/api/lists";
    const auto mContaining = containing.match(request.path);
    const auto mItems = items.match(request.path);
    const auto mItem = item.match(request.path);
    if (!listsPath && !mContaining.hasMatch() && !mItems.hasMatch() && !mItem.hasMatch())
        return std::nullopt;
    const QByteArray account = reviewRoutesAccount(request);
    ReviewRoutesStore &s = reviewRoutesStore();
    std::lock_guard lock(s.mutex);
    // This comes before the account check, so a guest gets an answer too instead of a 401.
    if (mContaining.hasMatch() && request.method == u"GET") {
        const qint64 contentId = mContaining.captured(1).toLongLong();
        QSet<qint64> ids = reviewRoutesSampleLists(contentId);
        // Collects the candidates: the sample lists plus each list the account added this title
        // to. Removed ones are still among them and drop out in the reviewRoutesHolds check below.
        for (auto it = s.addedTo[account].cbegin(); it != s.addedTo[account].cend(); ++it) {
            if (it.value().contains(contentId))
                ids.insert(it.key());
        }
        QJsonArray out;
        // A set has no fixed order, so the ids are sorted to give the same answer each time.
        QList<qint64> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        for (qint64 id : sorted) {
            if (reviewRoutesHolds(s, account, id, contentId))
                out.append(id);
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("listIds"), out}});
    }
    // From here on each list call belongs to an account, reading included.
    if (account.isEmpty())
        return reviewRoutesGuest();
    if (listsPath && request.method == u"GET") {
        QJsonArray all;
        // The 150 sample lists are made up on each call, with odd ids private and even ones
        // public. List 12 starts at 12 % 5 + 30 = 32 titles, and the account's additions and
        // removals shift that number.
        for (qint64 id = 1; id <= 150; ++id) {
            qint64 count = id % 5 + (id == 12 ? 30 : 0) + s.addedTo[account][id].size() - s.removedFrom[account][id].size();
            // List 2 reports one title whatever the account has done to it. The qMax below matters
            // for lists that start at 0: list 140 with title 7 taken out would come to -1.
            if (id == 2)
                count = 1;
            all.append(reviewRoutesListJson(id, id == 1 ? QStringLiteral("Weekend watch with a name long enough to be cut short")
                                                        : QStringLiteral("List %1").arg(id),
                                            id % 2 ? QStringLiteral("private") : QStringLiteral("public"), qMax<qint64>(0, count)));
        }
        // Created lists follow the sample ones and have no sample titles, so the added set alone
        // is their count.
        for (const ReviewRoutesList &l : s.created.value(account))
            all.append(reviewRoutesListJson(l.id, l.name, l.visibility, s.addedTo[account][l.id].size()));
        // A missing limit reads as 0 and is raised to 1, and anything over 100 is cut to 100. With
        // no created lists, offset 140 and limit 100 give lists 141 to 150 and hasMore false.
        const int limit = qBound(1, request.query.queryItemValue(QStringLiteral("limit")).toInt(), 100);
        const int offset = qMax(0, request.query.queryItemValue(QStringLiteral("offset")).toInt());
        QJsonArray page;
        for (int n = offset; n < qMin(int(all.size()), offset + limit); ++n)
            page.append(all[n]);
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), page},
                                                       {QStringLiteral("total"), all.size()},
                                                       {QStringLiteral("hasMore"), offset + limit < all.size()}});
    }
    if (listsPath && request.method == u"POST") {
        const QJsonObject body = request.json().toObject();
        const QString name = body.value(u"name").toString().trimmed();
        if (name.isEmpty())
            return ScriptedResponse::json(400, QJsonObject{{QStringLiteral("message"), QStringLiteral("Name required")}});
        ReviewRoutesList l;
        // The new id is one above the highest created list of all accounts, not just this one, so
        // no two created lists share an id. The first is 1001, well clear of the sample ids 1 to
        // 150. No counter has to be saved, since the lists themselves hold the number.
        qint64 highest = 1000;
        for (const auto &lists : std::as_const(s.created)) {
            for (const ReviewRoutesList &c : lists)
                highest = qMax(highest, c.id);
        }
        l.id = highest + 1;
        l.name = name;
        l.visibility = body.value(u"visibility").toString(QStringLiteral("private"));
        s.created[account].append(l);
        return ScriptedResponse::json(200, reviewRoutesListJson(l.id, l.name, l.visibility, 0));
    }
    if (mItems.hasMatch() && request.method == u"POST") {
        const qint64 listId = mItems.captured(1).toLongLong();
        const qint64 contentId = request.json().toObject().value(u"contentId").toInteger();
        // Undoing an earlier removal is enough for a sample title. Putting it into addedTo as well
        // would count it twice in the list's itemCount. Adding title 8 to list 12 makes 33 titles;
        // adding title 27, which is there already, leaves 32.
        s.removedFrom[account][listId].remove(contentId);
        if (!reviewRoutesSampleLists(contentId).contains(listId))
            s.addedTo[account][listId].insert(contentId);
        return reviewRoutesOk();
    }
    if (mItem.hasMatch() && request.method == u"DELETE") {
        const qint64 listId = mItem.captured(1).toLongLong();
        const qint64 contentId = mItem.captured(2).toLongLong();
        // The mirror of adding: an added title is just forgotten, while a sample title needs a
        // removal entry to hide it. Taking out a title the list does not hold changes nothing and
        // is still answered with ok.
        s.addedTo[account][listId].remove(contentId);
        if (reviewRoutesSampleLists(contentId).contains(listId))
            s.removedFrom[account][listId].insert(contentId);
        return reviewRoutesOk();
    }
    return std::nullopt;
}

// The score is passed in because votes are kept apart from the review, under its id in the store.
QJsonObject reviewRoutesOwnJson(const ReviewRoutesOwn &r, qint64 score)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("name"), QStringLiteral("You")},
            {QStringLiteral("username"), QStringLiteral("you")},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("rating"), r.rating},
            {QStringLiteral("score"), score},
            {QStringLiteral("replyCount"), 0},
            {QStringLiteral("hasSpoilers"), r.hasSpoilers},
            {QStringLiteral("createdAt"), QStringLiteral("2026-01-15T09:00:00Z")}};
}

} // namespace

namespace {

// The store's mutex is not recursive, so each branch locks it only when it needs it, after
// reviewRoutesLists has returned and released it. Locking it once at the top would deadlock in
// that call.
std::optional<ScriptedResponse> reviewRoutesAnswer(const RecordedRequest &request, const QString &dataDir,
                                                   const QString &origin)
{
    if (auto lists = reviewRoutesLists(request))
        return lists;
    // The patterns are anchored at both ends and want digits for the id, so "replies/5/vote"
    // cannot pass for a vote on a review. That keeps the order of the branches below free.
    static const QRegularExpression content(QStringLiteral("^/svc/api/reviews/content/(\\d+)$"));
    static const QRegularExpression mine(QStringLiteral("^/svc/api/reviews/content/(\\d+)/me$"));
    static const QRegularExpression vote(QStringLiteral("^/svc/api/reviews/(\\d+)/vote$"));
    static const QRegularExpression replies(QStringLiteral("^/svc/api/reviews/(\\d+)/replies$"));
    static const QRegularExpression replyVote(QStringLiteral("^/svc/api/reviews/replies/(\\d+)/vote$"));
    if (!request.path.startsWith(u"/svc/api/reviews/"))
        return std::nullopt;
    const QByteArray account = reviewRoutesAccount(request);
    ReviewRoutesStore &s = reviewRoutesStore();

    if (const auto m = content.match(request.path); m.hasMatch()) {
        const qint64 contentId = m.captured(1).toLongLong();
        if (request.method == u"GET") {
            // The sample answer is fetched before the store is locked. If there is none, the
            // stored reviews of the title are not answered either.
            const std::optional<ScriptedResponse> sample = contentRoute(request, dataDir, origin);
            if (!sample)
                return std::nullopt;
            std::lock_guard lock(s.mutex);
            const auto stored = s.reviews.value(contentId);
            QList<ReviewRoutesOwn> written;
            // A review with only a rating has no text to show, so it is left out here; its account
            // still gets it from the "/me" path.
            for (const ReviewRoutesOwn &r : stored) {
                if (!r.body.isEmpty())
                    written << r;
            }
            if (written.isEmpty())
                return sample;
            // Newest first. The order is given when a review is first written, so editing it later
            // does not move it up.
            std::sort(written.begin(), written.end(), [](const auto &a, const auto &b) { return a.order > b.order; });
            QJsonObject answer = QJsonDocument::fromJson(sample->body).object();
            // Only the page at offset 0, which is also what a missing offset means, gets the
            // stored reviews in front. They come on top of the sample items, so later offsets
            // still count sample reviews alone.
            if (request.query.queryItemValue(QStringLiteral("offset")).toInt() == 0) {
                QJsonArray items;
                for (const ReviewRoutesOwn &r : written)
                    items.append(reviewRoutesOwnJson(r, reviewRoutesVoteSum(s.reviewVotes.value(r.id))));
                for (const QJsonValue &v : answer.value(u"items").toArray())
                    items.append(v);
                answer.insert(QStringLiteral("items"), items);
            }
            return ScriptedResponse::json(200, answer);
        }
        // Reading is open to guests, but the other methods on this path need an account.
        if (account.isEmpty())
            return reviewRoutesGuest();
        std::lock_guard lock(s.mutex);
        if (request.method == u"DELETE") {
            // Votes on the deleted review stay under its old id. If the account writes again, the
            // review gets a new number and so starts without them. Deleting a review that is not
            // there is answered with ok too.
            s.reviews[contentId].remove(account);
            return reviewRoutesOk();
        }
        if (request.method == u"PUT") {
            const QJsonObject body = request.json().toObject();
            // The lookup creates a blank review on the account's first PUT, and its id of 0 shows
            // that it still needs a number. Each account has one review per title, so a second PUT
            // edits it.
            ReviewRoutesOwn &r = s.reviews[contentId][account];
            if (r.id == 0) {
                r.id = ++s.nextReviewId;
                r.order = ++s.nextOrder;
            }
            // Only the fields that were sent change: a PUT with just a rating keeps the text, and
            // a null rating clears it. An empty body turns the review back into a bare rating,
            // which drops out of the title's list.
            if (body.contains(u"rating"))
                r.rating = body.value(u"rating");
            if (body.contains(u"body"))
                r.body = body.value(u"body").toString();
            if (body.contains(u"hasSpoilers"))
                r.hasSpoilers = body.value(u"hasSpoilers").toBool();
            return reviewRoutesOk();
        }
        return std::nullopt;
    }
    // A guest gets a null review and no votes here rather than a 401.
    if (const auto m = mine.match(request.path); m.hasMatch() && request.method == u"GET") {
        const qint64 contentId = m.captured(1).toLongLong();
        std::lock_guard lock(s.mutex);
        QJsonValue review = QJsonValue::Null;
        if (!account.isEmpty() && s.reviews.value(contentId).contains(account)) {
            const ReviewRoutesOwn r = s.reviews.value(contentId).value(account);
            QJsonObject o{{QStringLiteral("rating"), r.rating}, {QStringLiteral("hasSpoilers"), r.hasSpoilers}};
            if (!r.body.isEmpty())
                o.insert(QStringLiteral("body"), r.body);
            review = o;
        }
        // These are the account's votes on all reviews, not just those of this title. A stored
        // vote of 0 counts as none and is left out.
        QJsonObject votes;
        if (!account.isEmpty()) {
            for (auto it = s.reviewVotes.cbegin(); it != s.reviewVotes.cend(); ++it) {
                if (it.value().value(account, 0) != 0)
                    votes.insert(QString::number(it.key()), it.value().value(account));
            }
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("review"), review}, {QStringLiteral("myVotes"), votes}});
    }
    if (const auto m = vote.match(request.path); m.hasMatch()) {
        if (account.isEmpty())
            return reviewRoutesGuest();
        const qint64 reviewId = m.captured(1).toLongLong();
        std::lock_guard lock(s.mutex);
        // Values are clamped to -1 to 1, so 5 counts as 1. A missing value reads as 0, which is
        // stored but acts like no vote. Sending the same value twice keeps the vote, unlike the
        // reply votes further down.
        if (request.method == u"DELETE")
            s.reviewVotes[reviewId].remove(account);
        else if (request.method == u"POST")
            s.reviewVotes[reviewId][account] = qBound(-1, int(request.json().toObject().value(u"value").toInteger()), 1);
        else
            return std::nullopt;
        // The answer gives the new total, not the change: review 4105 starts at 20 - 5 = 15 and
        // shows 16 after one vote up, while a stored review starts from 0.
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("myVote"), s.reviewVotes[reviewId].value(account, 0)},
                                                       {QStringLiteral("score"), reviewRoutesBaseScore(reviewId)
                                                                                     + reviewRoutesVoteSum(s.reviewVotes[reviewId])}});
    }
    if (const auto m = replies.match(request.path); m.hasMatch()) {
        const qint64 reviewId = m.captured(1).toLongLong();
        std::lock_guard lock(s.mutex);
        if (request.method == u"GET") {
            static const char *const names[] = {"Mira Holt", "  ", "Tomas Ek"};
            static const char *const bodies[] = {"Agreed, the ending floored me.", "Same here.",
                                                 "I felt the opposite about the middle."};
            QJsonArray all;
            // Sample reply ids are the review id with one digit added: review 4105 has replies
            // 41050 and 41051, starting at scores 3 and 2. The reply vote call works the starting
            // score out again from that last digit.
            for (int j = 0; j < reviewRoutesSampleReplies(reviewId); ++j) {
                const qint64 id = reviewId * 10 + j;
                // The second sample reply stands for a removed one, with an empty body and a blank
                // name.
                const bool removed = j == 1;
                const auto &votes = s.replyVotes[id];
                QJsonObject o{{QStringLiteral("id"), id},
                              {QStringLiteral("body"), removed ? QString() : QString::fromLatin1(bodies[j])},
                              {QStringLiteral("displayUsername"), QString::fromLatin1(names[j])},
                              {QStringLiteral("score"), 3 - j + reviewRoutesVoteSum(votes)},
                              {QStringLiteral("myVote"), votes.value(account, 0)},
                              {QStringLiteral("removed"), removed}};
                all.append(o);
            }
            // Posted replies come after the sample ones, in the order they were written. Their
            // votes are looked up by reply id in the same map the sample replies use.
            for (const ReviewRoutesReply &r : s.posted.value(reviewId)) {
                all.append(QJsonObject{{QStringLiteral("id"), r.id},
                                       {QStringLiteral("body"), r.body},
                                       {QStringLiteral("name"), r.name},
                                       {QStringLiteral("score"), reviewRoutesVoteSum(s.replyVotes[r.id])},
                                       {QStringLiteral("myVote"), s.replyVotes[r.id].value(account, 0)}});
            }
            // No offset is read, so the call gives only the first replies, between 1 and 50 of
            // them; total and hasMore tell of the rest.
            const int limit = qBound(1, request.query.queryItemValue(QStringLiteral("limit")).toInt(), 50);
            QJsonArray page;
            for (int n = 0; n < qMin(int(all.size()), limit); ++n)
                page.append(all[n]);
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), page},
                                                           {QStringLiteral("total"), all.size()},
                                                           {QStringLiteral("hasMore"), all.size() > limit}});
        }
        if (request.method == u"POST") {
            if (account.isEmpty())
                return reviewRoutesGuest();
            ReviewRoutesReply r;
            // The first posted reply is 800001. The answer does not carry the id; it appears when
            // the replies are read again.
            r.id = ++s.nextReplyId;
            r.body = request.json().toObject().value(u"body").toString();
            r.name = QStringLiteral("You");
            s.posted[reviewId].append(r);
            return reviewRoutesOk();
        }
        return std::nullopt;
    }
    if (const auto m = replyVote.match(request.path); m.hasMatch() && request.method == u"POST") {
        if (account.isEmpty())
            return reviewRoutesGuest();
        const qint64 replyId = m.captured(1).toLongLong();
        const int value = qBound(-1, int(request.json().toObject().value(u"value").toInteger()), 1);
        std::lock_guard lock(s.mutex);
        // A value of 0 also ends a vote: it either matches having none or is stored as 0, which
        // adds nothing to the score.
        auto &votes = s.replyVotes[replyId];
        // The same value again withdraws the vote.
        if (votes.value(account, 0) == value)
            votes.remove(account);
        else
            votes[account] = value;
        // This must agree with the 3 - j of the replies call: reply 41051 ends in 1 and starts
        // from 2. Posted replies start from 0.
        const qint64 base = replyId >= 800000 ? 0 : 3 - replyId % 10;
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("myVote"), votes.value(account, 0)},
                                                       {QStringLiteral("score"), base + reviewRoutesVoteSum(votes)}});
    }
    return std::nullopt;
}

// ---- the store in a state file

QJsonObject reviewRoutesVotesJson(const QHash<QByteArray, int> &votes)
{
    QJsonObject out;
    // Latin-1 maps each byte to one character and back, so an account key with unusual bytes is
    // the same after saving and loading.
    for (auto it = votes.begin(); it != votes.end(); ++it)
        out.insert(QString::fromLatin1(it.key()), it.value());
    return out;
}

QHash<QByteArray, int> reviewRoutesVotesOf(const QJsonValue &value)
{
    QHash<QByteArray, int> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key().toLatin1(), it.value().toInt());
    return out;
}

// Turns a map into a JSON object, passing each value through the given writer; maps within maps
// are written by nesting calls. JSON keys must be strings, so accounts go in as text and ids as
// decimal numbers. The choice has to be made at compile time, because each branch compiles for its
// own key type only.
template <typename Map, typename Write>
QJsonObject reviewRoutesByKey(const Map &map, Write write)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if constexpr (std::is_same_v<std::decay_t<decltype(it.key())>, QByteArray>)
            out.insert(QString::fromLatin1(it.key()), write(it.value()));
        else
            out.insert(QString::number(it.key()), write(it.value()));
    }
    return out;
}

QJsonObject reviewRoutesTitleSets(const QHash<qint64, QSet<qint64>> &sets)
{
    return reviewRoutesByKey(sets, [](const QSet<qint64> &ids) {
        // Sorted so that equal sets give the same text in the file, whatever order the set walks
        // them in.
        QList<qint64> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        QJsonArray out;
        for (qint64 id : sorted)
            out.append(id);
        return out;
    });
}

// Reads back what reviewRoutesTitleSets wrote. A missing or wrongly typed value gives no sets.
QHash<qint64, QSet<qint64>> reviewRoutesTitleSetsOf(const QJsonValue &value)
{
    QHash<qint64, QSet<qint64>> out;
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QSet<qint64> ids;
        for (const QJsonValue &id : it.value().toArray())
            ids.insert(id.toInteger());
        out.insert(it.key().toLongLong(), ids);
    }
    return out;
}

// An empty path means nothing is saved. The mutex guards the path and also keeps saves and loads
// from overlapping.
struct ReviewRoutesStateFile {
    std::mutex mutex;
    QString path;
};

ReviewRoutesStateFile &reviewRoutesStateFile()
{
    static ReviewRoutesStateFile file;
    return file;
}

// Called with the store locked.
QJsonObject reviewRoutesStoreJson(const ReviewRoutesStore &s)
{
    // The key names must match those in reviewRoutesRead, where a missing key simply reads as
    // empty. A new field of the store has to be added in both places, and cleared in
    // setReviewStateFile.
    QJsonObject o;
    o.insert(QStringLiteral("reviews"), reviewRoutesByKey(s.reviews, [](const QMap<QByteArray, ReviewRoutesOwn> &by) {
        return reviewRoutesByKey(by, [](const ReviewRoutesOwn &r) {
            return QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("rating"), r.rating},
                               {QStringLiteral("body"), r.body}, {QStringLiteral("hasSpoilers"), r.hasSpoilers},
                               {QStringLiteral("order"), r.order}};
        });
    }));
    o.insert(QStringLiteral("nextReviewId"), s.nextReviewId);
    o.insert(QStringLiteral("nextOrder"), s.nextOrder);
    o.insert(QStringLiteral("nextReplyId"), s.nextReplyId);
    o.insert(QStringLiteral("reviewVotes"), reviewRoutesByKey(s.reviewVotes, reviewRoutesVotesJson));
    o.insert(QStringLiteral("replyVotes"), reviewRoutesByKey(s.replyVotes, reviewRoutesVotesJson));
    o.insert(QStringLiteral("posted"), reviewRoutesByKey(s.posted, [](const QList<ReviewRoutesReply> &list) {
        QJsonArray out;
        for (const ReviewRoutesReply &r : list)
            out.append(QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("body"), r.body},
                                   {QStringLiteral("name"), r.name}, {QStringLiteral("score"), r.score},
                                   {QStringLiteral("votes"), reviewRoutesVotesJson(r.votes)}});
        return out;
    }));
    o.insert(QStringLiteral("created"), reviewRoutesByKey(s.created, [](const QList<ReviewRoutesList> &list) {
        QJsonArray out;
        for (const ReviewRoutesList &l : list)
            out.append(QJsonObject{{QStringLiteral("id"), l.id}, {QStringLiteral("name"), l.name},
                                   {QStringLiteral("visibility"), l.visibility}});
        return out;
    }));
    o.insert(QStringLiteral("addedTo"), reviewRoutesByKey(s.addedTo, reviewRoutesTitleSets));
    o.insert(QStringLiteral("removedFrom"), reviewRoutesByKey(s.removedFrom, reviewRoutesTitleSets));
    return o;
}

// Called with the store locked.
void reviewRoutesRead(ReviewRoutesStore &s, const QJsonObject &o)
{
    // Adds to what the store already holds, so the caller clears it first. An empty object leaves
    // the store as it was.
    const QJsonObject reviews = o.value(u"reviews").toObject();
    for (auto t = reviews.begin(); t != reviews.end(); ++t) {
        const QJsonObject by = t.value().toObject();
        for (auto a = by.begin(); a != by.end(); ++a) {
            const QJsonObject r = a.value().toObject();
            // The values are matched to the struct by position, so they must follow its field
            // order; the same goes for the replies and lists below.
            s.reviews[t.key().toLongLong()].insert(
                a.key().toLatin1(), ReviewRoutesOwn{r.value(u"id").toInteger(), r.value(u"rating"),
                                                    r.value(u"body").toString(), r.value(u"hasSpoilers").toBool(),
                                                    r.value(u"order").toInteger()});
        }
    }
    // Taking the larger number keeps a file without counters from pulling them down to 0, below
    // the ranges that mark stored ids. With 900007 in the file the next review is 900008.
    s.nextReviewId = std::max(s.nextReviewId, o.value(u"nextReviewId").toInteger());
    s.nextOrder = std::max(s.nextOrder, o.value(u"nextOrder").toInteger());
    s.nextReplyId = std::max(s.nextReplyId, o.value(u"nextReplyId").toInteger());
    const auto votesByKey = [](const QJsonValue &value) {
        QHash<qint64, QHash<QByteArray, int>> out;
        const QJsonObject m = value.toObject();
        for (auto it = m.begin(); it != m.end(); ++it)
            out.insert(it.key().toLongLong(), reviewRoutesVotesOf(it.value()));
        return out;
    };
    s.reviewVotes.insert(votesByKey(o.value(u"reviewVotes")));
    s.replyVotes.insert(votesByKey(o.value(u"replyVotes")));
    const QJsonObject posted = o.value(u"posted").toObject();
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        QList<ReviewRoutesReply> list;
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject r = v.toObject();
            list.append(ReviewRoutesReply{r.value(u"id").toInteger(), r.value(u"body").toString(),
                                          r.value(u"name").toString(), r.value(u"score").toInteger(),
                                          reviewRoutesVotesOf(r.value(u"votes"))});
        }
        s.posted.insert(it.key().toLongLong(), list);
    }
    const QJsonObject created = o.value(u"created").toObject();
    for (auto it = created.begin(); it != created.end(); ++it) {
        QList<ReviewRoutesList> list;
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject l = v.toObject();
            list.append(ReviewRoutesList{l.value(u"id").toInteger(), l.value(u"name").toString(),
                                         l.value(u"visibility").toString()});
        }
        s.created.insert(it.key().toLatin1(), list);
    }
    // Both maps have the same shape, so one loop fills them, each pair naming a key and the map it
    // belongs to.
    for (const auto &[key, into] : {std::pair{u"addedTo", &s.addedTo}, std::pair{u"removedFrom", &s.removedFrom}}) {
        const QJsonObject by = o.value(key).toObject();
        for (auto it = by.begin(); it != by.end(); ++it)
            into->insert(it.key().toLatin1(), reviewRoutesTitleSetsOf(it.value()));
    }
}

// Must be called without the store's lock, since it takes it itself. The file lock is held from
// taking the copy to the end of writing, so an older copy cannot overwrite a newer one.
void reviewRoutesSave()
{
    ReviewRoutesStateFile &file = reviewRoutesStateFile();
    std::lock_guard fileLock(file.mutex);
    if (file.path.isEmpty())
        return;
    ReviewRoutesStore &s = reviewRoutesStore();
    QByteArray text;
    {
        // The store is locked only while its text is made, so other requests need not wait for the
        // disk.
        std::lock_guard lock(s.mutex);
        text = QJsonDocument(reviewRoutesStoreJson(s)).toJson();
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the earlier file whole. Failures are not reported, and the request's answer stays the
    // same.
    QSaveFile out(file.path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(text);
    out.commit();
}

} // namespace

// Saving waits until the answer is made, because by then the store's lock has been released. Reads
// and refused calls, such as a 401 or 400, do not touch the file.
std::optional<ScriptedResponse> reviewRoute(const RecordedRequest &request, const QString &dataDir, const QString &origin)
{
    std::optional<ScriptedResponse> answer = reviewRoutesAnswer(request, dataDir, origin);
    if (answer && request.method != u"GET" && request.method != u"HEAD" && answer->status < 300)
        reviewRoutesSave();
    return answer;
}

// Switches to another state file and drops what the store held, without saving it first. An empty
// path turns saving off and leaves an empty store.
void setReviewStateFile(const QString &path)
{
    ReviewRoutesStateFile &file = reviewRoutesStateFile();
    std::lock_guard fileLock(file.mutex);
    file.path = path;
    // The store becomes what the file holds, as in a service started on it.
    QJsonObject o;
    // If the file does not exist or does not hold a JSON object, the store starts empty. The path
    // is still kept, so the next successful change writes there.
    QFile in(path);
    if (!path.isEmpty() && in.open(QIODevice::ReadOnly))
        o = QJsonDocument::fromJson(in.readAll()).object();
    ReviewRoutesStore &s = reviewRoutesStore();
    std::lock_guard lock(s.mutex);
    s.reviews.clear();
    s.reviewVotes.clear();
    s.posted.clear();
    s.replyVotes.clear();
    s.created.clear();
    s.addedTo.clear();
    s.removedFrom.clear();
    // The counters have to go back to their starts by hand, because reviewRoutesRead only ever
    // raises them; otherwise numbers from the earlier state would carry over.
    s.nextReviewId = 900000;
    s.nextOrder = 0;
    s.nextReplyId = 800000;
    reviewRoutesRead(s, o);
}

} // namespace qvtest
