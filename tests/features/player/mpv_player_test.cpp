/*
 * Drives real MpvPlayer objects through opening, control, property access, failure and teardown.
 * Player calls finish asynchronously: run waits for one and returns its Outcome, start leaves it
 * pending while the test does something else, and spinUntil waits for a state that the engine
 * reaches in its own time. Tests that cannot do without the clips are skipped when these are
 * missing. Where a test needs a valid handle right after construction it calls loadEngine first;
 * elsewhere the first awaited open covers the loading.
 */
#include "mpv_player.h"
#include "player_test_support.h"
#include "test_service.h"

#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <mpv/client.h>

using namespace playertest;

namespace {

// GTEST_SKIP returns from the function it stands in, so this works only directly in a test body;
// in a helper the test would run on. The caller adds the semicolon.
#define REQUIRE_MEDIA()                                                                    \
    if (!haveMedia())                                                                      \
    GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR

// Keeps track order and adds an empty string for a track without a language, so a comparison also
// checks order and count.
QStringList languages(const QList<PlayerTrack> &tracks)
{
    QStringList out;
    for (const PlayerTrack &t : tracks)
        out << t.language;
    return out;
}

} // namespace

TEST(MpvPlayer, OpensAClipAndListsItsTracks)
{
    REQUIRE_MEDIA();
    // With the library open beforehand, the player can be valid as soon as it is built, which the
    // check below relies on.
    ASSERT_TRUE(loadEngine()) << MpvLibrary::errorString().toStdString();
    MpvPlayer player(nullptr, testOptions());
    ASSERT_TRUE(player.isValid()) << player.errorString().toStdString();
    // The spies must exist before the open, or signals sent during loading would be missed.
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QSignalSpy trackLists(&player, &MpvPlayer::trackListChanged);

    const Outcome opened = run(player.open(media("clip-360.mp4")));
    ASSERT_FALSE(opened.error) << opened.error->toStdString();
    EXPECT_EQ(loaded.count(), 1);
    // A finished open shows only that the file loaded; a moving position shows that it plays.
    ASSERT_TRUE(spinUntil([&] { return player.position() > 0.5; })) << "time-pos never advanced";
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.duration(), 20.0, 0.5);
    EXPECT_GT(trackLists.count(), 0);

    EXPECT_EQ(languages(player.tracksOfType(QStringLiteral("audio"))), (QStringList{"eng", "fra"}));
    EXPECT_EQ(languages(player.tracksOfType(QStringLiteral("sub"))), QStringList{"eng"});
    EXPECT_EQ(player.tracksOfType(QStringLiteral("video")).size(), 1);
    ASSERT_TRUE(player.currentTrack(QStringLiteral("audio")));
    EXPECT_EQ(player.currentTrack(QStringLiteral("audio"))->language, QStringLiteral("eng"));
    // Read after the wait above, because libmpv knows the picture size only once video is being
    // decoded.
    EXPECT_EQ(player.videoParams().width, 640);
    EXPECT_EQ(player.videoParams().height, 360);
}

namespace {

// What libmpv itself says of where playback stands, for a failure's message.
std::string engineState(const MpvPlayer &player)
{
    std::string out;
    for (const char *name : {"time-pos", "eof-reached", "pause", "core-idle", "seeking", "paused-for-cache", "idle-active"}) {
        // A property without a value prints as "(none)", so it stays visible in the message, for
        // example "time-pos=(none) pause=no ".
        const QString value = player.stringProperty(QString::fromLatin1(name)).value_or(QStringLiteral("(none)"));
        out += std::string(name) + '=' + value.toStdString() + ' ';
    }
    return out;
}

} // namespace

TEST(MpvPlayer, ControlsPlaybackAndReportsTheEnd)
{
    REQUIRE_MEDIA();
    MpvPlayer player(nullptr, testOptions());
    // Opens at 4 s without starting playback, so the position can be checked while it stands
    // still.
    ASSERT_FALSE(run(player.open(media("clip-360.mp4"), 4.0, false)).error);
    EXPECT_FALSE(player.isPlaying());
    // The fallback of -1 lies outside the tolerance, so a missing value fails the check and no
    // empty optional is read.
    EXPECT_NEAR(player.doubleProperty(QStringLiteral("time-pos")).value_or(-1), 4.0, 0.5);

    ASSERT_FALSE(run(player.play()).error);
    ASSERT_TRUE(spinUntil([&] { return player.isPlaying() && player.position() > 4.2; }));

    // The id is taken from the track list, not assumed. Index 1 is the French track, in the order
    // that the first test checks.
    const qint64 fra = player.tracksOfType(QStringLiteral("audio")).at(1).id;
    ASSERT_FALSE(run(player.selectAudioTrack(QString::number(fra))).error);
    // The finished call shows that the request was accepted; the player's track list may follow
    // later, so the change is awaited.
    ASSERT_TRUE(spinUntil([&] {
        const auto t = player.currentTrack(QStringLiteral("audio"));
        return t && t->language == QStringLiteral("fra");
    }));
    const qint64 sub = player.tracksOfType(QStringLiteral("sub")).at(0).id;
    ASSERT_FALSE(run(player.selectSubtitleTrack(QString::number(sub))).error);
    ASSERT_TRUE(spinUntil([&] { return player.currentTrack(QStringLiteral("sub")).has_value(); }));

    ASSERT_FALSE(run(player.setRate(1.5)).error);
    EXPECT_DOUBLE_EQ(player.doubleProperty(QStringLiteral("speed")).value_or(-1), 1.5);

    ASSERT_FALSE(run(player.playOrPause()).error);
    ASSERT_TRUE(spinUntil([&] { return !player.isPlaying(); }));

    // Created just before the seek, so it counts only what the end of the clip causes.
    QSignalSpy completed(&player, &PlayerBackend::completedChanged);
    // Leaves about 0.5 s of the 20 s clip, roughly 0.33 s at the 1.5 rate set above. Playback is
    // paused here, so the end is reached only after play.
    ASSERT_FALSE(run(player.seek(19.5)).error);
    ASSERT_FALSE(run(player.play()).error);
    ASSERT_TRUE(spinUntil([&] { return player.isCompleted(); }))
        << "end of the clip not reported; libmpv says " << engineState(player);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(completed.count(), 1);
}

TEST(MpvPlayer, UnplayableFilesFailTheOpenWithAnErrorEvent)
{
    REQUIRE_MEDIA();
    // One file that exists but cannot be played, and one that does not exist.
    const char *const files[] = {"broken.mp4", "no-such-clip.mp4"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        MpvPlayer player(nullptr, testOptions());
        QSignalSpy ends(&player, &MpvPlayer::endFile);
        QSignalSpy errors(&player, &PlayerBackend::errorText);
        const Outcome opened = run(player.open(media(file)));
        ASSERT_TRUE(opened.error);
        // An open that merely ran out of time would also carry an error, so that text is ruled
        // out: the failure has to be reported, not waited for.
        EXPECT_NE(*opened.error, QStringLiteral("timed out"));
        ASSERT_TRUE(spinUntil([&] { return ends.count() > 0; }));
        // The signal carries the reason first and the error text second. The last one is read, in
        // case an earlier end was also reported.
        EXPECT_EQ(ends.last().at(0).toString(), QStringLiteral("error"));
        EXPECT_FALSE(ends.last().at(1).toString().isEmpty());
        EXPECT_GT(errors.count(), 0);
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST(MpvPlayer, OpensOnlyLocalFilesAndWebStreams)
{
    MpvPlayer player(nullptr, testOptions());
    // Covers schemes that libmpv itself could open, a relative path, a web address without a host,
    // an empty string, a name that looks like an option, and a file URL naming another host.
    const char *const refused[] = {
        "av://lavfi:testsrc", "fd://0", "memory://abc", "ftp://example.org/a.mp4",
        "relative/clip.mp4", "http://", "", "-clip.mp4", "file://remote-host/clip.mp4",
    };
    for (const char *location : refused) {
        SCOPED_TRACE(location);
        const Outcome opened = run(player.open(QString::fromLatin1(location)));
        ASSERT_TRUE(opened.error);
        // The exact text tells a refusal of the location from an engine that tried it and failed.
        EXPECT_EQ(*opened.error, QStringLiteral("This media location is not supported."));
    }
    if (haveMedia()) {
        // fromLocalFile leaves the host empty, which separates this accepted URL from the refused
        // one with a remote host.
        const QString asUrl = QUrl::fromLocalFile(media("clip-360.mp4")).toString();
        EXPECT_FALSE(run(player.open(asUrl)).error);
    }
}

TEST(MpvPlayer, ReadsAndWritesPropertiesOfEachType)
{
    ASSERT_TRUE(loadEngine()) << MpvLibrary::errorString().toStdString();
    MpvPlayer player(nullptr, testOptions());
    ASSERT_TRUE(player.isValid());

    // Setters return 0 or a negative code, while typed getters return an optional that is empty on
    // failure. Each type is written and read back through its own pair.
    EXPECT_EQ(player.setStringProperty(QStringLiteral("alang"), QStringLiteral("fra")), 0);
    EXPECT_EQ(player.stringProperty(QStringLiteral("alang")), QStringLiteral("fra"));
    EXPECT_EQ(player.setFlagProperty(QStringLiteral("mute"), true), 0);
    EXPECT_EQ(player.flagProperty(QStringLiteral("mute")), true);
    EXPECT_EQ(player.setIntProperty(QStringLiteral("sub-margin-y"), 40), 0);
    EXPECT_EQ(player.intProperty(QStringLiteral("sub-margin-y")), 40);
    EXPECT_EQ(player.setDoubleProperty(QStringLiteral("speed"), 1.25), 0);
    // 1.25 has an exact binary form, so comparing for equality holds; a value such as 1.1 could
    // depend on rounding.
    EXPECT_EQ(player.doubleProperty(QStringLiteral("speed")), 1.25);

    EXPECT_LT(player.setFlagProperty(QStringLiteral("no-such-property"), true), 0);
    EXPECT_FALSE(player.stringProperty(QStringLiteral("no-such-property")));
    // The untyped getter has no optional to leave empty and signals failure with an invalid
    // QVariant.
    EXPECT_FALSE(player.playerProperty(QStringLiteral("no-such-property")).isValid());
    EXPECT_TRUE(player.playerProperty(QStringLiteral("mpv-version")).toString().startsWith(QStringLiteral("mpv")));

    // Asynchronous forms, with the value types the screens use.
    struct Case {
        const char *name;
        QVariant value;
        const char *expected;
    };
    const Case cases[] = {
        {"hwdec", QStringLiteral("auto-safe"), "auto-safe"},
        {"sub-visibility", false, "no"},
        {"audio-delay", 0.125, "0.125000"},
        {"demuxer-max-bytes", QStringLiteral("67108864"), "67108864"},
        {"stream-lavf-o", QStringLiteral("reconnect=1,reconnect_streamed=1"), "reconnect=1,reconnect_streamed=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome set = run(player.setPlayerProperty(QString::fromLatin1(c.name), c.value));
        ASSERT_FALSE(set.error) << set.error->toStdString();
        EXPECT_EQ(player.stringProperty(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected));
    }
    // An unknown name must come back as an error of the awaited call, as it has no return code to
    // check.
    EXPECT_TRUE(run(player.setPlayerProperty(QStringLiteral("no-such-property"), 1)).error);
    EXPECT_TRUE(run(player.command({QStringLiteral("no-such-command")})).error);

    // The player observes properties of its own (such as idle-active), whose
    // changes may come before or after the one asked for here.
    QSignalSpy changes(&player, &MpvPlayer::propertyChanged);
    // No volume is set here: libmpv sends one change with the current value when observing begins,
    // and that is the one awaited.
    player.observeProperty(QStringLiteral("volume"));
    const auto volumeChanged = [&] {
        return std::any_of(changes.cbegin(), changes.cend(),
                           [](const QList<QVariant> &change) { return change.at(0).toString() == u"volume"; });
    };
    EXPECT_TRUE(spinUntil(volumeChanged));
}

TEST(MpvPlayer, ARejectedStartLeavesAFailedPlayerThatThrows)
{
    ASSERT_TRUE(loadEngine()) << MpvLibrary::errorString().toStdString();
    // libmpv rejects an option it does not know, which makes start-up fail although the library
    // itself is loaded.
    MpvPlayer player(nullptr, {{QStringLiteral("no-such-option"), QStringLiteral("1")}});
    QSignalSpy failed(&player, &PlayerBackend::failed);
    EXPECT_FALSE(player.isValid());
    EXPECT_FALSE(player.errorString().isEmpty());
    // The spy can only be attached after the constructor has already failed, so the signal has to
    // be delivered later, through the event loop, to be seen.
    ASSERT_TRUE(spinUntil([&] { return failed.count() == 1; }));

    const Outcome opened = run(player.open(QStringLiteral("/tmp/clip.mp4")));
    ASSERT_TRUE(opened.error);
    // The open passes on the start-up error unchanged and does not judge the path.
    EXPECT_EQ(*opened.error, player.errorString());
    EXPECT_TRUE(run(player.play()).error);
    EXPECT_FALSE(player.playerProperty(QStringLiteral("pause")).isValid());
    EXPECT_LT(player.setFlagProperty(QStringLiteral("pause"), true), 0);
}

TEST(MpvPlayer, DisposingFailsPendingWorkAndEveryLaterCall)
{
    REQUIRE_MEDIA();
    MpvPlayer player(nullptr, testOptions());
    // Started but not awaited, so the open is still pending when the player is disposed.
    auto opening = start(player.open(media("clip-360.mp4")));
    player.dispose();
    // Disposal has to complete the pending open with an error; otherwise its caller would wait for
    // ever.
    ASSERT_TRUE(spinUntil([&] { return opening->done; }));
    ASSERT_TRUE(opening->error);
    EXPECT_TRUE(opening->error->contains(QStringLiteral("has been disposed")));

    // The object still exists after dispose, so a later call must return a failed result and not
    // touch the closed engine.
    const Outcome later = run(player.seek(3));
    ASSERT_TRUE(later.error);
    EXPECT_TRUE(later.error->contains(QStringLiteral("has been disposed")));
    EXPECT_FALSE(player.isValid());
    EXPECT_FALSE(player.isPlaying());
}

TEST(MpvPlayer, PlayersDestroyedMidPlaybackLeaveNoThreadsOrFilesBehind)
{
    REQUIRE_MEDIA();
    // One player first, so that libraries' own lasting threads exist in the baseline.
    {
        MpvPlayer warm(nullptr, testOptions());
        ASSERT_FALSE(run(warm.open(media("clip-360.mp4"))).error);
    }
    // Taken after the warm-up player has left its scope, so that player is not meant to count.
    const int threads = threadCount();
    const int files = openFileCount();

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        auto player = std::make_unique<MpvPlayer>(nullptr, testOptions());
        // Even rounds use the 360 clip and odd ones the 720 clip.
        auto opening = start(player->open(media(i % 2 ? "clip-720.mp4" : "clip-360.mp4")));
        // Rounds 2 and 5 skip the wait and destroy the player while it may still be opening, once
        // with each clip; rounds 0, 1, 3 and 4 destroy it during playback.
        if (i % 3 != 2) {
            ASSERT_TRUE(spinUntil([&] { return player->position() > 0.2; }));
        }
        player.reset();   // mid-playback, or while still opening
        // The pending result outlives its player and must still complete, with success or with an
        // error.
        ASSERT_TRUE(spinUntil([&] { return opening->done; }));
    }
    // Threads may take a moment to end after the destructor, hence the wait with a long limit.
    // Fewer than before is fine, as a library may drop threads of its own.
    EXPECT_TRUE(spinUntil([&] { return threadCount() <= threads; }, 10000))
        << threadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(spinUntil([&] { return openFileCount() <= files; }, 10000))
        << openFileCount() << " open files, " << files << " before";
}

TEST(MpvPlayer, ANewerOpenReplacesOneStillLoading)
{
    REQUIRE_MEDIA();
    MpvPlayer player(nullptr, testOptions());
    // Not awaited, so the next open arrives while this one is still loading.
    auto first = start(player.open(media("clip-720.mp4")));
    const Outcome second = run(player.open(media("clip-360.mp4"), 2.0));
    ASSERT_FALSE(second.error) << second.error->toStdString();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    ASSERT_TRUE(first->error);
    // The first caller learns that it was superseded, which is not the same as a file that failed
    // to play.
    EXPECT_EQ(*first->error, QStringLiteral("Replaced by another media."));
    // Passing 2.2 shows playback running on from the requested 2 s, and the height below shows
    // that it is the second clip.
    ASSERT_TRUE(spinUntil([&] { return player.position() > 2.2; }));
    EXPECT_EQ(player.videoParams().height, 360);
}

TEST(MpvPlayer, StreamsFromTheServiceWithItsRangesAndUserAgent)
{
    REQUIRE_MEDIA();
    // Declared before the player and so destroyed after it: the player stops streaming while the
    // service is still there.
    qvtest::TestService service;
    service.setMediaDir(QStringLiteral(QV_TEST_MEDIA_DIR));
    ASSERT_TRUE(service.start());
    MpvPlayer player(nullptr, testOptions());
    const QString agent = QStringLiteral("QuorvaneTest/1.0 (player)");
    // Must be set before the open, because the very first request is checked for it.
    ASSERT_FALSE(run(player.setPlayerProperty(QStringLiteral("user-agent"), agent)).error);

    const QString url = service.url(QStringLiteral("/media/clip-720.mp4")).toString();
    const Outcome opened = run(player.open(url, 12.0));
    ASSERT_FALSE(opened.error) << opened.error->toStdString();
    // Opened at 12 s, so 12.3 is reached only by playing on from there.
    ASSERT_TRUE(spinUntil([&] { return player.position() > 12.3; }));
    EXPECT_EQ(player.tracksOfType(QStringLiteral("audio")).size(), 2);
    EXPECT_GT(player.bufferEnd(), 12.0);

    const QList<qvtest::RecordedRequest> gets = service.requests(QStringLiteral("GET"), QStringLiteral("/media/clip-720.mp4"));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(gets.isEmpty());
    for (const qvtest::RecordedRequest &r : gets)
        EXPECT_EQ(r.header("user-agent"), agent.toUtf8());
    // Starting at 12 s reads the file from the middle, not from its start.
    const bool ranged = std::any_of(gets.begin(), gets.end(), [](const qvtest::RecordedRequest &r) {
        const QByteArray range = r.header("range");
        return range.startsWith("bytes=") && !range.startsWith("bytes=0-");
    });
    EXPECT_TRUE(ranged);
}
