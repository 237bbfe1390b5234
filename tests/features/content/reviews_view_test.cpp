// The reviews block, review cards, reply threads, the star control, the list
// sheet and the share sheet drawn in a real window (under Xvfb), with
// screenshots of each state.
#include "../auth/auth_test_support.h"
#include "../shell/shell_test_support.h"

#include "content_detail_screen_state.h"
#include "list_membership_sheet.h"
#include "review_card_state.h"
#include "reviews_block_state.h"
#include "share_sheet.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>

using namespace qv;
using namespace qvtest;

namespace {

// The item of that name below `root` (Repeater delegates have no QObject
// parent, so the item tree is walked).
QQuickItem *reviewsViewItemBelow(QQuickItem *root, const QString &name)
{
    // A null root is answered with null, so the result of another lookup can be passed straight
    // in.
    if (!root)
        return nullptr;
    // The search goes depth first: a child is compared before its own subtree is entered, and the
    // first match in child order wins. A name that repeats in several rows therefore has to be
    // looked up below the row that is meant, as the thread test does with the vote control.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = reviewsViewItemBelow(child, name))
            return found;
    }
    return nullptr;
}

// The tests feed the QML from C++ in place of a page, then look items up by object name in the
// window. The item pointers they get are borrowed: the window or the held page owns them.
class ReviewsViewTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        // The base runs first because the service's origin is read right after it.
        ServiceFixture::SetUp();
        // The variable belongs to the whole process, so TearDown clears it again; otherwise later
        // tests in the same binary would go on seeing this service's origin.
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("QUORVANE_CDN");
        ServiceFixture::TearDown();
    }
    // The tests that work with lists or review threads call this before they make their window;
    // the star and share tests run without a session.
    void signIn() { finish(AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password"))); }

    // A ReviewsBlock on the page's background inside the shell window.
    QQuickItem *makeBlock(ShellWindow &w)
    {
        // Returns the inner ReviewsBlock, while the page around it stays owned by `held`. The
        // pointer is good until `held` is reset, which a second call would also do.
        QQmlComponent component(&w.engine);
        // The source is the string itself; the URL only gives it a place, used to resolve relative
        // addresses and in error messages.
        component.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    property alias block: block
    ReviewsBlock { id: block; objectName: "block"; x: 32; y: 24; width: 576 }
})",
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/ReviewsViewTest.qml")));
        auto *page = qobject_cast<QQuickItem *>(component.create(w.engine.rootContext()));
        if (!page) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded here and the caller stops at its own check for null.
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // This sets the visual parent, without which the page is not drawn. It does not pass
        // ownership, so the page is still deleted through `held`.
        page->setParentItem(w.window.contentItem());
        page->setSize(w.window.size());
        // The page has to lie above the shell's own content, both for the screenshots and for the
        // pointer to reach it.
        page->setZ(100);
        held.reset(page);
        return page->property("block").value<QQuickItem *>();
    }
    // Builds the map a card is fed with. The id also picks variants: an even id marks the review
    // as edited, so of 10101, 10102 and 10103 only 10102 is, and 10101 alone gets an avatar
    // address.
    static QVariantMap review(qint64 id, const QString &name, const QString &body, int myVote, qint64 replies, bool spoiler,
                              std::optional<int> rating)
    {
        ReviewItem r;
        r.id = id;
        r.authorName = name;
        r.authorHandle = name.toLower().remove(u' ');
        r.dateText = QStringLiteral("Mar 5, 2024");
        r.body = body;
        r.myVote = myVote;
        r.score = 12;
        r.replyCount = replies;
        r.hasSpoilers = spoiler;
        r.rating = rating;
        r.edited = id % 2 == 0;
        r.avatarUrl = id == 10101 ? QStringLiteral("javascript:alert(1)") : QString();
        return reviewItemToValues(r);
    }
    // Owns the page from makeBlock. The page has no QObject parent, so nothing else would delete
    // it.
    std::unique_ptr<QQuickItem> held;
};

} // namespace

// One window goes through several states in turn, and each step starts from what the step before
// left behind: the reviews, the open thread, the draft and hasMore all carry over.
TEST_F(ReviewsViewTest, BlockCardsAndThread)
{
    signIn();
    ShellWindow w(640, 1500);
    QQuickItem *block = makeBlock(w);
    ASSERT_TRUE(block);
    // Data goes in through the block's QML properties; the actions of a user, such as opening a
    // thread or typing a draft, go through this state object.
    auto *state = block->property("blockState").value<ReviewsBlockState *>();
    ASSERT_TRUE(state);
    block->setProperty("contentId", 101);
    block->setProperty("title", QStringLiteral("The Lighthouse Keeper"));
    block->setProperty("summary", QVariantMap{{QStringLiteral("buckets"), QVariantList{0, 0, 1, 2, 4, 9, 20, 31, 12, 5}},
                                              {QStringLiteral("average"), 3.8},
                                              {QStringLiteral("ratingCount"), 1284}});
    // Ratings are counted in half stars, so 7 has to appear as 7 / 2 = 3.5 in the rateValue text
    // below.
    block->setProperty("myReview", QVariantMap{{QStringLiteral("rating"), 7}, {QStringLiteral("hasSpoilers"), false}});
    block->setProperty("hasMore", true);
    // The three reviews cover the vote values 1, -1 and 0, the ratings 9, 5 and none, and both
    // sides of the spoiler flag. Only 10102 and 10103 report replies.
    block->setProperty("items", QVariantList{
        review(10101, QStringLiteral("Ines Moreau"), QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"> Quietly devastating."), 1, 0, false, 9),
        review(10102, QStringLiteral("Tomas Ek"), QStringLiteral("Gorgeous to look at, but the middle act drags."), -1, 2, false, 5),
        review(10103, QStringLiteral("Hana Valdez"), QStringLiteral("The twist lands in the last reel."), 0, 1, true, std::nullopt)});
    w.settle();
    ASSERT_TRUE(w.visibleItem(QStringLiteral("reviewsHistogram")));
    ASSERT_TRUE(w.visibleItem(QStringLiteral("rateValue")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("rateValue"))->property("text").toString(), QStringLiteral("3.5"));
    EXPECT_EQ(w.findAll(QStringLiteral("reviewCard")).size(), 3);
    // Service texts are shown as they are and fetch nothing.
    ASSERT_FALSE(w.findAll(QStringLiteral("reviewBody")).isEmpty());
    EXPECT_EQ(w.findAll(QStringLiteral("reviewBody")).first()->property("text").toString(),
              QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"> Quietly devastating."));

    state->editText(QStringLiteral("Lovely sh"));
    ReviewCardState *threaded = state->card(10102);
    ASSERT_TRUE(threaded);
    threaded->toggleReplies();
    // The items carry just a reply count, so the rows appear once the thread has been loaded;
    // hence a wait and not a single settle. The rows are named after the review id with 0 or 1
    // appended: 101020 and 101021.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("reply101021")) != nullptr; }));
    // A vote control that is absent and one that is merely hidden both pass, so the check does not
    // depend on how the QML leaves it out. The other reply is the counter-case and must have one.
    auto *removedUp = reviewsViewItemBelow(w.visibleItem(QStringLiteral("reply101021")), QStringLiteral("replyUp"));
    EXPECT_TRUE(!removedUp || !removedUp->isVisible());
    ASSERT_TRUE(reviewsViewItemBelow(w.visibleItem(QStringLiteral("reply101020")), QStringLiteral("replyUp")));
    w.screenshot(QStringLiteral("reviews-block"));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/x.png")), 0);

    // Hovering the right half of the fifth star previews five stars.
    QQuickItem *stars = w.visibleItem(QStringLiteral("rateStars"));
    ASSERT_TRUE(stars);
    // The width is split into ten half-star zones. 0.95 falls in the last one, from 0.9 to 1.0,
    // which stands for 10 / 2 = 5 stars.
    const QPointF fifth = stars->mapToScene(QPointF(stars->width() * 0.95, stars->height() / 2));
    // The pointer enters the window first, then moves over the star. (A
    // window of a neighbouring test on the shared display can take the
    // first moves: they are sent again, a pixel apart, until one lands.)
    int nudge = 0;
    // The exact comparison of doubles is sound here, because `shown` is expected at multiples of
    // 0.5, which a double holds without rounding.
    const auto hoverAt = [&](QPoint at, double expected) {
        return w.waitFor([&] {
            QTest::mouseMove(&w.window, at + QPoint(nudge++ % 2, 0));
            w.settle(30);
            return stars->property("shown").toDouble() == expected;
        }, 3000);
    };
    QTest::mouseMove(&w.window, QPoint(5, 5));
    w.settle();
    EXPECT_TRUE(hoverAt(fifth.toPoint(), 5.0));
    // Away from the stars the preview ends and the control falls back to the user's own rating of
    // 3.5.
    EXPECT_TRUE(hoverAt(QPoint(5, 5), 3.5));

    // A single run of 3901 letters without a space, 99 below the limit in the counter, also shows
    // how the field breaks text that has no place to wrap.
    state->editText(QString(3901, u'w'));
    state->card(10103)->toggleSpoiler();
    // The second toggle closes the thread again, so the next screenshot has the opened spoiler but
    // no replies.
    threaded->toggleReplies();
    w.settle();
    ASSERT_TRUE(w.visibleItem(QStringLiteral("composerCount")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("composerCount"))->property("text").toString(), QStringLiteral("3901/4000"));
    ASSERT_TRUE(w.visibleItem(QStringLiteral("spoilerText")));
    w.screenshot(QStringLiteral("reviews-block-long-text-open-gate"));

    // These counts add up to the ratingCount of 8. With so few ratings the average row is
    // expected, where the 1284 ratings above gave the histogram.
    block->setProperty("summary", QVariantMap{{QStringLiteral("buckets"), QVariantList{0, 0, 1, 2, 4, 0, 0, 1, 0, 0}},
                                              {QStringLiteral("average"), 2.5},
                                              {QStringLiteral("ratingCount"), 8}});
    // The rating key is left out, which is how a review without stars is passed in.
    block->setProperty("myReview", QVariantMap{{QStringLiteral("hasSpoilers"), false}});
    block->setProperty("items", QVariantList{});
    w.settle();
    ASSERT_TRUE(w.visibleItem(QStringLiteral("reviewsAverageRow")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("reviewSortTabs")));
    // hasMore is still true from the first step, so this shows that an empty list hides the button
    // whatever that flag says.
    EXPECT_FALSE(w.visibleItem(QStringLiteral("reviewsShowMore")));
    w.screenshot(QStringLiteral("reviews-average-row-no-reviews"));
}

TEST_F(ReviewsViewTest, StarsDrawHalvesAndFollowThePointerAfterBusy)
{
    ShellWindow w(640, 300);
    QQmlComponent component(&w.engine);
    // The handler only records the clicked rating in `rated` and leaves `value` alone. That is why
    // the control still shows 1.5 at the end of the test, after clicks on other stars.
    component.setData(R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    property alias stars: stars
    property alias small: small
    property int rated: 0
    StarRating { id: stars; objectName: "stars"; x: 20; y: 20; size: 40; rateable: true; value: 1.5; onRate: function (s) { parent.rated = s } }
    StarRating { id: small; x: 20; y: 120; size: 14; value: 3.2 }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/StarsTest.qml")));
    // Declared after the window, so it is destroyed before the window and the engine that made it.
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create(w.engine.rootContext())));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    page->setParentItem(w.window.contentItem());
    page->setSize(w.window.size());
    page->setZ(100);
    w.settle();
    auto *stars = page->property("stars").value<QQuickItem *>();
    auto *small = page->property("small").value<QQuickItem *>();
    ASSERT_TRUE(stars && small);
    // The exact size matters to the clicks below: 232 / 10 gives zones 23.2 wide, and half of 54
    // is the 27 used as their height.
    EXPECT_EQ(stars->width(), 232);
    EXPECT_EQ(stars->height(), 54);
    // A star that cannot be found yields -1, which is in none of the expected lists, so the
    // comparison fails instead of a null pointer being read.
    auto fills = [](QQuickItem *control) {
        QList<double> out;
        for (int i = 0; i < 5; ++i) {
            QQuickItem *star = reviewsViewItemBelow(control, QStringLiteral("star%1").arg(i));
            out << (star ? star->property("fill").toDouble() : -1);
        }
        return out;
    };
    // A part star is drawn as a half and not rounded to the nearest half, which would have taken
    // 3.2 down to 3. The remainders 0.2 here and 0.7 below therefore give the same picture.
    EXPECT_EQ(fills(small), (QList<double>{1, 1, 1, 0.5, 0}));
    small->setProperty("value", 3.7);
    EXPECT_EQ(fills(small), (QList<double>{1, 1, 1, 0.5, 0}));

    // Gives the centre of a zone counted from 1: zone 1 lies at x 11.6 and zone 10 at 220.4 within
    // the control.
    auto at = [&](int zone) { return stars->mapToScene(QPointF(23.2 * (zone - 0.5), 27)).toPoint(); };
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, at(1));
    EXPECT_EQ(page->property("rated").toInt(), 1);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, at(10));
    EXPECT_EQ(page->property("rated").toInt(), 10);
    w.screenshot(QStringLiteral("star-rating"));

    // Busy: the pointer changes nothing; when busy ends outside the control
    // the preview goes, showing the value again.
    QTest::mouseMove(&w.window, at(8));
    w.settle();
    EXPECT_EQ(stars->property("hover").toInt(), 8);
    stars->setProperty("busy", true);
    QTest::mouseMove(&w.window, at(2));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, at(2));
    EXPECT_EQ(page->property("rated").toInt(), 10);
    EXPECT_EQ(stars->property("hover").toInt(), 8);
    // The control covers x 20 to 252 and y 20 to 74 of the page, so this point is well outside it.
    QTest::mouseMove(&w.window, QPoint(600, 280));
    w.settle();
    EXPECT_EQ(stars->property("hover").toInt(), 8);
    stars->setProperty("busy", false);
    // There is no settle in between: the preview has to be dropped as part of the change of `busy`
    // itself.
    EXPECT_EQ(stars->property("hover").toInt(), 0);
    EXPECT_EQ(stars->property("shown").toDouble(), 1.5);
}

TEST_F(ReviewsViewTest, ListSheetStates)
{
    signIn();
    ShellWindow w(900, 800);
    QQuickItem *root = w.root.get();
    // The delay of 600 ms keeps the sheet in its loading state long enough to be seen and drawn.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/lists"),
                   ScriptedResponse::json(200, QByteArray(R"({"items":[]})")).withDelay(600));
    // The outer optional is empty while the sheet is open. The inner one is empty when the sheet
    // was dismissed, and otherwise holds the sheet's answer.
    std::optional<std::optional<bool>> answer;
    // The coroutine reads its capture after it has been suspended, so the lambda has to be a named
    // local that outlives both runs. The arguments are copied into the coroutine's frame.
    auto run = [&answer](QQuickItem *context, qint64 id) -> QCoro::Task<> {
        auto sheet = showListMembershipSheet(context, id);
        answer = co_await sheet;
    };
    TaskRun first(run(root, 107));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listSheetMessage")) != nullptr; }));
    w.screenshot(QStringLiteral("list-sheet-loading"));
    // The same item carries the loading text and then the empty text, so its words have to be
    // checked, not just its presence.
    ASSERT_TRUE(w.waitFor([&] {
        auto *m = w.visibleItem(QStringLiteral("listSheetMessage"));
        return m && m->property("text").toString().startsWith(u"You don't");
    }));
    w.screenshot(QStringLiteral("list-sheet-empty"));
    // The barrier dismisses: no answer.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(450, 20));
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());

    // Without this the first run's answer would still satisfy the checks made after the second.
    answer.reset();
    // The client reuses a read's answer for two minutes: forget the first
    // load's so that the second sheet meets the failure.
    ApiClient::instance().forgetAnswers();
    // The script is used up by one request, so the retry further down meets the service's ordinary
    // answer and gets its rows.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/lists"), ScriptedResponse::error(422));
    TaskRun second(run(root, 107));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listSheetError")) != nullptr; }));
    w.screenshot(QStringLiteral("list-sheet-error"));
    ASSERT_TRUE(w.click(QStringLiteral("listSheetRetry")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listRow1")) != nullptr; }));
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/lists/1/items"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(10000));
    ASSERT_TRUE(w.click(QStringLiteral("listRow1")));
    ASSERT_TRUE(w.click(QStringLiteral("listRow2")));
    // The write is held long enough for a loaded machine to see it pending.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listPending")) != nullptr; }));
    w.screenshot(QStringLiteral("list-sheet-pending"));
    // The limit of 30 s leaves ample room for the 10 s the first write is held.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listPending")) == nullptr; }, 30000));
    w.screenshot(QStringLiteral("list-sheet-checked"));
    ASSERT_TRUE(w.click(QStringLiteral("listSheetClose")));
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(answer.has_value() && answer->has_value());
    // Closing by the button gives an answer, unlike the barrier, and it is true after the changes
    // made in the two rows.
    EXPECT_TRUE(**answer);
}

TEST_F(ReviewsViewTest, DismissedListSheetMakesThePageReadMembershipAgain)
{
    signIn();
    ShellWindow w(900, 800);
    ContentDetailScreenState page;
    page.setView(w.root.get());
    page.setContentId(101);
    page.start();
    // count() takes the path without the /svc prefix that calls on the service itself need.
    const QString membership = QStringLiteral("/api/lists/content/101");
    ASSERT_TRUE(w.waitFor([&] { return count(QStringLiteral("GET"), membership) == 1 && page.loaded(); }));

    EXPECT_FALSE(page.inAnyList());

    page.editLists();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listRow1")) != nullptr; }));
    ASSERT_TRUE(w.click(QStringLiteral("listRow1")));
    // The write must have reached the service before the sheet closes, or the page's second read
    // could still find the title in no list.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), QStringLiteral("/svc/api/lists/1/items")));
    // The write alone does not make the page read again; the closing does.
    EXPECT_EQ(count(QStringLiteral("GET"), membership), 1);
    // A tap on the barrier closes the sheet without an answer: the page reads
    // its membership again and shows what the sheet changed.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(450, 20));
    EXPECT_TRUE(w.waitFor([&] { return count(QStringLiteral("GET"), membership) == 2 && page.inAnyList(); }));
}

TEST_F(ReviewsViewTest, ShareSheetCopiesTheLink)
{
    ShellWindow w(900, 700);
    TaskRun run(showShareSheet(w.root.get(),
                               QStringLiteral("A very long title that goes on and on past the edge of the sheet, and further still"),
                               QStringLiteral("https://quorvane.app/content/101")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("shareSheet")) != nullptr
                                       || w.visibleItem(QStringLiteral("shareCopy")) != nullptr; }));
    auto *header = w.visibleItem(QStringLiteral("shareHeader"));
    ASSERT_TRUE(header);
    // The title is long so that it must be cut off in the header, which the `truncated` property
    // of a QML text reports.
    EXPECT_TRUE(header->property("truncated").toBool());
    w.screenshot(QStringLiteral("share-sheet"));
    ASSERT_TRUE(w.click(QStringLiteral("shareCopy")));
    // Read straight after the click, so the link has to be on the clipboard by the time the click
    // has been handled.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://quorvane.app/content/101"));
    w.screenshot(QStringLiteral("share-sheet-copied"));
    ASSERT_TRUE(w.click(QStringLiteral("shareClose")));
    ASSERT_TRUE(run.wait());
}
