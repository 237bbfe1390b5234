// The player route in the real root view under Xvfb: a launch opens it full
// screen over the shell, the clip plays, Close leaves; a failed start shows
// its message with Close and, where it helps, Retry; the start-over question
// is a dialog of the root view, and either answer given from a Home rail card
// opens the player; Retry after a stall on an episode resumed from Continue
// watching plays that episode again; Stream on a series in Home's hero starts
// it where the viewer is, and Stream on a search result opens the player over
// the closed search; next and previous cross the seasons of a series; the
// give-up messages of the watchdogs.
#include "screen_test_support.h"

#include "catalogue_routes.h"
#include "episode_browser_state.h"
#include "stall_monitor.h"
#include "continue_watching.h"
#include "player_route.h"
#include "poster_actions_state.h"
#include "search_overlay_state.h"
#include "stream_launcher.h"
#include "virtual_clock.h"
#include "video_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <iostream>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace PlayerScreenTest {

using namespace qv;
using namespace qvtest;

namespace {

class PlayerScreenTest : public PlayerViewFixture {};

} // namespace

TEST_F(PlayerScreenTest, PlayPlaysTheClipFullScreenAndCloseLeaves)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    int settled = 0;
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper"), std::nullopt, std::nullopt,
                            [&] { ++settled; }));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; })) << lines.join(u'\n').toStdString();
    PlayerScreenState *state = stateOf(w);
    auto *video = qobject_cast<VideoView *>(w.find(QStringLiteral("playerVideo")));
    ASSERT_TRUE(video);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerSpinner")) || state->ready());
    ASSERT_TRUE(w.waitFor([&] { return video->hasPicture() && state->player()->position() > 1.0; }, 20000));
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerSpinner")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerFailure")));
    EXPECT_EQ(nav::depth(w.rootNavigator()), 2);
    report(w.screenshot(QStringLiteral("player-playing")));

    state->close();
    ASSERT_TRUE(run.wait(10000));
    EXPECT_FALSE(run.error());
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
    EXPECT_FALSE(w.find(QStringLiteral("playerScreen")));
    ASSERT_TRUE(spinUntil([&] { return !closeReasons().isEmpty(); }));
    EXPECT_EQ(closeReasons(), QStringList{QStringLiteral("closed")});
}

TEST_F(PlayerScreenTest, AFailedStartShowsItsMessageWithRetryAndClose)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::dropped().withTimes(-1));
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("playerFailure")) != nullptr; }, 20000));
    auto *text = w.find(QStringLiteral("playerFailureText"));
    EXPECT_EQ(text->property("text").toString(),
              QStringLiteral("Could not reach the server. Check the connection and try again."));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerRetry")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerClose")));
    report(w.screenshot(QStringLiteral("player-failed")));

    // Retry starts again in place; the service answers this time.
    service.clearScripts();
    service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    ASSERT_TRUE(w.click(QStringLiteral("playerRetry")));
    PlayerScreenState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->error().isEmpty() && state->player()->position() > 0.5; }, 20000));
    EXPECT_EQ(state->startCount(), 2);

    // A start that is refused outright offers Close only.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/stream/claim"),
                   ScriptedResponse::error(429, QStringLiteral("Slow down")));
    // Once the stream was opened, Retry opens a fresh route.
    state->retryStart();
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) && stateOf(w) != state; }, 20000));
    ASSERT_TRUE(w.waitFor([&] {
        auto *t = w.find(QStringLiteral("playerFailureText"));
        return t && t->property("text").toString() == QStringLiteral("Could not start playback. Try again.");
    }, 20000));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("playerRetry")));
    ASSERT_TRUE(w.click(QStringLiteral("playerClose")));
    ASSERT_TRUE(run.wait(10000));
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
}

TEST_F(PlayerScreenTest, StartOverQuestionIsADialogOfTheRootView)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    saveProgress(101, 5760, 6000, QStringLiteral("9001:1011"));
    std::optional<PlayerOpenArgs> opened;
    setPlayerOpenerForTest([&](QQuickItem *, PlayerOpenArgs args) -> QCoro::Task<> {
        opened = args;
        co_return;
    });
    TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("appDialog")) != nullptr; }));
    EXPECT_EQ(w.find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("You're near the end"));
    EXPECT_EQ(w.find(QStringLiteral("dialogText"))->property("text").toString(),
              QStringLiteral("About 4 minutes of The Lighthouse Keeper is left. Carry on from there, or start it again "
                             "from the beginning?"));
    report(w.screenshot(QStringLiteral("start-over-dialog")));
    ASSERT_TRUE(w.click(QStringLiteral("dialogButton0")));
    ASSERT_TRUE(run.wait());
    setPlayerOpenerForTest({});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->startOver);
    EXPECT_FALSE(AppDialogs::instance()->active());
}

// Scrolls Home's feed until the item is wholly in the window (Home's rails
// sit under its hero, below a short window's edge).
void scrollHomeTo(ShellWindow &w, QQuickItem *item)
{
    QQuickItem *feed = w.find(QStringLiteral("homeFeed"));
    ASSERT_TRUE(feed && item);
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const double over = r.bottom() - w.window.height() + 24;
    if (over > 0)
        feed->setProperty("contentY", feed->property("contentY").toDouble() + over);
    w.settle(300);
}

TEST_F(PlayerScreenTest, StartOverFromAHomeRailCardOpensThePlayerWhicheverTheAnswer)
{
    // A film card of Home's rails wholly in the window (or, with below, in
    // its width anywhere down the feed), by its title's id.
    const auto filmCard = [](ShellWindow &w, qint64 id, bool below = false) -> QQuickItem * {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->isVisible() && item->property("liveActionsOnHover").toBool()
                && item->property("contentType").toString() == u"MOVIE"
                && (id == 0 || item->property("contentId").toLongLong() == id)) {
                const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                if (r.left() >= 0 && r.top() >= 0 && r.right() <= w.window.width()
                    && (below || r.bottom() <= w.window.height()))
                    return item;
            }
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(w.window.contentItem());
    };
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer == 0 ? "Start over" : "Resume");
        ShellWindow w(1280, 720);
        ASSERT_TRUE(w.root);
        QQuickItem *card = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (card = filmCard(w, 0, true)) != nullptr; }, 20000));
        const qint64 id = card->property("contentId").toLongLong();
        scrollHomeTo(w, card);
        // Watched to near its end: the card's play asks first.
        saveProgress(id, 5760, 6000, QStringLiteral("9001:%1").arg(id * 10 + 1));
        ASSERT_TRUE(w.waitFor([&] { return (card = filmCard(w, id)) != nullptr; }));
        w.settle(300);
        card = filmCard(w, id);
        ASSERT_TRUE(card);
        // The live buttons are made only under the pointer.
        QTest::mouseMove(&w.window, card->mapToScene(QPointF(card->width() / 2, 60)).toPoint());
        QQuickItem *play = nullptr;
        ASSERT_TRUE(w.waitFor([&] {
            for (QQuickItem *p : w.findAll(QStringLiteral("posterPlay")))
                if (p->isVisible() && card->isAncestorOf(p))
                    play = p;
            return play != nullptr;
        }));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, play->mapToScene(QPointF(play->width() / 2, play->height() / 2)).toPoint());
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("appDialog")) != nullptr; }, 20000));
        EXPECT_EQ(w.find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("You're near the end"));
        // The pointer leaves the card for the question's button, which is
        // then pressed.
        const QString button = QStringLiteral("dialogButton%1").arg(answer);
        QQuickItem *choice = w.visibleItem(button);
        ASSERT_TRUE(choice);
        const QPoint onChoice = choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2)).toPoint();
        QTest::mouseMove(&w.window, QPoint(onChoice.x(), onChoice.y() - 40));
        QTest::mouseMove(&w.window, onChoice);
        w.settle(300);
        ASSERT_TRUE(w.click(button));
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000)) << "the player never opened";
        PlayerScreenState *s = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] { return s->session().has_value(); }, 20000));
        EXPECT_EQ(claimedKeys(), QStringList{QStringLiteral("9001:%1").arg(id * 10 + 1)});
        if (answer == 0)
            EXPECT_TRUE(w.waitFor([&] { return s->player()->position() > 0.5 && s->player()->position() < 15; }, 20000));
        s->close();
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) == nullptr; }, 10000));
        service.clearRequests();
    }
}

// The Stream button of a series' page of Home's hero shown in the window's
// width (and, unless below, wholly in the window), and that series' id.
QQuickItem *heroSeriesStream(ShellWindow &w, qint64 *contentId, bool below = false)
{
    for (QQuickItem *stream : w.findAll(QStringLiteral("heroStream"))) {
        if (!stream->isVisible())
            continue;
        const QRectF r = stream->mapRectToScene(QRectF(0, 0, stream->width(), stream->height()));
        if (r.left() < 0 || r.top() < 0 || r.right() > w.window.width() || (!below && r.bottom() > w.window.height()))
            continue;
        if (auto *actions = stream->findChild<PosterActionsState *>(); actions && actions->contentType() != u"MOVIE") {
            *contentId = actions->contentId();
            return stream;
        }
    }
    return nullptr;
}

// Stream on a series' page of Home's trending hero opens the player on that
// series, at the first episode for a newcomer and at the saved episode for a
// viewer who has one, as a card's play does.
TEST_F(PlayerScreenTest, StreamOnASeriesInTheHeroStartsItWhereTheViewerIs)
{
    struct Case {
        const char *name;
        bool saved;          // a place kept on S1 E2
        const char *episode; // the file claimed and the heading's episode
        const char *label;
    };
    const Case cases[] = {{"saved place", true, "9001:20112", "S1 E2"}, {"newcomer", false, "9001:20111", "S1 E1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        finish(ContinueWatching::instance().load());
        finish(ContinueWatching::instance().clearLocal());
        if (c.saved) {
            finish(ContinueWatching::instance().record(201, QStringLiteral("The Quiet Orchard"), std::nullopt, 600, 2880,
                                                       QStringLiteral("S1 E2"), QStringLiteral("s1"), 1,
                                                       QStringLiteral("9001:20112"), false, true));
        }
        ASSERT_EQ(ContinueWatching::instance().entryFor(201).has_value(), c.saved);
        ShellWindow w(1280, 900);
        ASSERT_TRUE(w.root);
        // The sample feed's trending hero opens on The Quiet Orchard.
        qint64 id = 0;
        QQuickItem *stream = nullptr;
        ASSERT_TRUE(w.waitFor([&] { return (stream = heroSeriesStream(w, &id, true)) != nullptr; }, 20000))
            << w.findAll(QStringLiteral("heroStream")).size() << " hero Stream buttons, none of a series in view";
        ASSERT_EQ(id, 201);
        scrollHomeTo(w, stream);
        ASSERT_TRUE(w.waitFor([&] { return (stream = heroSeriesStream(w, &id)) != nullptr; }));
        service.clearRequests();
        QTest::mouseClick(&w.window, Qt::LeftButton, {},
                          stream->mapToScene(QPointF(stream->width() / 2, stream->height() / 2)).toPoint());
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000))
            << "the player never opened\n" << lines.join(u'\n').toStdString();
        PlayerScreenState *s = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] { return s->session().has_value(); }, 20000))
            << "claimed " << claimedKeys().join(u' ').toStdString() << "; error \"" << s->error().toStdString()
            << "\"\n" << lines.join(u'\n').toStdString();
        EXPECT_EQ(claimedKeys(), QStringList{QString::fromLatin1(c.episode)});
        EXPECT_EQ(s->heading(), QStringLiteral("The Quiet Orchard  \u00B7  ") + QString::fromLatin1(c.label));
        ASSERT_TRUE(w.waitFor([&] { return s->player()->position() > 0.2; }, 60000));
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(QStringLiteral("grabToImage"))) << line.toStdString();
        s->close();
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) == nullptr; }, 10000));
        ASSERT_TRUE(spinUntil([&] { return closeReasons().size() == 1; }));
        service.clearRequests();
    }
}

// Stream on a search result opens the player over the window, the search
// closed (it hid the window under it, the player included).
// One player at a time: Stream pressed while a player plays (on a title page
// opened from under it) closes that player, whose run ends, before the new
// one opens; never a second player over the first, playing on beneath it.
TEST_F(PlayerScreenTest, StreamWhileAPlayerPlaysReplacesItAndOnlyOnePlays)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    TaskRun first(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; })) << lines.join(u'\n').toStdString();
    QPointer<PlayerScreenState> earlier = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return earlier && earlier->player()->position() > 0.5; }, 20000));

    TaskRun second(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
    qsizetype most = 0;
    ASSERT_TRUE(w.waitFor([&] {
        most = std::max(most, w.findAll(QStringLiteral("playerScreen")).size());
        return first.done() && stateOf(w) != nullptr && stateOf(w) != earlier.data();
    }, 20000)) << "screens: " << w.findAll(QStringLiteral("playerScreen")).size();
    EXPECT_FALSE(first.error());
    EXPECT_EQ(most, 1) << "a second player stood over the first";
    EXPECT_EQ(nav::depth(w.rootNavigator()), 2);
    PlayerScreenState *now = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return now->player()->position() > 0.5; }, 20000));
    EXPECT_EQ(w.findAll(QStringLiteral("playerScreen")).size(), 1);

    now->close();
    ASSERT_TRUE(second.wait(10000));
    EXPECT_FALSE(second.error());
    EXPECT_EQ(nav::depth(w.rootNavigator()), 1);
}

TEST_F(PlayerScreenTest, StreamOnASearchResultOpensThePlayerOverTheClosedSearch)
{
    installSampleCatalogueRoutes(service);
    ShellWindow w(1280, 900);
    ASSERT_TRUE(w.root);
    ASSERT_TRUE(w.idle());
    w.state()->openSearch();
    QQuickItem *overlay = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (overlay = w.find(QStringLiteral("searchOverlay"))) != nullptr; }));
    auto *search = overlay->property("searchState").value<SearchOverlayState *>();
    ASSERT_TRUE(search);
    w.find(QStringLiteral("searchField"))->setProperty("text", QStringLiteral("Lighthouse"));
    ASSERT_TRUE(w.waitFor([&] { return search->resultCount() == 1; }, 10000));
    search->toggle(0);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("searchRowStream")) != nullptr; }));
    w.settle(300);
    ASSERT_TRUE(w.click(QStringLiteral("searchRowStream")));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000))
        << "the player never opened\n" << lines.join(u'\n').toStdString();
    PlayerScreenState *s = stateOf(w);
    // The search is gone, and with it what it hid of the window under it.
    ASSERT_TRUE(w.waitFor([&] {
        w.settle(50); // runs the overlay's deferred deletion
        return w.find(QStringLiteral("searchOverlay")) == nullptr;
    }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("playerScreen")));
    ASSERT_TRUE(w.waitFor([&] { return s->session().has_value() && s->player()->position() > 0.2; }, 60000));
    EXPECT_EQ(claimedKeys(), QStringList{QStringLiteral("9001:1011")});
    report(w.screenshot(QStringLiteral("stream-from-search")));
    s->close();
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) == nullptr; }, 10000));
}

TEST_F(PlayerScreenTest, RetryAfterAStallRestartsTheEpisodeThatFailed)
{
    ScopedVirtualClock clock;
    // The service keeps the place of episode 2 of season 1 at 21 minutes of
    // 48; its file here is a 20-second clip.
    finish(ContinueWatching::instance().load());
    finish(ContinueWatching::instance().record(201, QStringLiteral("The Quiet Orchard"), QStringLiteral("/posters/201.jpg"),
                                               1260, 2880, QStringLiteral("S1 E2"), QStringLiteral("s1"), 1,
                                               QStringLiteral("9001:20112"), false, true));
    // Every link goes silent after its first mebibyte.
    ASSERT_TRUE(applyStreamFaultOption(service, QStringLiteral("stall")));
    ShellWindow w(1280, 1000);
    ASSERT_TRUE(w.root);
    // Home's Continue watching card.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("continueCard")) != nullptr; }, 20000));
    scrollHomeTo(w, w.visibleItem(QStringLiteral("continueCard")));
    ASSERT_TRUE(w.click(QStringLiteral("continueCard")));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
    PlayerScreenState *s = stateOf(w);
    const QString heading = QStringLiteral("The Quiet Orchard  \u00B7  S1 E2");
    // Once the link goes silent, the screen shows it is waiting until the
    // watchdog gives up.
    QElapsedTimer still;
    double stoppedAt = -1;
    ASSERT_TRUE(w.waitFor([&] {
        const double p = s->player()->position();
        if (p != stoppedAt || !s->player()->isBuffering()) {
            stoppedAt = p;
            still.restart();
        }
        return s->player()->isBuffering() && still.elapsed() > 1500;
    }, 30000));
    EXPECT_LT(stoppedAt, s->player()->duration()) << "the place is in the file";
    for (int ticks = 0; ticks < 30 && s->error().isEmpty(); ++ticks) {
        clock.clock.advance(StallMonitor::tickSeconds * 1000);
        // A reconnect opens the link again: the wait shows once it has.
        w.waitFor([&] { return !s->error().isEmpty() || (s->player()->isBuffering() && s->session()); }, 5000);
        if (s->error().isEmpty())
            EXPECT_TRUE(s->player()->isBuffering()) << "tick " << ticks;
    }
    ASSERT_EQ(s->error(), QStringLiteral("The connection stopped. Check your internet, then try again."));
    EXPECT_EQ(s->heading(), heading);
    ASSERT_TRUE(w.visibleItem(QStringLiteral("playerRetry")));

    // The connection is back; Retry opens the player afresh on the same
    // episode, where it stopped.
    clearStreamFaults(service);
    const int claimsBefore = int(claimedKeys().size());
    ASSERT_TRUE(w.click(QStringLiteral("playerRetry")));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) && stateOf(w) != s; }, 20000));
    PlayerScreenState *again = stateOf(w);
    EXPECT_EQ(again->heading(), heading);
    ASSERT_TRUE(w.waitFor([&] { return again->player()->isPlaying() && again->player()->position() > 0; }, 20000));
    const double from = again->player()->position();
    EXPECT_NEAR(from, stoppedAt, 3);
    EXPECT_EQ(claimedKeys().mid(claimsBefore), QStringList{QStringLiteral("9001:20112")});
    // Two seconds on it is still that episode, playing, with no next one offered.
    ASSERT_TRUE(w.waitFor([&] { return again->player()->isCompleted() || again->player()->position() > from + 2; }, 20000));
    EXPECT_FALSE(again->player()->isCompleted());
    EXPECT_FALSE(again->nextPromptShown());
    EXPECT_EQ(again->heading(), heading);
    again->close();
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) == nullptr; }, 10000));
}

TEST_F(PlayerScreenTest, NextAndPreviousCrossSeasonsAndTheNextQualityTakesTheOtherCopy)
{
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    TaskRun run(startStream(w.root.get(), 201, {}, QStringLiteral("The Quiet Orchard"), QStringLiteral("s1"), 2));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
    PlayerScreenState *state = stateOf(w);
    // Real decoding and drawing in software: on a loaded machine the first
    // second of playback can take far longer than it does here alone.
    ASSERT_TRUE(w.waitFor([&] { return state->player()->position() > 1.0 && state->optionCount() == 2; }, 60000));
    EXPECT_TRUE(state->hasPrevEpisode());
    EXPECT_TRUE(state->hasNextEpisode());

    state->armSleep(int(SleepTimerChoice::minutes15));
    EXPECT_EQ(state->sleepChoice(), int(SleepTimerChoice::minutes15));
    EXPECT_FALSE(state->sleepRemainingText().isEmpty());

    // Next crosses into season 2, the next quality takes its 1080p copy.
    state->nextEpisode();
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s2")) && state->episodeIndex() == 0; }));
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->player()->position() > 0.5 && state->optionCount() == 2; }, 20000));
    state->switchQuality((state->optionIndex() + 1) % state->optionCount());
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s2-1080")) && !state->switching() && state->session(); }, 20000))
        << state->seasonKey().value_or(QString()).toStdString() << " option " << state->optionIndex() << "/" << state->optionCount()
        << " switching " << state->switching() << " error " << state->error().toStdString() << " claims " << claimedKeys().join(u',').toStdString();
    EXPECT_EQ(state->episodeIndex(), 0);
    ASSERT_TRUE(w.waitFor([&] { return state->ready() && state->player()->position() > 0.5; }, 20000));
    report(w.screenshot(QStringLiteral("player-season-two-1080")));
    state->prevEpisode();
    ASSERT_TRUE(w.waitFor([&] { return state->seasonKey() == std::optional<QString>(QStringLiteral("s1-1080")) && state->episodeIndex() == 2; }));
    state->armSleep(-1);
    EXPECT_EQ(state->sleepChoice(), -1);
    state->close();
    ASSERT_TRUE(run.wait(10000));
}

TEST_F(PlayerScreenTest, EpisodesOpensTheBrowserOverThePlayerAndItsPickPlays)
{
    // The service stands in for the episode guide.
    qputenv("QUORVANE_GUIDE", service.origin().toUtf8());
    qputenv("QUORVANE_TVMAZE", service.origin().toUtf8());
    ShellWindow w(1280, 720);
    ASSERT_TRUE(w.root);
    TaskRun run(startStream(w.root.get(), 201, {}, QStringLiteral("The Quiet Orchard"), QStringLiteral("s1"), 0));
    ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
    PlayerScreenState *state = stateOf(w);
    ASSERT_TRUE(w.waitFor([&] { return state->player()->position() > 0.5; }, 20000));
    EXPECT_TRUE(state->hasEpisodes());
    // The start looked the playing season's titles and stills up ahead.
    const QString guide = QStringLiteral("/contents/201/episode-guide");
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("GET"), guide));
    EXPECT_EQ(service.requests(QStringLiteral("GET"), guide).first().query.queryItemValue(QStringLiteral("season")),
              QStringLiteral("1"));
    // The readout is keyed by the playing file and knows its size.
    QQuickItem *readout = w.find(QStringLiteral("bufferReadout"));
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->property("fileKey").toString(), QStringLiteral("9001:20111"));
    // The size the service lists for the file: the bytes of the clip it serves.
    EXPECT_EQ(readout->property("totalBytes").toLongLong(), QFileInfo(service.mediaDir() + QStringLiteral("/clip-720.mp4")).size());

    state->showEpisodes();
    ASSERT_TRUE(w.waitFor([&] { return w.find(QStringLiteral("episodeBrowser")) != nullptr; }));
    auto *browser = w.find(QStringLiteral("episodeBrowser"))->property("browserState").value<EpisodeBrowserState *>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(w.waitFor([&] { return browser->paneState() == u"cards"; }));
    EXPECT_EQ(browser->cards().size(), 3);
    browser->pickEpisode(2);
    ASSERT_TRUE(w.waitFor([&] { return !w.find(QStringLiteral("episodeBrowser")); }));
    ASSERT_TRUE(w.waitFor([&] { return state->episodeIndex() == 2 && state->session(); }, 20000));
    EXPECT_EQ(state->seasonKey(), std::optional<QString>(QStringLiteral("s1")));
    ASSERT_TRUE(w.waitFor([&] { return claimedKeys().endsWith(QStringLiteral("9001:20113")); }));
    EXPECT_EQ(readout->property("fileKey").toString(), QStringLiteral("9001:20113"));
    // The browser found the season's metadata the start had asked for.
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), guide), 1);
    state->close();
    ASSERT_TRUE(run.wait(10000));
    qunsetenv("QUORVANE_GUIDE");
    qunsetenv("QUORVANE_TVMAZE");
}

// Each way a watchdog gives up is a case of its own: one stream start after
// another in one process outlasts a test's time on a busy machine.
class PlayerScreenWatchdogTest : public PlayerScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerScreenWatchdogTest, TheWatchdogsGiveUpMessages)
{
    ScopedVirtualClock clock;
    const QString claim = QStringLiteral("/svc/api/premium/stream/claim");
    // The watchdog's ticks run only once the session is claimed: moving the
    // clock while the claim is on its way would run out its time-out first.
    const auto advanceOnceStarted = [&](PlayerScreenState *s) {
        if (s->ready())
            clock->advance(StallMonitor::tickSeconds * 1000);
    };
    const struct {
        const char *shot;
        std::function<void()> arrange;
        std::function<void(PlayerScreenState *)> drive;
        const char *text;
        bool retryable;
    } rows[] = {
        {"player-failed-frozen",
         [] { PlayerScreenState::setWatchFilterForTest([](PlayerWatchReadings &r) { r.position = 3; r.playing = true; }); },
         advanceOnceStarted,
         "This copy would not play. Try another quality or file.", false},
        {"player-failed-no-picture",
         [&] {
             service.script(QStringLiteral("POST"), claim,
                            ScriptedResponse::json(200, QJsonObject{{QStringLiteral("url"), service.origin() + QStringLiteral("/media/no-decoder.mkv")},
                                                                    {QStringLiteral("sessionToken"), QStringLiteral("pic")},
                                                                    {QStringLiteral("expiresAt"), QDateTime::currentDateTimeUtc().addSecs(900).toString(Qt::ISODate)}})
                                .withTimes(2));
             PlayerScreenState::setWatchFilterForTest(playertest::playingWithoutPicture(4));
         },
         advanceOnceStarted,
         "No picture from this copy on this device. Try another quality or file.", false},
        {"player-failed-refused",
         [&] { setMediaFault(service, {MediaFaultKind::forbidden}); },
         [&](PlayerScreenState *s) {
             if (s->errorDebounceRunning())
                 clock->advance(8000);
         },
         "Could not start the stream.", false},
        {"player-failed-lost-connection",
         [&] { setMediaFault(service, {MediaFaultKind::cut, 2'500'000}); },
         [](PlayerScreenState *) {},
         "The connection stopped. Check your internet, then try again.", true},
    };
    {
        const auto &row = rows[GetParam()];
        SCOPED_TRACE(row.shot);
        ShellWindow w(1280, 720);
        ASSERT_TRUE(w.root);
        row.arrange();
        TaskRun run(startStream(w.root.get(), 101, {}, QStringLiteral("The Lighthouse Keeper")));
        ASSERT_TRUE(w.waitFor([&] { return stateOf(w) != nullptr; }, 20000));
        PlayerScreenState *state = stateOf(w);
        ASSERT_TRUE(w.waitFor([&] {
            if (w.visibleItem(QStringLiteral("playerFailure")))
                return true;
            row.drive(state);
            return false;
        }, 60000));
        EXPECT_EQ(w.find(QStringLiteral("playerFailureText"))->property("text").toString(), QString::fromUtf8(row.text));
        EXPECT_EQ(w.visibleItem(QStringLiteral("playerRetry")) != nullptr, row.retryable);
        report(w.screenshot(QString::fromLatin1(row.shot)));
        ASSERT_TRUE(w.click(QStringLiteral("playerClose")));
        ASSERT_TRUE(run.wait(10000));
        PlayerScreenState::setWatchFilterForTest({});
        clearStreamFaults(service);
        service.clearScripts();
        service.script(QStringLiteral("GET"), QStringLiteral("/app/probe.bin"), ScriptedResponse::error(404).withTimes(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerScreenWatchdogTest, ::testing::Range(0, 4));

} // namespace PlayerScreenTest
