/*
 * Serves public lists, list editing, votes, saves, progress and a few added franchises, mostly
 * from one store in memory. collectionRoute tries the franchise answers first, then matches the
 * path, works out the account from the cookie, locks the store and seeds it from the sample data
 * on first use; only then does it act. Stored cards keep their starting score and saves, and
 * collectionCard adds those of the accounts whenever a card goes out. Creating a list is left to
 * reviewRoute, whose answer is then copied into the store. An empty optional means the request is
 * not answered here.
 */
#include "collection_routes.h"
#include "route_helpers.h"

#include "review_routes.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <mutex>

namespace qvtest {

namespace {

// The score and saves in the card are the ones the list began with; what accounts add is kept
// apart in CollectionStore and joined in by collectionCard.
struct CollectionList {
    QString type;
    QJsonObject card;            // the public card, without votes applied
    QList<QJsonObject> content;  // the titles, in list order
    QString ownerUsername;       // lower case; empty: nobody signed in here owns it
};

// The mutex guards all the other fields. Helpers that are handed a store take no lock, so their
// caller must hold it, and the mutex is not recursive. Votes and saves are keyed by the value of
// the session cookie, so two sessions of one user count as two voters.
struct CollectionStore {
    std::mutex mutex;
    bool seeded = false;
    // An ordered map, because the public listing walks it: ascending id is the order of cards when
    // no sort applies and among equal ones.
    QMap<qint64, CollectionList> lists;
    QHash<QString, qint64> totals; // type -> the total the service reports
    QHash<QByteArray, QHash<qint64, int>> votes;
    QHash<QByteArray, QSet<qint64>> savedLists;
    QHash<QByteArray, QSet<qint64>> savedFranchises;
};

CollectionStore &collectionStore()
{
    // One store for the whole process: lists, votes and saves are shared by all services running
    // in it and outlive each of them.
    static CollectionStore store;
    return store;
}

QJsonValue collectionRead(const QString &path)
{
    return readJsonObject(path);
}

// An empty object is taken as "no such title" by the call that adds items.
QJsonObject collectionTitle(const QString &dataDir, qint64 id)
{
    return collectionRead(dataDir + QStringLiteral("/svc/api/content/%1.json").arg(id)).toObject();
}

// Gives the value of the first qv_session cookie, which serves as the account key, or nothing when
// there is none. Trimming matters because a cookie after the first follows "; " with a space; 11
// is the length of "qv_session=".
QByteArray collectionAccount(const RecordedRequest &request)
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

// In lower case to match ownerUsername, so "DemoViewer" is compared as "demoviewer". A cookie that
// belongs to no current session gives an empty name, and an empty name owns no list.
QString collectionUsername(const TestService &service, const QByteArray &account)
{
    if (account.isEmpty())
        return {};
    for (const auto &[token, user] : service.signedInSessions()) {
        if (token == account)
            return user.value(u"username").toString().toLower();
    }
    return {};
}

void collectionSeed(CollectionStore &s, const QString &dataDir)
{
    if (s.seeded)
        return;
    // Seeding happens once per process, under the caller's lock, so the folder of the first
    // request decides the lists. Seeding again would bring back deleted lists and undo edits.
    s.seeded = true;
    for (const QString &type : {QStringLiteral("MOVIE"), QStringLiteral("SERIES"), QStringLiteral("ANIME"), QStringLiteral("ASIAN")}) {
        const QJsonObject page = collectionRead(dataDir + QStringLiteral("/svc/api/lists/public@type=%1.json").arg(type)).toObject();
        for (const QJsonValue &v : page.value(u"items").toArray()) {
            CollectionList l;
            l.type = type;
            l.card = v.toObject();
            const qint64 id = l.card.value(u"id").toInteger();
            // The public page carries cards alone; the titles come from the list's own file. These
            // lists get no ownerUsername, so nobody can edit them.
            for (const QJsonValue &c : collectionRead(dataDir + QStringLiteral("/svc/api/lists/%1.json").arg(id))
                                           .toObject().value(u"content").toArray())
                l.content.append(c.toObject());
            // Keyed by id, so a list found on two type pages keeps the later type, and the lists
            // added below replace sample lists with the same id.
            s.lists.insert(id, l);
        }
    }
    // The id, creation date and visibility set here win over those in the given card. As the added
    // lists share one creation date, sorting by "new" leaves them in id order.
    const auto add = [&](qint64 id, const QString &type, QJsonObject card, const QList<qint64> &titles,
                         const QString &owner) {
        CollectionList l;
        l.type = type;
        card.insert(QStringLiteral("id"), id);
        card.insert(QStringLiteral("createdAt"), QStringLiteral("2026-02-01T08:00:00Z"));
        card.insert(QStringLiteral("visibility"), QStringLiteral("public"));
        l.card = card;
        for (qint64 t : titles)
            l.content.append(collectionTitle(dataDir, t));
        l.ownerUsername = owner.toLower();
        s.lists.insert(id, l);
    };
    add(307, QStringLiteral("MOVIE"),
        {{QStringLiteral("name"), QStringLiteral("Demo picks")},
         {QStringLiteral("description"), QStringLiteral("What the demo account keeps coming back to.")},
         {QStringLiteral("owner"), QStringLiteral("DemoViewer")},
         {QStringLiteral("ownerName"), QStringLiteral("Demo Viewer")},
         {QStringLiteral("saves"), 1},
         {QStringLiteral("score"), 10},
         {QStringLiteral("updatedAt"), QStringLiteral("2026-12-01T12:00:00Z")},
         {QStringLiteral("previewPosters"), QJsonArray{QStringLiteral("/poster/101.jpg"), QStringLiteral("/poster/105.jpg")}}},
        {101, 105}, QStringLiteral("DemoViewer"));
    // The name, description and names of the owner hold raw markup and blank lines, and the
    // owner's picture is a javascript: address. They are handed out exactly as written, so whoever
    // shows this card has to treat them as plain text.
    add(308, QStringLiteral("MOVIE"),
        {{QStringLiteral("name"), QStringLiteral("<b>x</b>")},
         {QStringLiteral("description"), QStringLiteral("<i>not italic</i>   and\n\nnot bold")},
         {QStringLiteral("owner"), QStringLiteral("markup")},
         {QStringLiteral("ownerName"), QStringLiteral("<u>Kim</u>")},
         {QStringLiteral("ownerImage"), QStringLiteral("javascript:x")},
         {QStringLiteral("saves"), 0},
         {QStringLiteral("score"), 0},
         {QStringLiteral("previewPosters"),
          QJsonArray{QStringLiteral("/poster/111.jpg"), QStringLiteral("/poster/112.jpg"), QStringLiteral("/poster/113.jpg"),
                     QStringLiteral("/poster/114.jpg"), QStringLiteral("/poster/115.jpg"), QStringLiteral("/poster/116.jpg"),
                     QStringLiteral("/poster/117.jpg")}}},
        {111, 112, 113, 114, 115, 116, 117}, QStringLiteral("markup"));
    // The public listing reports 1234 as the total for SERIES however many cards it holds; a type
    // without an entry here reports its real count.
    s.totals.insert(QStringLiteral("SERIES"), 1234);
}

QJsonObject collectionCard(const CollectionStore &s, qint64 id, const CollectionList &l)
{
    QJsonObject card = l.card;
    // List 307 starts with score 10 and 1 save: after votes of 1, 1 and -1 from three accounts and
    // one save, it goes out with 11 and 2. The sums go into a copy; written back to the store,
    // they would be counted again in the next answer.
    qint64 score = card.value(u"score").toInteger();
    for (const auto &byAccount : s.votes)
        score += byAccount.value(id, 0);
    card.insert(QStringLiteral("score"), score);
    qint64 saves = card.value(u"saves").toInteger();
    for (const auto &saved : s.savedLists)
        saves += saved.contains(id) ? 1 : 0;
    card.insert(QStringLiteral("saves"), saves);
    // Counted from the titles held, whatever the sample card says, so added and removed items show
    // at once.
    card.insert(QStringLiteral("itemCount"), l.content.size());
    card.remove(QStringLiteral("watchedCount"));
    return card;
}

ScriptedResponse collectionMessage(int status, const QString &message)
{
    return ScriptedResponse::json(status, QJsonObject{{QStringLiteral("message"), message}});
}

ScriptedResponse collectionOk() { return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("ok"), true}}); }

// Watched titles come from the sample interactions, so progress is the same for every account.
QSet<qint64> collectionWatched(const QString &dataDir)
{
    QSet<qint64> ids;
    for (const QJsonValue &v : collectionRead(dataDir + QStringLiteral("/svc/api/interactions.json")).toObject().value(u"watched").toArray())
        ids.insert(v.toInteger());
    return ids;
}

// The sample cards and the added ones.
QJsonArray collectionFranchises(const QString &dataDir)
{
    // A new franchise needs three entries that agree on its slug: its card here, its title ids in
    // collectionFranchiseTitles and the slug in the pattern of collectionFranchiseRoutes. With the
    // pattern alone missing, the card is listed but its page is not answered here.
    QJsonArray all = collectionRead(dataDir + QStringLiteral("/svc/api/franchise/cards.json")).toObject().value(u"franchises").toArray();
    const auto entry = [](const QString &title, int poster) {
        return QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("poster"), QStringLiteral("/poster/%1.jpg").arg(poster)}};
    };
    // 0 is a real id here: it can be saved and asked for in the progress call, so 0 must not be
    // used to mean "no franchise".
    all.append(QJsonObject{{QStringLiteral("id"), 0},
                           {QStringLiteral("name"), QStringLiteral("Unnumbered")},
                           {QStringLiteral("slug"), QStringLiteral("unnumbered")},
                           {QStringLiteral("titleCount"), 1},
                           {QStringLiteral("startYear"), 2020},
                           {QStringLiteral("entries"), QJsonArray{entry(QStringLiteral("Quiet Harbour"), 109)}}});
    all.append(QJsonObject{{QStringLiteral("id"), 4},
                           {QStringLiteral("name"), QStringLiteral("Zorro")},
                           {QStringLiteral("slug"), QStringLiteral("zorro")},
                           {QStringLiteral("description"),
                            QStringLiteral("A masked rider keeps a dusty province honest, film after film, for longer than anyone "
                                           "remembers. Every generation gets its own Zorro: a new sword, a new horse, the same "
                                           "mark cut into a door. These films follow the legend from its first silent reels to "
                                           "the loud modern ones, through the quiet years when nobody made any, and back again "
                                           "when a studio remembered that a mask and a cape still sell tickets in every town. "
                                           "Some are faithful, some are daft, one is set in space; all of them end with the "
                                           "rider gone before dawn and a grateful town pretending it never saw his face.")},
                           {QStringLiteral("titleCount"), 2},
                           {QStringLiteral("startYear"), 1998},
                           {QStringLiteral("endYear"), 2005},
                           {QStringLiteral("avgRating"), 0},
                           {QStringLiteral("totalVotes"), 40},
                           {QStringLiteral("entries"), QJsonArray{entry(QStringLiteral("Lone Star"), 110), entry(QStringLiteral("Zorro Rides"), 111)}}});
    all.append(QJsonObject{{QStringLiteral("id"), 5},
                           {QStringLiteral("name"), QStringLiteral("alien")},
                           {QStringLiteral("slug"), QStringLiteral("alien")},
                           {QStringLiteral("titleCount"), 2},
                           {QStringLiteral("startYear"), 2011},
                           {QStringLiteral("entries"), QJsonArray{entry(QStringLiteral("alien"), 112), entry(QStringLiteral("alien: home"), 113)}}});
    return all;
}

QList<qint64> collectionFranchiseTitles(const QString &dataDir, const QString &slug)
{
    QList<qint64> ids;
    for (const QJsonValue &v : collectionRead(dataDir + QStringLiteral("/svc/api/franchise/%1.json").arg(slug)).toObject().value(u"content").toArray())
        ids.append(v.toObject().value(u"content_id").toInteger());
    // For the added slugs these ids replace whatever was read above; they are the titles whose
    // posters the cards show.
    if (slug == u"zorro")
        ids = {110, 111};
    else if (slug == u"alien")
        ids = {112, 113};
    else if (slug == u"unnumbered")
        ids = {109};
    return ids;
}

std::optional<ScriptedResponse> collectionFranchiseRoutes(const RecordedRequest &request, const QString &dataDir)
{
    if (request.method != u"GET")
        return std::nullopt;
    if (request.path == u"/svc/api/franchise/cards")
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("franchises"), collectionFranchises(dataDir)}});
    // Just the added franchises are built here; the page of any other slug is passed on with an
    // empty optional.
    static const QRegularExpression one(QStringLiteral("^/svc/api/franchise/(zorro|alien|unnumbered)$"));
    const auto m = one.match(request.path);
    if (!m.hasMatch())
        return std::nullopt;
    for (const QJsonValue &v : collectionFranchises(dataDir)) {
        const QJsonObject f = v.toObject();
        if (f.value(u"slug").toString() != m.captured(1))
            continue;
        QJsonArray content;
        for (qint64 id : collectionFranchiseTitles(dataDir, m.captured(1)))
            content.append(collectionTitle(dataDir, id));
        QJsonObject detail{{QStringLiteral("id"), f.value(u"id")},
                           {QStringLiteral("name"), f.value(u"name")},
                           {QStringLiteral("content"), content}};
        // A franchise without a description leaves the field out instead of sending null.
        if (f.contains(u"description"))
            detail.insert(QStringLiteral("description"), f.value(u"description"));
        return ScriptedResponse::json(200, detail);
    }
    return std::nullopt;
}

} // namespace

std::optional<ScriptedResponse> collectionRoute(const TestService &service, const RecordedRequest &request,
                                                const QString &dataDir, const QString &origin)
{
    if (auto f = collectionFranchiseRoutes(request, dataDir))
        return f;
    static const QRegularExpression listPath(QStringLiteral("^/svc/api/lists/(\\d+)$"));
    static const QRegularExpression votePath(QStringLiteral("^/svc/api/lists/(\\d+)/vote$"));
    static const QRegularExpression itemsPath(QStringLiteral("^/svc/api/lists/(\\d+)/items(/\\d+)?$"));
    static const QRegularExpression savedPath(QStringLiteral("^/svc/api/saved/(lists|franchises)(/(\\d+))?$"));
    const bool publicPath = request.path == u"/svc/api/lists/public";
    const bool createPath = request.path == u"/svc/api/lists" && request.method == u"POST";
    const bool progressPath = request.path == u"/svc/api/interactions/collection-progress";
    const auto mList = listPath.match(request.path);
    const auto mVote = votePath.match(request.path);
    const auto mItems = itemsPath.match(request.path);
    const auto mSaved = savedPath.match(request.path);
    // Leaves before the store is touched, so unrelated requests neither wait for the lock nor set
    // off the seeding.
    if (!publicPath && !createPath && !progressPath && !mList.hasMatch() && !mVote.hasMatch() && !mItems.hasMatch()
        && !mSaved.hasMatch())
        return std::nullopt;

    const QByteArray account = collectionAccount(request);
    // The sessions are looked up before locking, so the service is not called while the store is
    // held.
    const QString username = collectionUsername(service, account);
    CollectionStore &s = collectionStore();
    std::unique_lock lock(s.mutex);
    collectionSeed(s, dataDir);

    if (publicPath && request.method == u"GET") {
        const QString type = request.query.queryItemValue(QStringLiteral("type"));
        const QString sort = request.query.queryItemValue(QStringLiteral("sort"));
        QList<QJsonObject> cards;
        for (auto it = s.lists.cbegin(); it != s.lists.cend(); ++it) {
            // Only the exact value "private" hides a list; a card without a visibility is still
            // shown. An empty type lists all types together.
            if ((type.isEmpty() || it->type == type) && it->card.value(u"visibility").toString() != u"private")
                cards.append(collectionCard(s, it.key(), *it));
        }
        // Works on finished cards, so votes and saves of the accounts count in the order. Largest
        // first; equal cards keep ascending id, as does the whole listing when the sort is
        // unknown.
        const auto by = [&](QStringView key) {
            std::stable_sort(cards.begin(), cards.end(), [&](const QJsonObject &a, const QJsonObject &b) {
                return a.value(key).toInteger() > b.value(key).toInteger();
            });
        };
        if (sort == u"votes")
            by(u"score");
        else if (sort == u"saved")
            by(u"saves");
        else if (sort == u"items")
            by(u"itemCount");
        else if (sort == u"new")
            std::stable_sort(cards.begin(), cards.end(), [](const QJsonObject &a, const QJsonObject &b) {
                // The dates are ISO text of one layout, so comparing them as strings puts the
                // newest first; a card without a date goes last.
                return a.value(u"createdAt").toString() > b.value(u"createdAt").toString();
            });
        else if (sort == u"az")
            std::stable_sort(cards.begin(), cards.end(), [](const QJsonObject &a, const QJsonObject &b) {
                // Compares character codes, not letters as a reader would: "<b>x</b>" comes before
                // "Demo picks", and a name in lower case after every name starting with a capital
                // A to Z.
                return a.value(u"name").toString() < b.value(u"name").toString();
            });
        // A missing or unreadable limit reads as 0 and is raised to 1, so a caller that wants a
        // full page must send one; 500 is cut to 100.
        const int limit = qBound(1, request.query.queryItemValue(QStringLiteral("limit")).toInt(), 100);
        QJsonArray items;
        for (int i = 0; i < qMin(limit, int(cards.size())); ++i)
            items.append(cards[i]);
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("items"), items},
                                                       {QStringLiteral("total"), s.totals.value(type, cards.size())}});
    }

    if (createPath) {
        // The store is not held while the review routes run: they do their own work, and a call
        // from there back into this route would hang on the mutex. Nothing found in the store
        // before this point may be used after locking again.
        lock.unlock();
        std::optional<ScriptedResponse> made = reviewRoute(request, dataDir, origin);
        // A refusal from the review routes goes out unchanged, and nothing is stored.
        if (!made || made->status != 200)
            return made;
        QJsonObject list = QJsonDocument::fromJson(made->body).object();
        const QJsonObject body = request.json().toObject();
        if (body.value(u"description").isString())
            list.insert(QStringLiteral("description"), body.value(u"description"));
        lock.lock();
        CollectionList l;
        // A new list is filed under MOVIE whatever its later titles are, so it shows in that
        // public listing and in the one without a type.
        l.type = QStringLiteral("MOVIE");
        l.ownerUsername = username;
        l.card = list;
        // Owner, counters and posters go into the stored card alone; the caller gets the review
        // routes' list plus the description. Without a known session the owner is empty and the
        // list cannot be edited later.
        l.card.insert(QStringLiteral("owner"), username);
        l.card.insert(QStringLiteral("saves"), 0);
        l.card.insert(QStringLiteral("score"), 0);
        l.card.insert(QStringLiteral("previewPosters"), QJsonArray{});
        s.lists.insert(list.value(u"id").toInteger(), l);
        return ScriptedResponse::json(200, list);
    }

    if (progressPath && request.method == u"POST") {
        if (account.isEmpty())
            return collectionMessage(401, QStringLiteral("Sign in required"));
        const QSet<qint64> watched = collectionWatched(dataDir);
        const QJsonObject body = request.json().toObject();
        QJsonObject lists;
        for (const QJsonValue &v : body.value(u"listIds").toArray()) {
            // Unknown ids are left out of the answer, not reported as 0. If 105 is watched and 101
            // is not, list 307, which holds both, answers "307": 1.
            const auto it = s.lists.constFind(v.toInteger());
            if (it == s.lists.cend())
                continue;
            qint64 n = 0;
            for (const QJsonObject &c : it->content)
                n += watched.contains(c.value(u"content_id").toInteger()) ? 1 : 0;
            lists.insert(QString::number(it.key()), n);
        }
        QJsonObject franchises;
        for (const QJsonValue &v : body.value(u"franchiseIds").toArray()) {
            for (const QJsonValue &f : collectionFranchises(dataDir)) {
                if (f.toObject().value(u"id").toInteger() != v.toInteger())
                    continue;
                qint64 n = 0;
                for (qint64 id : collectionFranchiseTitles(dataDir, f.toObject().value(u"slug").toString()))
                    n += watched.contains(id) ? 1 : 0;
                franchises.insert(QString::number(v.toInteger()), n);
            }
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("lists"), lists}, {QStringLiteral("franchises"), franchises}});
    }

    if (mSaved.hasMatch()) {
        // Both kinds share the code below, but only saved lists count towards the saves on a card.
        auto &saved = mSaved.captured(1) == u"lists" ? s.savedLists : s.savedFranchises;
        if (request.method == u"GET" && !mSaved.hasCaptured(3)) {
            if (account.isEmpty())
                return collectionMessage(401, QStringLiteral("Sign in required"));
            QList<qint64> ids(saved.value(account).begin(), saved.value(account).end());
            // A set has no fixed order; sorting makes the answer the same each time.
            std::sort(ids.begin(), ids.end());
            QJsonArray out;
            for (qint64 id : ids)
                out.append(id);
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("ids"), out}});
        }
        if (!mSaved.hasCaptured(3))
            return std::nullopt;
        if (account.isEmpty())
            return collectionMessage(401, QStringLiteral("Sign in required"));
        const qint64 id = mSaved.captured(3).toLongLong();
        // Saving twice, or removing an id that was not saved, changes nothing and still answers
        // ok.
        if (request.method == u"POST")
            saved[account].insert(id);
        else if (request.method == u"DELETE")
            saved[account].remove(id);
        else
            return std::nullopt;
        return collectionOk();
    }

    if (mVote.hasMatch()) {
        const qint64 id = mVote.captured(1).toLongLong();
        // An unknown list is a 404 even without a session; the sign-in check comes second.
        if (!s.lists.contains(id))
            return collectionMessage(404, QStringLiteral("List not found"));
        if (account.isEmpty())
            return collectionMessage(401, QStringLiteral("Sign in required"));
        if (request.method == u"POST") {
            // A missing value, text or a fraction reads as 0 and is refused with the 400 below.
            const int value = request.json().toObject().value(u"value").toInt();
            if (value != 1 && value != -1)
                return collectionMessage(400, QStringLiteral("A vote is 1 or -1"));
            // Replaces the account's earlier vote, so votes do not pile up: a list at 10 goes to
            // 11 with a 1, stays there when it is repeated, and drops to 9 with a -1.
            s.votes[account].insert(id, value);
        } else if (request.method == u"DELETE") {
            s.votes[account].remove(id);
        } else {
            return std::nullopt;
        }
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("score"), collectionCard(s, id, s.lists.value(id)).value(u"score")}});
    }

    // A path that matches neither pattern, such as the public listing with a method other than
    // GET, has an empty capture and so looks for id 0; it ends at the lookup below as long as no
    // list has that id.
    const qint64 listId = mList.hasMatch() ? mList.captured(1).toLongLong() : mItems.captured(1).toLongLong();
    auto it = s.lists.find(listId);
    if (it == s.lists.end())
        return std::nullopt; // the review routes' own lists
    if (mList.hasMatch() && request.method == u"GET") {
        // Bounded like the public listing, but up to 200. With three titles, a limit of 2 sends
        // two and sets hasMore; a limit of 3 sends all and clears it.
        const int limit = qBound(1, request.query.queryItemValue(QStringLiteral("limit")).toInt(), 200);
        QJsonArray content;
        for (int i = 0; i < qMin(limit, int(it->content.size())); ++i)
            content.append(it->content[i]);
        const QJsonObject card = collectionCard(s, listId, *it);
        QJsonObject detail{{QStringLiteral("id"), listId},
                           {QStringLiteral("name"), card.value(u"name")},
                           {QStringLiteral("description"), card.value(u"description")},
                           {QStringLiteral("itemCount"), card.value(u"itemCount")},
                           {QStringLiteral("visibility"), card.value(u"visibility")},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("hasMore"), limit < it->content.size()}};
        return ScriptedResponse::json(200, detail);
    }
    // Everything from here on changes the list, so it needs a session and then the owner.
    if (account.isEmpty())
        return collectionMessage(401, QStringLiteral("Sign in required"));
    // The test for an empty name is needed: sample lists have an empty ownerUsername, and without
    // it a cookie of no known session would equal it and pass as their owner.
    if (username.isEmpty() || username != it->ownerUsername)
        return collectionMessage(403, QStringLiteral("That list is not yours"));
    if (mList.hasMatch() && request.method == u"PUT") {
        const QJsonObject body = request.json().toObject();
        const QString name = body.value(u"name").toString().trimmed();
        if (name.isEmpty())
            return collectionMessage(400, QStringLiteral("Name required"));
        it->card.insert(QStringLiteral("name"), name);
        // The whole description is replaced: when the body has no text for it, the old one becomes
        // null.
        it->card.insert(QStringLiteral("description"), body.value(u"description").isString() ? body.value(u"description") : QJsonValue());
        // Setting "private" takes the list out of the public listing from the next request on.
        it->card.insert(QStringLiteral("visibility"), body.value(u"visibility"));
        // A fixed date, so that the answer to an edit is the same on every run.
        it->card.insert(QStringLiteral("updatedAt"), QStringLiteral("2026-12-15T09:00:00Z"));
        QJsonObject answer = collectionCard(s, listId, *it);
        return ScriptedResponse::json(200, answer);
    }
    if (mList.hasMatch() && request.method == u"DELETE") {
        // Ends the use of the iterator: nothing after this may read the list through it.
        s.lists.erase(it);
        return collectionOk();
    }
    if (mItems.hasMatch()) {
        if (request.method == u"POST" && !mItems.hasCaptured(2)) {
            const qint64 contentId = request.json().toObject().value(u"contentId").toInteger();
            // Adding a title that is already in the list leaves it there once, in its old place,
            // and still answers ok.
            const bool held = std::any_of(it->content.cbegin(), it->content.cend(), [&](const QJsonObject &c) {
                return c.value(u"content_id").toInteger() == contentId;
            });
            if (!held) {
                QJsonObject title = collectionTitle(dataDir, contentId);
                // An id without a sample record still gets an entry: 999 becomes a bare title
                // named "Title 999", so it can be counted, listed and removed like the others.
                if (title.isEmpty())
                    title = QJsonObject{{QStringLiteral("content_id"), contentId}, {QStringLiteral("title"), QStringLiteral("Title %1").arg(contentId)}};
                it->content.append(title);
            }
            return collectionOk();
        }
        if (request.method == u"DELETE" && mItems.hasCaptured(2)) {
            // The second capture includes its slash: "/105" has to lose the first character to be
            // read as 105.
            const qint64 contentId = mItems.captured(2).mid(1).toLongLong();
            // Removing a title that is not in the list is no error; the answer is ok either way.
            it->content.removeIf([&](const QJsonObject &c) { return c.value(u"content_id").toInteger() == contentId; });
            return collectionOk();
        }
    }
    // Reached by the owner with a method that has no meaning for the path, such as PUT on the
    // items.
    return std::nullopt;
}

} // namespace qvtest
