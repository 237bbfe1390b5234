#include "circle_records.h"

#include "json_read.h"
#include "site.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <ctime>

using namespace qv;

namespace {

QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// Runs the body with the process in a time zone of its own.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

TEST(CircleRecords, ReadingDefaultsAndWrongTypes)
{
    const CircleMessage empty = CircleMessage::fromJson({});
    EXPECT_EQ(empty.kind, QStringLiteral("text"));
    EXPECT_EQ(empty.author, SocialUser::fromJson({}));
    EXPECT_FALSE(empty.body || empty.systemLine || empty.ref || empty.poll || empty.replyTo);
    EXPECT_TRUE(empty.reactions.isEmpty());

    // Nested records other than the author read only from objects; list
    // entries that are not objects are skipped; numbers are truncated.
    const CircleMessage lenient = CircleMessage::fromJson(parse(
        R"({"id": 7.9, "author": null, "ref": "x", "poll": [1], "replyTo": 3,
            "reactions": [1, {"emoji": "👍", "count": 2, "mine": true}, "x"]})"));
    EXPECT_EQ(lenient.id, 7);
    EXPECT_FALSE(lenient.ref || lenient.poll || lenient.replyTo);
    ASSERT_EQ(lenient.reactions.size(), 1);
    EXPECT_EQ(lenient.reactions[0], (MessageReaction{QStringLiteral("👍"), 2, true}));

    const char *failing[] = {
        R"({"author": "Ann"})",
        R"({"author": 3})",
        R"({"body": 5})",
        R"({"id": "7"})",
        R"({"reactions": {}})",
        R"({"author": {"name": 1}})",
        R"({"system": {"event": "joined", "actor": 2}})",
    };
    for (const char *json : failing)
        EXPECT_THROW(CircleMessage::fromJson(parse(json)), JsonTypeError) << json;
    EXPECT_THROW(CircleListItem::fromJson(parse(R"({"memberAvatars": "x"})")), JsonTypeError);
    EXPECT_THROW(CircleListItem::fromJson(parse(R"({"unread": "3"})")), JsonTypeError);
    EXPECT_THROW(ActivityItem::fromJson(parse(R"({"content": {"content_id": "9"}})")), JsonTypeError);
    // A member of the wrong shape fails the whole detail; one that is no object is skipped.
    for (const char *json : {R"({"members": [{"id": 5}]})", R"({"members": [{"name": ["x"]}]})",
                             R"({"members": [{"id": "u1", "role": 1}]})", R"({"members": "u1"})"})
        EXPECT_THROW(CircleDetail::fromJson(parse(json)), JsonTypeError) << json;
    EXPECT_EQ(CircleDetail::fromJson(parse(R"({"members": [7, null, {"id": "u1"}]})")).members.size(), 1);
}

TEST(CircleRecords, UsersLabelsAndInitials)
{
    const struct {
        const char *json;
        const char *label;
        const char *initial;
    } cases[] = {
        {R"({"name": " Ann ", "displayUsername": " ann_b "})", "ann_b", "A"},
        {R"({"name": "Ann", "displayUsername": null, "username": "annie"})", "annie", "A"},
        {R"({"name": "Ann", "displayUsername": "  "})", "Ann", "A"},
        {R"({"name": "  "})", "Someone", "S"},
        {R"({"name": "émile"})", "émile", "É"},
        // The first character whole: a skin tone stays with its emoji, an
        // accent with its letter.
        {R"({"name": "👍🏽 fan"})", "👍🏽 fan", "👍🏽"},
        {"{\"name\": \"e\\u0301mile\"}", "e\u0301mile", "E\u0301"},
    };
    for (const auto &c : cases) {
        const SocialUser user = SocialUser::fromJson(parse(c.json));
        EXPECT_EQ(user.label(), QString::fromUtf8(c.label)) << c.json;
        EXPECT_EQ(user.initial(), QString::fromUtf8(c.initial)) << c.json;
    }
    EXPECT_EQ(CircleListItem::fromJson(parse(R"({"name": ""})")).initial(), QStringLiteral("?"));
    EXPECT_EQ(CircleListItem::fromJson(parse(R"({"name": "🎬 Film club"})")).initial(), QStringLiteral("🎬"));
}

TEST(CircleRecords, InboxRowSubtitles)
{
    const struct {
        const char *kind;
        const char *author;
        const char *preview;
        const char *subtitle;
    } cases[] = {
        {"dm", "Ann", "  ", "Say something"},
        {"circle", "Ann", nullptr, "No messages yet"},
        {"circle", " Ann ", " hi ", "Ann: hi"},
        {"dm", "Ann", "hi", "hi"},
        {"circle", " ", "hi", "hi"},
        {"circle", nullptr, "hi", "hi"},
    };
    for (const auto &c : cases) {
        QJsonObject last;
        if (c.author)
            last.insert(QStringLiteral("author"), QString::fromUtf8(c.author));
        if (c.preview)
            last.insert(QStringLiteral("preview"), QString::fromUtf8(c.preview));
        const CircleListItem row = CircleListItem::fromJson(
            {{QStringLiteral("kind"), QString::fromUtf8(c.kind)}, {QStringLiteral("lastMessage"), last}});
        EXPECT_EQ(row.subtitle(), QString::fromUtf8(c.subtitle)) << c.kind << " " << (c.preview ? c.preview : "none");
    }
}

TEST(CircleRecords, StoredFormsReadBackAndKeepTheirKeyOrder)
{
    CircleMessage message = CircleMessage::fromJson(parse(R"({
        "id": 12, "userId": "u1",
        "author": {"id": "u1", "name": "Ann", "username": "ann", "image": "https://cdn.example/a.png"},
        "kind": "system", "body": "  spaced  ",
        "system": {"event": "added", "actor": " Ann "},
        "ref": {"type": "content", "id": 5, "title": "Starfall"},
        "poll": {"question": "Which?", "options": [{"label": "A", "votes": 1}, {"label": "B"}], "totalVotes": 1},
        "replyTo": {"id": 3, "author": " Bo ", "excerpt": " hi "},
        "createdAt": "2026-03-01T10:00:00Z"})"));
    EXPECT_EQ(message.systemLine, QStringLiteral("Ann added someone"));
    EXPECT_EQ(message.body, QStringLiteral("  spaced  "));
    EXPECT_FALSE(message.poll->myVote.has_value());
    EXPECT_EQ(message.replyTo->author, QStringLiteral("Bo"));

    const JsonOrderedObject stored = message.toJson();
    EXPECT_EQ(stored.names(), (QStringList{"id", "userId", "author", "kind", "body", "systemLine", "ref", "poll",
                                           "replyTo", "reactions", "createdAt"}));
    // The text itself keeps that order (a QJsonObject would sort it) and an
    // absent vote is written as null.
    const QByteArray text = stored.text();
    EXPECT_TRUE(text.startsWith(R"({"id":12,"userId":"u1","author":{"id":"u1","name":"Ann","displayUsername":"ann",)"))
        << text.constData();
    EXPECT_TRUE(text.contains(R"("myVote":null,"totalVotes":1)")) << text.constData();
    EXPECT_TRUE(text.contains(R"("reactions":[],"createdAt")")) << text.constData();

    const CircleMessage back = CircleMessage::fromJson(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(back, message);
    EXPECT_EQ(back.systemLine, QStringLiteral("Ann added someone"));

    // An inbox row without a last message stores none; avatars keep only a
    // name and a picture.
    const CircleListItem row = CircleListItem::fromJson(parse(R"({"id": 4, "kind": "dm", "name": "Bo",
        "memberAvatars": [{"id": "u2", "name": "Bo", "username": "bo", "image": "https://x/b.png"}, {"name": "Cy"}]})"));
    const JsonOrderedObject rowStored = row.toJson();
    EXPECT_EQ(rowStored.names(), (QStringList{"id", "kind", "name", "memberCount", "memberAvatars", "unread", "isOwner"}));
    EXPECT_EQ(QJsonDocument::fromJson(rowStored.text()).object().value("memberAvatars").toArray().at(0).toObject().keys(),
              (QStringList{"image", "name"}));
    EXPECT_EQ(CircleListItem::fromJson(rowStored.object()), row);

    CircleListItem withLast = row;
    withLast.lastAt = QStringLiteral("2026-03-01T10:00:00Z");
    EXPECT_TRUE(withLast.toJson().text().endsWith(R"("lastMessage":{"at":"2026-03-01T10:00:00Z"}})"));
    EXPECT_EQ(CircleListItem::fromJson(withLast.toJson().object()), withLast);
}

TEST(CircleRecords, SystemLines)
{
    const struct {
        const char *json;
        std::optional<const char *> line;
    } cases[] = {
        {R"({"system": {"event": "joined", "actor": "Ann"}})", "Ann joined the circle"},
        {R"({"system": {"event": "left"}})", "Someone left the circle"},
        {R"({"system": {"event": "removed", "actor": "Ann", "target": " Bo "}})", "Ann removed Bo"},
        {R"({"system": {"event": "added", "actor": "", "target": ""}})", " added "},
        {R"({"system": {"event": "renamed", "actor": "Ann"}, "systemLine": "kept?"})", std::nullopt},
        {R"({"system": "joined", "systemLine": "Stored line"})", "Stored line"},
    };
    for (const auto &c : cases) {
        const CircleMessage message = CircleMessage::fromJson(parse(c.json));
        if (c.line)
            EXPECT_EQ(message.systemLine, QString::fromUtf8(*c.line)) << c.json;
        else
            EXPECT_FALSE(message.systemLine.has_value()) << c.json;
    }
}

TEST(CircleRecords, Excerpts)
{
    const QString a80(80, u'a');
    const QString a81(81, u'a');
    // An emoji whose two halves sit at units 78 and 79: the cut falls before it.
    const QString straddling = QString(78, u'a') + QStringLiteral("😀") + QString(5, u'b');
    // A letter with its accent at units 78-79.
    const QString accent = QString(78, u'a') + QStringLiteral("e\u0301") + QString(5, u'b');
    const auto withBody = [](const QString &body) {
        CircleMessage m;
        m.body = body;
        return m;
    };
    CircleMessage shared;
    shared.ref = MessageRef{QStringLiteral("content"), 5, QStringLiteral("Starfall")};
    CircleMessage untitled;
    untitled.ref = MessageRef{QStringLiteral("content"), 5};
    CircleMessage poll;
    poll.poll = MessagePoll{};
    poll.ref = shared.ref;
    CircleMessage watch = poll;
    watch.kind = QStringLiteral("watch");

    const struct {
        const char *name;
        CircleMessage message;
        QString excerpt;
    } cases[] = {
        {"80 characters", withBody(a80), a80},
        {"81 characters", withBody(a81), QString(79, u'a') + QStringLiteral("…")},
        {"padded 80", withBody(QStringLiteral("  ") + a80 + QStringLiteral("\n")), a80},
        {"emoji at the cut", withBody(straddling), QString(78, u'a') + QStringLiteral("…")},
        {"accent at the cut", withBody(accent), QString(78, u'a') + QStringLiteral("…")},
        {"nothing", CircleMessage{}, QStringLiteral("Shared a title")},
        {"blank body", withBody(QStringLiteral("   ")), QStringLiteral("Shared a title")},
        {"shared title", shared, QStringLiteral("Starfall")},
        {"untitled share", untitled, QStringLiteral("Shared a title")},
        {"poll", poll, QStringLiteral("Poll")},
        {"watch", watch, QStringLiteral("Watch together")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.message.excerpt(), c.excerpt) << c.name;
}

TEST(CircleRecords, PollVotes)
{
    const MessagePoll none{QStringLiteral("Which?"), {{"A", 2}, {"B", 0}, {"C", 1}}, std::nullopt, 3};
    const MessagePoll onA = none.withVote(0);
    EXPECT_EQ(onA.options[0].votes, 3);
    EXPECT_EQ(onA.totalVotes, 4);
    EXPECT_EQ(onA.myVote, 0);
    EXPECT_EQ(onA.withVote(0), onA);
    EXPECT_EQ(none.withVote(std::nullopt), none);

    const MessagePoll onC = onA.withVote(2);
    EXPECT_EQ(onC.options[0].votes, 2);
    EXPECT_EQ(onC.options[2].votes, 2);
    EXPECT_EQ(onC.totalVotes, 4);

    const MessagePoll withdrawn = onC.withVote(std::nullopt);
    EXPECT_EQ(withdrawn.options[2].votes, 1);
    EXPECT_EQ(withdrawn.totalVotes, 3);
    EXPECT_FALSE(withdrawn.myVote.has_value());
    EXPECT_EQ(withdrawn.question, none.question);
}

TEST(CircleRecords, ActivityGroupsAndPhrases)
{
    const auto item = [](const char *json) { return ActivityItem::fromJson(parse(json)); };
    const QList<ActivityItem> feed = {
        item(R"({"id": "1", "verb": "upvotes", "count": 2, "actor": {"id": "a"}, "content": {"content_id": 7, "poster": "https://x/7.jpg"}, "at": "2026-03-01T09:00:00Z"})"),
        item(R"({"id": "2", "verb": "watched", "actor": {"id": "a"}, "content": {"posterUrl": "https://x/1.jpg", "poster": 5}, "at": "2026-03-01T08:00:00Z"})"),
        item(R"({"id": "3", "verb": "upvotes", "count": 3, "actor": {"id": "b"}, "content": {"content_id": 7}, "at": "2026-03-01T08:30:00Z"})"),
        item(R"({"id": "4", "verb": "watched", "count": 3, "actor": {"id": "a"}, "content": {"poster": "https://x/2.jpg"}, "at": "2026-03-01T07:00:00Z"})"),
        item(R"({"id": "5", "verb": "circle_joined", "actor": {"id": "c"}, "circle": {"id": 1, "name": "Film club"}, "at": "2026-02-01T07:00:00Z"})"),
        item(R"({"id": "6", "verb": "circle_joined", "actor": {"id": "c"}, "at": "2026-02-01T06:00:00Z"})"),
        item(R"({"id": "7", "verb": "circle_joined", "actor": {"id": "c"}, "at": "2026-02-01T05:00:00Z"})"),
        // 08:30:00.5Z: earlier than 09:00Z, though its text sorts after it.
        item(R"({"id": "8", "verb": "followed_you", "actor": {"id": "d"}, "at": "2026-03-01T10:30:00.5+02:00"})"),
        item(R"({"id": "9", "verb": "upvotes", "at": "soon"})"),
        item(R"({"id": "10", "verb": "poked", "at": "2026-03-01T06:00:00Z"})"),
    };
    const QList<ActivityGroup> groups = groupActivity(feed);
    QStringList keys, phrases;
    for (const ActivityGroup &g : groups) {
        keys << g.key;
        phrases << g.phrase();
    }
    EXPECT_EQ(keys, (QStringList{"upvotes-7", "d-followed_you", "a-watched", "x-poked", "c-circle_joined", "upvotes-9"}));
    EXPECT_EQ(phrases, (QStringList{"got 5 upvotes", "started following you", "watched 4 titles", "poked",
                                    "3 people joined your circles", "got 1 upvote"}));
    EXPECT_EQ(groups[0].latest, QStringLiteral("2026-03-01T09:00:00Z"));
    EXPECT_EQ(groups[1].latest, QStringLiteral("2026-03-01T10:30:00.5+02:00"));
    EXPECT_EQ(groups[2].allPosters(), (QStringList{"https://x/1.jpg", "https://x/2.jpg"}));
    EXPECT_EQ(groups[2].lead().id, QStringLiteral("2"));

    const struct {
        const char *json;
        const char *item;
        const char *group;
    } phrasesTable[] = {
        {R"({"verb": "upvotes", "count": 1})", "got 1 upvotes", "got 1 upvote"},
        {R"({"verb": "upvotes"})", "got 0 upvotes", "got 1 upvote"},
        {R"({"verb": "rated"})", "rated 1 title", "rated a title"},
        {R"({"verb": "rated", "count": 3})", "rated 3 titles", "rated 3 titles"},
        {R"({"verb": "reviewed", "count": 1})", "reviewed 1 title", "reviewed a title"},
        {R"({"verb": "circle_joined"})", "joined your circle", "joined your circle"},
        {R"({"verb": "circle_joined", "circle": {"name": "Film club"}})", "joined Film club", "joined Film club"},
    };
    for (const auto &c : phrasesTable) {
        const ActivityItem one = item(c.json);
        EXPECT_EQ(one.phrase(), QString::fromUtf8(c.item)) << c.json;
        EXPECT_EQ(groupActivity({one}).first().phrase(), QString::fromUtf8(c.group)) << c.json;
    }
}

TEST(CircleRecords, AgesOnTheClock)
{
    ScopedVirtualClock clock;
    clock->setNow(QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC));
    const struct {
        const char *at;
        const char *ago;
    } cases[] = {
        {"2026-03-20T11:59:01Z", "now"},
        {"2026-03-20T12:05:00Z", "now"},
        {"2026-03-20T11:59:00Z", "1m"},
        {"2026-03-20T11:00:01Z", "59m"},
        {"2026-03-20T13:00:00+02:00", "1h"},
        {"2026-03-19T12:00:01Z", "23h"},
        {"2026-03-13T12:00:01Z", "6d"},
        {"2026-03-13T12:00:00Z", "1w"},
        {"2026-02-20T12:00:00.250Z", "3w"},
        {"yesterday", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(circleAgo(QString::fromUtf8(c.at)), QString::fromUtf8(c.ago)) << c.at;
}

TEST(CircleRecords, DaysAndTimesInLocalTime)
{
    // Berlin: summer time starts on 29 March 2026, a day of 23 hours.
    ZoneScope zone("Europe/Berlin");
    ScopedVirtualClock clock;
    const auto local = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toUTC();
    };
    clock->setNow(local(2026, 3, 30, 0, 30));
    const struct {
        QDate date;
        const char *label;
    } days[] = {
        {QDate(2026, 3, 30), "Today"},
        // Only 23 hours lie between the starts of these two days.
        {QDate(2026, 3, 29), "Yesterday"},
        {QDate(2026, 3, 28), "Saturday"},
        {QDate(2026, 3, 24), "Tuesday"},
        {QDate(2026, 3, 23), "23 March"},
        {QDate(2026, 3, 22), "22 March"},
        {QDate(2026, 4, 2), "2 April"},
        {QDate(2025, 12, 31), "31 December 2025"},
    };
    for (const auto &c : days)
        EXPECT_EQ(dayLabel(c.date), QString::fromUtf8(c.label)) << c.label;

    const struct {
        const char *createdAt;
        std::optional<QDate> day;
        const char *time;
    } messages[] = {
        {"2026-03-29T22:05:00Z", QDate(2026, 3, 30), "12:05 AM"},
        {"2026-03-29T10:00:00Z", QDate(2026, 3, 29), "12:00 PM"},
        {"2026-03-29T15:40:30.5+02:00", QDate(2026, 3, 29), "3:40 PM"},
        {"2026-03-27T23:30:00Z", QDate(2026, 3, 28), "12:30 AM"},
        {"not a time", std::nullopt, ""},
    };
    for (const auto &c : messages) {
        CircleMessage m;
        m.createdAt = QString::fromUtf8(c.createdAt);
        EXPECT_EQ(m.day(), c.day) << c.createdAt;
        EXPECT_EQ(m.timeLabel(), QString::fromUtf8(c.time)) << c.createdAt;
    }
}

TEST(CircleRecords, InviteLinksAndMembers)
{
    const CircleDetail detail = CircleDetail::fromJson(parse(R"({"id": 3, "name": " Club ", "inviteCode": "a/../b?x",
        "members": [{"id": "u1", "name": "Ann", "role": "owner"}, {"id": "u2", "name": "Bo"}, 5]})"));
    EXPECT_EQ(detail.inviteUrl(), site::origin() + QStringLiteral("/circles/join/a%2F..%2Fb%3Fx"));
    ASSERT_EQ(detail.members.size(), 2);
    EXPECT_EQ(detail.members[0].role, QStringLiteral("owner"));
    EXPECT_EQ(detail.members[1].role, QStringLiteral("member"));
    EXPECT_EQ(detail.members[1].user.name, QStringLiteral("Bo"));
    for (const char *code : {"", ".", ".."}) {
        CircleDetail d;
        d.inviteCode = QString::fromUtf8(code);
        EXPECT_FALSE(d.inviteUrl().has_value()) << code;
    }
    EXPECT_FALSE(CircleDetail{}.inviteUrl().has_value());
}

TEST(CircleRecords, RepeatedAuthorsShareOneCopyAndKeepTheirValues)
{
    // Each message read on its own, as the pages come: no strings shared yet.
    const auto message = [](int id, const char *userId, const char *name, const char *quoted) {
        QJsonObject json{{"id", id},
                         {"userId", userId},
                         {"author", QJsonObject{{"id", userId}, {"name", name}, {"image", "/a/x.png"}}},
                         {"kind", "text"},
                         {"body", "hi"},
                         {"createdAt", "2026-03-05T10:00:00Z"}};
        if (quoted)
            json.insert(QStringLiteral("replyTo"), QJsonObject{{"id", 1}, {"author", quoted}, {"excerpt", "hi"}});
        return CircleMessage::fromJson(json);
    };
    const QString longName(10000, u'n');
    QList<CircleMessage> messages{
        message(1, "u-1", qPrintable(longName), nullptr),
        message(2, "u-2", "Ren", nullptr),
        message(3, "u-1", qPrintable(longName), "Ren"),
        message(4, "u-2", "Ren Again", "Ren"), // renamed since: kept as it is
        message(5, "u-1", qPrintable(longName), nullptr),
    };
    const QList<CircleMessage> read = messages;
    shareRepeatedAuthors(messages);
    EXPECT_EQ(messages, read) << "nothing read changes";
    // Read through a const list: a change through -> would copy an author.
    const QList<CircleMessage> &shared = messages;
    EXPECT_TRUE(shared[2].author.isSharedWith(shared[0].author));
    EXPECT_TRUE(shared[4].author.isSharedWith(shared[0].author));
    EXPECT_FALSE(shared[3].author.isSharedWith(shared[1].author));
    EXPECT_TRUE(shared[4].userId.isSharedWith(shared[4].author->id));
    EXPECT_EQ(shared[3].author->name, QStringLiteral("Ren Again"));
    EXPECT_TRUE(messages[3].replyTo->author.isSharedWith(messages[2].replyTo->author));
    EXPECT_TRUE(messages[4].kind.isSharedWith(messages[0].kind));
    // The list copied before holds its quotes as read: the change went to
    // the shared list's own copy of the quote.
    EXPECT_FALSE(read[3].replyTo->author.isSharedWith(read[2].replyTo->author));
    EXPECT_EQ(read[3].replyTo->author, QStringLiteral("Ren"));

    // System messages of one sentence share it; another sentence stays its own.
    const auto event = [&longName](int id, const char *event) {
        return CircleMessage::fromJson(QJsonObject{{"id", id},
                                                   {"kind", "system"},
                                                   {"system", QJsonObject{{"event", event}, {"actor", longName}}},
                                                   {"createdAt", "2026-03-05T10:00:00Z"}});
    };
    QList<CircleMessage> events{event(6, "left"), event(7, "joined"), event(8, "left")};
    const QList<CircleMessage> readEvents = events;
    shareRepeatedAuthors(events);
    EXPECT_EQ(events, readEvents);
    EXPECT_EQ(*events[2].systemLine, longName + QStringLiteral(" left the circle"));
    EXPECT_TRUE(events[2].systemLine->isSharedWith(*events[0].systemLine));
    EXPECT_FALSE(events[1].systemLine->isSharedWith(*events[0].systemLine));
}
