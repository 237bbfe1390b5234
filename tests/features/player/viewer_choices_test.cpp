// The viewer's track choices across the session's reopens, with real libmpv
// (null outputs) on the generated clips and the test service: the stored
// preferences reach libmpv and the tracks the panel reads, and the audio
// delay, the dialogue filter and the chosen or added subtitle hold through a
// quality switch, a reconnect and a re-claim.
#include "session_test_support.h"

#include "app_storage.h"
#include "player_tracks.h"
#include "subtitle_prefs.h"
#include "tracks_panel_state.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>

// A namespace of this file's own, so that its using-directives stay here
// when files are compiled together.
namespace ViewerChoicesTest {

using namespace qv;
using namespace qvtest;

namespace {

const QString kClaimPath = QStringLiteral("/svc/api/premium/stream/claim");
const QString kFirstCue = QStringLiteral("First line of the test subtitle");

class ViewerChoicesTest : public SessionFixture {
protected:
    int claims() const { return service.requestCount(QStringLiteral("POST"), kClaimPath); }
    static QString prop(PlayerScreenState *s, const char *name)
    {
        return s->player()->stringProperty(QString::fromLatin1(name)).value_or(QStringLiteral("<none>"));
    }
    // libmpv's audio delay is the viewer's plus what the screen sets to keep
    // the sound in step with the picture (not zero on a loaded machine).
    static bool audioDelayIs(PlayerScreenState *s, double viewers)
    {
        const double set = s->player()->stringProperty(QStringLiteral("audio-delay")).value_or(QString()).toDouble();
        return std::abs(set - (viewers + s->tracks()->avSyncDelay())) < 0.0015;
    }
    static std::optional<TrackEntry> subtitleIn(PlayerTracks *t, const QString &language)
    {
        for (const TrackEntry &e : t->subtitleEntries())
            if (e.isReal() && e.language == std::optional<QString>(language))
                return e;
        return std::nullopt;
    }
    // The two copies of the film: 720p (session-1) and 360p.
    PlayerScreenState *openTwoCopies()
    {
        PlayerOpenArgs args;
        args.options = {sessionOptionOf(1011, QStringLiteral("Clip.720p.mp4")),
                        sessionOptionOf(1012, QStringLiteral("Clip.360p.mp4"))};
        return open(args);
    }
    // Switches to the 360p copy and waits until it plays.
    bool switchToSecondCopy(PlayerScreenState *s)
    {
        const int before = claims();
        s->switchQuality(1);
        return playertest::spinUntil([&] { return claims() == before + 1 && s->optionIndex() == 1 && !s->switching(); },
                                     20000)
               && playertest::spinUntil([&] { return s->player()->isPlaying() && s->session().has_value(); }, 20000);
    }
    // The label the tracks panel marks among its subtitle rows.
    static QString markedSubtitleRow(PlayerTracks *t)
    {
        TracksPanelState panel;
        panel.setTracks(t);
        for (const QVariant &row : panel.subtitleRows()) {
            const QVariantMap m = row.toMap();
            if (m.value(QStringLiteral("marked")).toBool())
                return m.value(QStringLiteral("label")).toString();
        }
        return {};
    }
};

} // namespace

TEST_F(ViewerChoicesTest, StoredPreferencesAndTheViewersChoicesHoldThroughAQualitySwitch)
{
    {
        std::optional<Prefs> prefs = AppStorage::prefs();
        ASSERT_TRUE(prefs);
        prefs->setValue(QStringLiteral("player.subtitle.dialogueOnly"), true);
        prefs->setValue(QStringLiteral("player.subtitle.delay.101"), 1.5);
        prefs->sync();
    }
    PlayerScreenState *s = openTwoCopies();
    ASSERT_TRUE(playing(s));
    PlayerTracks *t = s->tracks();
    // What the panel reads is what was stored, and libmpv has it.
    EXPECT_TRUE(t->dialogueOnly());
    EXPECT_DOUBLE_EQ(t->subDelay(), 1.5);
    EXPECT_EQ(prop(s, "sub-filter-sdh"), QStringLiteral("yes"));
    EXPECT_EQ(prop(s, "sub-delay"), QStringLiteral("1.500000"));
    {
        TracksPanelState panel;
        panel.setTracks(t);
        EXPECT_TRUE(panel.dialogueOnly());
        EXPECT_EQ(panel.subDelayText(), QStringLiteral("+1.5s"));
    }

    // The viewer sets an audio delay and picks the English subtitle.
    ASSERT_TRUE(playertest::run(t->setAudioDelay(0.25)).done);
    EXPECT_TRUE(playertest::spinUntil([&] { return audioDelayIs(s, 0.25); })) << prop(s, "audio-delay").toStdString();
    const std::optional<TrackEntry> english = subtitleIn(t, QStringLiteral("eng"));
    ASSERT_TRUE(english);
    ASSERT_TRUE(playertest::run(t->applyTrackPick(TrackPick{std::nullopt, *english})).done);
    ASSERT_TRUE(t->subtitlesShown());

    ASSERT_TRUE(switchToSecondCopy(s));
    // All of it holds on the new copy, in libmpv and in what the panel reads.
    EXPECT_TRUE(playertest::spinUntil([&] { return audioDelayIs(s, 0.25); })) << prop(s, "audio-delay").toStdString();
    EXPECT_EQ(prop(s, "sub-delay"), QStringLiteral("1.500000"));
    EXPECT_EQ(prop(s, "sub-filter-sdh"), QStringLiteral("yes"));
    EXPECT_DOUBLE_EQ(t->userAudioDelay(), 0.25);
    EXPECT_TRUE(t->dialogueOnly());
    EXPECT_TRUE(t->subtitlesShown());
    const std::optional<TrackEntry> reopened = subtitleIn(t, QStringLiteral("eng"));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(playertest::spinUntil([&] { return prop(s, "sid") == reopened->id; }));
    EXPECT_EQ(t->selectedSubtitle().id, reopened->id);
    EXPECT_EQ(markedSubtitleRow(t), QStringLiteral("English"));
    // One step from the stored delay goes on from it.
    {
        TracksPanelState panel;
        panel.setTracks(t);
        panel.stepSubDelay(+1);
        EXPECT_TRUE(playertest::spinUntil([&] { return SubtitleDelayMemory::load(101) == 1.6; }));
    }
}

TEST_F(ViewerChoicesTest, AnAddedSubtitleIsAddedAgainAfterAQualitySwitchAReconnectAndAReclaim)
{
    ScopedVirtualClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Viewer's own.srt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n00:00:00,100 --> 00:01:00,000\nFrom the viewer's file\n");
    }
    PlayerScreenState *s = openTwoCopies();
    ASSERT_TRUE(playing(s));
    PlayerTracks *t = s->tracks();
    const TrackEntry added = subtitleTrackFor(readSubtitleFile(path));
    const auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    [](QCoro::Task<std::optional<QString>> task, std::shared_ptr<std::optional<std::optional<QString>>> out)
        -> QCoro::Task<> { *out = co_await task; }(t->addSubtitle(added), answer);
    ASSERT_TRUE(playertest::spinUntil([&] { return answer->has_value(); }, 20000));
    ASSERT_FALSE(answer->value()) << answer->value().value_or(QString()).toStdString();
    const auto showsAdded = [&] {
        return playertest::spinUntil(
            [&] {
                const std::optional<PlayerTrack> sub = s->player()->currentTrack(QStringLiteral("sub"));
                return sub && sub->title == added.title && t->subtitlesShown()
                       && t->subText() == u"From the viewer's file";
            },
            20000);
    };
    ASSERT_TRUE(showsAdded());

    ASSERT_TRUE(switchToSecondCopy(s));
    EXPECT_TRUE(showsAdded()) << "after the quality switch";
    EXPECT_EQ(markedSubtitleRow(t), added.title.value_or(QString()));

    // The link dies: the session reconnects in place.
    setMediaFault(service, {MediaFaultKind::stall, 1'500'000}, QStringLiteral("clip-360.mp4"));
    const int before = claims();
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            clock.clock.advance(StallMonitor::tickSeconds * 1000);
            settle(50);
            return claims() > before;
        },
        60000));
    clearStreamFaults(service);
    ASSERT_TRUE(playertest::spinUntil([&] { return s->player()->isPlaying(); }, 20000));
    EXPECT_TRUE(showsAdded()) << "after the reconnect";

    // Back to the first copy, whose new link is refused once: the session
    // claims it anew once libmpv's texts have settled. (The refusal must not
    // be lifted by the test at some moment: libmpv's other texts, such as the
    // hardware decoders it cannot load, start the wait on texts before the
    // link is even asked for.)
    setMediaFault(service, {.kind = MediaFaultKind::forbidden, .once = true}, QStringLiteral("clip-720.mp4"));
    const int beforeSwitch = claims();
    s->switchQuality(0);
    // Under load libmpv's texts of the refused open may still be arriving:
    // each wait they start is run out until the new claim goes.
    ASSERT_TRUE(playertest::spinUntil(
        [&] {
            if (claims() >= beforeSwitch + 2 || !s->error().isEmpty())
                return true;
            if (s->errorDebounceRunning())
                clock.clock.advance(8000);
            return false;
        },
        20000));
    EXPECT_TRUE(s->error().isEmpty()) << s->error().toStdString();
    EXPECT_EQ(claims(), beforeSwitch + 2);
    ASSERT_TRUE(playertest::spinUntil([&] { return s->player()->isPlaying() && s->optionIndex() == 0; }, 20000));
    EXPECT_TRUE(s->error().isEmpty());
    EXPECT_TRUE(showsAdded()) << "after the re-claim";
    EXPECT_EQ(markedSubtitleRow(t), added.title.value_or(QString()));
}

} // namespace ViewerChoicesTest
