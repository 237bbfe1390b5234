// The Collections tab against the test service: the public lists (loads,
// stale answers, search, votes, new lists), the list page as visitor and
// owner with its sheets and delete dialog, the franchise index and pages,
// and screenshots of each.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "add_to_list_sheet_state.h"
#include "app_colors.h"
#include "rounded_picture_check.h"
#include "app_dialog.h"
#include "app_image_cache.h"
#include "app_snack_bar.h"
#include "collection_openers.h"
#include "franchise_page_state.h"
#include "franchises_screen_state.h"
#include "home_openers.h"
#include "list_page_state.h"
#include "lists_logic.h"
#include "lists_screen_state.h"
#include "new_list_sheet_state.h"
#include "search_routes.h"
#include "stack_navigation.h"
#include "viewport_watchers.h"

#include <QtQuick/QQuickItem>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

const QString kPublic = QStringLiteral("/svc/api/lists/public");

// A refusal as the client meets it: it asks again twice after a 5xx (or a
// cut), so such an answer is scripted for all three tries.
ScriptedResponse refused(int status, const QString &message = QStringLiteral("no"))
{
    return ScriptedResponse::error(status, message).withTimes(status >= 500 ? 3 : 1);
}

class ListsScreensTest : public HomeFixture {
protected:
    std::unique_ptr<ShellWindow> window(int width = 1280, int height = 900)
    {
        return std::make_unique<ShellWindow>(width, height, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    }
    void signInDemo()
    {
        finish(AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
        ASSERT_TRUE(AuthService::instance().signedIn());
    }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(900);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // The Collections tab's lists screen and its state.
    ListsScreenState *openTab(ShellWindow &w)
    {
        w.state()->go(QStringLiteral("collection"));
        EXPECT_TRUE(w.idle());
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("listsScreen")) != nullptr; }));
        QQuickItem *screen = w.visibleItem(QStringLiteral("listsScreen"));
        return screen ? screen->property("listsState").value<ListsScreenState *>() : nullptr;
    }
    static QStringList names(const ListsScreenState &s)
    {
        QStringList out;
        for (const ListItem &i : s.results())
            out << i.name;
        return out;
    }
    // Waits for the snack bar with this message, notes its detail and hides it.
    bool seenSnack(ShellWindow &w, const QString &message)
    {
        AppSnackMessenger *m = AppSnackMessenger::instance();
        const bool seen = w.waitFor([&] { return m->active() && m->message() == message; }, 8000);
        if (!seen)
            ADD_FAILURE() << "snack: " << m->message().toStdString() << " expected: " << message.toStdString();
        snackDetail = m->detail();
        m->hideCurrent();
        w.settle();
        return seen;
    }
    QString snackDetail;
    // Closes the page on top of the navigator that holds it.
    static void popPage(ShellWindow &w, const char *objectName)
    {
        QQuickItem *page = w.visibleItem(QString::fromLatin1(objectName));
        ASSERT_TRUE(page) << objectName;
        nav::pop(nav::nearestNavigator(page));
    }
    template <typename T>
    T *stateOfTop(ShellWindow &w, const char *objectName, const char *property)
    {
        QQuickItem *page = nullptr;
        w.waitFor([&] {
            page = w.visibleItem(QString::fromLatin1(objectName));
            return page != nullptr;
        });
        return page ? page->property(property).template value<T *>() : nullptr;
    }
};

} // namespace

TEST_F(ListsScreensTest, FirstLoadCaptionSearchAndOrders)
{
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->caption(), u"Loading…"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    const auto first = service.requests(QStringLiteral("GET"), kPublic);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first().target, "/svc/api/lists/public?type=MOVIE&sort=votes&limit=24");
    EXPECT_EQ(s->caption(), u"5 lists"_qs);
    // Top voted: highest score first.
    EXPECT_EQ(names(*s).first(), u"Space operas"_qs);
    // Markup in names, descriptions and owner names shows as typed.
    EXPECT_TRUE(names(*s).contains(u"<b>x</b>"_qs));
    shot(*w, "lists-grid");
    // Pictures are decoded no wider than they are painted.
    const QList<QQuickItem *> fan = w->findAll(QStringLiteral("fanPicture"));
    ASSERT_FALSE(fan.isEmpty());
    const qreal ratio = w->window.devicePixelRatio();
    for (QQuickItem *picture : fan) {
        const int decoded = picture->property("sourceSize").toSize().width();
        EXPECT_GT(decoded, 0);
        EXPECT_LE(decoded, qRound(picture->width() * ratio));
    }
    // Each fades in to the full picture.
    EXPECT_TRUE(w->waitFor([&] {
        return std::all_of(fan.cbegin(), fan.cend(), [](QQuickItem *p) { return p->opacity() == 1.0; });
    }));

    // A query filters locally (owner names too) and counts the matches.
    s->search(u"tomas"_qs);
    EXPECT_EQ(names(*s), (QStringList{u"Space operas"_qs, u"Late-night thrillers"_qs}));
    EXPECT_EQ(s->caption(), u"2 lists"_qs);
    s->search(u"nothing like it"_qs);
    EXPECT_EQ(s->phase(), u"empty"_qs);
    EXPECT_EQ(s->caption(), u"0 lists"_qs);
    shot(*w, "lists-no-match");
    s->search(QString());

    const int before = service.requestCount(QStringLiteral("GET"), kPublic);
    s->chooseSort(u"az"_qs);
    EXPECT_EQ(s->caption(), u"Loading…"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kPublic), before + 1);
    EXPECT_EQ(names(*s).first(), u"<b>x</b>"_qs); // '<' sorts before letters
    // Series: a total in the thousands, grouped.
    s->chooseType(u"SERIES"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    EXPECT_EQ(s->caption(), u"1,234 lists"_qs);
    s->chooseType(u"ANIME"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    EXPECT_EQ(s->caption(), u"1 list"_qs);
}

TEST_F(ListsScreensTest, GridColumnsSkeletonAndFailure)
{
    // A slow first answer shows the skeleton, a failed one the message.
    service.script(QStringLiteral("GET"), kPublic, ScriptedResponse::json(200, QJsonObject{}).withDelay(2500));
    auto w = window(1000);
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->phase(), u"loading"_qs);
    shot(*w, "lists-skeleton");
    ASSERT_TRUE(w->waitFor([&] { return s->phase() != u"loading"; }));
    service.script(QStringLiteral("GET"), kPublic, refused(500, u"down"_qs));
    s->chooseType(u"SERIES"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"failed"; }));
    EXPECT_EQ(s->caption(), u"Loading…"_qs);
    shot(*w, "lists-failure");
    // A malformed answer is a failure too (another type: the client reuses
    // the Movies answer it had for two minutes).
    service.script(QStringLiteral("GET"), kPublic, ScriptedResponse::json(200, QByteArray(R"({"items": [1, 2]})")));
    s->chooseType(u"ANIME"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"failed"; }));

    // The Movies page of the service, not the empty answer scripted first.
    ApiClient::instance().clearCache();
    s->chooseType(u"MOVIE"_qs);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    for (const auto &[width, columns, name] : {std::tuple{1300, 3, "lists-grid-3"}, std::tuple{1000, 2, "lists-grid-2"},
                                               std::tuple{560, 1, "lists-grid-1"}}) {
        w->resize(width, 900);
        QQuickItem *grid = w->visibleItem(QStringLiteral("listsGrid"));
        ASSERT_TRUE(grid);
        const double available = grid->width() - 20;
        EXPECT_EQ(s->columnsFor(available), columns) << width;
        shot(*w, name);
    }
}

TEST_F(ListsScreensTest, LateMoviesAnswerIsDroppedAfterSeries)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a late failure" : "a late answer");
        // Neither page may come from the client's reuse of the round before.
        ApiClient::instance().clearCache();
        // Movies answer late (or fail late, each of the client's three
        // tries); Series at once. One path serves both types, so the answer
        // goes by the query.
        service.route(QStringLiteral("GET"), kPublic, [fails](const RecordedRequest &r) {
            if (r.query.queryItemValue(u"type"_qs) != u"MOVIE") {
                return ScriptedResponse::json(200, QJsonObject{{u"items"_qs, QJsonArray{QJsonObject{{u"id"_qs, 1}, {u"name"_qs, u"Comfort series"_qs}}}},
                                                               {u"total"_qs, 1}});
            }
            ScriptedResponse late = fails ? ScriptedResponse::error(500, u"late"_qs)
                                          : ScriptedResponse::json(200, QJsonObject{{u"items"_qs, QJsonArray{QJsonObject{{u"id"_qs, 9}, {u"name"_qs, u"Late movies"_qs}}}},
                                                                                    {u"total"_qs, 1}});
            late.withDelay(900);
            return late;
        });
        ListsScreenState s;
        s.start();
        s.chooseType(u"SERIES"_qs);
        ASSERT_TRUE(spinUntil([&] { return s.phase() == u"shown"; }));
        EXPECT_EQ(s.results().first().name, u"Comfort series"_qs);
        // The late failure is asked three times (the client tries a 5xx
        // again); wait until the last of them has surely come back.
        ASSERT_TRUE(service.waitForRequests(fails ? 4 : 2, QStringLiteral("GET"), kPublic));
        spinUntil([] { return false; }, 1300);
        EXPECT_EQ(s.type(), u"SERIES"_qs);
        EXPECT_EQ(s.phase(), u"shown"_qs);
        EXPECT_EQ(s.results().size(), 1);
        EXPECT_EQ(s.results().first().name, u"Comfort series"_qs);
        service.clearRequests();
    }
}

TEST_F(ListsScreensTest, VotesMoveTheScoreAndRefusalsRollBack)
{
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    // Signed in: the watched counts are asked for the shown lists.
    ASSERT_TRUE(w->waitFor([&] { return count(u"POST"_qs, u"/api/interactions/collection-progress"_qs) == 1; }));
    const auto scoreOf = [&](qint64 id) {
        for (const ListItem &i : s->results())
            if (i.id == id)
                return i.score;
        return qint64(-999);
    };
    const qint64 base = scoreOf(307);
    ASSERT_EQ(base, 10);
    const QString votePath = u"/svc/api/lists/307/vote"_qs;
    struct Step {
        int asked;
        qint64 shown;
        QString method;
    } steps[] = {{1, 11, u"POST"_qs}, {1, 10, u"DELETE"_qs}, {-1, 9, u"POST"_qs}, {1, 11, u"POST"_qs}};
    for (const auto &step : steps) {
        service.clearRequests();
        s->vote(307, step.asked);
        EXPECT_EQ(scoreOf(307), step.shown);
        ASSERT_TRUE(service.waitForRequests(1, step.method, votePath));
    }
    // The service moved its score with the votes.
    w->waitFor([&] { return false; }, 200);
    ApiClient::instance().clearCache();
    const ApiListPage page = QCoro::waitFor(fetchPublicLists(u"MOVIE"_qs, u"votes"_qs));
    for (const ApiList &l : page.items)
        if (l.id == 307)
            EXPECT_EQ(l.score, 11);

    // Refused votes (403, 401, 500) put the card back as it was.
    for (const int status : {403, 401, 500}) {
        SCOPED_TRACE(status);
        service.script(QStringLiteral("POST"), u"/svc/api/lists/301/vote"_qs, refused(status));
        const qint64 was = scoreOf(301);
        s->vote(301, 1);
        EXPECT_EQ(scoreOf(301), was + 1);
        ASSERT_TRUE(w->waitFor([&] { return scoreOf(301) == was; }));
        EXPECT_TRUE(seenSnack(*w, u"That vote didn't register"_qs));
        EXPECT_FALSE(s->overrides().contains(301));
    }
    shot(*w, "lists-votes-progress");

    // A catalogue reload keeps the voted copy; a type change drops it.
    CatalogueUpdates::instance().announce(u"/api/lists/public"_qs);
    ASSERT_TRUE(w->waitFor([&] { return service.requestCount(QStringLiteral("GET"), kPublic) >= 2; }));
    w->idle();
    EXPECT_EQ(scoreOf(307), 11);
    EXPECT_TRUE(s->overrides().contains(307));
    s->chooseType(u"SERIES"_qs);
    EXPECT_TRUE(s->overrides().isEmpty());
}

TEST_F(ListsScreensTest, SignedOutAsksNoProgress)
{
    ListsScreenState s;
    s.start();
    ASSERT_TRUE(spinUntil([&] { return s.phase() == u"shown"; }));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(count(u"POST"_qs, u"/api/interactions/collection-progress"_qs), 0);
}

TEST_F(ListsScreensTest, NewListsPrivateAndPublic)
{
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));

    const auto fill = [&](const QString &name, const QString &description, bool publicList) {
        ASSERT_TRUE(w->click(QStringLiteral("newListButton")));
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("newListSheet")) != nullptr; }));
        QQuickItem *sheet = w->visibleItem(QStringLiteral("newListSheet"));
        auto *state = sheet->property("sheetState").value<NewListSheetState *>();
        ASSERT_TRUE(state);
        EXPECT_EQ(state->title(), u"New List"_qs);
        EXPECT_FALSE(state->canSave());
        state->setName(u"   "_qs);
        EXPECT_FALSE(state->canSave());
        state->setName(name);
        state->setDescription(description);
        // The chosen visibility is the filled one.
        const auto filled = [&](const char *option) {
            QQuickItem *o = w->visibleItem(QString::fromLatin1(option));
            const auto fills = o ? o->findChildren<QQuickItem *>(QStringLiteral("visibilityFill")) : QList<QQuickItem *>{};
            return !fills.isEmpty() && fills.first()->property("color").value<QColor>().alpha() == 255;
        };
        EXPECT_TRUE(w->waitFor([&] { return filled("visibility_private") && !filled("visibility_public"); }));
        if (publicList) {
            ASSERT_TRUE(w->click(QStringLiteral("visibility_public")));
            EXPECT_TRUE(w->waitFor([&] { return filled("visibility_public") && !filled("visibility_private"); }));
        }
        EXPECT_EQ(state->helpText(), publicList ? u"Anyone can find and save this list"_qs : u"Only you can see this list"_qs);
        if (publicList)
            shot(*w, "new-list-sheet");
        ASSERT_TRUE(w->click(QStringLiteral("newListSave")));
    };

    const int loads = service.requestCount(QStringLiteral("GET"), kPublic);
    fill(u"Quiet nights"_qs, u"   "_qs, false);
    ASSERT_TRUE(seenSnack(*w, u"Created \"Quiet nights\""_qs));
    EXPECT_EQ(snackDetail, u"Find it under My Lists"_qs);
    const auto made = service.requests(QStringLiteral("POST"), u"/svc/api/lists"_qs);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].json().toObject(), (QJsonObject{{u"name"_qs, u"Quiet nights"_qs}, {u"visibility"_qs, u"private"_qs}}));
    w->waitFor([&] { return false; }, 200);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kPublic), loads);

    fill(u" <b>Loud</b> days "_qs, u" Bright ones "_qs, true);
    ASSERT_TRUE(seenSnack(*w, u"Created \"<b>Loud</b> days\""_qs));
    EXPECT_TRUE(snackDetail.isEmpty());
    EXPECT_EQ(service.requests(QStringLiteral("POST"), u"/svc/api/lists"_qs).last().json().toObject(),
              (QJsonObject{{u"name"_qs, u"<b>Loud</b> days"_qs}, {u"description"_qs, u"Bright ones"_qs}, {u"visibility"_qs, u"public"_qs}}));
    ASSERT_TRUE(w->waitFor([&] { return names(*s).contains(u"<b>Loud</b> days"_qs); }));
}

TEST_F(ListsScreensTest, NewListSheetFailuresAndTheMidSaveClose)
{
    signInDemo();
    auto w = window();
    struct Case {
        const char *what;
        ScriptedResponse answer;
        bool editing;
        QString error;
    } cases[] = {
        {"401 creating", ScriptedResponse::error(401, u"no"_qs), false, u"Sign in to make a list."_qs},
        {"401 editing", ScriptedResponse::error(401, u"no"_qs), true, u"Sign in to make a list."_qs},
        {"a service message", ScriptedResponse::error(409, u"That name is taken"_qs), false, u"That name is taken"_qs},
        {"not an object creating", ScriptedResponse::json(200, QJsonArray{}), false, u"The server did not return the new list."_qs},
        // A list the sheet cannot read is not a refusal of the service.
        {"a mistyped list creating", ScriptedResponse::json(200, QJsonObject{{u"id"_qs, u"seven"_qs}}), false, u"Couldn't create that list."_qs},
        {"a mistyped list editing", ScriptedResponse::json(200, QJsonObject{{u"id"_qs, u"seven"_qs}}), true, u"Couldn't save those changes."_qs},
        // The client's own failure after its three tries says what it is.
        {"a cut connection creating", ScriptedResponse::dropped(), false, u"Network error: "_qs},
        {"a cut connection editing", ScriptedResponse::dropped(), true, u"Network error: "_qs},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        MyList edit;
        edit.id = 307;
        edit.name = u"Demo picks"_qs;
        service.script(c.editing ? u"PUT"_qs : u"POST"_qs, c.editing ? u"/svc/api/lists/307"_qs : u"/svc/api/lists"_qs,
                       // Every try (Qt sends a request cut on a kept
                       // connection once more by itself).
                       c.answer.withTimes(-1));
        auto body = [&]() -> QCoro::Task<> {
            auto sheet = showNewListSheet(w->shell(), c.editing ? std::optional<MyList>(edit) : std::nullopt);
            const auto result = co_await sheet;
            EXPECT_FALSE(result);
        };
        // The lambda lives as long as its coroutine.
        TaskRun run(body());
        NewListSheetState *state = stateOfTop<NewListSheetState>(*w, "newListSheet", "sheetState");
        ASSERT_TRUE(state);
        state->setName(u"Typed name"_qs);
        state->setDescription(u"Typed words"_qs);
        state->create();
        EXPECT_TRUE(state->saving());
        ASSERT_TRUE(w->waitFor([&] { return !state->saving(); }));
        if (c.error.endsWith(u' '))
            EXPECT_TRUE(state->error().startsWith(c.error)) << state->error().toStdString();
        else
            EXPECT_EQ(state->error(), c.error);
        // What was typed stays.
        EXPECT_EQ(state->name(), u"Typed name"_qs);
        EXPECT_EQ(state->description(), u"Typed words"_qs);
        if (QString(c.what) == u"a service message")
            shot(*w, "new-list-sheet-error");
        ASSERT_TRUE(w->click(QStringLiteral("newListClose")));
        ASSERT_TRUE(run.wait());
        service.clearScripts();
    }

    // Closed while saving: the sheet leaves, and the opener still gets the
    // list once the save succeeds.
    service.script(u"POST"_qs, u"/svc/api/lists"_qs,
                   ScriptedResponse::json(200, QJsonObject{{u"id"_qs, 4242}, {u"name"_qs, u"Late list"_qs},
                                                           {u"visibility"_qs, u"private"_qs}})
                       .withDelay(3000));
    std::optional<MyList> got;
    auto body = [&]() -> QCoro::Task<> {
        auto sheet = showNewListSheet(w->shell());
        got = co_await sheet;
    };
    // The lambda lives as long as its coroutine.
    TaskRun run(body());
    NewListSheetState *state = stateOfTop<NewListSheetState>(*w, "newListSheet", "sheetState");
    ASSERT_TRUE(state);
    state->setName(u"Late list"_qs);
    state->create();
    shot(*w, "new-list-sheet-saving");
    w->key(Qt::Key_Escape);
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("newListSheet")) == nullptr; }));
    EXPECT_FALSE(run.done());
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 4242);
}

TEST_F(ListsScreensTest, EditSheetStartsFromTheListAndSendsEveryKey)
{
    signInDemo();
    auto w = window();
    const struct {
        std::optional<QString> visibility;
        bool privateSelected, publicSelected;
        QString help;
    } cases[] = {
        {std::nullopt, true, false, u"Only you can see this list"_qs},
        {u"friends"_qs, false, false, u"Anyone can find and save this list"_qs},
    };
    for (const auto &c : cases) {
        MyList edit;
        edit.id = 307;
        edit.name = u"Demo picks"_qs;
        edit.description = u"Old words"_qs;
        edit.visibility = c.visibility;
        std::optional<MyList> got;
        auto body = [&]() -> QCoro::Task<> {
            auto sheet = showNewListSheet(w->shell(), edit);
            got = co_await sheet;
        };
        // The lambda lives as long as its coroutine.
        TaskRun run(body());
        NewListSheetState *state = stateOfTop<NewListSheetState>(*w, "newListSheet", "sheetState");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->title(), u"Edit List"_qs);
        EXPECT_EQ(state->saveLabel(), u"Save changes"_qs);
        EXPECT_EQ(state->visibility() == u"private", c.privateSelected);
        EXPECT_EQ(state->visibility() == u"public", c.publicSelected);
        EXPECT_EQ(state->helpText(), c.help);
        state->setDescription(QString());
        service.clearRequests();
        state->create();
        ASSERT_TRUE(run.wait());
        const auto put = service.requests(u"PUT"_qs, u"/svc/api/lists/307"_qs);
        ASSERT_EQ(put.size(), 1);
        EXPECT_EQ(put[0].json().toObject(),
                  (QJsonObject{{u"name"_qs, u"Demo picks"_qs}, {u"description"_qs, QJsonValue::Null},
                               {u"visibility"_qs, c.visibility.value_or(u"private"_qs)}}));
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->description);
    }
}

TEST_F(ListsScreensTest, ListPageAsVisitorAndOwner)
{
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));

    // A visitor saves another user's list; a double tap sends one request.
    s->openCard(301);
    ListPageState *page = stateOfTop<ListPageState>(*w, "listPage", "listState");
    ASSERT_TRUE(page);
    ASSERT_TRUE(w->waitFor([&] { return page->byline() == u"by Mara  ·  4 items"_qs; }));
    EXPECT_FALSE(page->canAdd());
    // The titles load after the page shows what it was opened with.
    EXPECT_TRUE(w->waitFor([&] { return logged(u"[list] 301: 4 of 4 items parsed"_qs); }));
    ASSERT_TRUE(w->waitFor([&] { return count(u"GET"_qs, u"/api/saved/lists"_qs) == 1; }));
    shot(*w, "list-page-visitor");
    page->toggleSaved();
    page->toggleSaved();
    EXPECT_TRUE(page->saved());
    ASSERT_TRUE(w->waitFor([&] { return !page->saving(); }));
    EXPECT_EQ(count(u"POST"_qs, u"/api/saved/lists/301"_qs), 1);
    EXPECT_TRUE(seenSnack(*w, u"List saved"_qs));
    // A refused unsave flips back.
    service.script(u"DELETE"_qs, u"/svc/api/saved/lists/301"_qs, refused(500));
    page->toggleSaved();
    EXPECT_FALSE(page->saved());
    ASSERT_TRUE(w->waitFor([&] { return !page->saving(); }));
    EXPECT_TRUE(page->saved());
    EXPECT_TRUE(seenSnack(*w, u"That didn't save"_qs));
    popPage(*w, "listPage");
    ASSERT_TRUE(w->idle());
    // The visitor's page is gone before the owner's opens.
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("listPage")) == nullptr; }));

    // The owner (the handle in other letter case) adds, edits and deletes.
    s->openCard(307);
    page = stateOfTop<ListPageState>(*w, "listPage", "listState");
    ASSERT_TRUE(page);
    ASSERT_TRUE(w->waitFor([&] { return page->byline() == u"by Demo Viewer  ·  2 items"_qs; })) << page->byline().toStdString();
    EXPECT_TRUE(page->canAdd());
    ASSERT_TRUE(w->visibleItem(QStringLiteral("listEdit")));
    shot(*w, "list-page-owner");

    // A refused removal keeps the count and says so.
    service.script(u"DELETE"_qs, u"/svc/api/lists/307/items/101"_qs, ScriptedResponse::error(403, u"no"_qs));
    EXPECT_FALSE(QCoro::waitFor(page->removeTitle(101)));
    EXPECT_TRUE(seenSnack(*w, u"Couldn't remove that"_qs));
    EXPECT_EQ(page->itemCount(), 2);
    EXPECT_TRUE(QCoro::waitFor(page->removeTitle(105)));
    EXPECT_EQ(page->itemCount(), 1);

    // The delete dialog: Cancel keeps the list, Delete closes the page with true.
    bool deleted = false;
    popPage(*w, "listPage");
    ASSERT_TRUE(w->idle());
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("listPage")) == nullptr; }));
    auto body = [&]() -> QCoro::Task<> {
        ListOpening o;
        o.id = 307;
        o.name = u"Demo picks"_qs;
        o.owned = true;
        auto opened = openList(w->shell(), o);
        deleted = co_await opened;
    };
    // The lambda lives as long as its coroutine.
    TaskRun run(body());
    page = stateOfTop<ListPageState>(*w, "listPage", "listState");
    ASSERT_TRUE(page);
    page->deleteList();
    ASSERT_TRUE(w->waitFor([] { return AppDialogs::instance()->active(); }));
    EXPECT_EQ(AppDialogs::instance()->title(), u"Delete this list?"_qs);
    shot(*w, "list-delete-dialog");
    w->key(Qt::Key_Escape);
    ASSERT_TRUE(w->waitFor([] { return !AppDialogs::instance()->active(); }));
    EXPECT_EQ(count(u"DELETE"_qs, u"/api/lists/307"_qs), 0);
    service.script(u"DELETE"_qs, u"/svc/api/lists/307"_qs, refused(500));
    page->deleteList();
    ASSERT_TRUE(w->waitFor([] { return AppDialogs::instance()->active(); }));
    AppDialogs::instance()->choose(1);
    ASSERT_TRUE(seenSnack(*w, u"Couldn't delete that list"_qs));
    EXPECT_FALSE(run.done());
    page->deleteList();
    ASSERT_TRUE(w->waitFor([] { return AppDialogs::instance()->active(); }));
    AppDialogs::instance()->choose(1);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(deleted);
    // Its card stays until the next load.
    EXPECT_TRUE(names(*s).contains(u"Demo picks"_qs));
}

TEST_F(ListsScreensTest, OwnedWhileSignedOutShowsTheBookmark)
{
    auto w = window();
    auto body = [&]() -> QCoro::Task<> {
        ListOpening o;
        o.id = 301;
        o.name = u"Opened name"_qs;
        o.owned = true;
        auto opened = openList(w->shell(), o);
        co_await opened;
    };
    // The lambda lives as long as its coroutine.
    TaskRun run(body());
    ListPageState *page = stateOfTop<ListPageState>(*w, "listPage", "listState");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->canAdd());
    page->toggleSaved();
    EXPECT_TRUE(seenSnack(*w, u"Sign in first"_qs));
    EXPECT_EQ(count(u"POST"_qs, u"/api/saved/lists/301"_qs), 0);
}

TEST_F(ListsScreensTest, AddSheetAddsRemovesAndReportsOnEveryClose)
{
    installSearchRoutes(service);
    signInDemo();
    for (const int width : {1280, 700}) {
        SCOPED_TRACE(width);
        auto w = window(width);
        ListEdits edits;
        auto body = [&]() -> QCoro::Task<> {
            auto sheet = showAddToListSheet(w->shell(), {5003}, 307, u"Demo picks"_qs);
            edits = co_await sheet;
        };
        // The lambda lives as long as its coroutine.
        TaskRun run(body());
        AddToListSheetState *state = stateOfTop<AddToListSheetState>(*w, "addToListSheet", "sheetState");
        ASSERT_TRUE(state);
        QQuickItem *sheet = w->visibleItem(QStringLiteral("addToListSheet"));
        if (width == 1280)
            EXPECT_LE(sheet->width(), 460);
        EXPECT_EQ(state->message(), u"Search for something to put in this list."_qs);
        shot(*w, width == 1280 ? "add-sheet-dialog-idle" : "add-sheet-bottom-idle");
        state->changeText(u"   "_qs);
        EXPECT_EQ(state->message(), u"Search for something to put in this list."_qs);
        state->changeText(u"D"_qs);
        state->changeText(u"Du"_qs);
        state->changeText(u"Dune"_qs);
        EXPECT_EQ(state->message(), u"Searching…"_qs);
        ASSERT_TRUE(w->waitFor([&] { return state->phase() == u"rows"; }));
        EXPECT_EQ(state->searches(), 1);
        const auto searches = service.requests(u"GET"_qs, u"/svc/api/search"_qs);
        ASSERT_EQ(searches.size(), 1);
        EXPECT_EQ(searches[0].query.queryItemValue(u"q"_qs).isEmpty() && searches[0].query.queryItemValue(u"query"_qs).isEmpty(), false);
        // The title already in the list offers Remove.
        bool sawIn = false;
        for (const QVariant &row : state->rows())
            sawIn |= row.toMap().value(u"id"_qs).toLongLong() == 5003 && row.toMap().value(u"state"_qs) == u"in"_qs;
        EXPECT_TRUE(sawIn);
        shot(*w, width == 1280 ? "add-sheet-dialog-rows" : "add-sheet-bottom-rows");
        state->toggle(5001);
        state->toggle(5001); // busy: ignored
        state->toggle(5009);
        state->toggle(5003);
        ASSERT_TRUE(w->waitFor([&] { return state->edits() == ListEdits{2, 1}; }));
        EXPECT_EQ(service.requestCount(u"POST"_qs, u"/svc/api/lists/307/items"_qs), 2);
        // A refused add keeps the title out and says so.
        service.script(u"POST"_qs, u"/svc/api/lists/307/items"_qs, refused(500));
        state->toggle(5005);
        ASSERT_TRUE(seenSnack(*w, u"Couldn't add that"_qs));
        EXPECT_EQ(state->edits(), (ListEdits{2, 1}));
        // Escape closes it, and still answers what was written.
        w->key(Qt::Key_Escape);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(edits, (ListEdits{2, 1}));
        // Put the list back as it was for the next layout.
        for (qint64 id : {5001, 5009})
            QCoro::waitFor(removeListItem(307, id));
        QCoro::waitFor(addListItem(307, 5003));
        service.clearRequests();
    }
}

// Titles added from the list's own page show once the sheet closes: the page
// reads the list from the service again, not from an answer kept earlier.
TEST_F(ListsScreensTest, TitlesAddedFromItsPageShowWhenTheSheetCloses)
{
    installSearchRoutes(service);
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    s->openCard(307);
    ListPageState *page = stateOfTop<ListPageState>(*w, "listPage", "listState");
    ASSERT_TRUE(page);
    ASSERT_TRUE(w->waitFor([&] { return page->itemCount() == 2 && count(u"GET"_qs, u"/api/lists/307"_qs) == 1; }));
    page->addTitles();
    AddToListSheetState *state = stateOfTop<AddToListSheetState>(*w, "addToListSheet", "sheetState");
    ASSERT_TRUE(state);
    state->changeText(u"Dune"_qs);
    ASSERT_TRUE(w->waitFor([&] { return state->phase() == u"rows"; }));
    state->toggle(5001);
    ASSERT_TRUE(w->waitFor([&] { return state->edits() == ListEdits{1, 0}; }));
    w->key(Qt::Key_Escape);
    EXPECT_TRUE(seenSnack(*w, listEditsLabel(1, 0)));
    ASSERT_TRUE(w->waitFor([&] { return count(u"GET"_qs, u"/api/lists/307"_qs) == 2; }));
    EXPECT_TRUE(w->waitFor([&] { return page->itemCount() == 3; })) << page->itemCount();
}

TEST_F(ListsScreensTest, AddSheetMessagesAndOnlyTheNewestSearch)
{
    installSearchRoutes(service);
    auto w = window(700);
    auto body = [&]() -> QCoro::Task<> {
        auto sheet = showAddToListSheet(w->shell(), {}, 307, u"Demo picks"_qs);
        co_await sheet;
    };
    // The lambda lives as long as its coroutine.
    TaskRun run(body());
    AddToListSheetState *state = stateOfTop<AddToListSheetState>(*w, "addToListSheet", "sheetState");
    ASSERT_TRUE(state);
    service.script(u"GET"_qs, u"/svc/api/search"_qs, refused(500));
    state->changeText(u"Dune"_qs);
    ASSERT_TRUE(w->waitFor([&] { return state->message() == u"Couldn't search just now. Check your connection."_qs; }));
    shot(*w, "add-sheet-failure");
    // Franchises only: nothing matched.
    service.script(u"GET"_qs, u"/svc/api/search"_qs,
                   ScriptedResponse::json(200, QJsonObject{{u"results"_qs, QJsonArray{QJsonObject{{u"content_id"_qs, 1}, {u"title"_qs, u"Saga"_qs}, {u"content_type"_qs, u"FRANCHISE"_qs}},
                                                                                   QJsonObject{{u"content_id"_qs, 2}, {u"title"_qs, u"Part"_qs}, {u"franchise_slug"_qs, u"saga"_qs}}}}}));
    state->changeText(u"Saga"_qs);
    ASSERT_TRUE(w->waitFor([&] { return state->message() == u"Nothing matched that."_qs; }));
    shot(*w, "add-sheet-nothing");
    // A slow older search's answer is dropped behind a newer one.
    service.script(u"GET"_qs, u"/svc/api/search"_qs, ScriptedResponse::json(200, QJsonObject{{u"results"_qs, QJsonArray{}}}).withDelay(900));
    state->changeText(u"Old"_qs);
    // Three tries of the failed search, the franchises one, then this one.
    ASSERT_TRUE(service.waitForRequests(5, u"GET"_qs, u"/svc/api/search"_qs));
    state->changeText(u"Dune"_qs);
    ASSERT_TRUE(w->waitFor([&] { return state->phase() == u"rows"; }));
    spinUntil([] { return false; }, 1100);
    EXPECT_EQ(state->phase(), u"rows"_qs);
    w->key(Qt::Key_Escape);
    ASSERT_TRUE(run.wait());
}

TEST_F(ListsScreensTest, FranchisesSortSearchSaveAndPages)
{
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->click(QStringLiteral("modeTab_franchises")));
    FranchisesScreenState *f = stateOfTop<FranchisesScreenState>(*w, "franchisesScreen", "franchisesState");
    ASSERT_TRUE(f);
    ASSERT_TRUE(w->waitFor([&] { return f->phase() == u"shown"; }));
    EXPECT_EQ(f->caption(), u"6 franchises"_qs);
    // The tab shown is the one filled with the accent colour.
    const auto filled = [&](const char *tab) {
        QQuickItem *item = w->visibleItem(QString::fromLatin1(tab));
        QQuickItem *fill = item ? item->findChild<QQuickItem *>(u"modeTabFill"_qs) : nullptr;
        return fill && fill->property("color").value<QColor>() == AppColors::instance()->accent();
    };
    EXPECT_TRUE(filled("modeTab_franchises"));
    EXPECT_FALSE(filled("modeTab_lists"));
    ASSERT_TRUE(w->waitFor([&] { return count(u"POST"_qs, u"/api/interactions/collection-progress"_qs) >= 1; }));
    const auto posted = service.requests(u"POST"_qs, u"/svc/api/interactions/collection-progress"_qs).last().json();
    EXPECT_FALSE(posted.toObject().value(u"franchiseIds"_qs).toArray().contains(0));
    // Every card is laid out with a size and inside the scrolled view.
    const auto cardsInView = [&] {
        QQuickItem *view = w->visibleItem(u"franchisesScroller"_qs);
        if (!view)
            return -1;
        const QRectF frame = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        int n = 0;
        for (QQuickItem *card : w->findAll(u"franchiseCard"_qs)) {
            const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            n += card->isVisible() && card->width() > 0 && card->height() > 0 && frame.contains(r) ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(w->waitFor([&] { return cardsInView() == 6; })) << cardsInView();
    // No card's empty line keeps each scroll step walking the cards.
    for (QQuickItem *card : w->findAll(u"franchiseCard"_qs))
        EXPECT_EQ(viewportWatchers(card).join(u", ").toStdString(), "");
    shot(*w, "franchises-grid");
    // The shelf's fill and backdrop stay inside the card's rounded corners.
    for (QQuickItem *card : w->findAll(u"franchiseCard"_qs)) {
        if (!card->isVisible())
            continue;
        QQuickItem *frame = card->findChild<QQuickItem *>(u"franchiseShelf"_qs)->parentItem();
        EXPECT_EQ(cornerFaults(w->window, frame, AppColors::instance()->background()).toStdString(), "");
        break;
    }

    f->setSort(u"az"_qs);
    QStringList order;
    for (const FranchiseItem &i : f->results())
        order << i.name;
    EXPECT_LT(order.indexOf(u"Zorro"_qs), order.indexOf(u"alien"_qs));
    f->setSort(u"rating"_qs);
    EXPECT_EQ(f->results().last().avgRating, std::nullopt);
    f->search(u"star"_qs);
    QStringList found;
    for (const FranchiseItem &i : f->results())
        found << i.name;
    EXPECT_TRUE(found.contains(u"Starfall"_qs));
    EXPECT_TRUE(found.contains(u"Zorro"_qs)); // its "Lone Star" preview
    f->search(u"no such saga"_qs);
    EXPECT_EQ(f->caption(), u"0 franchises"_qs);
    shot(*w, "franchises-no-match");
    f->search(QString());

    // The id-0 franchise offers no save; a save is one request and sticks.
    for (const QVariant &card : f->cards())
        if (card.toMap().value(u"slug"_qs) == u"unnumbered"_qs)
            EXPECT_FALSE(card.toMap().value(u"canSave"_qs).toBool());
    f->toggleSave(u"starfall"_qs);
    f->toggleSave(u"starfall"_qs);
    ASSERT_TRUE(w->waitFor([&] { return f->pending().isEmpty(); }));
    EXPECT_EQ(count(u"POST"_qs, u"/api/saved/franchises/2"_qs), 1);
    EXPECT_TRUE(seenSnack(*w, u"Franchise saved"_qs));
    service.script(u"POST"_qs, u"/svc/api/saved/franchises/4"_qs, refused(500));
    f->toggleSave(u"zorro"_qs);
    ASSERT_TRUE(w->waitFor([&] { return f->pending().isEmpty(); }));
    EXPECT_FALSE(f->savedIds()->contains(4));
    EXPECT_TRUE(seenSnack(*w, u"That didn't save"_qs));

    // The franchise page's bookmark agrees, and an unsave there shows on the
    // card once the page is closed.
    f->openCard(u"starfall"_qs);
    FranchisePageState *page = stateOfTop<FranchisePageState>(*w, "franchisePage", "franchiseState");
    ASSERT_TRUE(page);
    ASSERT_TRUE(w->waitFor([&] { return page->saved(); }));
    shot(*w, "franchise-page");
    page->toggleSaved();
    ASSERT_TRUE(w->waitFor([&] { return !page->busy(); }));
    EXPECT_TRUE(seenSnack(*w, u"Franchise removed"_qs));
    const int savedReads = count(u"GET"_qs, u"/api/saved/franchises"_qs);
    popPage(*w, "franchisePage");
    ASSERT_TRUE(w->waitFor([&] { return count(u"GET"_qs, u"/api/saved/franchises"_qs) == savedReads + 1; }));
    ASSERT_TRUE(w->waitFor([&] { return !f->savedIds()->contains(2); }));

    // A long description folds to four lines with its toggle.
    f->openCard(u"zorro"_qs);
    page = stateOfTop<FranchisePageState>(*w, "franchisePage", "franchiseState");
    ASSERT_TRUE(page);
    ASSERT_TRUE(w->waitFor([&] { return page->canSave(); }));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("franchiseReadMore")) != nullptr; }));
    shot(*w, "franchise-page-folded");
    page->setExpanded(true);
    shot(*w, "franchise-page-open");
    popPage(*w, "franchisePage");
    ASSERT_TRUE(w->idle());

    // Back to lists: the lists state was kept, without a load.
    const int loads = service.requestCount(QStringLiteral("GET"), kPublic);
    ASSERT_TRUE(w->click(QStringLiteral("modeTab_lists")));
    EXPECT_FALSE(s->franchisesShown());
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kPublic), loads);
    ASSERT_TRUE(w->waitFor([&] { return filled("modeTab_lists"); }));
    EXPECT_FALSE(filled("modeTab_franchises"));
}

TEST_F(ListsScreensTest, FranchiseFailuresSignedOutAndHomeOpeners)
{
    service.script(u"GET"_qs, u"/svc/api/franchise/cards"_qs, refused(500));
    auto w = window();
    QQuickItem *pushed = openFranchisesPage(w->shell(), {u"zorro"_qs, u"starfall"_qs});
    ASSERT_TRUE(pushed);
    auto *f = pushed->property("franchisesState").value<FranchisesScreenState *>();
    ASSERT_TRUE(f);
    ASSERT_TRUE(w->waitFor([&] { return f->phase() == u"failed"; }));
    EXPECT_EQ(f->caption(), u"Loading…"_qs);
    shot(*w, "franchises-failure");
    // A catalogue change loads again; featured slugs come first.
    CatalogueUpdates::instance().announce(u"/api/franchise/cards"_qs);
    ASSERT_TRUE(w->waitFor([&] { return f->phase() == u"shown"; }));
    EXPECT_EQ(f->results()[0].slug, u"zorro"_qs);
    EXPECT_EQ(f->results()[1].slug, u"starfall"_qs);
    // Signed out: no progress and no saved read; save asks to sign in.
    EXPECT_EQ(count(u"POST"_qs, u"/api/interactions/collection-progress"_qs), 0);
    f->toggleSave(u"starfall"_qs);
    EXPECT_TRUE(seenSnack(*w, u"Sign in first"_qs));
    EXPECT_EQ(count(u"POST"_qs, u"/api/saved/franchises/2"_qs), 0);

    // The Lists tab on this pushed page puts the lists page in its place.
    const int depth = nav::depth(nav::nearestNavigator(pushed));
    ASSERT_TRUE(w->click(QStringLiteral("modeTab_lists")));
    ASSERT_TRUE(w->idle());
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("listsScreen")) != nullptr; }));
    EXPECT_EQ(nav::depth(nav::nearestNavigator(w->visibleItem(QStringLiteral("listsScreen")))), depth);
    EXPECT_TRUE(w->visibleItem(QStringLiteral("listsScreen"))->property("pushed").toBool());

    // Home's franchise opener pushes the real page; an empty slug nothing.
    QQuickItem *page = openFranchise(w->shell(), u"Opened"_qs, u"alien"_qs, QString());
    ASSERT_TRUE(page);
    auto *fp = page->property("franchiseState").value<FranchisePageState *>();
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->name(), u"Opened"_qs);
    EXPECT_FALSE(fp->canSave());
    ASSERT_TRUE(w->waitFor([&] { return fp->name() == u"alien"_qs; }));
    EXPECT_TRUE(fp->description().isEmpty());
    fp->toggleSaved();
    EXPECT_TRUE(seenSnack(*w, u"Sign in first"_qs));
    EXPECT_EQ(openFranchise(w->shell(), u"x"_qs, QString(), QString()), nullptr);
}

TEST_F(ListsScreensTest, TheServiceKeepsListWritesToTheirOwner)
{
    // The status a call failed with (none: it went through). QCoro's waitFor
    // never comes back from a task that throws, so the call runs as a
    // TaskRun, which keeps what it threw.
    const auto statusOf = [](QCoro::Task<> task) -> std::optional<int> {
        TaskRun run(std::move(task));
        if (!run.wait()) {
            ADD_FAILURE() << "the call never ended";
            return -2;
        }
        if (!run.error())
            return std::nullopt;
        try {
            std::rethrow_exception(run.error());
        } catch (const ApiException &e) {
            return e.status.value_or(-1);
        } catch (...) {
        }
        return -3;
    };
    EXPECT_EQ(statusOf(addListItem(307, 101)), 401);
    signInDemo();
    EXPECT_EQ(statusOf(addListItem(301, 101)), 403);
    EXPECT_EQ(statusOf(deleteList(301)), 403);
    EXPECT_EQ(statusOf([]() -> QCoro::Task<> {
        auto call = updateList(301, u"x"_qs, {}, u"public"_qs);
        co_await call;
    }()), 403);
    EXPECT_EQ(statusOf(addListItem(307, 103)), std::nullopt);
    const ApiListDetail detail = QCoro::waitFor(fetchListDetail(307));
    EXPECT_EQ(detail.itemCount, 3);
    EXPECT_EQ(detail.items.last().contentId, 103);
}

TEST_F(ListsScreensTest, CardsByPosterCountWithProgressAndVotes)
{
    // Cards of 0, 1, 2 and 5 posters; the signed-in user's watched counts.
    const auto card = [](qint64 id, const QString &name, int posters, int items) {
        QJsonArray previews;
        for (int i = 0; i < posters; ++i)
            previews.append(QStringLiteral("/poster/%1.jpg").arg(101 + i));
        return QJsonObject{{u"id"_qs, id},          {u"name"_qs, name},          {u"description"_qs, u"Picked by hand."_qs},
                           {u"itemCount"_qs, items}, {u"owner"_qs, u"u-9"_qs},    {u"ownerName"_qs, u"Ines"_qs},
                           {u"saves"_qs, 3},         {u"score"_qs, 4 + posters}, {u"previewPosters"_qs, previews},
                           {u"updatedAt"_qs, u"2026-11-02T10:00:00Z"_qs},        {u"visibility"_qs, u"public"_qs}};
    };
    service.script(QStringLiteral("GET"), kPublic,
                   ScriptedResponse::json(200, QJsonObject{{u"items"_qs, QJsonArray{card(901, u"No posters"_qs, 0, 0),
                                                                                      card(902, u"One poster"_qs, 1, 1),
                                                                                      card(903, u"Two posters"_qs, 2, 3),
                                                                                      card(904, u"Five posters"_qs, 5, 8)}},
                                                           {u"total"_qs, 4}}));
    service.script(QStringLiteral("POST"), u"/svc/api/interactions/collection-progress"_qs,
                   ScriptedResponse::json(200, QJsonObject{{u"lists"_qs, QJsonObject{{u"901"_qs, 0}, {u"902"_qs, 1}, {u"903"_qs, 2}, {u"904"_qs, 1}}},
                                                           {u"franchises"_qs, QJsonObject{}}}));
    signInDemo();
    auto w = window();
    ListsScreenState *s = openTab(*w);
    ASSERT_TRUE(s);
    ASSERT_TRUE(w->waitFor([&] { return s->phase() == u"shown"; }));
    const auto shown = [&](const char *name) {
        QList<QQuickItem *> out;
        for (QQuickItem *i : w->findAll(QString::fromLatin1(name)))
            if (i->isVisible())
                out << i;
        return out;
    };
    ASSERT_TRUE(w->waitFor([&] { return shown("listProgress").size() == 3; }));
    // The letter for none, one poster across the collage, a fan for 2 and 5.
    EXPECT_EQ(shown("collageLetter").size(), 1);
    EXPECT_EQ(shown("collageSingle").size(), 1);
    EXPECT_EQ(shown("fanPoster").size(), 7);
    QStringList percents;
    for (QQuickItem *p : shown("listPercent"))
        percents << p->property("text").toString();
    percents.sort();
    EXPECT_EQ(percents, (QStringList{u"100%"_qs, u"13%"_qs, u"67%"_qs}));
    // Votes on these (scripted) lists go through.
    for (const int id : {903, 904})
        service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/lists/%1/vote").arg(id), ScriptedResponse::json(200, QJsonObject{{u"score"_qs, 0}}));
    s->vote(903, 1);
    s->vote(904, -1);
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), u"/svc/api/lists/904/vote"_qs));
    shot(*w, "list-cards");
    EXPECT_FALSE(AppSnackMessenger::instance()->active());
    // The frame's rounded corners cut the one poster that covers its collage:
    // just inside the frame's top corners the page shows, not the poster.
    QQuickItem *frame = shown("collageSingle").first()->parentItem()->parentItem();
    EXPECT_EQ(cornerFaults(w->window, frame, AppColors::instance()->background(), {u"tl"_qs, u"tr"_qs}).toStdString(), "");
}
