// The track methods over a scripted player (cases real media cannot show)
// and the audio boost's decisions over a scripted command runner.
#include "audio_boost.h"
#include "fake_player.h"
#include "player_tracks.h"
#include "tracks_test_support.h"
#include "virtual_clock.h"

#include <cmath>

using namespace qv;
using namespace trackstest;

namespace {

// A player with one audio track, one text subtitle and one picture subtitle. It records its
// commands in calls, which the tests read to see what was sent and in what order.
class FakeTracks : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        player.setTracks({FakePlayer::track(1, "video", nullptr, "h264"), FakePlayer::track(1, "audio", "eng", "aac"),
                          FakePlayer::track(1, "sub", "eng"), FakePlayer::track(2, "sub", "fre", "hdmv_pgs_subtitle")});
    }
    FakePlayer player;
};

// An entry as for a file added by path. Nothing is opened on disk, since the player is scripted.
// The title matters: it is how the track that lands later is recognised.
TrackEntry addedFile(const char *title)
{
    TrackEntry t;
    t.id = QStringLiteral("added");
    t.addedFromPath = true;
    t.location = QStringLiteral("/tmp/") + QString::fromLatin1(title);
    t.title = QString::fromLatin1(title);
    return t;
}

} // namespace

TEST_F(FakeTracks, ATrackThatNeverLandsRestoresTheEarlierSubtitle)
{
    // Time moves only when the test advances it, so the six second wait can be checked to the
    // millisecond without real delay.
    ScopedVirtualClock clock;
    PlayerTracks tracks(&player, 9);
    // Entry 2 is the first real subtitle, sid 1. It is the earlier choice that must come back when
    // adding fails.
    ASSERT_TRUE(finishVoid(tracks.applyTrackPick(TrackPick{std::nullopt, tracks.subtitleEntries()[2]})));
    player.calls.clear();
    // The outer optional is empty until the call has finished; the inner one holds an error
    // message or nothing on success.
    std::optional<std::optional<QString>> answer;
    // Started without waiting for the result, because the test itself has to move the clock while
    // the call is pending. The pointers are parameters so that they live in the coroutine's frame.
    [](PlayerTracks *t, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        auto adding = t->addSubtitle(addedFile("late.srt"));
        *out = co_await adding;
    }(&tracks, &answer);
    // The timer must exist before the clock moves; advancing earlier would not count toward the
    // wait.
    ASSERT_TRUE(qvtest::spinUntil([&] { return clock->pendingTimers() > 0; }));
    EXPECT_EQ(player.calls, QStringList{"sub-add|/tmp/late.srt|select|late.srt|auto"});
    // At 5999 ms the call is still waiting, and one more millisecond ends it.
    clock->advance(5999);
    EXPECT_FALSE(answer);
    clock->advance(1);
    ASSERT_TRUE(qvtest::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>("The player has not confirmed that file. Try adding it again."));
    EXPECT_EQ(player.calls.last(), QStringLiteral("sid=1"));
    EXPECT_FALSE(tracks.addedSubtitle());

    // A track that lands in time is taken.
    player.calls.clear();
    // Emptied again so that the wait below cannot be satisfied by the first answer.
    answer.reset();
    [](PlayerTracks *t, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        auto adding = t->addSubtitle(addedFile("ok.srt"));
        *out = co_await adding;
    }(&tracks, &answer);
    ASSERT_TRUE(qvtest::spinUntil([&] { return clock->pendingTimers() > 0; }));
    QList<PlayerTrack> more = player.tracks();
    more.append(FakePlayer::track(3, "sub", "auto", "subrip", "ok.srt"));
    // The new list carries a track titled ok.srt, which ends the wait although the clock has not
    // moved.
    player.setTracks(more);
    ASSERT_TRUE(qvtest::spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(tracks.addedSubtitle()->title, std::optional<QString>("ok.srt"));

    // A refused command answers at once and restores the earlier choice.
    player.failCommands = true;
    // finish works here without advancing the clock because a refused command never enters the
    // wait.
    const auto refused = finish(tracks.addSubtitle(addedFile("bad.srt")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::optional<QString>("The player could not read that subtitle file."));
}

TEST_F(FakeTracks, OffAfterAnAddedTrackForgetsItAndTheCatalogueLanguage)
{
    // The 9 at the end of the key is the content id given to PlayerTracks below.
    setPref(QStringLiteral("qv:player:catalogueSubLang:v1:9"), QStringLiteral("fre"));
    PlayerTracks tracks(&player, 9);
    QList<PlayerTrack> list = player.tracks();
    list.append(FakePlayer::track(3, "sub", "auto", "subrip", "mine.srt"));
    // The track is already in the list under the same title, so adding it selects it at once and
    // needs no timer.
    player.setTracks(list);
    ASSERT_TRUE(finish(tracks.addSubtitle(addedFile("mine.srt"))));
    ASSERT_TRUE(tracks.addedSubtitle());
    ASSERT_TRUE(tracks.subtitlesShown());
    ASSERT_TRUE(finishVoid(tracks.applyTrackPick(TrackPick{std::nullopt, TrackEntry::noEntry()})));
    EXPECT_FALSE(tracks.addedSubtitle());
    EXPECT_FALSE(tracks.subtitlesShown());
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("qv:player:catalogueSubLang:v1:9")));
    EXPECT_EQ(player.calls.last(), QStringLiteral("sid=no"));
    EXPECT_FALSE(tracks.firstPlayDone());
}

TEST_F(FakeTracks, PictureSubtitlesAreNeverChosenAndOneAudioTrackCyclesNothing)
{
    int wakes = 0;
    PlayerTracks tracks(&player, std::nullopt);
    // Only the last callback of the link is filled in. It counts the wakes, which tells a cycle
    // that did something from one that had nothing to choose.
    tracks.setLink(PlayerTracks::Link{{}, {}, {}, {}, [&] { ++wakes; }});
    tracks.cycleAudio();
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(player.calls.isEmpty());

    // Off, English, Off: the picture track is skipped.
    tracks.cycleSubtitle();
    // cycleSubtitle returns before its command is sent, so each step waits for the command before
    // the next one starts.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !player.calls.isEmpty(); }));
    EXPECT_EQ(player.calls.last(), QStringLiteral("sid=no"));
    tracks.cycleSubtitle();
    ASSERT_TRUE(qvtest::spinUntil([&] { return player.calls.last() == u"sid=1"; }));
    tracks.cycleSubtitle();
    ASSERT_TRUE(qvtest::spinUntil([&] { return player.calls.last() == u"sid=no"; }));
    // One wake for each of the three subtitle cycles; the audio cycle with its single track added
    // none.
    EXPECT_EQ(wakes, 3);

    // Only picture subtitles: cycling gives nothing, warming does nothing.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac"), FakePlayer::track(2, "sub", "fre", "dvd_subtitle")});
    player.calls.clear();
    tracks.cycleSubtitle();
    ASSERT_TRUE(finishVoid(tracks.warmSubtitles()));
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(wakes, 3);
}

TEST(AudioBoostRules, CommandsAndReadBack)
{
    // Values that are not finite fall back to the normal 100, even infinity, which does not become
    // the maximum of 200.
    EXPECT_EQ(AudioBoost::clamp(std::nan("")), 100);
    EXPECT_EQ(AudioBoost::clamp(INFINITY), 100);
    EXPECT_EQ(AudioBoost::clamp(250), 200);
    EXPECT_EQ(AudioBoost::clamp(50), 100);
    EXPECT_EQ(AudioBoost::filter(150),
              (QVariantList{"af", "add",
                            "@qv-volume-boost:lavfi=[alimiter=level_in=1.50:limit=0.95:level=disabled:attack=5:release=50:latency=1]"}));
    // libmpv's volume scale is cubic, so the gain goes in as a cube root: 1.5 gives 1.1447, and
    // times 50 that is 57.24.
    EXPECT_EQ(AudioBoost::softGainCommand(150, 0.5), (QVariantList{"set", "volume", "57.24"}));
    EXPECT_EQ(AudioBoost::softGainCommand(200, 1.0), (QVariantList{"set", "volume", "125.99"}));
    // A level of 3.0 counts as 1.0, so the result equals the line above: the cube root of 2 times
    // 100.
    EXPECT_EQ(AudioBoost::softGainCommand(200, 3.0), (QVariantList{"set", "volume", "125.99"}));

    const QVariantList add = AudioBoost::filter(150);
    EXPECT_TRUE(AudioBoost::commandApplied(add, QStringLiteral("@qv-volume-boost:lavfi=[alimiter=level_in=1.50:limit=0.95:level=disabled:attack=5:release=50:latency=1]")));
    // The label alone is not enough; the settings must read back as well, and the next check shows
    // that the settings without the label fail too.
    EXPECT_FALSE(AudioBoost::commandApplied(add, QStringLiteral("@qv-volume-boost:lavfi=[alimiter]")));
    EXPECT_FALSE(AudioBoost::commandApplied(add, QStringLiteral("lavfi=[alimiter=level_in=1.50:limit=0.95:level=disabled:attack=5:release=50:latency=1]")));
    // A removal counts as applied once the label is gone from the chain.
    EXPECT_TRUE(AudioBoost::commandApplied({"af", "remove", "@qv-volume-boost"}, QString()));
    EXPECT_FALSE(AudioBoost::commandApplied({"af", "remove", "@qv-volume-boost"}, QStringLiteral("@qv-volume-boost:x")));
    // Volumes are compared as numbers, so spaces and extra zeros do not matter, while a difference
    // of 0.02 or a word is refused.
    EXPECT_TRUE(AudioBoost::commandApplied({"set", "volume", "57.24"}, QStringLiteral(" 57.240000 ")));
    EXPECT_FALSE(AudioBoost::commandApplied({"set", "volume", "57.24"}, QStringLiteral("57.26")));
    EXPECT_FALSE(AudioBoost::commandApplied({"set", "volume", "57.24"}, QStringLiteral("loud")));
}

TEST(AudioBoostRules, AnUnconfirmedFilterSwitchesToSoftGain)
{
    QStringList sent;
    // libmpv takes the filter but "af" never shows it.
    AudioBoost boost([&sent](QVariantList command) -> QCoro::Task<QVariant> {
        sent.append(command.value(0).toString() + QLatin1Char(' ') + command.value(1).toString() + QLatin1Char(' ') +
                    command.value(2).toString());
        // A set command echoes its value and so counts as confirmed. An af command gets an empty
        // chain back, which does not contain the filter.
        co_return command.value(0).toString() == u"set" ? command.value(2) : QVariant(QString());
    });
    ASSERT_TRUE(finishVoid(boost.setLevel(0.5)));
    ASSERT_TRUE(finishVoid(boost.set(150)));
    EXPECT_TRUE(boost.softGain());
    EXPECT_EQ(boost.boost(), 150);
    // The volume for the level, the filter that is not confirmed, and then the volume that
    // replaces it.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], QStringLiteral("set volume 50.00"));
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("af add @qv-volume-boost")));
    EXPECT_EQ(sent[2], QStringLiteral("set volume 57.24"));
    // The limiter is never tried again; 100 returns the volume to 100 × level.
    ASSERT_TRUE(finishVoid(boost.set(200)));
    // The cube root of 2 is 1.2599, and times 50 that rounds to 63.00.
    EXPECT_EQ(sent.last(), QStringLiteral("set volume 63.00"));
    ASSERT_TRUE(finishVoid(boost.set(100)));
    EXPECT_EQ(sent.last(), QStringLiteral("set volume 50.00"));
    // Two more commands since the count of three, both volumes: no new attempt at the filter, and
    // no removal of one that was never confirmed.
    EXPECT_EQ(sent.size(), 5);
}

TEST(AudioBoostRules, ControlReportsTheFallbackAndFailures)
{
    // A player whose filter is never confirmed: the hint warns of distortion.
    FakePlayer unconfirmed;
    // The player is the parent, so it owns this boost, and the control finds it there instead of
    // getting a standard one. It has to exist before setPlayer.
    new AudioBoost([](QVariantList command) -> QCoro::Task<QVariant> {
        co_return command.value(0).toString() == u"set" ? command.value(2) : QVariant(QString());
    }, &unconfirmed);
    AudioBoostControlState soft;
    soft.setPlayer(&unconfirmed);
    EXPECT_EQ(soft.hint(), QStringLiteral("100% is normal. Boost quiet audio up to 200% with peak limiting."));
    soft.choose(150);
    // choose returns while the commands are still running; applying turns false when the outcome
    // is known.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !soft.applying(); }));
    // The boost counts as reached through the volume alone; only the hint changes.
    EXPECT_EQ(soft.heading(), QStringLiteral("Audio boost: 150%"));
    EXPECT_EQ(soft.hint(), QStringLiteral("100% is normal. Boost quiet audio up to 200%. Loud scenes may distort."));

    // No libmpv behind the player: every command fails.
    FakePlayer fake;
    AudioBoostControlState control;
    control.setPlayer(&fake);
    control.choose(150);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !control.applying(); }));
    EXPECT_EQ(control.hint(), QStringLiteral("Boost could not be applied. Normal volume still works."));
    // After a failure the heading goes back to the boost really in force.
    EXPECT_EQ(control.heading(), QStringLiteral("Audio boost: 100%"));
    // The level goes to any player through its command interface.
    finishVoid(audioBoostFor(&fake)->setLevel(0.5));
    ASSERT_FALSE(fake.calls.isEmpty());
    EXPECT_EQ(fake.calls.last(), QStringLiteral("set|volume|50.00"));
    // The level is kept even though the boost could not be applied to this player.
    EXPECT_EQ(audioBoostFor(&fake)->level(), 0.5);
}
