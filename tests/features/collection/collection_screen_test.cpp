// The title-list page against the test service: messages, counts, repeated
// ids, the grid rule, one load per page and none after leaving, removals,
// the callers' switches, the layout choice per page title, the watch-status
// bar with dimming, the rows and their actions, and screenshots.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "collection_format.h"
#include "collection_screen.h"
#include "collection_screen_state.h"
#include "desaturated_images.h"
#include "genre_vocabulary.h"
#include "person_page.h"
#include "poster_actions_face.h"
#include "search_routes.h"
#include "stack_navigation.h"
#include "studio_page.h"
#include "title_set_routes.h"
#include "viewport_watchers.h"

#include <QtCore/QProcess>
#include <QtQml/QQmlComponent>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// The service is scripted and its requests counted under the full path with /svc in front, while
// the helpers below hand ApiClient the same path without it. A script or a count under the short
// form would not match what the tests here look for.
const QString kTitlesPath = QStringLiteral("/svc/api/test/titles");
const QString kRemovePath = QStringLiteral("/svc/api/test/remove");

// The loader behind most pages here. It asks through ApiClient, so its cache is in play, and it
// catches nothing: a failed request leaves as an exception and makes the page's load fail. The
// parameters are taken by value and live in the coroutine, so the lambda that called it need not
// outlive the request.
QCoro::Task<ApiPage> titleSet(int count, bool malformed = false)
{
    ApiQuery query{{QStringLiteral("count"), QString::number(count)}};
    if (malformed)
        query.append({QStringLiteral("malformed"), QStringLiteral("1")});
    auto request = ApiClient::instance().getJson(QStringLiteral("/api/test/titles"), query);
    const QJsonValue answer = co_await request;
    co_return ApiPage::fromJson(answer, u"items");
}

// A remove action over the service: true when the write succeeded.
QCoro::Task<bool> removeThroughService(qint64 id)
{
    // A refused write reaches the page as the value false, not as an exception, and false is what
    // makes the page put the title back.
    try {
        auto request = ApiClient::instance().postJson(QStringLiteral("/api/test/remove"),
                                                      QJsonObject{{QStringLiteral("contentId"), id}});
        co_await request;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Order and repeats are kept, so comparing two of these lists checks the place of every title as
// well as which titles are there.
QList<qint64> idsOf(const QList<ApiContent> &items)
{
    QList<qint64> out;
    for (const ApiContent &c : items)
        out.append(c.contentId);
    return out;
}

// Fixture for the page tests: it adds the search and title-set routes to the home fixture's
// service and holds the helpers that open, leave and photograph a page. The genre vocabulary and
// the remembered layout choices are reached through static calls and outlast a page, so they are
// reset both before and after a test; otherwise a list layout picked in one test could decide how
// a page of the same title opens in the next.
class CollectionScreenTest : public HomeFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so that the routes and resets of
        // this class happen while the home fixture is in place.
        HomeFixture::SetUp();
        installSearchRoutes(service);
        installTitleSetRoutes(service);
        GenreVocabulary::reset();
        StructureChoice::reset();
    }
    void TearDown() override
    {
        // One test installs an opener that holds a reference to a list local to its body. That
        // list is gone by the time this runs, so the opener must not stay installed.
        PosterActionsState::setDownloadOpener(nullptr);
        GenreVocabulary::reset();
        StructureChoice::reset();
        HomeFixture::TearDown();
    }
    // The long settle gives fades and image loads time to end before the picture is taken. A test
    // that has to catch a passing state, such as the busy row of the stream test, calls screenshot
    // itself instead.
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(1200);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // Gives null for a null page and also when the property holds no such state, so callers assert
    // on it or wait with care before use. The pointer is only borrowed: the state goes away with
    // its page after popTo.
    static CollectionScreenState *stateOf(QQuickItem *page)
    {
        return page ? page->property("collectionState").value<CollectionScreenState *>() : nullptr;
    }
    // Returns once the window is idle, which does not mean that the titles have come. Tests
    // therefore wait for loaded() or failed() before they look at the contents.
    static QQuickItem *push(ShellWindow &w, const QString &title, CollectionLoader loader,
                            CollectionScreenOptions options = {})
    {
        QQuickItem *page = pushCollectionScreen(w.shell(), title, std::move(loader), std::move(options));
        w.idle();
        return page;
    }
    // A failed assertion in this helper ends only the helper. The test that called it goes on,
    // with the failure recorded.
    void popTo(ShellWindow &w)
    {
        nav::pop(nav::nearestNavigator(w.shell()));
        ASSERT_TRUE(w.idle());
    }
    std::unique_ptr<ShellWindow> window(int width = 1000, int height = 860)
    {
        return std::make_unique<ShellWindow>(width, height, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    }
    // Signs in with the given watched and watchlist ids, written as one JSON object. The answer is
    // scripted before the sign-in and the load so that the load reads these sets, and the wait for
    // isLoaded makes sure that has() already answers from them when the page opens.
    void signedInWith(const char *sets)
    {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions"),
                       ScriptedResponse::json(200, QByteArray(sets)));
        signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        finish(InteractionsStore::instance().load());
        ASSERT_TRUE(spinUntil([] { return InteractionsStore::instance().isLoaded(); }));
    }
};

} // namespace

TEST_F(CollectionScreenTest, MessagesTable)
{
    // The session restore is run to its end before a window exists. Nobody signs in here, so the
    // page is tested as a signed-out user sees it.
    finish(AuthService::instance().restore());
    auto w = window();
    // Each case loads count titles, or meets one scripted 404, then runs its step on the loaded
    // state. The wording depends on what narrows the set: with no titles at all, a chosen watch
    // status already gives the filter message, while a sort, which can hide nothing, keeps the
    // message of an empty collection. A null screenshot name means that no picture is taken.
    const struct {
        const char *name;
        bool fail;
        int count;
        std::function<void(CollectionScreenState &)> then;
        const char *title;
        const char *body;
        const char *screenshot;
    } cases[] = {
        {"a failed load", true, 5, [](auto &) {}, "Couldn't load this page.", "Check your connection and try again.", "collection-failure"},
        {"an empty answer", false, 0, [](auto &) {}, "Nothing here.", "This collection is empty.", "collection-empty"},
        {"watched status with none watched", false, 0, [](auto &s) { s.setStatus(QStringLiteral("watched")); },
         "Nothing here.", "Nothing matches that filter.", nullptr},
        {"a sort alone", false, 0, [](auto &s) { s.setFilters(s.filters().editSort(QStringLiteral("Year"))); },
         "Nothing here.", "This collection is empty.", nullptr},
        {"no match", false, 40, [](auto &s) { s.setFilters(s.filters().editYearFrom(2026).editMinRating(9)); },
         "Nothing here.", "Nothing matches that filter.", "collection-no-match"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fail)
            service.script(QStringLiteral("GET"), kTitlesPath, ScriptedResponse::error(404).withTimes(1));
        // Three of the cases ask for the same count of 0. Clearing the cache sends each page to
        // the service instead of to an answer kept from the case before, and makes sure that the
        // scripted 404 is the one met.
        ApiClient::instance().clearCache();
        const int count = c.count;
        QQuickItem *page = push(*w, QStringLiteral("Messages"), [count] { return titleSet(count); });
        CollectionScreenState *s = stateOf(page);
        ASSERT_TRUE(s);
        // Either end of the load will do, since the table holds both kinds. The step must come
        // after it, so that the message is judged on a finished load and not on one still under
        // way.
        ASSERT_TRUE(w->waitFor([&] { return s->loaded() || s->failed(); }));
        c.then(*s);
        // The state's wording is checked directly after the step, with no wait, so it has to
        // follow a change of filter or status at once. The text on screen is read only after the
        // window has settled.
        EXPECT_EQ(s->messageTitle(), QLatin1String(c.title));
        EXPECT_EQ(s->messageBody(), QLatin1String(c.body));
        w->settle();
        EXPECT_EQ(w->visibleItem(QStringLiteral("collectionMessageTitle"))->property("text").toString(), QLatin1String(c.title));
        if (c.screenshot)
            shot(*w, c.screenshot);
        popTo(*w);
    }
}

TEST_F(CollectionScreenTest, CountsRepeatedIdsAndMalformedRows)
{
    finish(AuthService::instance().restore());
    auto w = window();
    // 60 rows, some of which repeat an earlier id.
    QSet<qint64> distinct;
    for (const QJsonValue &row : titleSetRows(60))
        distinct.insert(row.toObject().value(QStringLiteral("content_id")).toInteger());
    ASSERT_LT(distinct.size(), 60);
    QQuickItem *filtered = push(*w, QStringLiteral("Filtered"), [] { return titleSet(60); });
    CollectionScreenState *f = stateOf(filtered);
    ASSERT_TRUE(w->waitFor([&] { return f->loaded(); }));
    // Two numbers are in play: the titles shown, with repeats taken out, and the count text, which
    // still speaks of all 60 rows received. Narrowing by type lowers the first and leaves the
    // second alone.
    EXPECT_EQ(f->visibleCount(), distinct.size()) << "repeated ids shown once with the filters";
    EXPECT_EQ(f->countText(), QStringLiteral("60 titles"));
    f->setFilters(f->filters().editType(QStringLiteral("Anime")));
    EXPECT_LT(f->visibleCount(), distinct.size());
    EXPECT_EQ(f->countText(), QStringLiteral("60 titles")) << "the count is the whole set's";
    popTo(*w);

    QQuickItem *plain = push(*w, QStringLiteral("Plain"), [] { return titleSet(60); }, {.showFilters = false, .onRemove = {}});
    CollectionScreenState *p = stateOf(plain);
    ASSERT_TRUE(w->waitFor([&] { return p->loaded(); }));
    EXPECT_EQ(p->visibleCount(), 60) << "and twice without them";
    popTo(*w);

    const struct {
        int count;
        const char *label;
    } labels[] = {{1, "1 title"}, {0, "0 titles"}, {2, "2 titles"}};
    for (const auto &l : labels) {
        // A copy for the lambda to capture by value, as the loader is handed to the page and
        // should not depend on the loop's own variable.
        const int n = l.count;
        QQuickItem *page = push(*w, QStringLiteral("Count"), [n] { return titleSet(n); });
        CollectionScreenState *s = stateOf(page);
        ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
        // Only exactly one title takes the singular, so both 0 and 2 read "titles". The state and
        // the text on screen are compared with the same label.
        EXPECT_EQ(s->countText(), QLatin1String(l.label));
        EXPECT_EQ(w->visibleItem(QStringLiteral("collectionCount"))->property("text").toString(), QLatin1String(l.label));
        popTo(*w);
    }

    // Rows that are not objects or hold a wrong kind of field are skipped;
    // a title "<b>x</b>" shows those characters.
    QQuickItem *odd = push(*w, QStringLiteral("Odd"), [] { return titleSet(20, true); }, {.showFilters = false, .onRemove = {}});
    CollectionScreenState *o = stateOf(odd);
    ASSERT_TRUE(w->waitFor([&] { return o->loaded(); }));
    // Twenty is the number asked for, so the unusable rows must come on top of the good ones and
    // then be dropped without failing the load.
    EXPECT_EQ(o->visibleCount(), 20);
    o->setListView(true);
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("rowTitle")) != nullptr; }));
    // Finds the first title with the markup. Its index can be used directly as a row index because
    // the list layout puts one title in each model row; in the grid a row holds several.
    int marked = -1;
    for (int i = 0; i < o->visibleCount(); ++i)
        if (o->visible()[i].title.contains(QStringLiteral("<b>x</b>")) && marked < 0)
            marked = i;
    ASSERT_GE(marked, 0);
    // The list builds its rows only around the view, so the marked one has to be scrolled in
    // before its text item can be found. Mode 0 is ListView.Beginning, which puts the row at the
    // top.
    QMetaObject::invokeMethod(w->visibleItem(QStringLiteral("collectionList")), "positionViewAtIndex",
                              Q_ARG(int, marked), Q_ARG(int, 0));
    w->settle(200);
    bool shownPlain = false;
    for (QQuickItem *t : w->findAll(QStringLiteral("rowTitle")))
        if (t->property("text").toString().contains(QStringLiteral("<b>x</b>"))) {
            // The text property holds the raw string in any format, so finding the tags in it
            // proves nothing by itself. It is the plain format that makes the characters appear on
            // screen.
            shownPlain = t->property("textFormat").toInt() == 0; // Text.PlainText
        }
    EXPECT_TRUE(shownPlain);
}

TEST_F(CollectionScreenTest, GridRuleAndPosterBucket)
{
    // The width is that of the window less 32, so 1000 gives 968 and 300 gives 268. Five tiles of
    // 184 take 920 of the 968, and the 48 left over make 12 for each of the four spaces between
    // them.
    EXPECT_EQ(CollectionFormat::gridColumns(968), 5);
    EXPECT_DOUBLE_EQ(CollectionFormat::gridTileWidth(968), 184);
    EXPECT_EQ(CollectionFormat::gridColumns(300 - 32), 2);
    finish(AuthService::instance().restore());
    auto w = window(1000, 860);
    QQuickItem *page = push(*w, QStringLiteral("Grid"), [] { return titleSet(30); });
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    EXPECT_EQ(page->property("columns").toInt(), 5);
    EXPECT_DOUBLE_EQ(page->property("tileWidth").toDouble(), 184);
    // The model groups titles into rows, so its row length has to follow the page's column count.
    // If the two differed, rows would be cut short or overflow.
    EXPECT_EQ(s->model()->perRow(), 5);
    QQuickItem *card = w->visibleItem(QStringLiteral("collectionCard"));
    ASSERT_TRUE(card);
    // A tile 184 wide asks for the 320 size. On a screen of ratio 2 the tile covers 368 device
    // pixels and the size asked for is still 320, which the last two tests check.
    EXPECT_EQ(card->property("posterPixels").toInt(), 320);
    // Cells are built as they scroll into view: far fewer than the titles.
    EXPECT_LT(w->findAll(QStringLiteral("collectionCard")).size(), 26);
    shot(*w, "collection-grid");
    w->resize(300, 860);
    w->settle();
    EXPECT_EQ(page->property("columns").toInt(), 2);
}

// A text that stays empty (a card's note or badge, a row's update note)
// would keep watching the view, and every scroll step would then walk every
// card: none of the page's items watches, as built and as more scroll in.
TEST_F(CollectionScreenTest, NoTextWatchesTheViewAsTheGridAndTheListScroll)
{
    finish(AuthService::instance().restore());
    auto w = window(1000, 860);
    // What the check rests on: Qt's empty Text watches until given a text.
    QQmlComponent plain(&w->engine);
    plain.setData("import QtQuick\nText {}", QUrl());
    std::unique_ptr<QObject> text(plain.create());
    // A control for the helper: if it could not find this one watcher, the empty lists expected
    // further down would prove nothing.
    ASSERT_EQ(viewportWatchers(qobject_cast<QQuickItem *>(text.get())).size(), 1);

    QQuickItem *page = push(*w, QStringLiteral("Watchers"), [] { return titleSet(120); });
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    QQuickItem *list = w->visibleItem(QStringLiteral("collectionList"));
    ASSERT_TRUE(list);
    // Walks the view down in steps of 700 and gathers the watchers found before the first step and
    // at each stop. The same item may be listed more than once, which does no harm since only an
    // empty list passes.
    const auto scrolledThrough = [&] {
        QStringList found = viewportWatchers(list);
        const double end = list->property("contentHeight").toDouble();
        for (double y = 0; y < end - list->height(); y += 700) {
            // A ListView may move its content origin away from zero as it builds rows and corrects
            // its estimate of their heights. The offset is therefore added to originY, read afresh
            // at each step.
            const double at = list->property("originY").toDouble() + y;
            list->setProperty("contentY", at);
            // The rows in view are built.
            const auto builtAt = [&](double below) {
                QQuickItem *row = nullptr;
                QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(qreal, 20),
                                          Q_ARG(qreal, list->property("contentY").toDouble() + below));
                return row != nullptr;
            };
            // (Two points: one may fall in the space between grid rows.)
            EXPECT_TRUE(w->waitFor([&] { return builtAt(list->height() / 2) || builtAt(list->height() / 2 + 30); }))
                << "nothing built at " << at;
            found.append(viewportWatchers(list));
        }
        return found;
    };
    ASSERT_TRUE(w->visibleItem(QStringLiteral("collectionCard")));
    QStringList found = scrolledThrough();
    EXPECT_TRUE(found.isEmpty()) << "grid: " << found.join(u", ").toStdString();

    // Back to the start, which is originY and not necessarily 0, so that the pass over the list
    // layout begins where the one over the grid did.
    list->setProperty("contentY", list->property("originY"));
    ASSERT_TRUE(w->click(QStringLiteral("viewToggleList")));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("collectionRow")) != nullptr; }));
    found = scrolledThrough();
    EXPECT_TRUE(found.isEmpty()) << "list: " << found.join(u", ").toStdString();
}

TEST_F(CollectionScreenTest, LoadsOnceAndDropsTheAnswerAfterLeaving)
{
    finish(AuthService::instance().restore());
    auto w = window();
    int calls = 0;
    QQuickItem *page = push(*w, QStringLiteral("Once"), [&calls] { ++calls; return titleSet(12); });
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    // A second start on a state that has already started must be ignored as a whole: the title
    // stays "Once" and the new loader is not called.
    s->start({QStringLiteral("Again"), [&calls] { ++calls; return titleSet(3); }, {}});
    s->setFilters(s->filters().editSort(QStringLiteral("Title")));
    s->setListView(true);
    // The sort, the layout switch and a change in the interactions store must all work from the
    // titles already held. The call counter would catch a second use of a loader, and the
    // service's count a second request made in some other way.
    InteractionsStore::instance().changed();
    w->settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s->title(), QStringLiteral("Once"));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kTitlesPath), 1);
    popTo(*w);

    // Leaving before the answer: the page and its state are gone, the late
    // answer changes nothing and nothing else is asked.
    service.script(QStringLiteral("GET"), kTitlesPath, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), titleSetRows(4)}, {QStringLiteral("total"), 4}}).withDelay(500));
    ApiClient::instance().clearCache();
    QQuickItem *leaving = push(*w, QStringLiteral("Leaving"), [] { return titleSet(4); });
    // A QPointer turns null when its object is destroyed, which is how the test sees the state go.
    // A plain pointer would be left dangling.
    QPointer<CollectionScreenState> gone = stateOf(leaving);
    // Requests are counted from the start of the test, so 2 means the one for "Once" and this one.
    // Waiting for it ensures that the page is left with its request under way, not before it was
    // sent.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), kTitlesPath));
    popTo(*w);
    ASSERT_TRUE(w->waitFor([&] { return gone.isNull(); }));
    // Outlasts the 500 delay of the scripted answer, so the answer arrives while the page is gone
    // and any trouble or further request would show before the count is read.
    w->settle(800);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kTitlesPath), 2);
}

TEST_F(CollectionScreenTest, RemovalsRestoreTheirOwnTitle)
{
    finish(AuthService::instance().restore());
    auto w = window();
    QQuickItem *page = push(*w, QStringLiteral("Removable"), [] { return titleSet(8); },
                            {.showWatchStatus = true, .layout = CollectionLayout::detail, .onRemove = removeThroughService});
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    const QList<qint64> before = idsOf(s->visible());
    ASSERT_EQ(before.size(), 8);
    EXPECT_TRUE(w->visibleItem(QStringLiteral("removeBadge")));
    EXPECT_FALSE(w->visibleItem(QStringLiteral("collectionTitle"))) << "the detail layout has no title row";
    EXPECT_EQ(w->visibleItem(QStringLiteral("collectionDetailCount"))->property("text").toString(), QStringLiteral("8 titles"));
    shot(*w, "collection-detail-remove-badges");

    // Two removals in flight, both refused: each title comes back at its place.
    // The answers come apart in time, so each restore is seen on its own.
    service.script(QStringLiteral("POST"), kRemovePath, ScriptedResponse::error(409).withDelay(300));
    service.script(QStringLiteral("POST"), kRemovePath, ScriptedResponse::error(409).withDelay(1500));
    // remove takes an index into the list as shown at that moment and takes the title out before
    // the service has answered. The count text follows at once, unlike with a filter, because the
    // set itself has become smaller.
    s->remove(2);
    EXPECT_EQ(s->visibleCount(), 7);
    EXPECT_EQ(s->countText(), QStringLiteral("7 titles"));
    s->remove(4); // the sixth title of the first list
    EXPECT_EQ(s->visibleCount(), 6);
    EXPECT_FALSE(idsOf(s->visible()).contains(before[2]));
    EXPECT_FALSE(idsOf(s->visible()).contains(before[5]));
    // Both requests must have reached the service before the restores are watched; the steps from
    // 6 to 7 and from 7 to 8 titles then each stand for one refusal.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("POST"), kRemovePath));
    ASSERT_TRUE(w->waitFor([&] { return s->visibleCount() == 7; }));
    // Which refusal reached the client first depends on which request the
    // service took first.
    const bool firstBackFirst = idsOf(s->visible()).contains(before[2]);
    ASSERT_TRUE(w->waitFor([&] { return s->visibleCount() == 8; }));
    // Each goes back to the place it had when it was taken out (the second
    // one's place counted without the first): back first, the first title
    // leaves the second one's place one short.
    EXPECT_EQ(idsOf(s->visible()),
              firstBackFirst ? (QList<qint64>{before[0], before[1], before[2], before[3], before[5], before[4], before[6], before[7]})
                             : before);
    // The order now depends on which refusal came first, so the next removal is compared with this
    // list and not with the original one.
    const QList<qint64> restored = idsOf(s->visible());
    EXPECT_EQ(s->countText(), QStringLiteral("8 titles"));

    // A removal that succeeds stays removed.
    service.script(QStringLiteral("POST"), kRemovePath, ScriptedResponse::json(200, QByteArray("{}")));
    // The badge clicked belongs to the first title shown. That is before[0] whichever way the
    // restores went, so the request body can be checked against it.
    ASSERT_TRUE(w->click(QStringLiteral("removeBadge")));
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("POST"), kRemovePath));
    // Gives a mistaken restore time to show itself. The list must still lack the title after the
    // answer has been handled.
    w->settle(300);
    EXPECT_EQ(idsOf(s->visible()), restored.mid(1));
    EXPECT_EQ(service.requests(QStringLiteral("POST"), kRemovePath).last().body,
              QJsonDocument(QJsonObject{{QStringLiteral("contentId"), before[0]}}).toJson(QJsonDocument::Compact));
    popTo(*w);

    // The last title removed: the empty message at once.
    service.script(QStringLiteral("POST"), kRemovePath, ScriptedResponse::json(200, QByteArray("{}")).withDelay(400));
    QQuickItem *one = push(*w, QStringLiteral("One"), [] { return titleSet(1); }, {.onRemove = removeThroughService});
    CollectionScreenState *o = stateOf(one);
    ASSERT_TRUE(w->waitFor([&] { return o->loaded(); }));
    // The answer is held back for 400 and the checks follow directly, so the empty message and the
    // zero count have to come from the removal itself and not from its confirmation.
    o->remove(0);
    EXPECT_EQ(o->messageTitle(), QStringLiteral("Nothing here."));
    EXPECT_EQ(o->countText(), QStringLiteral("0 titles"));
}

TEST_F(CollectionScreenTest, CallersPassTheirSwitches)
{
    finish(AuthService::instance().restore());
    auto w = window();
    // The cases below fill these fields by position: filters, watch status, count, list view,
    // numbering. Changing the order here would change the meaning of each row without a compile
    // error.
    struct Switches {
        bool filters, status, count, list, numbered;
    };
    // Compares an opened page with the wanted switches and then leaves it, so that each call
    // starts from the same place. The switches are known as soon as the page is open, so the
    // titles are not waited for. The title serves both as an expectation and as the label of a
    // failure.
    const auto check = [&](QQuickItem *page, const char *title, Switches want) {
        CollectionScreenState *s = stateOf(page);
        ASSERT_TRUE(s) << title;
        EXPECT_EQ(s->title(), QLatin1String(title));
        EXPECT_EQ(s->showFilters(), want.filters) << title;
        EXPECT_EQ(s->showWatchStatus(), want.status) << title;
        EXPECT_EQ(s->showCount(), want.count) << title;
        EXPECT_EQ(s->allowListView(), want.list) << title;
        EXPECT_EQ(s->numbered(), want.numbered) << title;
        EXPECT_FALSE(s->detailLayout()) << title;
        EXPECT_FALSE(s->removable()) << title;
        w->idle();
        QQuickItem *toolbar = w->visibleItem(QStringLiteral("collectionToolbar"));
        EXPECT_EQ(toolbar != nullptr, want.filters) << title;
        popTo(*w);
    };
    // The person and studio pages offer filters, the watched page has the status bar instead, and
    // trending has neither. All four can be shown as a list, and none is removable or in the
    // detail layout.
    check(openPerson(w->shell(), QString(), QStringLiteral("Mara"), 1, QString(), {}), "Known For", {true, false, true, true, true});
    check(openStudio(w->shell(), QString(), QStringLiteral("Studio"), 1), "Titles", {true, false, true, true, true});
    check(openTrendingCollection(w->shell(), QStringLiteral("week")), "Trending", {false, false, true, true, true});
    check(openWatchedCollection(w->shell()), "Watched", {false, true, true, true, true});
}

TEST_F(CollectionScreenTest, LayoutChoiceLastsPerPageTitle)
{
    finish(AuthService::instance().restore());
    auto w = window();
    QQuickItem *first = openPerson(w->shell(), QString(), QStringLiteral("Mara"), 1, QString(), {});
    CollectionScreenState *s = stateOf(first);
    ASSERT_TRUE(w->waitFor([&] { return s->visibleCount() > 0; }));
    EXPECT_FALSE(s->listShown());
    ASSERT_TRUE(w->click(QStringLiteral("viewToggleList")));
    EXPECT_TRUE(s->listShown());
    EXPECT_EQ(s->model()->perRow(), 1);
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("collectionRow")) != nullptr; }));
    popTo(*w);
    // The choice is kept under the page's title, and a person's page is titled "Known For", so the
    // new page opens as a list before its titles have come.
    QQuickItem *second = openPerson(w->shell(), QString(), QStringLiteral("Mara"), 1, QString(), {});
    EXPECT_TRUE(stateOf(second)->listShown()) << "every Known For page opens as a list now";
    // The answer may arrive before the skeleton is looked for, so a page that has already loaded
    // counts as well.
    EXPECT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("collectionListSkeleton")) != nullptr
                                        || stateOf(second)->loaded(); }));
    popTo(*w);
    // A page that offers no toggle is always a grid.
    StructureChoice::remember(QStringLiteral("Watchlist"), true);
    QQuickItem *grid = push(*w, QStringLiteral("Watchlist"), [] { return titleSet(6); },
                            {.showWatchStatus = true, .allowListView = false, .numbered = false, .onRemove = {}});
    CollectionScreenState *g = stateOf(grid);
    ASSERT_TRUE(w->waitFor([&] { return g->loaded(); }));
    EXPECT_FALSE(g->listShown());
    EXPECT_FALSE(w->visibleItem(QStringLiteral("viewToggle")));
}

TEST_F(CollectionScreenTest, SkeletonsWhileLoading)
{
    finish(AuthService::instance().restore());
    auto w = window();
    // The delay keeps each page loading well past the settle that comes before a screenshot, and
    // the two uses are one for each page opened below.
    service.script(QStringLiteral("GET"), kTitlesPath, ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), titleSetRows(4)}, {QStringLiteral("total"), 4}}).withDelay(4000).withTimes(2));
    ASSERT_TRUE(push(*w, QStringLiteral("Slow"), [] { return titleSet(4); }));
    EXPECT_TRUE(w->visibleItem(QStringLiteral("collectionGridSkeleton")));
    EXPECT_TRUE(w->visibleItem(QStringLiteral("collectionToolbar"))) << "the toolbar shows while the titles load";
    shot(*w, "collection-grid-skeleton");
    popTo(*w);
    // Which skeleton shows is decided by the choice remembered for the title, before any title has
    // been loaded.
    StructureChoice::remember(QStringLiteral("Slow list"), true);
    // The second page asks the same query as the first. With the cache cleared it goes to the
    // service again and meets the second delayed answer.
    ApiClient::instance().clearCache();
    ASSERT_TRUE(push(*w, QStringLiteral("Slow list"), [] { return titleSet(4); }));
    EXPECT_TRUE(w->visibleItem(QStringLiteral("collectionListSkeleton")));
    shot(*w, "collection-list-skeleton");
}

TEST_F(CollectionScreenTest, WatchStatusDimmingAndRowActions)
{
    signedInWith(R"({"watched":[1,3,4],"watchlist":[2,6]})");
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions/watched"), ScriptedResponse::json(200, QJsonObject{
        {QStringLiteral("items"), titleSetRows(8, false, service.origin())}, {QStringLiteral("total"), 8}}));
    auto w = window(1000, 900);
    QQuickItem *page = openWatchedCollection(w->shell());
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    ASSERT_EQ(s->visibleCount(), 8);
    // Watched: ids 1, 3 and 4 of the eight: 3 of 8, 5 to watch, 38 %.
    EXPECT_EQ(s->watchedCount(), 3);
    QQuickItem *bar = w->visibleItem(QStringLiteral("watchStatusBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("toWatch").toInt(), 5);
    // 3 of 8 is 37.5 %, which is shown rounded to 38.
    EXPECT_EQ(bar->property("percent").toInt(), 38);
    EXPECT_EQ(w->visibleItem(QStringLiteral("watchStatusCount:toWatch"))->property("text").toString(), QStringLiteral("5"));

    // Dimming on: watched cards fade to 35 % and draw the desaturated poster.
    ASSERT_TRUE(w->click(QStringLiteral("watchStatusDim")));
    EXPECT_TRUE(s->dimWatched());
    EXPECT_EQ(w->visibleItem(QStringLiteral("watchStatusDimLabel"))->property("text").toString(), QStringLiteral("Watched dimmed"));
    // The test waits until exactly three visible holders stand at 0.35, so a fade still on its way
    // does not count yet, and a fourth dimmed card would keep the wait from succeeding.
    ASSERT_TRUE(w->waitFor([&] {
        int dim = 0;
        for (QQuickItem *h : w->findAll(QStringLiteral("watchedDimHolder")))
            dim += h->isVisible() && qFuzzyCompare(h->opacity(), 0.35) ? 1 : 0;
        return dim == 3;
    }));
    int desaturated = 0, ready = 0;
    for (QQuickItem *p : w->findAll(QStringLiteral("pictureImage"))) {
        if (!p->isVisible())
            continue;
        // A desaturated poster is recognised by the image provider in its source. The source
        // changes without waiting for the picture, so the number is checked right away and the
        // loading, status 1 for Image.Ready, is waited for further down.
        const bool grey = p->property("source").toString().startsWith(QStringLiteral("image://desaturated/"));
        desaturated += grey ? 1 : 0;
        ready += grey && p->property("status").toInt() == 1 ? 1 : 0;
    }
    EXPECT_EQ(desaturated, 3);
    // The poster buttons of a dimmed card go through the same matrix: their
    // still face is the undimmed face's picture through it.
    int faces = 0;
    for (QQuickItem *face : w->findAll(QStringLiteral("cardActionsFace"))) {
        if (!face->isVisible())
            continue;
        const bool watched = InteractionsStore::instance().has(Interaction::watched, face->property("contentId").toLongLong());
        EXPECT_EQ(face->property("desaturated").toBool(), watched);
        if (!watched)
            continue;
        auto *still = qobject_cast<PosterActionsFace *>(face);
        ASSERT_TRUE(still);
        // The same face is drawn with the flag on and then off, and the flag is put back since the
        // screenshot below needs the dimmed look. The two pictures must differ first; if both were
        // blank, the comparison through the matrix would hold without showing anything.
        const QImage dim = still->picture(face->width(), 1);
        still->setProperty("desaturated", false);
        const QImage plain = still->picture(face->width(), 1);
        still->setProperty("desaturated", true);
        EXPECT_NE(dim, plain);
        EXPECT_EQ(dim, DesaturatedImages::desaturated(plain));
        ++faces;
    }
    EXPECT_EQ(faces, 3);
    ASSERT_TRUE(w->waitFor([&] {
        int n = 0;
        for (QQuickItem *p : w->findAll(QStringLiteral("pictureImage")))
            n += p->isVisible() && p->property("source").toString().startsWith(QStringLiteral("image://desaturated/"))
                 && p->property("status").toInt() == 1 ? 1 : 0;
        return n == 3;
    })) << "the desaturated copies load";
    shot(*w, "collection-dimmed-grid");

    // Gives null until the list has built a visible row for the title, so callers wait for it
    // before they use it.
    const auto rowFor = [&](qint64 id) -> QQuickItem * {
        for (QQuickItem *r : w->findAll(QStringLiteral("collectionRow")))
            if (r->isVisible() && r->property("contentId").toLongLong() == id)
                return r;
        return nullptr;
    };
    // Looks for the button inside one given row, because every row has a button of the same name
    // and a click by name alone could land on another title. A missing button gives false, and so
    // a failed assertion in the caller.
    const auto clickIn = [&](QQuickItem *row, const QString &name) {
        QQuickItem *button = row->findChild<QQuickItem *>(name);
        if (!button)
            return false;
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        w->settle();
        return true;
    };

    // Rows: mark a title watched while the status is "to watch": it leaves at once.
    s->setListView(true);
    ASSERT_TRUE(w->click(QStringLiteral("watchStatus:toWatch")));
    EXPECT_EQ(s->status(), QStringLiteral("toWatch"));
    // Five of the eight are not watched. Id 1 is, which makes id 2 the first one shown. Marking it
    // leaves four here and raises the watched count from 3 to 4.
    ASSERT_EQ(s->visibleCount(), 5);
    ASSERT_EQ(s->visible().first().contentId, 2);
    ASSERT_TRUE(w->waitFor([&] { return rowFor(2) != nullptr; }));
    shot(*w, "collection-list-rows-dimming");
    ASSERT_TRUE(clickIn(rowFor(2), QStringLiteral("rowWatched")));
    EXPECT_EQ(s->visibleCount(), 4);
    EXPECT_FALSE(idsOf(s->visible()).contains(2));
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watched")));
    EXPECT_EQ(s->watchedCount(), 4);

    // A refused write puts both buttons back and says so.
    s->setStatus(QStringLiteral("all"));
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watched"), ScriptedResponse::json(409, QByteArray("{}")));
    ASSERT_TRUE(w->waitFor([&] { return rowFor(6) != nullptr; }));
    QObject *acts = rowFor(6)->property("actions").value<QObject *>();
    ASSERT_TRUE(acts);
    EXPECT_TRUE(acts->property("inWatchlist").toBool());
    QMetaObject::invokeMethod(acts, "toggleWatched");
    // The store changes before the answer comes, and the refusal must undo that. Id 6 began on the
    // watchlist and unwatched, and both facts have to hold again afterwards, in the row and in the
    // store alike.
    EXPECT_TRUE(InteractionsStore::instance().has(Interaction::watched, 6)) << "the button flips at once";
    ASSERT_TRUE(w->waitFor([&] { return snack() == u"That didn't save"; }));
    // Fetched again, as the row may have been rebuilt while the test waited for the message and
    // the earlier pointer would then be stale.
    acts = rowFor(6)->property("actions").value<QObject *>();
    EXPECT_FALSE(acts->property("watched").toBool());
    EXPECT_TRUE(acts->property("inWatchlist").toBool());
    EXPECT_FALSE(InteractionsStore::instance().has(Interaction::watched, 6));
    EXPECT_TRUE(InteractionsStore::instance().has(Interaction::watchlist, 6));
    shot(*w, "collection-list-rows-active");
}

TEST_F(CollectionScreenTest, RowsSignedOutAndTheirLines)
{
    finish(AuthService::instance().restore());
    QList<QVariantList> sheets;
    // Records what the download button passes on instead of opening a sheet. A missing runtime
    // becomes an invalid QVariant, so it can be compared with the expected list below without
    // being mistaken for 0.
    PosterActionsState::setDownloadOpener([&sheets](QQuickItem *, qint64 id, bool series, QString image,
                                                    std::optional<int> runtime, QString title) -> QCoro::Task<> {
        sheets.append({id, series, image, runtime ? QVariant(*runtime) : QVariant(), title});
        co_return;
    });
    auto w = window(1000, 900);
    // The choice must be stored before the page opens, so that the page starts as a list and the
    // row buttons exist.
    StructureChoice::remember(QStringLiteral("Rows"), true);
    QQuickItem *page = push(*w, QStringLiteral("Rows"), [] { return titleSet(12); }, {.showFilters = false, .numbered = false, .onRemove = {}});
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded() && w->visibleItem(QStringLiteral("rowStream")) != nullptr; }));
    // Unnumbered: votes show beside the rating.
    EXPECT_FALSE(w->visibleItem(QStringLiteral("rowRank")));
    EXPECT_TRUE(w->visibleItem(QStringLiteral("rowVotes")));

    ASSERT_TRUE(w->click(QStringLiteral("rowWatchlist")));
    EXPECT_EQ(snack(), QStringLiteral("Sign in first"));
    // The refusal happens in the client: a signed-out tap shows the message and sends no write.
    // The download button below does its work without a sign-in.
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watchlist")), 0);

    ASSERT_TRUE(w->click(QStringLiteral("rowDownload")));
    ASSERT_TRUE(w->waitFor([&] { return !sheets.isEmpty(); }));
    const ApiContent first = s->visible().first();
    // Any type other than MOVIE counts as a series. The runtime is cast to int because that is the
    // type the opener receives, and the two variants should hold the same type.
    EXPECT_EQ(sheets.first(), (QVariantList{first.contentId, first.contentType != u"MOVIE", first.posterUrl,
                                            first.runtimeMinutes ? QVariant(int(*first.runtimeMinutes)) : QVariant(),
                                            first.title}));

    // Meta lines.
    ApiContent anime;
    anime.contentType = QStringLiteral("SERIES");
    anime.isAnime = true;
    EXPECT_EQ(CollectionFormat::rowMeta(anime), QStringLiteral("ANIME"));
    ApiContent movie;
    movie.contentType = QStringLiteral("MOVIE");
    movie.runtimeMinutes = 95;
    movie.releaseDate = QStringLiteral("2019-04-01");
    EXPECT_EQ(CollectionFormat::rowMeta(movie), QStringLiteral("2019  \u00b7  1h 35m  \u00b7  MOVIE"));
    EXPECT_EQ(CollectionFormat::votes(movie), QString());
}

// The row's Stream button starts the real launch: the button shows its
// spinner and the title's stream catalogue is asked for, once however often
// it is tapped while the launch runs; the grid cell's play button likewise.
// (The home fixture records stream starts instead of launching; this test
// puts the real launcher back.)
TEST_F(CollectionScreenTest, RowStreamStartsOneLaunch)
{
    PosterActionsState::setStreamStarter(nullptr); // the real launch, not the fixture's record
    auto w = window(1000, 900);
    StructureChoice::remember(QStringLiteral("Rows"), true);
    QQuickItem *page = push(*w, QStringLiteral("Rows"), [] { return titleSet(12); }, {.showFilters = false, .numbered = false, .onRemove = {}});
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded() && w->visibleItem(QStringLiteral("rowStream")) != nullptr; }));
    const qint64 id = s->visible().first().contentId;
    const QString cataloguePath = QStringLiteral("/svc/api/premium/stream/%1").arg(id);
    // The catalogue answers late, so the launch is seen under way.
    service.script(QStringLiteral("GET"), cataloguePath, ScriptedResponse::json(200, QJsonObject{}).withDelay(4000));
    QQuickItem *button = w->visibleItem(QStringLiteral("rowStream"));
    QQuickItem *row = w->visibleItem(QStringLiteral("collectionRow"));
    ASSERT_TRUE(button && row);
    // The catalogue path was built from the first title's id, so the row whose button is pressed
    // has to be that same title; otherwise the request would go to a path that was not scripted.
    EXPECT_EQ(row->property("contentId").toLongLong(), id);
    QObject *acts = row->property("actions").value<QObject *>();
    ASSERT_TRUE(acts);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // A double click and a click make three taps on one point. The point is worked out beforehand,
    // since the button gives way to the spinner once the launch runs.
    QTest::mouseDClick(&w->window, Qt::LeftButton, {}, centre);
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(acts->property("streaming").toBool());
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), cataloguePath));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("rowStreamSpinner")) != nullptr; }));
    std::cout << "screenshot: " << w->screenshot(QStringLiteral("collection-list-row-busy")).toStdString() << std::endl;
    EXPECT_TRUE(acts->property("streaming").toBool());
    // The time limit leaves ample room beyond the 4000 delay. The requests are counted only after
    // the launch has ended, so a second one started by the extra taps would be included.
    ASSERT_TRUE(w->waitFor([&] { return !acts->property("launching").toBool(); }, 20000));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), cataloguePath), 1);
    EXPECT_EQ(snack(), QStringLiteral("Nothing to stream")) << "the empty catalogue ends the launch";

    // The grid cell's play button starts the same launch (the second title,
    // whose catalogue nothing has read yet).
    s->setListView(false);
    const qint64 second = s->visible().at(1).contentId;
    const QString secondPath = QStringLiteral("/svc/api/premium/stream/%1").arg(second);
    service.script(QStringLiteral("GET"), secondPath, ScriptedResponse::json(200, QJsonObject{}).withDelay(4000));
    QQuickItem *card = nullptr;
    // The switch of layout builds new cards, so the search starts over on each try and the pointer
    // is cleared first; a card found earlier might no longer exist.
    ASSERT_TRUE(w->waitFor([&] {
        card = nullptr;
        for (QQuickItem *c : w->findAll(QStringLiteral("collectionCard")))
            if (c->isVisible() && c->property("contentId").toLongLong() == second)
                card = c;
        return card != nullptr;
    }));
    // The pointer is moved over the card and the play button is then waited for, because it is
    // there to be clicked only once it is visible.
    QTest::mouseMove(&w->window, card->mapToScene(QPointF(card->width() / 2, 60)).toPoint());
    QQuickItem *play = nullptr;
    ASSERT_TRUE(w->waitFor([&] {
        play = card->findChild<QQuickItem *>(QStringLiteral("posterPlay"));
        return play != nullptr && play->isVisible();
    }));
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, play->mapToScene(QPointF(play->width() / 2, play->height() / 2)).toPoint());
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), secondPath));
    EXPECT_TRUE(w->visibleItem(QStringLiteral("posterPlay")));
}

TEST_F(CollectionScreenTest, WatchBarNumbersAndTheMatrix)
{
    // The number left to watch stops at 0 when more are watched than the total, while the
    // percentage is not capped: 9 of 5 gives 180. A total of 0 gives 0 % instead of a division by
    // zero.
    const struct {
        int total, watched, toWatch, percent;
    } cases[] = {{8, 3, 5, 38}, {5, 9, 0, 180}, {0, 4, 0, 0}, {3, 0, 3, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(CollectionFormat::toWatch(c.total, c.watched), c.toWatch);
        EXPECT_EQ(CollectionFormat::watchedPercent(c.total, c.watched), c.percent);
    }
    EXPECT_EQ(CollectionFormat::thousands(12345), QStringLiteral("12,345"));
    const QRgb red = DesaturatedImages::desaturatedRgb(qRgb(255, 0, 0));
    // The matrix mutes a colour without making it grey. Pure red becomes 185, 19, 19 and pure blue
    // 6, 6, 172; in both the strong channel stays 166 above the other two. Alpha is left at 255.
    EXPECT_EQ((QList<int>{qRed(red), qGreen(red), qBlue(red), qAlpha(red)}), (QList<int>{185, 19, 19, 255}));
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 255));
    const QImage grey = DesaturatedImages::desaturated(picture).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(grey.pixel(0, 0), qRgba(185, 19, 19, 255));
    EXPECT_EQ(grey.pixel(1, 0), qRgba(6, 6, 172, 255));

    // The bar in a window: none for no titles, clipped fill above the total.
    finish(AuthService::instance().restore());
    auto w = window(800, 300);
    QQmlComponent component(&w->engine);
    component.setData("import QtQuick\nimport Quorvane\nWatchStatusBar { width: 600; total: 5; watched: 9 }", QUrl());
    std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(bar) << component.errorString().toStdString();
    // setParentItem only places the bar in the scene. The unique_ptr stays its owner, and being
    // declared after the window it is destroyed before it.
    bar->setParentItem(w->window.contentItem());
    w->settle(500);
    QQuickItem *fill = nullptr, *track = nullptr;
    for (QQuickItem *i : w->findAll(QStringLiteral("watchStatusFill")))
        fill = i;
    for (QQuickItem *i : w->findAll(QStringLiteral("watchStatusTrack")))
        track = i;
    ASSERT_TRUE(fill && track);
    // At 9 of 5 the percentage is 180, yet the fill must end where the track does.
    EXPECT_DOUBLE_EQ(fill->width(), track->width());
    EXPECT_EQ(w->findAll(QStringLiteral("watchStatusCount:toWatch")).first()->property("text").toString(), QStringLiteral("0"));
    // With no titles the bar is hidden and its implicit height is 0 too, so that it leaves no gap
    // in the page.
    bar->setProperty("total", 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->implicitHeight(), 0);

    // The live poster buttons of a dimmed card tint through the matrix too.
    QQmlComponent buttons(&w->engine);
    buttons.setData("import QtQuick\nimport Quorvane\nPosterActions { width: 200; height: 300; contentId: 7 }", QUrl());
    std::unique_ptr<QQuickItem> live(qobject_cast<QQuickItem *>(buttons.create()));
    ASSERT_TRUE(live) << buttons.errorString().toStdString();
    live->setParentItem(w->window.contentItem());
    QQuickItem *disc = live->findChild<QQuickItem *>(QStringLiteral("watchedDisc"));
    ASSERT_TRUE(disc);
    // Both colours are read before the flag is set, since the expected values are worked out from
    // the plain ones. The last check makes sure that the matrix really changed the highlight,
    // without which the equalities could hold with nothing tinted.
    const QColor highlight = live->property("highlight").value<QColor>();
    const QColor discColour = disc->property("color").value<QColor>();
    live->setProperty("desaturated", true);
    EXPECT_EQ(live->property("highlight").value<QColor>(), DesaturatedImages::color(highlight));
    EXPECT_EQ(disc->property("color").value<QColor>().rgba(), DesaturatedImages::color(discColour).rgba());
    EXPECT_NE(live->property("highlight").value<QColor>(), highlight);
}

namespace {
constexpr auto kCollectionRatioChild = "QV_COLLECTION_RATIO_CHILD";
}

// Runs in a child process on a screen of device pixel ratio 2 (see below).
TEST_F(CollectionScreenTest, DISABLED_RatioTwoPostersChild)
{
    // The DISABLED_ prefix keeps this test out of ordinary runs. The variable also guards it when
    // disabled tests are asked for by hand, where the screen would normally not have a ratio of 2.
    if (!qEnvironmentVariableIsSet(kCollectionRatioChild))
        GTEST_SKIP() << "runs as a child of GridPostersAskThe320BucketOnARatioTwoScreen";
    finish(AuthService::instance().restore());
    auto w = window(1000, 860);
    // Shows that the scale factor set by the parent took hold. At ratio 1 the size check below
    // would say nothing about dense screens.
    ASSERT_EQ(w->window.devicePixelRatio(), 2.0);
    QQuickItem *page = push(*w, QStringLiteral("Ratio"), [] { return titleSet(10); });
    CollectionScreenState *s = stateOf(page);
    ASSERT_TRUE(w->waitFor([&] { return s->loaded(); }));
    // Five posters are one full row at this width. The settle afterwards lets the rest be asked
    // for, so that they are checked as well.
    ASSERT_TRUE(w->waitFor([&] {
        int n = 0;
        for (const RecordedRequest &r : service.requests())
            n += r.path.contains(QStringLiteral("/poster-")) ? 1 : 0;
        return n >= 5;
    }));
    w->settle(500);
    QStringList posters;
    for (const RecordedRequest &r : service.requests())
        if (r.path.contains(QStringLiteral("/poster-")))
            posters.append(r.path);
    ASSERT_FALSE(posters.isEmpty());
    // The size can stand in the path in two ways, as a leading /d/320/ or as width=320, and either
    // one will do.
    for (const QString &path : posters)
        EXPECT_TRUE(path.startsWith(QStringLiteral("/d/320/")) || path.contains(QStringLiteral("width=320")))
            << path.toStdString();
}

TEST_F(CollectionScreenTest, GridPostersAskThe320BucketOnARatioTwoScreen)
{
    // Qt reads QT_SCALE_FACTOR when the application object is created, so the ratio cannot be
    // changed in this process. The test starts its own program again with the variable set and
    // runs just the one test there.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCollectionRatioChild), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    // Error output is merged into standard output so that the failure messages below show all that
    // the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CollectionScreenTest.DISABLED_RatioTwoPostersChild"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(110000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough: it is also 0 when the filter matches no test or the child
    // skips its test. The line with one passed test shows that it really ran.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
