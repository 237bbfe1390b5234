// The user's own lists on the Me screen against the test service: the
// Library tab's block (five, ten, then the next page at offset 12; the count
// line; a failed "Show more"), the full page's paging (24 a page, one request
// at a time, none past the end, retries after a failure, a late answer after
// the page is gone), and the hub's small rules (member-since label, share
// link, how a set opens).
#include "me_test_support.h"

#include "error_box.h"
#include "interactions_store.h"
#include "me_routes.h"
#include "me_screen_state.h"
#include "my_lists_state.h"
#include "site.h"

#include <QtCore/QDirIterator>
#include <QtCore/QStandardPaths>

using namespace qv;
using namespace qvtest;

namespace {

// Scripted answers and the request log use the path with its /svc prefix, while setMeDelay takes
// the same route without it.
const QString kOwnListsPath = QStringLiteral("/svc/api/lists");

// The tests here judge paging mostly by the request log: offsets() shows what was asked of the
// service, so a page fetched twice or past the end is caught even when the items held look right.
class MyListsStateTest : public MeFixture {
protected:
    // The two interaction singletons go before the base reset, so that no marks or listeners carry
    // over from one test to the next.
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeFixture::resetAll();
    }
    // Set the list count before calling this, because the new screen asks for its lists straight
    // away. It waits for the lists alone, not the stats or recent titles. The check is an EXPECT
    // since gtest's ASSERT macros can't be used in a function that returns a value.
    std::unique_ptr<MeScreenState> signedInScreen()
    {
        signInDemo();
        auto state = std::make_unique<MeScreenState>();
        EXPECT_TRUE(spinUntil([&] { return state->listsLoaded(); }));
        return state;
    }
    // Each GET of the lists path in the order received, as "limit@offset". The Me screen's own
    // first load counts too, which is why the block's tests start from "12@0".
    QStringList offsets() const
    {
        QStringList out;
        for (const auto &r : service.requests("GET", kOwnListsPath))
            out.append(r.query.queryItemValue("limit") + u'@' + r.query.queryItemValue("offset"));
        return out;
    }
    static QStringList names(const QVariantList &cards)
    {
        QStringList out;
        for (const QVariant &c : cards)
            out.append(c.toMap().value("name").toString());
        return out;
    }
};

} // namespace

// The screen's first page holds 12 of 20. Going from 5 to 10 needs no request; 15 is more than 12,
// so the second press fetches the remaining 8 from offset 12. The last press shows all 20 from
// what is held.
TEST_F(MyListsStateTest, TwelveOfTwentyShowFiveThenTenThenFetchOffset12AndShowFifteen)
{
    setMyListsCount(service, 20);
    auto screen = signedInScreen();
    MyListsBlockState block;
    block.setScreen(screen.get());
    EXPECT_TRUE(block.loaded());
    EXPECT_EQ(block.items().size(), 12);
    EXPECT_EQ(block.cards().size(), 5);
    EXPECT_EQ(names(block.cards()).first(), QStringLiteral("List 20"));
    EXPECT_TRUE(block.moreButtons());
    EXPECT_EQ(block.countLine(), QStringLiteral("20 lists"));

    finish(block.runShowMore());
    EXPECT_EQ(block.cards().size(), 10);
    EXPECT_EQ(offsets(), (QStringList{"12@0"})); // held lists were enough

    finish(block.runShowMore());
    EXPECT_EQ(offsets(), (QStringList{"12@0", "12@12"}));
    EXPECT_EQ(block.items().size(), 20);
    EXPECT_EQ(block.cards().size(), 15);
    finish(block.runShowMore());
    EXPECT_EQ(block.cards().size(), 20);
    EXPECT_FALSE(block.moreButtons());
    EXPECT_EQ(offsets().size(), 2);
}

TEST_F(MyListsStateTest, CountLineAndButtonsByTotal)
{
    struct Case {
        int count;
        int cards;
        bool buttons;
        const char *line;
    };
    signInDemo();
    // Six is the smallest count here with something left beyond the first five cards, so only that
    // case has the buttons. One list takes the singular.
    for (const Case c : {Case{3, 3, false, "3 lists"}, Case{1, 1, false, "1 list"}, Case{0, 0, false, "0 lists"},
                         Case{6, 5, true, "6 lists"}}) {
        setMyListsCount(service, c.count);
        MyListsBlockState block;
        MeScreenState screen;
        // A new screen may reuse a recent read, which would carry the previous case's count. The
        // refresh forces a new one, and the wait checks the total because listsLoaded() alone
        // could be true for the old answer.
        screen.refresh();
        ASSERT_TRUE(spinUntil([&] { return screen.listsLoaded() && screen.lists()->total == c.count; }));
        block.setScreen(&screen);
        EXPECT_EQ(block.cards().size(), c.cards) << c.count;
        EXPECT_EQ(block.moreButtons(), c.buttons) << c.count;
        EXPECT_EQ(block.countLine(), QString::fromLatin1(c.line)) << c.count;
    }
}

TEST_F(MyListsStateTest, AFailedShowMoreKeepsTheCountAndIsRecorded)
{
    ErrorBox::init();
    setMyListsCount(service, 20);
    auto screen = signedInScreen();
    MyListsBlockState block;
    block.setScreen(screen.get());
    finish(block.runShowMore());
    ASSERT_EQ(block.cards().size(), 10);
    // The next page fails on every attempt.
    for (int i = 0; i < 3; ++i)
        service.script("GET", kOwnListsPath, ScriptedResponse::error(500));
    // Fifteen cards need more than the 12 lists held, so this press must go to the service. The
    // client tries a failed call three times; with fewer scripted errors a retry would succeed and
    // the test would prove nothing.
    finish(block.runShowMore());
    EXPECT_EQ(block.cards().size(), 10);
    EXPECT_FALSE(block.loading());
    EXPECT_EQ(block.items().size(), 12);

    // The flush comes first, then the wait for its writes to end; reading the files earlier could
    // miss the record.
    ErrorBox::flushToDiskNow();
    ErrorBox::waitForSpoolWrites();
    QString spool;
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly))
            spool += QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(spool.contains(QStringLiteral("me: more of my lists"))) << spool.left(400).toStdString();
}

TEST_F(MyListsStateTest, ANewPageAfterARefreshReplacesTheListsAndKeepsTheShownCount)
{
    setMyListsCount(service, 20);
    auto screen = signedInScreen();
    MyListsBlockState block;
    block.setScreen(screen.get());
    finish(block.runShowMore());
    ASSERT_EQ(block.cards().size(), 10);
    setMyListsCount(service, 8);
    screen->refresh();
    // Waiting on the block's own total shows that it follows the screen's refresh without
    // setScreen being called again.
    ASSERT_TRUE(spinUntil([&] { return block.total() == 8; }));
    // shown() is a limit, not the number of cards: it stays 10 while only 8 lists exist.
    EXPECT_EQ(block.shown(), 10);
    EXPECT_EQ(block.cards().size(), 8);
    EXPECT_FALSE(block.moreButtons());
}

TEST_F(MyListsStateTest, ExactlyOnePageOf24AsksNoSecond)
{
    signInDemo();
    setMyListsCount(service, 24);
    MyListsScreenState page;
    page.start();
    // A second start during the first load must send nothing; the single "24@0" at the end proves
    // it.
    page.start();
    EXPECT_TRUE(page.loading());
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.items().size(), 24);
    EXPECT_FALSE(page.hasMore());
    EXPECT_EQ(page.totalLine(), QStringLiteral("24 lists"));
    page.scrolled(true);
    // The condition is never true, so this just runs the event loop for 150 ms, giving an unwanted
    // request time to reach the log.
    spinUntil([] { return false; }, 150);
    EXPECT_EQ(offsets(), (QStringList{"24@0"}));
}

TEST_F(MyListsStateTest, TwoEndsReachedQuicklyAskOnceAndADeletedListLeaves)
{
    signInDemo();
    setMyListsCount(service, 150);
    MyListsScreenState more;
    more.start();
    ASSERT_TRUE(spinUntil([&] { return !more.loading(); }));
    // Movement away from the end asks for nothing. The first scrolled(true) starts the page at
    // offset 24, and the second finds it still loading.
    more.scrolled(false);
    more.scrolled(true);
    more.scrolled(true);
    ASSERT_TRUE(spinUntil([&] { return !more.loading(); }));
    EXPECT_EQ(offsets(), (QStringList{"24@0", "24@24"}));
    EXPECT_EQ(more.items().size(), 48);

    // A list deleted on its page leaves this one; the total never goes below 0.
    const qint64 id = more.items()[3].id;
    more.dropList(id);
    EXPECT_EQ(more.items().size(), 47);
    EXPECT_EQ(more.total(), 149);
    MyListsScreenState empty;
    // Dropping from a page that holds nothing leaves the total at 0 instead of -1.
    empty.dropList(1);
    EXPECT_EQ(empty.total(), 0);
}

TEST_F(MyListsStateTest, AFailedFirstPageSaysSoAndTheNextMovementRetries)
{
    signInDemo();
    setMyListsCount(service, 3);
    for (int i = 0; i < 3; ++i)
        service.script("GET", kOwnListsPath, ScriptedResponse::error(500));
    MyListsScreenState page;
    page.start();
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_TRUE(page.failed());
    EXPECT_EQ(page.emptyLine(), QStringLiteral("Couldn't load your lists."));
    // The three errors are used up by the first load, so this request gets the real answer. A
    // failed first page must not count as the end of the lists, or the retry would never be sent.
    page.scrolled(true);
    ASSERT_TRUE(spinUntil([&] { return !page.loading() && !page.items().isEmpty(); }));
    EXPECT_EQ(page.items().size(), 3);
    EXPECT_EQ(page.emptyLine(), QString());
    // The error stays recorded; it shows only while nothing is held.
    EXPECT_TRUE(page.failed());
}

TEST_F(MyListsStateTest, NoListsSaysSo)
{
    signInDemo();
    setMyListsCount(service, 0);
    MyListsScreenState none;
    none.start();
    ASSERT_TRUE(spinUntil([&] { return !none.loading(); }));
    EXPECT_EQ(none.emptyLine(), QStringLiteral("You haven't made a list yet"));
    // Unlike the block's count line, which reads "0 lists", the full page's total line is empty
    // when there are none.
    EXPECT_EQ(none.totalLine(), QString());
}

TEST_F(MyListsStateTest, ALateAnswerAfterThePageIsGoneChangesNothing)
{
    signInDemo();
    setMyListsCount(service, 30);
    setMeDelay(service, QStringLiteral("/api/lists"), 300);
    auto page = std::make_unique<MyListsScreenState>();
    page->start();
    // The page may go only once its request has arrived, otherwise there would be no late answer
    // to test. The 500 ms wait then outlasts the 300 ms delay, so the answer comes after the state
    // is destroyed.
    ASSERT_TRUE(service.waitForRequests(1, "GET", kOwnListsPath));
    page.reset();
    spinUntil([] { return false; }, 500);
    EXPECT_EQ(service.requestCount("GET", kOwnListsPath), 1);
}

// The last dated case is already 1 January 2025 in UTC, yet the label must read Dec 2024. Text
// that is no date, empty text and a missing value all give no label.
TEST(MeHubRules, MemberSinceLabel)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("2023-11-05T10:00:00Z"), QStringLiteral("Nov 2023")},
        {QStringLiteral("2024-03-01T00:00:00.000Z"), QStringLiteral("Mar 2024")},
        {QStringLiteral("2024-12-31T23:30:00-05:00"), QStringLiteral("Dec 2024")},
        {QStringLiteral("yesterday"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(memberSinceLabel(in), out) << in.value_or("<none>").toStdString();
}

TEST(MeHubRules, ProfileShareLinkIsOneEncodedSegment)
{
    const QString o = site::origin();
    EXPECT_EQ(profileShareLink(QStringLiteral("demoviewer"), QStringLiteral("Demo Viewer")), o + "/@demoviewer");
    // No username: the display name, encoded so that it stays one segment.
    EXPECT_EQ(profileShareLink(std::nullopt, QStringLiteral("Ann & Bo/?")), o + "/@Ann%20%26%20Bo%2F%3F");
    // An empty username counts as none, so the display name is used. Its # must be encoded, or the
    // rest would be read as a URL fragment.
    EXPECT_EQ(profileShareLink(QString(), QStringLiteral("a#b")), o + "/@a%23b");
    EXPECT_EQ(profileShareLink(std::nullopt, QString()), std::nullopt);
}

TEST(MeHubRules, InteractionSetsOpenAsTheLibraryAsks)
{
    for (const char *kind : {"watchlist", "watched", "liked"}) {
        const CollectionScreenOptions o = interactionSetOptions(QString::fromLatin1(kind));
        EXPECT_TRUE(o.showFilters) << kind;
        EXPECT_TRUE(o.showWatchStatus) << kind;
        EXPECT_TRUE(o.showCount) << kind;
        EXPECT_FALSE(o.numbered) << kind;
        EXPECT_FALSE(bool(o.onRemove)) << kind;
        EXPECT_EQ(o.layout, CollectionLayout::standard) << kind;
        // Only the watchlist goes without the list view. The QByteArray makes this a comparison of
        // text; two plain char pointers would be compared by address.
        EXPECT_EQ(o.allowListView, QByteArray(kind) != "watchlist") << kind;
    }
}
