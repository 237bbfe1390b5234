// The trailer in the real web engine (under Xvfb) against the test service's
// stand-in of the embedded player: what the embed request carries, playing
// muted, the failing ids, what the view refuses, and that a closed hero
// leaves no web view behind.
#include "../../auth/auth_test_support.h"
#include "../../shell/shell_test_support.h"

#include "hero_state.h"
#include "trailer_routes.h"
#include "virtual_clock.h"
#include "web_trailer_player.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtQml/QQmlComponent>

namespace {

class WebTrailerTest : public qvtest::ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The engine starts as root only without its sandbox; only tests and
        // scripts turn it off, never the client.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QUORVANE_TRAILER", service.origin().toUtf8());
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        qv::HeroState::resetEngineFailures();
        qv::HeroState::setPlayerFactory([this](QQuickItem *parent) -> qv::TrailerPlayer * {
            auto *player = qv::WebTrailerPlayer::create(parent);
            made = player;
            return player;
        });
    }
    void TearDown() override
    {
        qv::HeroState::setPlayerFactory(nullptr);
        qv::HeroState::resetEngineFailures();
        qunsetenv("QUORVANE_TRAILER");
        qunsetenv("QUORVANE_CDN");
        ServiceFixture::TearDown();
    }
    // A wide hero of `id` in the window.
    QQuickItem *makeHero(qvtest::ShellWindow &w, const QString &id)
    {
        QQmlComponent component(&w.engine);
        component.setData(QByteArray(R"(
import QtQuick
import Quorvane
TrailerHero { wide: true; width: 960; height: 540; backdropUrl: "/img/backdrop/101.jpg" }
)"),
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/WebTrailerTest.qml")));
        auto *hero = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("youTubeId"), id}}, w.engine.rootContext()));
        if (!hero) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        hero->setParentItem(w.window.contentItem());
        hero->setZ(100);
        held.reset(hero);
        return hero;
    }
    static qv::HeroState *stateOf(QQuickItem *hero) { return hero->property("heroState").value<qv::HeroState *>(); }

    QPointer<qv::WebTrailerPlayer> made;
    std::unique_ptr<QQuickItem> held;
};

} // namespace

TEST_F(WebTrailerTest, PlaysMutedWithTheFixedParametersAndNoneOfTheClientsCookies)
{
    // The attempt's give-up timers stand still: a web engine slow to start
    // on a busy machine is waited for, not given up on.
    qv::VirtualClock clock;
    qv::Clock::setInstance(&clock);
    const auto restore = qScopeGuard([] { qv::Clock::setInstance(nullptr); });
    finish(qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
    ASSERT_TRUE(qv::AuthService::instance().signedIn());
    qvtest::ShellWindow w(1000, 600);
    QQuickItem *hero = makeHero(w, QStringLiteral("qvplay00101"));
    ASSERT_TRUE(hero);
    qv::HeroState *state = stateOf(hero);
    clock.advance(0);
    ASSERT_TRUE(w.waitFor([&] { return state->playing(); }, 90000)) << "stage " << state->stageValue();
    ASSERT_TRUE(made && made->view());
    EXPECT_TRUE(made->view()->property("audioMuted").toBool());
    EXPECT_FALSE(made->view()->isEnabled());
    EXPECT_FALSE(made->view()->hasActiveFocus());
    w.settle(1500);
    w.screenshot(QStringLiteral("title-trailer-playing"));

    const auto embeds = service.requests(QStringLiteral("GET"), QStringLiteral("/embed/"));
    ASSERT_EQ(embeds.size(), 1);
    EXPECT_EQ(embeds[0].query.toString(),
              QStringLiteral("autoplay=1&mute=1&controls=0&disablekb=1&fs=0&enablejsapi=1&playsinline=1&loop=1&rel=0"
                             "&iv_load_policy=3&cc_load_policy=0&cc_lang_pref=en&hl=en&color=white"));
    int standIn = 0;
    for (const qvtest::RecordedRequest &r : service.requests()) {
        if (r.path.startsWith(u"/svc/"))
            continue;
        ++standIn;
        EXPECT_FALSE(r.hasHeader("cookie")) << r.path.toStdString();
        EXPECT_FALSE(r.hasHeader("x-quorvane-app")) << r.path.toStdString();
    }
    EXPECT_GE(standIn, 3); // the API script, the embed page and the clip

    // Unmuting reaches the view.
    state->toggleMute();
    EXPECT_FALSE(made->view()->property("audioMuted").toBool());

    // The page can neither leave nor open windows.
    const int windows = int(QGuiApplication::allWindows().size());
    QMetaObject::invokeMethod(made->view(), "runJavaScript",
                              Q_ARG(QString, QStringLiteral("window.open('/opened'); location.href = '/elsewhere';")));
    w.settle(1500);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/opened")), 0);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), QStringLiteral("/elsewhere")), 0);
    EXPECT_EQ(int(QGuiApplication::allWindows().size()), windows);
    EXPECT_TRUE(state->playing());

    // A closed hero leaves no web view.
    QPointer<QQuickItem> view = made->view();
    held.reset();
    w.settle(300);
    EXPECT_FALSE(view);
}

TEST_F(WebTrailerTest, AnIdThatFailsEndsAtPlayTrailer)
{
    finish(qv::AuthService::instance().refresh()); // the session is known: signed out
    qvtest::ShellWindow w(1000, 600);
    QQuickItem *hero = makeHero(w, QStringLiteral("qverr000101"));
    ASSERT_TRUE(hero);
    qv::HeroState *state = stateOf(hero);
    ASSERT_TRUE(w.waitFor([&] { return state->showPlayTrailer(); }, 30000)) << "stage " << state->stageValue();
    EXPECT_FALSE(state->hasPlayer());
    EXPECT_EQ(qv::HeroState::engineFailures(), 0);
    w.settle(300);
    w.screenshot(QStringLiteral("title-trailer-play-button"));
}

TEST_F(WebTrailerTest, AHeroClosedWhileItsPageLoadsLeavesTheEngineHarmless)
{
    // The player's script comes late, so the page asks for the player's
    // frame after the hero (and everything QML made for it) is gone, while
    // the closed view still waits for its deferred deletion.
    qvtest::RecordedRequest api;
    api.method = QStringLiteral("GET");
    api.path = QStringLiteral("/iframe_api");
    std::optional<qvtest::ScriptedResponse> late = qvtest::trailerRoute(api, service.origin());
    ASSERT_TRUE(late);
    service.script(QStringLiteral("GET"), QStringLiteral("/iframe_api"), late->withDelay(1500));
    finish(qv::AuthService::instance().refresh());
    qvtest::ShellWindow w(1000, 600);
    QQuickItem *hero = makeHero(w, QStringLiteral("qvplay00101"));
    ASSERT_TRUE(hero);
    // The web engine's first start takes over a minute beside a full suite.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/iframe_api"), 150000));
    ASSERT_TRUE(made && made->view());
    QPointer<QQuickItem> view = made->view();
    held.reset();
    // No deferred deletions here: the view lives on while its page goes on.
    qvtest::spinUntil([] { return false; }, 4000);
    for (const qvtest::RecordedRequest &r : service.requests())
        EXPECT_FALSE(r.path.startsWith(u"/embed")) << "the closed page still made its player";
    w.settle(300);
    EXPECT_FALSE(view);
}

TEST_F(WebTrailerTest, AClipThatBuffersForEverFailsAtThirtySeconds)
{
    qv::VirtualClock clock;
    qv::Clock::setInstance(&clock);
    const auto restore = qScopeGuard([] { qv::Clock::setInstance(nullptr); });
    finish(qv::AuthService::instance().refresh());
    qvtest::ShellWindow w(1000, 600);
    QQuickItem *hero = makeHero(w, QStringLiteral("qvbuff00101"));
    ASSERT_TRUE(hero);
    qv::HeroState *state = stateOf(hero);
    clock.advance(0);
    ASSERT_EQ(state->stage(), qv::TrailerStage::starting);
    // The stand-in's clip answers with headers and then nothing.
    ASSERT_TRUE(w.waitFor([&] { return service.requestCount(QStringLiteral("GET"), QStringLiteral("/trailer-hold/qvbuff00101.mp4")) > 0; },
                          30000));
    w.settle(500);
    clock.advance(14000);
    EXPECT_EQ(state->stage(), qv::TrailerStage::starting);
    clock.advance(16000);
    EXPECT_EQ(state->stage(), qv::TrailerStage::failed);
    EXPECT_TRUE(state->showPlayTrailer());
    EXPECT_FALSE(state->hasPlayer());
}

TEST(WebTrailerRules, NavigationStaysOnThePageAndTheEmbedPath)
{
    const QUrl page(QStringLiteral("http://127.0.0.1:8000/"));
    const QString origin = QStringLiteral("https://www.youtube.com");
    struct Case {
        const char *url;
        bool mainFrame;
        bool allowed;
    } cases[] = {{"http://127.0.0.1:8000/", true, true},
                 {"http://127.0.0.1:8000/elsewhere", true, false},
                 {"https://www.youtube.com/embed/abcdefghijk?autoplay=1", true, false},
                 {"https://www.youtube.com/embed/abcdefghijk?autoplay=1", false, true},
                 {"https://www.youtube.com/watch?v=abcdefghijk", false, false},
                 {"http://www.youtube.com/embed/abcdefghijk", false, false},
                 {"https://evil.test/embed/abcdefghijk", false, false},
                 {"https://user@www.youtube.com/embed/x", false, false}};
    for (const Case &c : cases)
        EXPECT_EQ(qv::WebTrailerPlayer::allowsNavigation(QUrl(QString::fromLatin1(c.url)), c.mainFrame, page, origin), c.allowed)
            << c.url << " main " << c.mainFrame;

    struct Id {
        const char *id;
        bool valid;
    } ids[] = {{"dQw4w9WgXcQ", true}, {"a-b_c1234XY", true}, {"short", false}, {"dQw4w9WgXcQx", false},
               {"dQw4w9');x(", false}, {"dQw4w9 WgXc", false}, {"", false}};
    for (const Id &i : ids)
        EXPECT_EQ(qv::WebTrailerPlayer::validVideoId(QString::fromLatin1(i.id)), i.valid) << i.id;
}
