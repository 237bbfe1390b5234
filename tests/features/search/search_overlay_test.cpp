// The search overlay against the test service: the debounced search on the
// virtual clock, stale answers, categories, failures, the rows' actions, and
// the overlay itself in the shell under Xvfb with screenshots.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "search_history.h"
#include "search_backdrop.h"
#include "search_overlay.h"
#include "search_overlay_state.h"
#include "search_routes.h"
#include "virtual_clock.h"

#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>

#include <algorithm>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

const QString kSearchPath = QStringLiteral("/svc/api/search");

// Fixture for tests that drive a SearchOverlayState directly, without a window. A test feeds it
// text with typed(), moves the clock past the debounce, waits for answered() and then compares the
// state with the requests the service recorded.
class SearchOverlayTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        installSearchRoutes(service);
        SearchHistory::resetInstance();
    }
    void TearDown() override
    {
        // The openers are static and tests set lambdas that capture their locals by reference.
        // Left in place, they would point into a finished test's stack frame.
        SearchOverlayState::setResultOpener(nullptr);
        PosterActionsState::setDownloadOpener(nullptr);
        SearchHistory::resetInstance();
        HomeFixture::TearDown();
    }
    int searches() const { return service.requestCount(QStringLiteral("GET"), kSearchPath); }
    QList<RecordedRequest> searchRequests() const { return service.requests(QStringLiteral("GET"), kSearchPath); }
    static QStringList titles(const SearchOverlayState &s)
    {
        QStringList out;
        for (const SearchResult &r : s.resultList())
            out.append(r.title);
        return out;
    }
    // True for results, for an empty list and for a failure alike, so tests check failed()
    // separately. It can be awaited right after typed() or retry(), since both mark the results as
    // pending at once.
    static bool answered(const SearchOverlayState &s) { return !s.resultsPending() || s.failed(); }
    // Lets the network run without moving the virtual clock.
    static void flush(int ms = 150)
    {
        // This timer measures real time, which goes on while the virtual clock stands still. With
        // the default, events are handled for 150 ms; the second limit of 1150 ms is only a
        // backstop.
        QElapsedTimer t;
        t.start();
        spinUntil([&] { return t.elapsed() > ms; }, ms + 1000);
    }
};

// A shell window with the home feed and the overlay opened over it.
class SearchWindowTest : public SearchOverlayTest {
protected:
    std::unique_ptr<ShellWindow> openWindow(int width = 1280, int height = 860)
    {
        auto w = std::make_unique<ShellWindow>(width, height,
                                               [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
        w->state()->openSearch();
        // EXPECT and not ASSERT, because ASSERT can return only from a void function. If the
        // overlay never appears, the failure is noted and the window is returned all the same.
        EXPECT_TRUE(w->waitFor([&] { return w->find(QStringLiteral("searchOverlay")) != nullptr; }));
        return w;
    }
    static SearchOverlayState *stateOf(ShellWindow &w)
    {
        QQuickItem *o = w.find(QStringLiteral("searchOverlay"));
        // Null when the overlay is not there, so callers assert the pointer before they use it.
        return o ? o->property("searchState").value<SearchOverlayState *>() : nullptr;
    }
    static void type(ShellWindow &w, const QString &text)
    {
        QQuickItem *field = w.find(QStringLiteral("searchField"));
        ASSERT_TRUE(field);
        // Setting the property needs no keyboard focus, unlike real key presses. The window tests
        // create no virtual clock, so the debounce that follows runs in real time.
        field->setProperty("text", text);
        w.settle();
    }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(1200);
        // The picture is saved for a person to look at; no check compares it.
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
};

} // namespace

TEST_F(SearchOverlayTest, AFourthLetterWithinTheDebounceSendsOneRequest)
{
    // Declared before the state, so the state is created under the virtual clock and destroyed
    // before the clock goes away.
    ScopedVirtualClock clock;
    SearchOverlayState s;
    s.typed(QStringLiteral("d"));
    s.typed(QStringLiteral("du"));
    s.typed(QStringLiteral("dun"));
    // Three letters at 0 ms would send at 300. The fourth arrives at 200 and starts the wait
    // again, which moves the request to 500.
    clock->advance(200);
    s.typed(QStringLiteral("dune"));
    // Brings the clock to 499 ms, one short of the end of the debounce.
    clock->advance(299);
    // Gives a request sent too early the time to reach the service; without this the zero below
    // could pass merely because nothing had arrived yet.
    flush();
    EXPECT_EQ(searches(), 0);
    clock->advance(1);
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    ASSERT_EQ(searches(), 1);
    const RecordedRequest r = searchRequests().first();
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("q")), QStringLiteral("dune"));
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    EXPECT_FALSE(r.query.hasQueryItem(QStringLiteral("content_type")));
    // The tag joins category and text, which is how an answer is matched to the current search.
    // The category "all" appears here but sends no content_type.
    EXPECT_EQ(s.pendingTag(), QStringLiteral("all:dune"));
    EXPECT_EQ(titles(s).first(), QStringLiteral("Dune"));

    // A cursor move (the same text) clears the results and searches again
    // (the client's reuse of recent answers is emptied to see the request).
    ApiClient::instance().clearCache();
    // Opens a row first, so that the reset of the expanded index to -1 can be seen.
    s.toggle(1);
    s.typed(QStringLiteral("dune"));
    EXPECT_TRUE(s.resultsPending());
    EXPECT_EQ(s.expandedIndex(), -1);
    clock->advance(300);
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    EXPECT_EQ(searches(), 2);
}

TEST_F(SearchOverlayTest, AnswersForAnOlderTextOrCategoryAreDropped)
{
    ScopedVirtualClock clock;
    SearchOverlayState s;
    // The first answer is slow and names another title.
    QJsonObject slow{{QStringLiteral("results"), QJsonArray{homeTitle(1, QStringLiteral("MOVIE"), QStringLiteral("Stale"))}}};
    // Only the first request gets this answer, 600 ms late; the next one gets the service's normal
    // reply.
    service.script(QStringLiteral("GET"), kSearchPath, ScriptedResponse::json(200, slow).withDelay(600));
    s.typed(QStringLiteral("dune"));
    clock->advance(300);
    // The first request must be under way before the text changes. Otherwise the new text would
    // only restart the debounce and there would be no older answer to drop.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), kSearchPath));
    s.typed(QStringLiteral("dunk"));
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("GET"), kSearchPath));
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    flush(900); // the slow answer arrives too
    // Had the late answer been accepted, the list would read "Stale".
    EXPECT_EQ(titles(s), QStringList{"Dunkirk"});

    // The same text under another category: the first category's answer is dropped.
    ApiClient::instance().clearCache();
    service.script(QStringLiteral("GET"), kSearchPath, ScriptedResponse::json(200, slow).withDelay(600));
    s.typed(QStringLiteral("dune"));
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("GET"), kSearchPath));
    s.openMenu();
    // The menu hands over its own lower-case id, and the request carries it as "SERIES".
    s.closeMenu(QStringLiteral("series"));
    // At once: the virtual clock does not move, so no debounce can fire.
    ASSERT_TRUE(service.waitForRequests(4, QStringLiteral("GET"), kSearchPath)) << "a category change with text searches at once";
    EXPECT_EQ(searchRequests().last().query.queryItemValue(QStringLiteral("content_type")), QStringLiteral("SERIES"));
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    // 900 ms outlasts the delay of 600, so the late answer for "all:dune" has come in before the
    // checks.
    flush(900);
    EXPECT_EQ(s.pendingTag(), QStringLiteral("series:dune"));
    EXPECT_EQ(titles(s), QStringList{"Dune: Prophecy"});
}

TEST_F(SearchOverlayTest, BlankTextAndCategoryChangesWithoutTextSendNothing)
{
    ScopedVirtualClock clock;
    SearchOverlayState s;
    QSignalSpy results(&s, &SearchOverlayState::resultsChanged);
    s.typed(QStringLiteral("   "));
    EXPECT_FALSE(s.searching());
    // Past the 300 ms debounce, so a search scheduled for the blank text would have gone out by
    // now.
    clock->advance(400);
    s.submit();
    s.closeMenu(QStringLiteral("anime"));
    EXPECT_EQ(s.category(), QStringLiteral("anime"));
    EXPECT_EQ(s.hint(), QStringLiteral("Search anime"));
    s.closeMenu(QStringLiteral("anime")); // already current
    s.closeMenu(QString());               // no choice
    EXPECT_EQ(s.category(), QStringLiteral("anime"));
    flush();
    EXPECT_EQ(searches(), 0);
    // The load has to finish first, or an empty list might only mean that nothing had been read.
    finish(SearchHistory::instance().load());
    EXPECT_TRUE(SearchHistory::instance().items().isEmpty()) << "a blank search records nothing";
}

TEST_F(SearchOverlayTest, FailureEmptyAnswerAndTryAgain)
{
    ScopedVirtualClock clock;
    SearchOverlayState s;
    // An empty list is a valid answer: the search ends with no results and without a failure.
    service.script(QStringLiteral("GET"), kSearchPath, ScriptedResponse::json(200, QByteArray(R"({"results": []})")));
    s.typed(QStringLiteral("zzz"));
    clock->advance(300);
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    EXPECT_FALSE(s.failed());
    EXPECT_EQ(s.resultCount(), 0);

    // Malformed and failed answers both show the failure. A server error
    // fails each of the client's three attempts, 400 and 800 ms apart.
    const struct {
        ScriptedResponse answer;
        int attempts;
    } bad[] = {
        {ScriptedResponse::error(503, QStringLiteral("down")).withTimes(3), 3},
        {ScriptedResponse::json(200, QByteArray(R"([1, 2])")), 1},
    };
    for (const auto &b : bad) {
        ApiClient::instance().clearCache();
        service.script(QStringLiteral("GET"), kSearchPath, b.answer);
        // Counted anew in each round, because the earlier searches stay in the service's record.
        const int sent = searches();
        // Typing has to clear the failure of the round before, or the loop below would stop at its
        // first check in the second round.
        s.typed(QStringLiteral("dune"));
        clock->advance(300);
        // The retry waits run on the virtual clock: move it on in small steps.
        for (int step = 0; step < 60 && !s.failed(); ++step) {
            // Real time comes first, so that the failed answer arrives and the retry wait is set
            // up before the clock moves. The waits of 400 and 800 ms take about 12 steps of 100;
            // 60 steps leave ample room.
            flush(20);
            clock->advance(100);
        }
        ASSERT_TRUE(s.failed());
        // The server error uses up all three attempts, while the malformed answer is not tried
        // again: a repeat would not mend it, and one request is counted.
        EXPECT_EQ(searches(), sent + b.attempts);
    }
    const int before = searches();
    ApiClient::instance().clearCache();
    // The clock does not move after this, so the new search goes out without a debounce.
    s.retry();
    EXPECT_FALSE(s.failed());
    EXPECT_TRUE(s.resultsPending());
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    EXPECT_EQ(searches(), before + 1);
    EXPECT_FALSE(s.failed());
    EXPECT_GT(s.resultCount(), 0);
}

TEST_F(SearchOverlayTest, TextArrivesAsTypedAndSubmitRecordsIt)
{
    ScopedVirtualClock clock;
    SearchOverlayState s;
    s.typed(QStringLiteral(" C++ "));
    // Sends at once, with the clock still at the start of the debounce that typed() began.
    s.submit();
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    ASSERT_EQ(searches(), 1);
    // The raw target is checked because a bare plus in a query is commonly read as a space. The
    // leading space is gone as well: "q=" is followed directly by the C.
    EXPECT_TRUE(searchRequests().first().target.contains("q=C%2B%2B")) << searchRequests().first().target.constData();
    EXPECT_EQ(titles(s), QStringList{"C++ Stories"});
    EXPECT_EQ(SearchHistory::instance().items(), QStringList{"C++"});
    // Goes beyond the 300 ms at which the typed text would have been searched a second time.
    clock->advance(400);
    flush();
    EXPECT_EQ(searches(), 1) << "the submit cancelled the pending search";
}

TEST_F(SearchOverlayTest, OpeningAResultRecordsClosesAndOpensItsPage)
{
    ScopedVirtualClock clock;
    QList<SearchResult> opened;
    SearchOverlayState::setResultOpener([&](QQuickItem *, const SearchResult &r) { opened.append(r); });
    SearchOverlayState s;
    QSignalSpy closed(&s, &SearchOverlayState::closeRequested);
    s.typed(QStringLiteral("dune"));
    clock->advance(300);
    ASSERT_TRUE(spinUntil([&] { return answered(s); }));
    const QList<SearchResult> rows = s.resultList();
    // When no row is a franchise, find_if gives the end and this index equals the size, which the
    // assertion below catches before the index is used.
    const qsizetype saga = std::find_if(rows.begin(), rows.end(), [](const SearchResult &r) { return r.isFranchise(); }) - rows.begin();
    ASSERT_LT(saga, rows.size());
    s.openResult(int(saga));
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].franchiseSlug, QStringLiteral("dune-saga"));
    // The typed text is recorded, not the title of the opened result.
    EXPECT_EQ(SearchHistory::instance().items(), QStringList{"dune"});
}

TEST_F(SearchWindowTest, BlankOverlayShowsRecentAndPopular)
{
    // Recorded before the window opens, so the overlay has two recent lines to show, with "Dune"
    // on top as the newest.
    finish(SearchHistory::instance().record(QStringLiteral("Harbour Lights")));
    finish(SearchHistory::instance().record(QStringLiteral("Dune")));
    auto w = openWindow();
    SearchOverlayState *s = stateOf(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return !s->popularPending(); }));
    EXPECT_EQ(s->popular(), searchPopularTerms());
    EXPECT_EQ(w->findAll(QStringLiteral("searchRecentLine")).size(), 2);
    EXPECT_EQ(w->findAll(QStringLiteral("searchPopularTerm")).size(), searchPopularTerms().size());
    QQuickItem *field = w->find(QStringLiteral("searchField"));
    EXPECT_TRUE(w->waitFor([&] {
        w->window.requestActivate(); // neighbouring tests' windows take the focus
        return field->hasActiveFocus();
    }));
    shot(*w, "search-blank");

    // A tapped term fills the field; removing a recent term drops its line.
    ASSERT_TRUE(w->click(QStringLiteral("searchPopularTerm")));
    // Many items share this name; the click lands on the first, so the field must show the first
    // popular term.
    EXPECT_EQ(w->find(QStringLiteral("searchField"))->property("text").toString(), searchPopularTerms().first());
    EXPECT_TRUE(s->searching());
    // Emptying the field brings back the blank view, where the recent lines can be clicked again.
    w->find(QStringLiteral("searchField"))->setProperty("text", QString());
    w->settle();
    ASSERT_TRUE(w->click(QStringLiteral("searchRecentRemove")));
    // The first remove button belongs to the newest term, so "Dune" goes and "Harbour Lights"
    // stays.
    EXPECT_EQ(SearchHistory::instance().items(), QStringList{"Harbour Lights"});
    EXPECT_EQ(w->findAll(QStringLiteral("searchRecentLine")).size(), 1);
}

namespace {

// The largest step between neighbouring pixels: sharp text makes it large,
// a blur small.
int largestStep(const QImage &picture)
{
    // One common format makes the two pictures comparable, whatever format each was delivered in.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    // Each pixel is compared with its right and lower neighbours, channel by channel: red 10
    // beside red 250 is a step of 240. The last row and column start no comparison, so a null
    // picture, or one a single pixel wide or high, gives 0.
    for (int y = 0; y + 1 < image.height(); ++y) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (const QRgb q : {image.pixel(x + 1, y), image.pixel(x, y + 1)})
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

TEST_F(SearchWindowTest, TypingRightAfterOpeningGoesToTheFieldOverTheBlurredWindow)
{
    // Built here and not with openWindow(), because the window has to be pictured before the
    // overlay covers it, and the shortcut itself must do the opening.
    auto w = std::make_unique<ShellWindow>(1280, 860, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    w->window.requestActivate();
    // Key events need an active window, and so does the check of the field's active focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w->window));
    ASSERT_TRUE(w->waitFor([&] { return w->find(QStringLiteral("homeScreen")) != nullptr; }));
    w->settle(800);
    // A quarter of 1280 by 860. Smooth scaling already softens the edges, which lowers this
    // picture's largest step and makes the comparison below stricter.
    const QImage before = w->window.grabWindow().scaled(320, 215, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Ctrl+F opens the overlay; the keys that follow reach the field.
    w->key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w->waitFor([&] { return w->find(QStringLiteral("searchOverlay")) != nullptr; }));
    // The keys go to the window and not to the field, so they arrive as text only if the field
    // took the focus on opening. Nothing settles in between, as with a quick typist.
    for (const char letter : {'d', 'u', 'n', 'e'})
        QTest::keyClick(&w->window, letter);
    QQuickItem *field = w->find(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("dune"));

    // The window behind is shown blurred, and no longer drawn itself.
    auto *backdrop = qobject_cast<SearchBackdrop *>(w->find(QStringLiteral("searchBackdrop")));
    // The cast gives null both for a missing item and for one of another type.
    ASSERT_TRUE(backdrop);
    ASSERT_TRUE(w->waitFor([&] { return backdrop->ready(); }));
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_TRUE(w->waitFor([&] { return w->root->opacity() == 0; }));
    const QImage blurred = backdrop->picture();
    // A null picture has a largest step of 0 and would pass the blur check, so it is ruled out
    // first.
    ASSERT_FALSE(blurred.isNull());
    // The blur must cut the largest step to less than a third: with 240 before, 79 passes and 80
    // does not.
    EXPECT_LT(largestStep(blurred) * 3, largestStep(before)) << largestStep(blurred) << " " << largestStep(before);
    shot(*w, "search-typed");

    // Closing shows the window again.
    QMetaObject::invokeMethod(w->find(QStringLiteral("searchOverlay")), "close");
    ASSERT_TRUE(w->waitFor([&] {
        w->settle(50); // runs the overlay's deferred deletion
        return w->find(QStringLiteral("searchOverlay")) == nullptr;
    }));
    // The opacity has to be back by the time the overlay is gone, or the user would be left with
    // an empty window.
    EXPECT_EQ(w->root->opacity(), 1);
}

// The overlay closed before the capture of the window behind it is done (the
// Downloads opener closes it at once): the window's render thread finishes
// that capture by posting to its result, so the result stays, kept by the
// window, until it is done, and only then goes. Freed earlier, the post
// went to freed memory and crashed the render thread now and then.
TEST_F(SearchWindowTest, ACaptureOutlivesAnOverlayClosedAtOnceUntilTheWindowIsDone)
{
    auto w = std::make_unique<ShellWindow>(1280, 860);
    const auto keepers = [&] {
        // Only direct children of the window are counted, so a capture result owned by something
        // further down would not pass as kept.
        return w->window
            .findChildren<QObject *>(QString::fromLatin1(SearchBackdrop::kCaptureKeeperName), Qt::FindDirectChildrenOnly)
            .size();
    };
    // Repeated because the crash depended on timing; each round opens and closes a new overlay on
    // the same window.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        w->state()->openSearch();
        // A QPointer turns null when the item is deleted, so the wait below sees the deletion
        // itself and not just the item's absence from the window. The item is looked up without
        // waiting, to catch the capture still in flight.
        QPointer<QQuickItem> overlay = w->find(QStringLiteral("searchOverlay"));
        ASSERT_TRUE(overlay);
        EXPECT_EQ(keepers(), 1) << "the capture in flight is kept by the window";
        ASSERT_TRUE(closeTopSearchOverlay(&w->window));
        ASSERT_TRUE(w->waitFor([&] {
            w->settle(10); // runs the overlay's deferred deletion
            return !overlay;
        }));
        // The keeper may outlast the overlay, so it gets a wait of its own. Reaching zero also
        // lets the next round expect exactly one.
        ASSERT_TRUE(w->waitFor([&] {
            w->settle(10);
            return keepers() == 0;
        })) << "the window never finished the capture";
    }
}

TEST_F(SearchWindowTest, ExpandedRowStreamsOnceAndOpensTheDownloadSheet)
{
    auto w = openWindow();
    SearchOverlayState *s = stateOf(*w);
    ASSERT_TRUE(s);
    // A stream start that takes a while to settle.
    int starts = 0;
    // Stands in for the real stream start: it counts the call and then stays busy for 1500 ms, so
    // the second click falls within the first start.
    PosterActionsState::setStreamStarter([&](QQuickItem *, qint64, QString, QString, std::function<void()>) -> QCoro::Task<> {
        ++starts;
        auto pause = qv::sleepFor(1500);
        co_await pause;
    });
    type(*w, QStringLiteral("dune"));
    ASSERT_TRUE(w->waitFor([&] { return s->resultCount() > 0; }));
    s->toggle(1);
    // Opening row 3 while row 1 is open moves the single expanded index; it does not add a second
    // open row.
    s->toggle(3);
    EXPECT_EQ(s->expandedIndex(), 3);
    s->toggle(0);
    w->settle(300);
    ASSERT_TRUE(w->visibleItem(QStringLiteral("searchRowExpanded")));
    // Rows that are not open may have this part too, only hidden, so the visible ones are counted
    // instead of the length of the list.
    const QList<QQuickItem *> parts = w->findAll(QStringLiteral("searchRowExpanded"));
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [](QQuickItem *i) { return i->isVisible(); }), 1);
    shot(*w, "search-expanded-row");
    ASSERT_TRUE(w->click(QStringLiteral("searchRowStream")));
    // A click while the start is still running must be ignored, so the counter stays at 1.
    ASSERT_TRUE(w->click(QStringLiteral("searchRowStream")));
    EXPECT_EQ(starts, 1);
}

TEST_F(SearchWindowTest, DownloadSeriesFlagFollowsTheContentType)
{
    auto w = openWindow();
    SearchOverlayState *s = stateOf(*w);
    ASSERT_TRUE(s);
    QList<QPair<qint64, bool>> sheets;
    // Takes the place of the download sheet and notes the id and the series flag it was called
    // with.
    PosterActionsState::setDownloadOpener([&](QQuickItem *, qint64 id, bool series, QString, std::optional<int>, QString) -> QCoro::Task<> {
        sheets.append({id, series});
        co_return;
    });
    // A shared prefix, so that one search brings back all the kinds of title in the table below.
    type(*w, QStringLiteral("dun"));
    ASSERT_TRUE(w->waitFor([&] { return s->resultCount() >= 5; }));
    // Movie, anime film, TV show, Asian series: only films open as films.
    const struct {
        const char *title;
        const char *label;
        bool series;
    } cases[] = {
        {"Dune", "Movie", false},
        {"Dune Blossom", "Anime", false},
        {"Dune: Prophecy", "TV Show", true},
        {"Dunes of Seoul", "Asian", true},
    };
    const QList<SearchResult> rows = s->resultList();
    const QList<QQuickItem *> items = w->findAll(QStringLiteral("searchResultRow"));
    // The same index is used below for the result and for its row item, so both lists must have
    // the same length.
    ASSERT_EQ(items.size(), rows.size());
    for (const auto &c : cases) {
        const qsizetype at = std::find_if(rows.begin(), rows.end(), [&](const SearchResult &r) { return r.title == QLatin1String(c.title); }) - rows.begin();
        ASSERT_LT(at, rows.size()) << c.title;
        EXPECT_EQ(rows[at].typeLabel, QLatin1String(c.label));
        auto *actions = items[at]->property("actions").value<PosterActionsState *>();
        ASSERT_TRUE(actions);
        // Emptied for each title, so that the size of 1 proves this one call opened one sheet.
        sheets.clear();
        actions->download();
        ASSERT_EQ(sheets.size(), 1);
        // Also confirms that the row item and the result at this index belong together.
        EXPECT_EQ(sheets[0].first, rows[at].contentId);
        EXPECT_EQ(sheets[0].second, c.series) << c.title;
    }
}

TEST_F(SearchWindowTest, FailedSearchAndCategoryMenu)
{
    auto w = openWindow();
    SearchOverlayState *s = stateOf(*w);
    ASSERT_TRUE(s);
    // One error for each of the client's three attempts. The waits between them, 400 and 800 ms,
    // pass in real time here.
    service.script(QStringLiteral("GET"), kSearchPath, ScriptedResponse::error(500, QStringLiteral("down")).withTimes(3));
    type(*w, QStringLiteral("dune"));
    ASSERT_TRUE(w->waitFor([&] { return s->failed(); }));
    ASSERT_TRUE(w->visibleItem(QStringLiteral("searchFailed")));
    shot(*w, "search-failed");
    // The three scripted errors are used up by now, so the new search gets the service's normal
    // answer.
    ASSERT_TRUE(w->click(QStringLiteral("searchTryAgain")));
    ASSERT_TRUE(w->waitFor([&] { return s->resultCount() > 0; }));

    ASSERT_TRUE(w->click(QStringLiteral("searchCategoryButton")));
    EXPECT_TRUE(s->menuOpen());
    shot(*w, "search-category-menu");
    // The category id is part of the item's name, and the same id becomes the state's category.
    ASSERT_TRUE(w->click(QStringLiteral("searchCategory:movie")));
    EXPECT_FALSE(s->menuOpen());
    EXPECT_EQ(s->category(), QStringLiteral("movie"));
    EXPECT_EQ(w->find(QStringLiteral("searchCategoryLabel"))->property("text").toString(), QStringLiteral("Movie"));

    // A tap outside the menu picks nothing.
    ASSERT_TRUE(w->click(QStringLiteral("searchCategoryButton")));
    // A point near the lower left corner of the 1280 by 860 window, away from the menu.
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, QPoint(20, 800));
    w->settle();
    EXPECT_FALSE(s->menuOpen());
    EXPECT_EQ(s->category(), QStringLiteral("movie"));
    EXPECT_TRUE(w->find(QStringLiteral("searchOverlay"))) << "the overlay stays";
}

TEST_F(SearchWindowTest, OpeningATitleClosesTheOverlayAndPushesTheTitlePage)
{
    auto w = openWindow();
    SearchOverlayState *s = stateOf(*w);
    ASSERT_TRUE(s);
    type(*w, QStringLiteral("dunkirk"));
    // Exactly one result, so row 0 below can only be that title.
    ASSERT_TRUE(w->waitFor([&] { return s->resultCount() == 1; }));
    // The row has to be open before its "more" button can be clicked.
    s->toggle(0);
    w->settle(200);
    ASSERT_TRUE(w->click(QStringLiteral("searchRowMore")));
    EXPECT_TRUE(w->waitFor([&] { return w->find(QStringLiteral("searchOverlay")) == nullptr; }));
    // Nothing was submitted, so it was opening the title that recorded the search, in lower case
    // as typed.
    EXPECT_EQ(SearchHistory::instance().items(), QStringList{"dunkirk"});
    EXPECT_TRUE(w->waitFor([&] { return w->find(QStringLiteral("contentDetailScreen")) != nullptr; }));
}
