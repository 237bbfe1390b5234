// The hero's trailer against a fake player under virtual time.
#include "../auth/auth_test_support.h"
#include "fake_trailer_player.h"

#include "hero_state.h"
#include "virtual_clock.h"

using namespace qv;
using namespace qvtest;

namespace {

// Puts each hero on virtual time with fake players, so a test moves the clock, sends player
// reports by hand, and checks the stage and the recorded commands. A hero acts once the session
// answer is in and its delay has passed, so tests pair sessionKnown() with make() and then advance
// the clock. The player log and the engine failure count start fresh for each test because the
// fixture owns the fake factory.
class HeroTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        Clock::setInstance(&clock);
    }
    void TearDown() override
    {
        // The hero goes first, while the virtual clock is still installed; the clock is then
        // uninstalled before the member it points to dies.
        hero.reset();
        Clock::setInstance(nullptr);
        ServiceFixture::TearDown();
    }
    // Scripts the session reply and waits for the refresh to finish. With signedIn false the body
    // is a JSON null, so autoplay has no effect.
    void sessionKnown(bool signedIn = false, bool autoplay = true)
    {
        QJsonObject user = userJson(QStringLiteral("u1"), QStringLiteral("Ada"));
        user.insert(QStringLiteral("trailerAutoplay"), autoplay);
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                       signedIn ? ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), user}})
                                : ScriptedResponse::json(200, QByteArray("null")));
        finish(AuthService::instance().refresh());
    }
    // Replaces the fixture's single hero, so a reference from an earlier call dangles after the
    // next one.
    HeroState &make(bool wide, const QString &id = QStringLiteral("qvplay00101"))
    {
        hero = std::make_unique<HeroState>();
        hero->setWide(wide);
        hero->setYouTubeId(id);
        hero->start();
        return *hero;
    }
    VirtualClock clock;
    FakePlayers players;
    std::unique_ptr<HeroState> hero;
};

} // namespace

TEST_F(HeroTest, WideStartsAtOnceCompactAfterItsHeadStart)
{
    sessionKnown();
    auto &wide = make(true);
    // Advancing by zero runs what is already due without letting time pass.
    clock.advance(0);
    EXPECT_EQ(wide.stage(), TrailerStage::starting);
    EXPECT_EQ(players.log, (QStringList{QStringLiteral("created"), QStringLiteral("mute"),
                                        QStringLiteral("loadVideoById(qvplay00101, 6)")}));

    auto &compact = make(false);
    // 299 ms leaves the compact hero on its backdrop and one more starts it, which pins the head
    // start at 300 ms.
    clock.advance(299);
    EXPECT_EQ(compact.stage(), TrailerStage::backdrop);
    clock.advance(1);
    EXPECT_EQ(compact.stage(), TrailerStage::starting);
}

TEST_F(HeroTest, AHeldHeroStartsOnlyWhenReleased)
{
    sessionKnown();
    hero = std::make_unique<HeroState>();
    hero->setWide(true);
    hero->setYouTubeId(QStringLiteral("qvplay00101"));
    hero->setHeld(true);
    hero->componentComplete();
    clock.advance(1000);
    EXPECT_EQ(hero->stage(), TrailerStage::backdrop);
    EXPECT_TRUE(players.log.isEmpty());
    hero->setHeld(false);
    clock.advance(0);
    EXPECT_EQ(hero->stage(), TrailerStage::starting);
}

TEST_F(HeroTest, WaitsForTheSessionThenStartsWithoutHeadStart)
{
    auto &h = make(false);
    // With the session unknown, the button stays hidden too.
    EXPECT_FALSE(h.showPlayTrailer());
    clock.advance(1000);
    EXPECT_EQ(h.stage(), TrailerStage::backdrop);
    sessionKnown();
    // The wait already outlasted the 300 ms head start, so no further time is needed once the
    // session arrives.
    clock.advance(0);
    EXPECT_EQ(h.stage(), TrailerStage::starting);
}

TEST_F(HeroTest, AutoplayOffOffersTheButtonAndAHandStart)
{
    sessionKnown(true, false);
    auto &h = make(true);
    clock.advance(1000);
    EXPECT_EQ(h.stage(), TrailerStage::backdrop);
    EXPECT_TRUE(h.showPlayTrailer());
    h.playByHand();
    // No clock advance here: a start by hand takes effect within the call.
    EXPECT_EQ(h.stage(), TrailerStage::starting);
    EXPECT_FALSE(h.showPlayTrailer());
}

TEST_F(HeroTest, PlayerValuesDriveTheStage)
{
    sessionKnown();
    auto &h = make(true);
    clock.advance(0);
    players.last->report(TrailerPlayer::unstarted);
    players.last->report(TrailerPlayer::cued); // one nudge only
    EXPECT_EQ(players.log.count(QStringLiteral("playVideo")), 1);
    EXPECT_TRUE(h.nudged());
    // Silence fails at 15 s from the last buffering report, or 30 s in all.
    clock.advance(10000);
    // Buffering at 10 s moves the limit from 15 s to 25 s, so the hero is still starting at 20 s.
    players.last->report(TrailerPlayer::buffering);
    clock.advance(10000);
    EXPECT_EQ(h.stage(), TrailerStage::starting);
    players.last->report(TrailerPlayer::playing);
    EXPECT_TRUE(h.playing());
    // Emptied so that the exact comparison below sees only the commands that the end of the video
    // causes: a jump back to second 6, where loading also began, and a play.
    players.log.clear();
    players.last->report(TrailerPlayer::ended);
    EXPECT_EQ(players.log, (QStringList{QStringLiteral("seekTo(6, true)"), QStringLiteral("playVideo")}));
    h.toggleMute();
    EXPECT_FALSE(h.muted());
    EXPECT_EQ(players.log.last(), QStringLiteral("unMute"));
    players.last->report(TrailerPlayer::paused);
    // Once playback has begun the silence limits no longer apply, so a minute of pause leaves the
    // hero playing.
    clock.advance(60000);
    EXPECT_TRUE(h.playing());

    // An error while playing closes the player and offers "Play trailer".
    players.last->report(TrailerPlayer::playing, 150);
    EXPECT_EQ(h.stage(), TrailerStage::failed);
    EXPECT_FALSE(h.hasPlayer());
    EXPECT_TRUE(players.log.contains(QStringLiteral("close")));
    EXPECT_TRUE(h.showPlayTrailer());
    h.playByHand();
    EXPECT_EQ(players.made, 2);
    // The new player starts muted: so does the disc, which was unmuted before.
    EXPECT_TRUE(h.muted());
    // Looks from the newest creation onward, since the mute must come directly after it, before
    // anything could be heard.
    const qsizetype created = players.log.lastIndexOf(QStringLiteral("created"));
    ASSERT_GE(created, 0);
    EXPECT_EQ(players.log.mid(created, 2), (QStringList{QStringLiteral("created"), QStringLiteral("mute")}));
}

TEST_F(HeroTest, SilentStartFailsAt15s)
{
    sessionKnown();
    auto &h = make(true);
    // No report arrives, so the limit counts from the start itself and is hit exactly at 15000 ms.
    clock.advance(15000);
    EXPECT_EQ(h.stage(), TrailerStage::failed);
    EXPECT_TRUE(h.showPlayTrailer());
}

TEST_F(HeroTest, NoTrailerNoButtonAndEnginesThatCannotStart)
{
    sessionKnown();
    auto &none = make(true, QString());
    clock.advance(1000);
    EXPECT_EQ(none.stage(), TrailerStage::backdrop);
    EXPECT_FALSE(none.showPlayTrailer());
    EXPECT_EQ(players.made, 0);

    // Two engines that could not start: heroes stop trying and offer nothing.
    auto &first = make(true);
    clock.advance(0);
    // The first failure brings the count to 1 and still leaves the button; the refused player
    // below makes it 2, which removes the button and keeps the third hero from trying.
    players.last->failEngine();
    EXPECT_TRUE(first.showPlayTrailer());
    players.refuse = true;
    auto &second = make(true);
    clock.advance(0);
    EXPECT_EQ(second.stage(), TrailerStage::failed);
    EXPECT_EQ(HeroState::engineFailures(), 2);
    EXPECT_FALSE(second.showPlayTrailer());
    auto &third = make(true);
    clock.advance(1000);
    EXPECT_EQ(third.stage(), TrailerStage::backdrop);
    EXPECT_FALSE(third.showPlayTrailer());
}

TEST_F(HeroTest, DisposalClosesThePlayer)
{
    sessionKnown();
    make(true);
    clock.advance(0);
    hero.reset();
    EXPECT_TRUE(players.log.contains(QStringLiteral("close")));
    // The close is logged by the time reset() returns, but the player's deletion may come later,
    // so the test waits for it.
    EXPECT_TRUE(spinUntil([this] { return players.log.contains(QStringLiteral("destroyed")); }));
}
