/*
 * Plays the server side of a group chat from memory: circles, direct chats, messages, polls,
 * reactions, unread counts and an activity feed. socialRoute picks its paths and finds the
 * account, then handle locks the service's SocialState, seeds it on first use, applies scripted
 * failures and delays, and lets answer dispatch to answerCircle or answerMessage. The JSON helpers
 * and the seeding code take no lock themselves and rely on the caller holding it. Answers are
 * built per viewer, since names of direct chats, unread counts and votes depend on who asks.
 * socialPostAs enters through handle too, so its posts obey the same rules.
 */
#include "social_routes.h"
#include "route_helpers.h"

#include "profile_routes.h"
#include "session_account.h"
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMap>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <variant>

namespace qvtest {

namespace {

// Accounts are stored instead of a number, so the count is the size of the list and "mine" is a
// membership test. The react branch of answerMessage keeps an account from appearing twice and
// drops an entry whose last user withdraws.
struct Reaction {
    QString emoji;
    QStringList users;
};

// Votes are keyed by account, so a second vote replaces the first. The values index into options,
// which must therefore keep their order once votes exist.
struct Poll {
    QString question;
    QStringList options;
    QHash<QString, int> votes; // account -> option index
};

// The optional parts decide what a message shows: plain text has a body, a shared title a refId, a
// poll message a poll, a watch proposal both refId and poll, and a system event its own object. An
// absent part is left out of the JSON. A poll that is not a watch proposal keeps the kind "text",
// so its poll member is what tells it apart.
struct Message {
    // Taken from one counter shared by all circles. Messages are appended as they are numbered, so
    // within a circle list order is id order; paging and read marks depend on that.
    qint64 id = 0;
    QString userId;
    QString kind = QStringLiteral("text");
    std::optional<QString> body;
    std::optional<QJsonObject> system;
    std::optional<qint64> refId;
    std::optional<Poll> poll;
    // A copy of id, author label and excerpt made when the reply is written. Later edits or
    // removal of the quoted message do not change it.
    std::optional<QJsonObject> replyTo;
    std::optional<QString> editedAt;
    QList<Reaction> reactions;
    QString createdAt;
};

struct Circle {
    qint64 id = 0;
    QString kind = QStringLiteral("circle");
    QString name;
    // Absent for direct chats and for a circle seeded without one; detailJson then sends null.
    std::optional<QString> inviteCode;
    QString owner;
    // Order matters: when the owner leaves, the first remaining member takes over.
    QStringList members;
    QList<Message> messages; // oldest first
    // An account without an entry counts as having read nothing, since lookups fall back to 0 and
    // message ids start at 1000.
    QHash<QString, qint64> readMarks; // account -> newest message id read
};

// One entry of the activity feed, its time counted back from each request.
struct ActivitySeed {
    QString id;
    QString verb;
    QString actor;
    qint64 secondsAgo = 0;
    std::optional<qint64> contentId;
    std::optional<qint64> count;
    std::optional<qint64> circleId;
};

// Everything known about one service's social side. It is made on first use through serviceState
// and shared by the request handlers and the test controls at the end.
struct SocialState {
    // Guards all the other fields. It is not recursive, so code that runs while it is held must
    // not enter handle or one of the setters again, or it would block itself.
    std::mutex mutex;
    bool seeded = false;
    // Set by the first seeding and kept; titles are read from below it on each request.
    QString dataDir;
    QHash<QString, QJsonObject> people; // account -> its user record of "accounts.json"
    // The hash has no dependable order, so this list keeps user search results in the order of the
    // accounts file.
    QStringList peopleOrder;
    QMap<qint64, Circle> circles;
    QList<ActivitySeed> activity;
    qint64 nextCircle = 100;
    // Seeding draws from this counter as well: Film Club takes 1000 to 1079, Ren's party 1080 to
    // 1084, the direct chat 1085 to 1088 and Late Shift 1089 and 1090.
    qint64 nextMessage = 1000;
    QHash<QString, int> delays; // api path prefix -> ms
    struct Failure {
        int status = 0;
        // When true, the request is carried out first and its successful answer is then replaced
        // by the failure, so the client sees an error although the change was kept.
        bool afterApplying = false;
        QString message;
    };
    QHash<QString, Failure> failures; // "METHOD api path prefix" -> failure
    // Creating a circle then answers a plain acknowledgement without the new id; the circle is
    // made all the same.
    bool createWithoutId = false;
};

std::shared_ptr<SocialState> socialState(const TestService &service)
{
    return serviceState<SocialState>(service);
}

QString isoAt(const QDateTime &at) { return at.toUTC().toString(Qt::ISODateWithMs); }

// ---------------------------------------------------------------- people and titles

QString labelOf(const QJsonObject &user)
{
    // The display name wins if anything is left after trimming, then the plain name. An account
    // missing from people yields an empty record and so ends up as "Someone".
    const QString handle = user.value(u"displayUsername").toString().trimmed();
    if (!handle.isEmpty())
        return handle;
    const QString name = user.value(u"name").toString().trimmed();
    return name.isEmpty() ? QStringLiteral("Someone") : name;
}

// A picture on the service's CDN path is answered on its origin; any other
// text goes out as written (relative, file:, javascript: stay hostile).
QJsonValue pictureOf(const QJsonValue &image, const QString &origin)
{
    const QString text = image.toString();
    if (text.startsWith(u"/person/"))
        return origin + text;
    // A missing image or one that is not text becomes null, so the member is present in either
    // case.
    return image.isString() ? image : QJsonValue(QJsonValue::Null);
}

QJsonObject userJson(const SocialState &s, const QString &account, const QString &origin)
{
    // An unknown account gives an empty record: the id still goes out, the name is empty, and the
    // two username members are dropped because inserting an undefined value adds nothing.
    const QJsonObject user = s.people.value(account);
    return {{QStringLiteral("id"), account},
            {QStringLiteral("name"), user.value(u"name").toString()},
            {QStringLiteral("displayUsername"), user.value(u"displayUsername")},
            {QStringLiteral("username"), user.value(u"username")},
            {QStringLiteral("image"), pictureOf(user.value(u"image"), origin)}};
}

QJsonObject contentOf(const SocialState &s, qint64 contentId)
{
    // Read from disk on each call. A title without a file gives an empty object, which callers
    // treat as unknown.
    return readJsonObject(s.dataDir + QStringLiteral("/svc/api/content/%1.json").arg(contentId));
}

QJsonObject refJson(const SocialState &s, qint64 contentId, const QString &origin)
{
    QJsonObject ref{{QStringLiteral("type"), QStringLiteral("content")}, {QStringLiteral("id"), contentId}};
    const QJsonObject content = contentOf(s, contentId);
    // An unknown title still answers with its type and id, so the reference itself is not lost.
    if (content.isEmpty())
        return ref;
    ref.insert(QStringLiteral("title"), content.value(u"title"));
    const QString poster = content.value(u"poster").toString();
    if (!poster.isEmpty())
        ref.insert(QStringLiteral("image"), poster.startsWith(u'/') ? origin + poster : poster);
    // The first four characters of the date serve as the year: "2021-03-05" for a film gives "2021
    // · Film". Without a date the type stands alone, and any type but "SERIES" is called a film.
    const QString year = content.value(u"release_date").toString().left(4);
    const QString type = content.value(u"content_type").toString() == u"SERIES" ? QStringLiteral("Series")
                                                                                   : QStringLiteral("Film");
    ref.insert(QStringLiteral("subtitle"), year.isEmpty() ? type : year + QStringLiteral(" · ") + type);
    if (content.value(u"mean_rating").isDouble())
        ref.insert(QStringLiteral("meta"), QStringLiteral("★ %1").arg(content.value(u"mean_rating").toDouble(), 0, 'f', 1));
    if (content.value(u"description").isString())
        ref.insert(QStringLiteral("description"), content.value(u"description"));
    return ref;
}

// ---------------------------------------------------------------- messages

QString systemSentence(const QJsonObject &system)
{
    const QString actor = system.value(u"actor").toString();
    const QString event = system.value(u"event").toString();
    // These two events name a second person, as in "Ann added Bo"; the others read like "Ann left
    // the circle".
    if (event == u"added" || event == u"removed")
        return actor + u' ' + event + u' ' + system.value(u"target").toString();
    return actor + u' ' + event + QStringLiteral(" the circle");
}

QString excerptOf(const SocialState &s, const Message &m)
{
    const QString body = m.body.value_or(QString()).trimmed();
    // Text of up to 80 UTF-16 units is kept whole. At 81 it is cut to 79 plus the ellipsis, so the
    // result never exceeds 80.
    if (!body.isEmpty())
        return body.size() <= 80 ? body : body.left(79) + QStringLiteral("…");
    // Tested before refId because a watch proposal has both; the other way round it would be
    // quoted by its film's title.
    if (m.poll)
        return m.kind == u"watch" ? QStringLiteral("Watch together") : QStringLiteral("Poll");
    if (m.refId) {
        const QString title = contentOf(s, *m.refId).value(u"title").toString();
        return title.isEmpty() ? QStringLiteral("Shared a title") : title;
    }
    return QStringLiteral("Shared a title");
}

QString previewOf(const SocialState &s, const Message &m)
{
    if (m.system)
        return systemSentence(*m.system);
    // A poll shows its question in the inbox rather than the word "Poll" used in quotes. A poll
    // message whose author has since edited text into it has a body, and then excerptOf shows that
    // text.
    if (m.poll && !m.body && m.kind != u"watch")
        return QStringLiteral("📊 ") + m.poll->question;
    return excerptOf(s, m);
}

// Builds a message as one viewer sees it: the poll's "myVote" and each reaction's "mine" depend on
// viewer. Both helpers for author and title look their data up anew, so nothing about people or
// films is stored in the message.
QJsonObject messageJson(const SocialState &s, const Message &m, const QString &viewer, const QString &origin)
{
    QJsonObject out{{QStringLiteral("id"), m.id},
                    {QStringLiteral("userId"), m.userId},
                    {QStringLiteral("author"), userJson(s, m.userId, origin)},
                    {QStringLiteral("kind"), m.kind},
                    {QStringLiteral("createdAt"), m.createdAt}};
    if (m.body)
        out.insert(QStringLiteral("body"), *m.body);
    if (m.system)
        out.insert(QStringLiteral("system"), *m.system);
    if (m.refId)
        out.insert(QStringLiteral("ref"), refJson(s, *m.refId, origin));
    if (m.poll) {
        // Tallies are counted from the votes each time instead of being stored. The range test
        // keeps a vote that fits no option from writing outside the list.
        QList<int> counts(m.poll->options.size(), 0);
        for (const int vote : m.poll->votes)
            if (vote >= 0 && vote < counts.size())
                ++counts[vote];
        QJsonArray options;
        for (qsizetype i = 0; i < m.poll->options.size(); ++i)
            options.append(QJsonObject{{QStringLiteral("label"), m.poll->options[i]}, {QStringLiteral("votes"), counts[i]}});
        // Null tells "has not voted" apart from a vote for option 0.
        const auto mine = m.poll->votes.constFind(viewer);
        out.insert(QStringLiteral("poll"),
                   QJsonObject{{QStringLiteral("question"), m.poll->question},
                               {QStringLiteral("options"), options},
                               {QStringLiteral("myVote"), mine == m.poll->votes.constEnd() ? QJsonValue(QJsonValue::Null)
                                                                                            : QJsonValue(*mine)},
                               {QStringLiteral("totalVotes"), m.poll->votes.size()}});
    }
    if (m.replyTo)
        out.insert(QStringLiteral("replyTo"), *m.replyTo);
    if (m.editedAt)
        out.insert(QStringLiteral("editedAt"), *m.editedAt);
    QJsonArray reactions;
    for (const Reaction &r : m.reactions)
        reactions.append(QJsonObject{{QStringLiteral("emoji"), r.emoji},
                                     {QStringLiteral("count"), r.users.size()},
                                     {QStringLiteral("mine"), r.users.contains(viewer)}});
    out.insert(QStringLiteral("reactions"), reactions);
    return out;
}

// Searches circle by circle, since a message request names no circle. The result and *circle point
// into the state, so they hold only under the lock and until that message list changes; *circle is
// left untouched when nothing is found.
Message *findMessage(SocialState &s, qint64 id, Circle **circle)
{
    for (Circle &c : s.circles) {
        for (Message &m : c.messages) {
            if (m.id == id) {
                *circle = &c;
                return &m;
            }
        }
    }
    return nullptr;
}

// When the circle last heard something; invalid without a message of a readable time.
QDateTime lastAt(const Circle &c)
{
    // Goes back from the newest message and skips times that do not parse, so one unreadable time
    // does not push its circle to the end of the inbox.
    for (auto it = c.messages.crbegin(); it != c.messages.crend(); ++it) {
        const QDateTime at = QDateTime::fromString(it->createdAt, Qt::ISODateWithMs);
        if (at.isValid())
            return at;
    }
    return {};
}

// 0 stands for an empty circle and is below any real id.
qint64 newestId(const Circle &c) { return c.messages.isEmpty() ? 0 : c.messages.last().id; }

int unreadOf(const Circle &c, const QString &viewer)
{
    // Own messages and system events never count. For kDemoUser in the seeded Film Club the mark
    // is message 75; of 76 to 79 one is their own, which leaves 3 unread.
    const qint64 mark = c.readMarks.value(viewer, 0);
    int n = 0;
    for (const Message &m : c.messages)
        if (m.id > mark && m.userId != viewer && m.kind != u"system")
            ++n;
    return n;
}

// ---------------------------------------------------------------- circles

QString otherMember(const Circle &c, const QString &viewer)
{
    // In a direct chat the other person has left, no one else is found and the viewer stands in,
    // so the chat still has a name and picture.
    for (const QString &m : c.members)
        if (m != viewer)
            return m;
    return viewer;
}

QString circleName(const SocialState &s, const Circle &c, const QString &viewer)
{
    // A direct chat stores no name: the two members each see the other's label.
    return c.kind == u"dm" ? labelOf(s.people.value(otherMember(c, viewer))) : c.name;
}

QJsonValue circleImage(const SocialState &s, const Circle &c, const QString &viewer, const QString &origin)
{
    if (c.kind != u"dm")
        return QJsonValue::Null;
    return pictureOf(s.people.value(otherMember(c, viewer)).value(u"image"), origin);
}

QJsonObject inboxRow(const SocialState &s, const Circle &c, const QString &viewer, const QString &origin)
{
    QJsonArray avatars;
    for (const QString &m : c.members) {
        // At most three faces, the viewer's own not among them, while "memberCount" below includes
        // the viewer.
        if (m == viewer || avatars.size() >= 3)
            continue;
        const QJsonObject user = userJson(s, m, origin);
        avatars.append(QJsonObject{{QStringLiteral("name"), user.value(u"name")}, {QStringLiteral("image"), user.value(u"image")}});
    }
    QJsonObject row{{QStringLiteral("id"), c.id},
                    {QStringLiteral("kind"), c.kind},
                    {QStringLiteral("name"), circleName(s, c, viewer)},
                    {QStringLiteral("image"), circleImage(s, c, viewer, origin)},
                    {QStringLiteral("memberCount"), c.members.size()},
                    {QStringLiteral("memberAvatars"), avatars},
                    {QStringLiteral("unread"), unreadOf(c, viewer)},
                    {QStringLiteral("isOwner"), c.owner == viewer}};
    if (!c.messages.isEmpty()) {
        const Message &last = c.messages.last();
        row.insert(QStringLiteral("lastMessage"),
                   QJsonObject{{QStringLiteral("author"), labelOf(s.people.value(last.userId))},
                               {QStringLiteral("preview"), previewOf(s, last)},
                               {QStringLiteral("at"), last.createdAt}});
    } else {
        // An explicit null, so a row for an empty circle has the same members as the others.
        row.insert(QStringLiteral("lastMessage"), QJsonValue::Null);
    }
    return row;
}

QJsonObject detailJson(const SocialState &s, const Circle &c, const QString &viewer, const QString &origin)
{
    QJsonArray members;
    for (const QString &m : c.members) {
        QJsonObject user = userJson(s, m, origin);
        // The role is worked out from c.owner on each request, so a change of owner needs no
        // update of the member list.
        user.insert(QStringLiteral("role"), m == c.owner ? QStringLiteral("owner") : QStringLiteral("member"));
        members.append(user);
    }
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("kind"), c.kind},
            {QStringLiteral("name"), circleName(s, c, viewer)},
            {QStringLiteral("image"), circleImage(s, c, viewer, origin)},
            {QStringLiteral("inviteCode"), c.inviteCode ? QJsonValue(*c.inviteCode) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("isOwner"), c.owner == viewer},
            {QStringLiteral("members"), members}};
}

// Gives one page of the chat, oldest first, ending just before the message id `before` or at the
// newest message without it. To go further back, a client passes the first id it has.
QJsonObject pageJson(const SocialState &s, const Circle &c, const QString &viewer, std::optional<qint64> before,
                     const QString &origin)
{
    qsizetype end = c.messages.size();
    if (before) {
        end = 0;
        // Ids are compared by order, not looked up, so paging goes on even if the message named by
        // `before` has been deleted. An id at or below the oldest gives an empty page.
        while (end < c.messages.size() && c.messages[end].id < *before)
            ++end;
    }
    // A chat shorter than a page would give a negative start, hence the clamp to 0; a start above
    // 0 means older messages remain.
    const qsizetype start = std::max<qsizetype>(0, end - kSocialPageSize);
    QJsonArray items;
    for (qsizetype i = start; i < end; ++i)
        items.append(messageJson(s, c.messages[i], viewer, origin));
    QJsonArray seenBy;
    const qint64 newest = newestId(c);
    // An empty circle has newest 0, which members without a mark would match too, so they would
    // all count as having seen it. The list refers to the circle's newest message, whichever page
    // is asked for.
    if (newest > 0) {
        for (const QString &m : c.members)
            if (m != viewer && c.readMarks.value(m, 0) >= newest)
                seenBy.append(userJson(s, m, origin));
    }
    return {{QStringLiteral("items"), items}, {QStringLiteral("hasMore"), start > 0}, {QStringLiteral("seenBy"), seenBy}};
}

// Makes the event and uses up an id, but leaves appending to the caller, which must do so before
// another message is numbered to keep the list in id order. Names are stored as labels of that
// moment.
Message systemMessage(SocialState &s, const QString &event, const QString &actor, const QString &target,
                      const QString &at)
{
    Message m;
    m.id = s.nextMessage++;
    m.userId = actor;
    m.kind = QStringLiteral("system");
    QJsonObject system{{QStringLiteral("event"), event}, {QStringLiteral("actor"), labelOf(s.people.value(actor))}};
    if (!target.isEmpty())
        system.insert(QStringLiteral("target"), labelOf(s.people.value(target)));
    m.system = system;
    m.createdAt = at;
    return m;
}

QJsonObject quoteOf(const SocialState &s, const Message &m)
{
    return {{QStringLiteral("id"), m.id},
            {QStringLiteral("author"), labelOf(s.people.value(m.userId))},
            {QStringLiteral("excerpt"), excerptOf(s, m)}};
}

// Fills a chat of the five sample accounts with `count` messages of every
// kind, one every `spacingSecs` up to `now`: system events, text of many
// lengths (hostile markup among it), replies, shared titles, watch
// proposals, polls, reactions and edits; with `unparsable`, message 60 has
// a time that does not parse.
void fillChat(SocialState &s, Circle &c, int count, qint64 spacingSecs, const QDateTime &now, bool unparsable)
{
    const QString demo = QString::fromLatin1(kDemoUser);
    const QString ren = QString::fromLatin1(kSecondMember);
    const QString nameless = QStringLiteral("u-12");
    const QString bold = QStringLiteral("u-13");
    const QString longName = QStringLiteral("u-14");
    // Authors and texts both go round in tens, so a text has the same author wherever it appears.
    // Of ten messages kSecondMember writes four and kDemoUser three.
    const QStringList authors = {demo, ren, ren, bold, demo, nameless, ren, longName, demo, ren};
    const QStringList bodies = {
        QStringLiteral("Anyone up for something slow and strange tonight?"),
        QStringLiteral("Always. The Lighthouse Keeper is still on my list."),
        QStringLiteral("That ending! I need to talk about it."),
        QStringLiteral("<img src=\"http://127.0.0.1:1/track.png\"> <b>x</b>"),
        QStringLiteral("Popcorn is on me 🍿"),
        QStringLiteral("I fell asleep twenty minutes in, no regrets."),
        QStringLiteral("The score did half the work.\nThe other half was the fog."),
        QStringLiteral("👍"),
        QStringLiteral("Saturday works for me. Sunday too, if we start early and nobody brings the long director's cut "
                       "again, because last time we were still watching at two in the morning."),
        QStringLiteral("Agreed."),
    };
    const qint64 contents[] = {101, 201, 103, 104, 102, 106};
    for (int i = 0; i < count; ++i) {
        // Counts back from the end so that the last message falls on `now`. With 80 messages 2700
        // seconds apart, the first is 79 * 2700 = 213300 seconds old, a little over 59 hours.
        const qint64 back = qint64(count - 1 - i) * spacingSecs;
        const QString at = isoAt(now.addSecs(-back));
        // System events fall on 0, 1, 40, 80, 120 and so on: at 40 the quotient 1 is odd and gives
        // "left", at 80 it is 2 and gives "joined". They are messages only; c.members is not
        // touched.
        if (i == 0 || i == 1 || i % 40 == 0) {
            // Ren joined, demo added "<b>x</b>"; then the long name leaves and comes back by turns.
            const QString event = i == 0   ? QStringLiteral("joined")
                                  : i == 1 ? QStringLiteral("added")
                                  : (i / 40) % 2 ? QStringLiteral("left")
                                                 : QStringLiteral("joined");
            const QString actor = i == 0 ? ren : i == 1 ? demo : longName;
            c.messages.append(systemMessage(s, event, actor, i == 1 ? bold : QString(), at));
            continue;
        }
        Message m;
        m.id = s.nextMessage++;
        m.userId = authors[i % authors.size()];
        m.createdAt = unparsable && i == 60 ? QStringLiteral("not-a-time") : at;
        // The kinds are tried in this order and the first match wins. Message 5 shares title 101,
        // message 7 is a watch proposal and message 9 a poll; message 109 fits both of the first
        // two tests and becomes a shared title.
        if (i % 13 == 5) {
            m.refId = contents[(i / 13) % 6];
        } else if (i % 17 == 7) {
            m.kind = QStringLiteral("watch");
            m.refId = contents[(i / 17) % 6];
            m.poll = Poll{QStringLiteral("Watch together?"),
                          {QStringLiteral("Tonight"), QStringLiteral("This weekend"), QStringLiteral("Can't make it")},
                          {{ren, 0}, {bold, 1}}};
        } else if (i % 19 == 9) {
            // The three votes give tallies of 1, 0 and 2, so there is a clear winner and an option
            // nobody chose.
            m.poll = Poll{QStringLiteral("What next?"),
                          {QStringLiteral("Paper Moons"), QStringLiteral("Starfall"), QStringLiteral("Signal Lost")},
                          {{ren, 2}, {nameless, 2}, {demo, 0}}};
        } else {
            m.body = bodies[i % bodies.size()];
            if (i % 23 == 11)
                m.body = m.body->repeated(1 + i % 6);
        }
        // Messages 3, 13, 23 and so on quote the one before. That one has a number ending in 2, so
        // it is never a system event.
        if (i % 10 == 3 && !c.messages.isEmpty())
            m.replyTo = quoteOf(s, c.messages.last());
        // The edit time is two minutes after the message's own. Message 9 fits the pattern as well
        // but is a poll without a body, so it is left unedited.
        if (i % 7 == 2 && m.body)
            m.editedAt = isoAt(now.addSecs(-back + 120));
        // The first test wins when both fit: message 36 gets the heart and the laugh, message 9
        // the thumbs-up.
        if (i % 4 == 0)
            m.reactions = {{QStringLiteral("❤️"), {ren, demo}}, {QStringLiteral("😂"), {nameless}}};
        else if (i % 9 == 0)
            m.reactions = {{QStringLiteral("👍"), {bold, longName, ren}}};
        c.messages.append(m);
    }
    // Everyone starts with the whole chat read, so a caller that wants unread messages has to
    // lower a mark after this call.
    for (const QString &member : c.members)
        c.readMarks.insert(member, newestId(c));
}

// ---------------------------------------------------------------- seed

void seed(SocialState &s, const QString &dataDir)
{
    // Runs its work once per state. Later calls return here, so changes made by requests survive
    // and a different dataDir is ignored.
    if (s.seeded)
        return;
    s.seeded = true;
    s.dataDir = dataDir;
    for (const QJsonValue &v : readJsonObject(dataDir + QStringLiteral("/accounts.json")).value(u"accounts").toArray()) {
        const QJsonObject user = v.toObject().value(u"user").toObject();
        const QString id = user.value(u"id").toString();
        s.people.insert(id, user);
        s.peopleOrder.append(id);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString demo = QString::fromLatin1(kDemoUser);
    const QString ren = QString::fromLatin1(kSecondMember);
    const QString nameless = QStringLiteral("u-12");
    const QString bold = QStringLiteral("u-13");
    const QString longName = QStringLiteral("u-14");

    // Film Club: 80 messages, one every 45 minutes up to now, so the chat
    // runs across midnight at least twice.
    Circle club;
    club.id = kFilmClub;
    club.name = QStringLiteral("Film Club");
    club.inviteCode = QStringLiteral("filmclub-7Q");
    club.owner = demo;
    club.members = {demo, ren, nameless, bold, longName};
    // Must come before the two marks below: it creates the messages they point at and sets all
    // marks to the newest.
    fillChat(s, club, 80, 45 * 60, now, true);
    club.readMarks.insert(demo, club.messages[75].id);
    club.readMarks.insert(longName, club.messages[70].id);
    // The map receives a copy, so the circle has to be complete by now; later changes to the local
    // one would not reach the state.
    s.circles.insert(club.id, club);

    Circle party;
    party.id = kRensParty;
    party.name = QStringLiteral("Ren's Watch Party");
    // Holds an ampersand and a slash, which must be percent-encoded for the code to travel as one
    // part of an address.
    party.inviteCode = QStringLiteral("ren&party/1");
    party.owner = ren;
    party.members = {ren, demo, bold};
    const QStringList partyLines = {QStringLiteral("Friday, my place, bring snacks."), QStringLiteral("<b>x</b> will be there"),
                                    QStringLiteral("Starfall or Starfall: Ember?"), QStringLiteral("Both. Obviously."),
                                    QStringLiteral("See you all at eight.")};
    for (int i = 0; i < partyLines.size(); ++i) {
        Message m;
        m.id = s.nextMessage++;
        m.userId = i % 2 ? bold : ren;
        m.body = partyLines[i];
        // The five lines are 20 minutes apart and end 80 minutes ago: the first is 5 * 1200 + 3600
        // = 9600 seconds old, the last 4800.
        m.createdAt = isoAt(now.addSecs(-qint64(5 - i) * 20 * 60 - 3600));
        party.messages.append(m);
    }
    // The others get no mark, so all five lines are unread for kDemoUser and the three by ren are
    // unread for the third member.
    party.readMarks.insert(ren, newestId(party));
    s.circles.insert(party.id, party);

    Circle dm;
    dm.id = kDirectChat;
    dm.kind = QStringLiteral("dm");
    dm.owner = demo;
    dm.members = {demo, ren};
    const QStringList dmLines = {QStringLiteral("Did you finish The Quiet Orchard?"), QStringLiteral("Last night. Wow."),
                                 QStringLiteral("Told you."), QStringLiteral("Season two when?")};
    for (int i = 0; i < dmLines.size(); ++i) {
        Message m;
        m.id = s.nextMessage++;
        m.userId = i % 2 ? ren : demo;
        m.body = dmLines[i];
        // One line every seven minutes, from 28 minutes ago to 7.
        m.createdAt = isoAt(now.addSecs(-qint64(4 - i) * 7 * 60));
        dm.messages.append(m);
    }
    // The mark stops at the third line, and the fourth is by ren, so one message is unread here.
    dm.readMarks.insert(demo, dm.messages[2].id);
    dm.readMarks.insert(ren, newestId(dm));
    s.circles.insert(dm.id, dm);

    // A circle with one member and no messages: its inbox row has a null last message and sorts
    // after circles that have one.
    Circle quiet;
    quiet.id = kQuietCorner;
    quiet.name = QStringLiteral("Quiet Corner");
    quiet.inviteCode = QStringLiteral("quiet-corner");
    quiet.owner = demo;
    quiet.members = {demo};
    s.circles.insert(quiet.id, quiet);

    Circle late;
    late.id = kLateShift;
    late.name = QStringLiteral("Late Shift");
    late.owner = ren;
    late.members = {ren, demo};
    for (int i = 0; i < 2; ++i) {
        Message m;
        m.id = s.nextMessage++;
        m.userId = ren;
        m.body = i ? QStringLiteral("Midnight screening, anyone?") : QStringLiteral("Made this for the night owls.");
        m.createdAt = isoAt(now.addDays(-3).addSecs(i * 60));
        late.messages.append(m);
    }
    // Both members have read everything, which gives a circle with messages but no unread ones.
    late.readMarks.insert(demo, newestId(late));
    late.readMarks.insert(ren, newestId(late));
    s.circles.insert(late.id, late);

    // The feed: Ren watched six titles today, rated and reviewed; "<b>x</b>"
    // followed; people joined Film Club yesterday; upvotes on one title.
    int n = 0;
    // Numbers the entries as they are added, "a-1" to "a-14", so inserting one in the middle
    // shifts the ids after it.
    const auto add = [&](const QString &verb, const QString &actor, qint64 ago, std::optional<qint64> content,
                         std::optional<qint64> count = std::nullopt, std::optional<qint64> circle = std::nullopt) {
        s.activity.append({QStringLiteral("a-%1").arg(++n), verb, actor, ago, content, count, circle});
    };
    const qint64 watched[] = {101, 201, 103, 104, 102, 106};
    // The first was watched 20 minutes ago and the sixth 20 + 5 * 25 = 145 minutes ago.
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("watched"), ren, 20 * 60 + i * 25 * 60, watched[i]);
    add(QStringLiteral("rated"), ren, 3 * 3600, 103);
    add(QStringLiteral("followed_you"), bold, 5 * 3600, std::nullopt);
    add(QStringLiteral("reviewed"), ren, 26 * 3600, 201);
    add(QStringLiteral("circle_joined"), nameless, 27 * 3600, std::nullopt, std::nullopt, kFilmClub);
    add(QStringLiteral("circle_joined"), longName, 28 * 3600, std::nullopt, std::nullopt, kFilmClub);
    add(QStringLiteral("upvotes"), ren, 30 * 3600, 101, 2);
    add(QStringLiteral("upvotes"), nameless, 31 * 3600, 101, 3);
    add(QStringLiteral("rated"), ren, 3 * 86400, 102, 2);
}

QJsonObject activityJson(TestService &service, const SocialState &s, const ActivitySeed &a, const QString &viewer,
                         const QDateTime &now, const QString &origin)
{
    // The time is worked out from `now`, so an entry keeps its age however long the process runs.
    // Whether the viewer follows the actor is asked only for "followed_you"; the other verbs
    // answer false.
    QJsonObject item{{QStringLiteral("id"), a.id},
                     {QStringLiteral("verb"), a.verb},
                     {QStringLiteral("at"), isoAt(now.addSecs(-a.secondsAgo))},
                     {QStringLiteral("actor"), userJson(s, a.actor, origin)},
                     {QStringLiteral("followedBack"), a.verb == u"followed_you" && accountFollows(service, viewer, a.actor)}};
    if (a.contentId) {
        const QJsonObject content = contentOf(s, *a.contentId);
        const QString poster = content.value(u"poster").toString();
        item.insert(QStringLiteral("content"),
                    QJsonObject{{QStringLiteral("content_id"), *a.contentId},
                                {QStringLiteral("title"), content.value(u"title")},
                                {QStringLiteral("poster"), poster.startsWith(u'/') ? origin + poster : poster}});
    }
    if (a.count)
        item.insert(QStringLiteral("count"), *a.count);
    // The circle may have been removed since seeding, once its last member left; the entry then
    // goes out without it.
    if (a.circleId && s.circles.contains(*a.circleId))
        item.insert(QStringLiteral("circle"),
                    QJsonObject{{QStringLiteral("id"), *a.circleId}, {QStringLiteral("name"), s.circles.value(*a.circleId).name}});
    return item;
}

// ---------------------------------------------------------------- answers

ScriptedResponse refused(int status, const QString &message) { return ScriptedResponse::error(status, message); }

// The message a post's body asks for; a refusal when it asks for none.
std::variant<Message, ScriptedResponse> postedMessage(SocialState &s, Circle &c, const QString &account,
                                                      const QJsonObject &body)
{
    // A poll is looked for first, then a shared title, then text, and members belonging to a later
    // kind are ignored. The message is returned and not stored; the caller appends it.
    Message m;
    m.userId = account;
    m.createdAt = isoAt(QDateTime::currentDateTimeUtc());
    if (body.value(u"poll").isObject()) {
        const QJsonObject poll = body.value(u"poll").toObject();
        Poll p;
        p.question = poll.value(u"question").toString().trimmed();
        // Blank options are dropped before counting, so "A", " " and "B" make a valid poll of two,
        // while "A" and " " are refused.
        for (const QJsonValue &o : poll.value(u"options").toArray())
            if (!o.toString().trimmed().isEmpty())
                p.options.append(o.toString().trimmed());
        if (p.question.isEmpty() || p.options.size() < 2)
            return refused(400, QStringLiteral("A poll needs a question and two options"));
        m.poll = p;
    } else if (body.contains(u"refType")) {
        // A missing or non-numeric id reads as 0 and is refused by the test below. The title
        // itself is not looked up here.
        const qint64 refId = body.value(u"refId").toInteger(0);
        if (body.value(u"refType").toString() != u"content" || refId <= 0)
            return refused(400, QStringLiteral("Only titles can be shared"));
        m.refId = refId;
        if (body.value(u"watch").toBool()) {
            m.kind = QStringLiteral("watch");
            m.poll = Poll{QStringLiteral("Watch together?"),
                          {QStringLiteral("Tonight"), QStringLiteral("This weekend"), QStringLiteral("Can't make it")},
                          {}};
        }
    } else {
        const QString text = body.value(u"body").toString().trimmed();
        if (text.isEmpty())
            return refused(400, QStringLiteral("Write something first"));
        m.body = text;
        // A missing or null value makes this an ordinary message instead of an error.
        if (body.value(u"replyToId").isDouble()) {
            const qint64 replyId = body.value(u"replyToId").toInteger();
            // Only this circle is searched, so a reply cannot quote text from a circle its author
            // may not be in.
            const auto quoted = std::find_if(c.messages.cbegin(), c.messages.cend(),
                                             [&](const Message &q) { return q.id == replyId; });
            if (quoted == c.messages.cend())
                return refused(404, QStringLiteral("That message is gone"));
            m.replyTo = quoteOf(s, *quoted);
        }
    }
    // Numbered last, so a refused post uses up no id.
    m.id = s.nextMessage++;
    return m;
}

ScriptedResponse answerCircle(TestService &service, SocialState &s, const RecordedRequest &r, const QStringList &seg,
                              const QString &account, const QString &origin)
{
    // seg: api social circles <id> [messages|read|leave|members [<userId>]]
    bool numeric = false;
    const qint64 id = seg[3].toLongLong(&numeric);
    // The test must come before the lookup below, since operator[] would create an empty circle
    // for an unknown id.
    if (!numeric || !s.circles.contains(id))
        return refused(404, QStringLiteral("No such circle"));
    Circle &c = s.circles[id];
    // Holds for all the branches that follow, so they need not ask about membership again.
    if (!c.members.contains(account))
        return refused(403, QStringLiteral("You are not in this circle"));
    const QString sub = seg.size() > 4 ? seg[4] : QString();
    const QJsonObject body = r.json().toObject();
    if (seg.size() == 4 && r.method == u"GET")
        return ok(detailJson(s, c, account, origin));
    if (seg.size() == 4 && r.method == u"PATCH") {
        if (c.owner != account)
            return refused(403, QStringLiteral("Only the owner can rename the circle"));
        const QString name = body.value(u"name").toString().trimmed();
        if (name.isEmpty())
            return refused(400, QStringLiteral("Give the circle a name"));
        c.name = name;
        return done();
    }
    if (sub == u"messages" && seg.size() == 5 && r.method == u"GET") {
        std::optional<qint64> before;
        if (r.query.hasQueryItem(QStringLiteral("before"))) {
            bool parsed = false;
            // An id that does not parse is refused, so it is not mistaken for 0, which would give
            // an empty page.
            before = r.query.queryItemValue(QStringLiteral("before")).toLongLong(&parsed);
            if (!parsed)
                return refused(400, QStringLiteral("\"before\" is a message id"));
        }
        return ok(pageJson(s, c, account, before, origin));
    }
    if (sub == u"messages" && seg.size() == 5 && r.method == u"POST") {
        auto made = postedMessage(s, c, account, body);
        if (auto *refusal = std::get_if<ScriptedResponse>(&made))
            return *refusal;
        const Message m = std::get<Message>(made);
        c.messages.append(m);
        // Posting moves the author's mark to the new message, which also marks everything before
        // it as read.
        c.readMarks.insert(account, m.id);
        return ok(QJsonObject{{QStringLiteral("id"), m.id}});
    }
    if (sub == u"read" && seg.size() == 5 && r.method == u"POST") {
        c.readMarks.insert(account, newestId(c));
        return done();
    }
    if (sub == u"leave" && seg.size() == 5 && r.method == u"POST") {
        // Removed first, so that the checks below see who is left: no one means the circle goes,
        // otherwise ownership passes on.
        c.members.removeAll(account);
        c.readMarks.remove(account);
        if (c.members.isEmpty()) {
            // This destroys what c refers to, so the branch has to return without using it again.
            s.circles.remove(id);
            return done();
        }
        // Keeps the owner among the members. In the seeded Film Club, kSecondMember is next in
        // line after kDemoUser.
        if (c.owner == account)
            c.owner = c.members.first();
        if (c.kind != u"dm")
            c.messages.append(systemMessage(s, QStringLiteral("left"), account, {}, isoAt(QDateTime::currentDateTimeUtc())));
        return done();
    }
    if (sub == u"members" && seg.size() == 5 && r.method == u"POST") {
        if (c.kind == u"dm")
            return refused(403, QStringLiteral("You can't add people to a direct chat"));
        const QString userId = body.value(u"userId").toString();
        if (!s.people.contains(userId))
            return refused(404, QStringLiteral("No such person"));
        if (c.members.contains(userId))
            return refused(400, QStringLiteral("Already in this circle"));
        // The direction matters: the person to be added must follow the one who adds, not the
        // other way round.
        if (!accountFollows(service, userId, account))
            return refused(403, QStringLiteral("You can only add people who follow you back."));
        // Read marks are not set for the newcomer, so someone never in the circle before finds its
        // earlier messages counted as unread.
        c.members.append(userId);
        c.messages.append(systemMessage(s, QStringLiteral("added"), account, userId, isoAt(QDateTime::currentDateTimeUtc())));
        return done();
    }
    if (sub == u"members" && seg.size() == 6 && r.method == u"DELETE") {
        if (c.owner != account)
            return refused(403, QStringLiteral("Only the owner can remove people"));
        const QString userId = seg[5];
        // Owners cannot remove themselves this way, because handing ownership on happens in the
        // "leave" branch.
        if (userId == account)
            return refused(400, QStringLiteral("Leave the circle instead"));
        if (!c.members.contains(userId))
            return refused(404, QStringLiteral("Not in this circle"));
        c.members.removeAll(userId);
        c.messages.append(systemMessage(s, QStringLiteral("removed"), account, userId, isoAt(QDateTime::currentDateTimeUtc())));
        return done();
    }
    // Reached for an unknown sub-path and also for a known one with another method, so a wrong
    // method answers 404 too.
    return refused(404, QStringLiteral("Not found"));
}

ScriptedResponse answerMessage(SocialState &s, const RecordedRequest &r, const QStringList &seg, const QString &account)
{
    // seg: api social messages <id> [react|poll-vote]
    bool numeric = false;
    const qint64 id = seg[3].toLongLong(&numeric);
    Circle *c = nullptr;
    // An id that is not a number is treated like one that does not exist.
    Message *m = numeric ? findMessage(s, id, &c) : nullptr;
    if (!m)
        return refused(404, QStringLiteral("That message is gone"));
    if (!c->members.contains(account))
        return refused(403, QStringLiteral("You are not in this circle"));
    const QJsonObject body = r.json().toObject();
    if (seg.size() == 4 && r.method == u"PATCH") {
        if (m->userId != account)
            return refused(403, QStringLiteral("You can only edit your own messages"));
        const QString text = body.value(u"body").toString().trimmed();
        // System events carry their actor as userId and so pass the author test above; this is
        // where editing them is stopped.
        if (text.isEmpty() || m->kind == u"system")
            return refused(400, QStringLiteral("A message needs some text"));
        // Text can also be set on a poll or a shared title, which then has a body beside its other
        // parts.
        m->body = text;
        m->editedAt = isoAt(QDateTime::currentDateTimeUtc());
        return ok(QJsonObject{{QStringLiteral("editedAt"), *m->editedAt}});
    }
    if (seg.size() == 4 && r.method == u"DELETE") {
        if (m->userId != account && c->owner != account)
            return refused(403, QStringLiteral("You can only delete your own messages"));
        // Matches by the id copied earlier. After this m no longer points at the message, so
        // nothing may use it before the return.
        c->messages.removeIf([id](const Message &x) { return x.id == id; });
        return done();
    }
    if (seg.size() == 5 && seg[4] == u"react" && r.method == u"POST") {
        const QString emoji = body.value(u"emoji").toString();
        if (emoji.isEmpty())
            return refused(400, QStringLiteral("Pick an emoji"));
        // The request states the wanted result instead of toggling, so sending it twice changes
        // nothing more. A missing "on" reads as false and withdraws.
        const bool on = body.value(u"on").toBool();
        auto it = std::find_if(m->reactions.begin(), m->reactions.end(), [&](const Reaction &x) { return x.emoji == emoji; });
        if (on) {
            if (it == m->reactions.end())
                m->reactions.append({emoji, {account}});
            else if (!it->users.contains(account))
                it->users.append(account);
        } else if (it != m->reactions.end()) {
            it->users.removeAll(account);
            // An emoji nobody uses any more is dropped, so it is not sent with a count of 0; used
            // again, it goes to the end of the list.
            if (it->users.isEmpty())
                m->reactions.erase(it);
        }
        return done();
    }
    if (seg.size() == 5 && seg[4] == u"poll-vote" && r.method == u"POST") {
        if (!m->poll)
            return refused(400, QStringLiteral("That message has no poll"));
        const QJsonValue option = body.value(u"optionIdx");
        // An explicit null withdraws the vote. A missing member is undefined, not null, and is
        // refused further down.
        if (option.isNull()) {
            m->poll->votes.remove(account);
            return done();
        }
        // Text, a missing member or a fraction such as 1.5 becomes -1 here and fails the range
        // test.
        const qint64 index = option.toInteger(-1);
        if (!option.isDouble() || index < 0 || index >= m->poll->options.size())
            return refused(400, QStringLiteral("No such option"));
        m->poll->votes.insert(account, int(index));
        return done();
    }
    return refused(404, QStringLiteral("Not found"));
}

ScriptedResponse answer(TestService &service, SocialState &s, const RecordedRequest &r, const QStringList &seg,
                        const QString &account, const QString &origin)
{
    // The segments begin with "api" and "social", so index 2 names the area.
    const QString what = seg.size() > 2 ? seg[2] : QString();
    if (what == u"circles" && seg.size() == 3) {
        if (r.method == u"GET") {
            // Pointers into the map spare copying whole chats for the sort. They stay good because
            // the lock is held and no circle is added or removed meanwhile.
            QList<const Circle *> mine;
            for (const Circle &c : s.circles)
                if (c.members.contains(account))
                    mine.append(&c);
            // Newest message first; circles without messages after, newest made first.
            std::stable_sort(mine.begin(), mine.end(), [](const Circle *a, const Circle *b) {
                const QDateTime at = lastAt(*a);
                const QDateTime bt = lastAt(*b);
                // A circle with a readable time goes before one without, whatever their ids. For
                // kDemoUser the fresh order is Film Club, the direct chat, Ren's party, Late Shift
                // and Quiet Corner.
                if (at.isValid() != bt.isValid())
                    return at.isValid();
                if (!at.isValid())
                    return a->id > b->id;
                return at > bt;
            });
            QJsonArray items;
            for (const Circle *c : mine)
                items.append(inboxRow(s, *c, account, origin));
            return ok(QJsonObject{{QStringLiteral("items"), items}});
        }
        if (r.method == u"POST") {
            const QString name = r.json().toObject().value(u"name").toString().trimmed();
            if (name.isEmpty())
                return refused(400, QStringLiteral("Give the circle a name"));
            Circle c;
            c.id = s.nextCircle++;
            c.name = name;
            c.inviteCode = QStringLiteral("circle-%1").arg(c.id);
            c.owner = account;
            c.members = {account};
            s.circles.insert(c.id, c);
            // Tested after the insert, so the circle exists and shows in the next inbox answer
            // either way.
            if (s.createWithoutId)
                return done();
            return ok(QJsonObject{{QStringLiteral("id"), c.id}});
        }
    }
    if (what == u"circles" && seg.size() >= 4)
        return answerCircle(service, s, r, seg, account, origin);
    if (what == u"messages" && seg.size() >= 4)
        return answerMessage(s, r, seg, account);
    if (what == u"search-users" && seg.size() == 3 && r.method == u"GET") {
        const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
        QJsonArray items;
        for (const QString &id : s.peopleOrder) {
            // Empty text finds nobody, unlike a plain substring test, which would match everyone.
            // The asker is never in the results.
            if (q.isEmpty() || id == account)
                continue;
            const QJsonObject user = s.people.value(id);
            const bool hit = user.value(u"name").toString().contains(q, Qt::CaseInsensitive)
                             || user.value(u"displayUsername").toString().contains(q, Qt::CaseInsensitive)
                             || user.value(u"username").toString().contains(q, Qt::CaseInsensitive);
            if (hit)
                items.append(userJson(s, id, origin));
        }
        return ok(QJsonObject{{QStringLiteral("items"), items}});
    }
    if (what == u"activity" && seg.size() == 3 && r.method == u"GET") {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray items;
        // An account does not see its own doings in its feed.
        for (const ActivitySeed &a : s.activity)
            if (a.actor != account)
                items.append(activityJson(service, s, a, account, now, origin));
        return ok(QJsonObject{{QStringLiteral("items"), items}});
    }
    if (what == u"unread" && seg.size() == 3 && r.method == u"GET") {
        // Adds up the same counts the inbox rows show. On a fresh state kDemoUser gets 3 + 5 + 1 =
        // 9.
        int total = 0;
        for (const Circle &c : s.circles)
            if (c.members.contains(account))
                total += unreadOf(c, account);
        return ok(QJsonObject{{QStringLiteral("unread"), total}});
    }
    if (what == u"dm" && seg.size() == 4 && r.method == u"POST") {
        const QString other = seg[3];
        if (!s.people.contains(other))
            return refused(404, QStringLiteral("No such person"));
        if (other == account)
            return refused(400, QStringLiteral("You can't message yourself"));
        // An existing direct chat is reused, so asking again gives the same id. One that a person
        // has left has a single member, fails the size test and leads to a new chat.
        for (const Circle &c : s.circles)
            if (c.kind == u"dm" && c.members.size() == 2 && c.members.contains(account) && c.members.contains(other))
                return ok(QJsonObject{{QStringLiteral("id"), c.id}});
        Circle c;
        c.id = s.nextCircle++;
        c.kind = QStringLiteral("dm");
        c.owner = account;
        c.members = {account, other};
        s.circles.insert(c.id, c);
        return ok(QJsonObject{{QStringLiteral("id"), c.id}});
    }
    return refused(404, QStringLiteral("Not found"));
}

bool isSocialPath(const QString &path)
{
    if (!path.startsWith(u"/svc/api/social/"))
        return false;
    // Follows and relationships are the profile routes'.
    return !path.startsWith(u"/svc/api/social/follow/") && !path.startsWith(u"/svc/api/social/relationship/");
}

// Finds the scripted failure for a request: the entries of its method are gathered first, and
// among those the longest matching path wins. A failure for one circle thus outranks one for all
// circles.
std::optional<SocialState::Failure> failureFor(const SocialState &s, const RecordedRequest &request)
{
    QHash<QString, SocialState::Failure> ofMethod;
    for (auto it = s.failures.cbegin(); it != s.failures.cend(); ++it) {
        // Splits a key such as "POST /api/social/circles" at its first blank into method and path.
        const qsizetype blank = it.key().indexOf(u' ');
        if (it.key().left(blank) == request.method)
            ofMethod.insert(it.key().mid(blank + 1), it.value());
    }
    // Dropping four characters removes "/svc", since the scripted paths start at "/api".
    return longestPrefix(ofMethod, request.path.mid(4));
}

// Runs one request for `account` under the state's lock.
ScriptedResponse handle(TestService &service, const RecordedRequest &request, const QString &account,
                        const QString &origin)
{
    auto state = socialState(service);
    // Held until the reply is built, so requests to one service run one after another and none
    // sees a half-made change.
    std::lock_guard lock(state->mutex);
    seed(*state, service.dataDir());
    const std::optional<SocialState::Failure> failure = failureFor(*state, request);
    ScriptedResponse reply;
    // Signing in comes before scripted failures: a guest gets 401 even on a path set to fail.
    if (!isSignedInAccount(account))
        reply = refused(401, QStringLiteral("Sign in required"));
    else if (failure && !failure->afterApplying)
        reply = refused(failure->status, failure->message);
    else
        reply = answer(service, *state, request, requestSegments(request), account, origin);
    // A request that was refused on its own account keeps that status; only a success is turned
    // into the scripted failure.
    if (failure && failure->afterApplying && reply.status < 400)
        reply = refused(failure->status, failure->message);
    // Applies to refusals and failures as well. The wait is only noted in the reply, so it is not
    // spent here under the lock.
    if (const std::optional<int> delay = longestPrefix(state->delays, request.path.mid(4)))
        reply.delayMs = *delay;
    return reply;
}

} // namespace

std::optional<ScriptedResponse> socialRoute(TestService &service, const RecordedRequest &request, const QString &origin)
{
    // No value tells the caller that the path belongs to other routes.
    if (!isSocialPath(request.path))
        return std::nullopt;
    return handle(service, request, sessionAccount(service, request), origin);
}

void setSocialDelay(TestService &service, const QString &apiPath, int ms)
{
    auto state = socialState(service);
    std::lock_guard lock(state->mutex);
    // Zero or less takes the delay away again. The path must match the one it was set with
    // exactly, though a delay covers everything below its path.
    if (ms <= 0)
        state->delays.remove(apiPath);
    else
        state->delays.insert(apiPath, ms);
}

void setSocialFailure(TestService &service, const QString &method, const QString &apiPath, int status,
                      bool afterApplying, const QString &message)
{
    auto state = socialState(service);
    std::lock_guard lock(state->mutex);
    // Upper case here, because failureFor compares the method part exactly with that of the
    // request.
    const QString key = method.toUpper() + u' ' + apiPath;
    // Status 0 clears the entry for this method and path.
    if (status == 0)
        state->failures.remove(key);
    else
        state->failures.insert(key, {status, afterApplying, message});
}

qint64 seedSocialBenchmarkCircle(TestService &service, int count)
{
    auto state = socialState(service);
    std::lock_guard lock(state->mutex);
    // Seeded first, so the ids of the sample messages stay the same whether or not a long chat is
    // added.
    seed(*state, service.dataDir());
    Circle c;
    c.id = state->nextCircle++;
    c.name = QStringLiteral("Long Haul (%1)").arg(count);
    c.inviteCode = QStringLiteral("long-haul-%1").arg(c.id);
    c.owner = QString::fromLatin1(kDemoUser);
    c.members = {QString::fromLatin1(kDemoUser), QString::fromLatin1(kSecondMember), QStringLiteral("u-12"),
                 QStringLiteral("u-13"), QStringLiteral("u-14")};
    // One message every 20 minutes up to now: with 1000 of them the first is 999 * 1200 = 1198800
    // seconds old, nearly 14 days.
    fillChat(*state, c, count, 20 * 60, QDateTime::currentDateTimeUtc(), false);
    state->circles.insert(c.id, c);
    return c.id;
}

void setSocialCreateWithoutId(TestService &service, bool without)
{
    auto state = socialState(service);
    std::lock_guard lock(state->mutex);
    state->createWithoutId = without;
}

// Posts for an account without a cookie or a connection and returns the status. The account still
// has to be a member, and scripted failures apply as they would to a client's request.
int socialPostAs(TestService &service, const QString &account, qint64 circleId, const QJsonObject &body)
{
    RecordedRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/svc/api/social/circles/%1/messages").arg(circleId);
    // Needed besides path: the route is chosen by path, but requestSegments reads the target.
    request.target = request.path.toUtf8();
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.receivedAt = QDateTime::currentDateTimeUtc();
    return handle(service, request, account, service.origin()).status;
}

void startSocialChatter(TestService &service, int seconds)
{
    if (seconds <= 0)
        return;
    // The thread runs without end and is detached, so the service it refers to must live until the
    // process exits.
    std::thread([&service, seconds] {
        static const QStringList lines = {
            QStringLiteral("Anyone still up?"),
            QStringLiteral("Just started Paper Moons, no spoilers please"),
            QStringLiteral("That soundtrack 🎶"),
            QStringLiteral("<b>x</b> is not bold here, right?"),
            QStringLiteral("Ok this twist I did not see coming"),
            QStringLiteral("Adding Starfall to the list for Saturday"),
        };
        for (int n = 0;; ++n) {
            // Waiting comes first, so the earliest line appears after one full interval.
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            // The running number keeps repeated lines apart: after six lines the first comes back,
            // now ending in "(7)".
            const QString line = lines[n % lines.size()] + QStringLiteral(" (%1)").arg(n + 1);
            socialPostAs(service, QString::fromLatin1(kSecondMember), kFilmClub, QJsonObject{{QStringLiteral("body"), line}});
        }
    }).detach();
}

} // namespace qvtest
