// The chat cache against the real preferences file, on the virtual clock.
#include "../../auth/auth_test_support.h"

#include "app_storage.h"
#include "circle_cache.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

using namespace qv;
using namespace qvtest;

namespace {

// Works on two levels: `cache()` is what the process holds in memory, `stored()` and `store()`
// reach past it to the saved value. Tests change one side and check the other.
class CircleCacheTest : public ServiceFixture {
protected:
    // The base reset comes first and then the cache instance is dropped, so each test starts with
    // a cache that has not loaded anything yet.
    void resetAll() override
    {
        ServiceFixture::resetAll();
        CircleCache::resetInstance();
    }
    static CircleCache &cache() { return CircleCache::instance(); }
    static QString key() { return QString::fromLatin1(CircleCache::kKey); }
    static std::optional<QString> storedText() { return AppStorage::prefs()->string(key()); }
    // A missing or unreadable value gives an empty object, so lookups in it give defaults and the
    // checks fail without crashing.
    static QJsonObject stored() { return QJsonDocument::fromJson(storedText().value_or(QString()).toUtf8()).object(); }
    static void store(const QByteArray &text) { AppStorage::prefs()->setValue(key(), QString::fromUtf8(text)); }
    // A fresh process: the cache reads the stored value again.
    static void restart() { CircleCache::resetInstance(); }

    static CircleMessage message(qint64 id, const QString &body = QStringLiteral("hi"))
    {
        CircleMessage m;
        m.id = id;
        m.userId = QStringLiteral("u-2");
        m.author->id = QStringLiteral("u-2");
        m.author->name = QStringLiteral("Ines");
        m.body = body;
        m.createdAt = QStringLiteral("2026-01-01T12:00:00Z");
        return m;
    }
    // Ids rise from `from` to `from + n - 1`, oldest first, the order in which chat pages arrive.
    static QList<CircleMessage> messages(qint64 from, int n, const QString &body = QStringLiteral("hi"))
    {
        QList<CircleMessage> out;
        for (int i = 0; i < n; ++i)
            out.append(message(from + i, body));
        return out;
    }
    static CircleListItem row(qint64 id, const QString &name = QStringLiteral("Club"))
    {
        CircleListItem r;
        r.id = id;
        r.name = name;
        r.lastPreview = QStringLiteral("see you");
        return r;
    }

    // Time stands still unless a test moves it, which makes the stamps exact enough to compare by
    // value.
    ScopedVirtualClock time;
};

} // namespace

TEST_F(CircleCacheTest, KeepsTheNewestFortyMessages)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    finish(cache().load());
    // For 41 messages the ids are 100 to 140. The oldest, 100, is dropped, so 101 to 140 stay.
    // Saving no messages still leaves a cached chat, an empty one, which is different from no chat
    // at all.
    const struct {
        int given;
        int kept;
    } cases[] = {{41, 40}, {40, 40}, {3, 3}, {0, 0}};
    for (const auto &c : cases) {
        finish(cache().saveMessages(7, messages(100, c.given)));
        const std::optional<QList<CircleMessage>> kept = cache().messagesFor(7);
        ASSERT_TRUE(kept) << c.given;
        ASSERT_EQ(kept->size(), c.kept) << c.given;
        if (c.kept > 0) {
            EXPECT_EQ(kept->last().id, 100 + c.given - 1);
            EXPECT_EQ(kept->first().id, 100 + c.given - c.kept);
        }
        // The limit must hold for the saved value too and not only for what is in memory.
        EXPECT_EQ(stored().value(u"chats").toObject().value(u"7").toObject().value(u"items").toArray().size(), c.kept);
    }
}

TEST_F(CircleCacheTest, ChatsAndInboxAreBoundedInBytes)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    finish(cache().load());
    // Bodies of 100,000 characters: only the newest two fit 256 KiB.
    finish(cache().saveMessages(1, messages(10, 5, QString(100000, u'x'))));
    ASSERT_EQ(cache().messagesFor(1)->size(), 2);
    EXPECT_EQ(cache().messagesFor(1)->first().id, 13);
    // One message larger than the bound: nothing fits, the chat is dropped
    // (its older copy would be stale).
    finish(cache().saveMessages(1, {message(20, QString(300000, u'y'))}));
    EXPECT_FALSE(cache().messagesFor(1));
    // Inbox rows of about 100 KB: the first five fit 512 KiB.
    QList<CircleListItem> rows;
    // Rows are kept from the front, the reverse of messages: five take about 500,000 of the
    // 524,288 bytes, and a sixth would go over.
    for (int i = 0; i < 8; ++i)
        rows.append(row(i + 1, QString(100000, u'n')));
    finish(cache().saveInbox(rows));
    ASSERT_TRUE(cache().inbox());
    EXPECT_EQ(cache().inbox()->size(), 5);
    EXPECT_EQ(cache().inbox()->last().id, 5);
    // The extra 8 KiB leaves room for the rest of the stored value around the rows.
    EXPECT_LE(storedText()->toUtf8().size(), CircleCache::kMaxInboxBytes + 8 * 1024);
    // The bound counts stored bytes: 40 bodies of 2,000 emoji (8 KB each) do not fit.
    finish(cache().saveMessages(2, messages(30, 40, QStringLiteral("😀").repeated(2000))));
    EXPECT_LT(cache().messagesFor(2)->size(), 40);
    EXPECT_GT(cache().messagesFor(2)->size(), 0);
}

TEST_F(CircleCacheTest, EvictsTheChatWithTheOldestStamp)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    finish(cache().load());
    for (qint64 id = 1; id <= 8; ++id) {
        finish(cache().saveMessages(id, {message(id)}));
        // Gives each chat a stamp of its own, further apart than the smallest step.
        time->advance(10);
    }
    // Saving chat 1 again makes it the newest; the ninth chat then drops chat 2.
    finish(cache().saveMessages(1, {message(1)}));
    time->advance(10);
    finish(cache().saveMessages(9, {message(9)}));
    EXPECT_TRUE(cache().messagesFor(1));
    EXPECT_FALSE(cache().messagesFor(2));
    EXPECT_TRUE(cache().messagesFor(9));
    // Chats 1 and 3 to 9 are left: eight, the most that are kept.
    EXPECT_EQ(stored().value(u"chats").toObject().size(), CircleCache::kMaxChats);
}

TEST_F(CircleCacheTest, StampsRiseStrictlyWithinOneMillisecondAndWhenTheClockGoesBack)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    finish(cache().load());
    finish(cache().saveMessages(1, {message(1)}));
    finish(cache().saveMessages(2, {message(2)}));
    // The clock has not moved between the two saves, so the second stamp is the first plus one.
    // Equal stamps would leave it open which chat is the oldest.
    EXPECT_EQ(*cache().stampOf(2), *cache().stampOf(1) + 1);
    // One hour back, as when the user corrects the system time.
    time->setNow(time->now().addSecs(-3600));
    finish(cache().saveMessages(3, {message(3)}));
    // The stamp goes on from the largest one and ignores the earlier clock. Otherwise the chat
    // just saved would look like the oldest and be dropped first.
    EXPECT_EQ(*cache().stampOf(3), *cache().stampOf(2) + 1);
    // The first stamp was the clock's own time, which is now an hour ahead of the clock.
    EXPECT_EQ(*cache().stampOf(1), time->now().addSecs(3600).toMSecsSinceEpoch());
}

TEST_F(CircleCacheTest, AnotherUsersValueIsNeverShownAndIsReplaced)
{
    signInAs(QStringLiteral("u-A"), QStringLiteral("Ada"));
    finish(cache().load());
    finish(cache().saveInbox({row(1)}));
    finish(cache().saveMessages(1, {message(5)}));

    // Drops the memory only; the value of u-A stays in the preferences.
    restart();
    signInAs(QStringLiteral("u-B"), QStringLiteral("Bea"));
    finish(cache().load());
    EXPECT_FALSE(cache().inbox());
    EXPECT_FALSE(cache().messagesFor(1));
    // Loading as another user hides the value but does not touch it. It is replaced on the first
    // save.
    EXPECT_EQ(stored().value(u"user").toString(), QStringLiteral("u-A"));
    finish(cache().saveMessages(2, {message(6)}));
    const QJsonObject now = stored();
    EXPECT_EQ(now.value(u"user").toString(), QStringLiteral("u-B"));
    // Nothing of u-A may be carried over: no inbox, and only the one chat that u-B saved.
    EXPECT_FALSE(now.contains(u"inbox"));
    EXPECT_EQ(now.value(u"chats").toObject().keys(), QStringList{QStringLiteral("2")});
}

TEST_F(CircleCacheTest, TheValueIsReadOncePerProcess)
{
    signInAs(QStringLiteral("u-A"), QStringLiteral("Ada"));
    finish(cache().load());
    finish(cache().saveInbox({row(1)}));
    restart();

    // Read while nobody was signed in: the user signing in later sees nothing
    // cached in this process, and that user's first save replaces the value.
    finish(AuthService::instance().signOut());
    finish(cache().load());
    signInAs(QStringLiteral("u-A"), QStringLiteral("Ada"));
    // Does nothing, because the one read was used up while nobody was signed in.
    finish(cache().load());
    EXPECT_FALSE(cache().inbox());
    finish(cache().saveInbox({row(2)}));
    ASSERT_EQ(stored().value(u"inbox").toArray().size(), 1);
    EXPECT_EQ(stored().value(u"inbox").toArray()[0].toObject().value(u"id").toInt(), 2);

    // A new process for the same user reads it back, equal field for field.
    CircleMessage full = message(9);
    full.replyTo = MessageQuote{3, QStringLiteral("Bo"), QStringLiteral("earlier")};
    full.poll = MessagePoll{QStringLiteral("Q"), {{QStringLiteral("a"), 1}}, std::nullopt, 1};
    full.systemLine = QStringLiteral("Bo joined the circle");
    finish(cache().saveMessages(4, {full}));
    restart();
    finish(cache().load());
    ASSERT_TRUE(cache().messagesFor(4));
    EXPECT_EQ(cache().messagesFor(4)->first(), full);
    EXPECT_EQ(cache().inbox()->first().id, 2);
}

TEST_F(CircleCacheTest, UnreadableStoredValuesLeaveItEmpty)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    // The key "abc" cannot be a circle id. It is skipped by itself, while the rest of the value is
    // still used.
    const QByteArray good = R"({"user":"u-1","inbox":[{"id":1,"name":"A"}],"chats":{"abc":{"items":[]},"4":{"items":[{"id":8}],"at":5}}})";
    // Reading is all or nothing when a type is wrong: a mistyped inbox row also loses chat 4, and
    // a mistyped message also loses the inbox.
    const struct {
        const char *name;
        QByteArray text;
        bool inbox;
        bool chat4;
    } cases[] = {
        {"good, a key \"abc\" skipped", good, true, true},
        {"not JSON", "{user", false, false},
        {"a list", "[1]", false, false},
        {"no user", R"({"inbox":[{"id":1}]})", false, false},
        {"user not a text", R"({"user":5,"inbox":[{"id":1}]})", false, false},
        {"a mistyped row", R"({"user":"u-1","inbox":[{"id":1,"name":5}],"chats":{"4":{"items":[{"id":8}]}}})", false, false},
        {"a mistyped message", R"({"user":"u-1","inbox":[{"id":1}],"chats":{"4":{"items":[{"id":8,"author":"x"}]}}})", false, false},
    };
    for (const auto &c : cases) {
        // Must come before the load, or the cache would count as read and never look at the new
        // text.
        restart();
        store(c.text);
        finish(cache().load());
        EXPECT_EQ(bool(cache().inbox()), c.inbox) << c.name;
        EXPECT_EQ(bool(cache().messagesFor(4)), c.chat4) << c.name;
        // The next save overwrites what could not be read.
        finish(cache().saveMessages(6, {message(1)}));
        EXPECT_EQ(stored().value(u"user").toString(), QStringLiteral("u-1")) << c.name;
        EXPECT_TRUE(stored().value(u"chats").toObject().contains(u"6")) << c.name;
    }
    restart();
    store(good);
    finish(cache().load());
    finish(cache().saveMessages(1, {message(1)}));
    // The stamp goes on from the largest one read.
    EXPECT_GT(*cache().stampOf(1), 5);
}

TEST_F(CircleCacheTest, ForgetDropsACachedChatAndItsRowOnly)
{
    signInAs(QStringLiteral("u-1"), QStringLiteral("Ada"));
    finish(cache().load());
    finish(cache().saveInbox({row(1), row(2)}));
    finish(cache().saveMessages(1, {message(1)}));
    const QString before = *storedText();

    // Chat 2 was never cached: nothing changes, nothing is written.
    AppStorage::prefs()->remove(key());
    finish(cache().forget(2));
    EXPECT_FALSE(storedText());
    // Chat 2 has an inbox row but no cached messages. Its row stays, because `forget` acts only on
    // chats that are cached.
    EXPECT_EQ(cache().inbox()->size(), 2);

    // Puts the saved value back so that the next step starts with storage and memory in agreement.
    store(before.toUtf8());
    finish(cache().forget(1));
    EXPECT_FALSE(cache().messagesFor(1));
    ASSERT_EQ(cache().inbox()->size(), 1);
    EXPECT_EQ(cache().inbox()->first().id, 2);
    // The row and the chat are gone from the saved value too, so they do not return after a
    // restart.
    EXPECT_EQ(stored().value(u"inbox").toArray().size(), 1);
    EXPECT_TRUE(stored().value(u"chats").toObject().isEmpty());

    // Clearing empties memory and storage; a later load reads nothing again.
    cache().clear();
    EXPECT_FALSE(storedText());
    EXPECT_FALSE(cache().inbox());
    // A readable value for the same user is put back on purpose: the inbox stays empty only
    // because the load does not read again.
    store(before.toUtf8());
    finish(cache().load());
    EXPECT_FALSE(cache().inbox());
}
