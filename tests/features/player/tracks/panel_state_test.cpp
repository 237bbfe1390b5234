// The tracks and quality panels' decisions, over a scripted player.
#include "fake_player.h"
#include "file_pick.h"
#include "player_tracks.h"
#include "quality_panel_state.h"
#include "tracks_panel_state.h"
#include "tracks_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace qv;
using namespace trackstest;

namespace {

// Flattens rows into text so that one list comparison covers label, mark and state. A row counts
// as off only when it has an "enabled" entry that is false; rows without that entry get no suffix.
QStringList labelsOf(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &r : rows) {
        const QVariantMap m = r.toMap();
        QString label = m.value(QStringLiteral("label")).toString();
        if (m.value(QStringLiteral("marked")).toBool())
            label += QStringLiteral(" *");
        if (m.contains(QStringLiteral("enabled")) && !m.value(QStringLiteral("enabled")).toBool())
            label += QStringLiteral(" (off)");
        out.append(label);
    }
    return out;
}

// The player belongs to the fixture, so it outlives the PlayerTracks and panel objects that the
// tests create on the stack and that point to it.
class Panels : public ServiceTest {
protected:
    FakePlayer player;
};

} // namespace

TEST_F(Panels, SubtitleRowsPicturesLibraryAndNoTracks)
{
    // Ids are unique per track type only: audio 1 and subtitle 1 are different tracks.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac"), FakePlayer::track(1, "sub", "eng"),
                      FakePlayer::track(2, "sub", "fre", "hdmv_pgs_subtitle")});
    PlayerTracks tracks(&player, 7001);
    tracks.seed({"eng"}, SubtitleStyle{}, QStringLiteral("auto"));
    ASSERT_TRUE(finishVoid(tracks.maybeAddCatalogueSub())); // fills the library rows
    TracksPanelState panel;
    panel.setTracks(&tracks);
    // Nothing shows yet: Off is marked, never the track libmpv would pick
    // hidden; the picture row is off.
    EXPECT_EQ(labelsOf(panel.subtitleRows()), (QStringList{"Off *", "English", "French · Picture (off)"}));
    EXPECT_TRUE(panel.hasPictureSubtitles());
    EXPECT_EQ(labelsOf(panel.libraryRows()),
              (QStringList{"From library · English", "From library · English 2", "From library · French",
                           "From library · French 2", "From library · Spanish"}));
    QSignalSpy closed(&panel, &TracksPanelState::closeRequested);
    // Row 0 is Off and row 1 is English, so this taps the disabled picture row. The tap has to be
    // ignored, and the panel stays open.
    panel.tapSubtitle(2);
    EXPECT_EQ(closed.count(), 0);

    // No subtitle tracks: no rows at all, not even Off.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac")});
    EXPECT_TRUE(panel.subtitleRows().isEmpty());
    EXPECT_FALSE(panel.hasSubtitleTracks());
    // Library rows come from the service listing, not from the player, so they survive the loss of
    // the player's subtitle tracks.
    EXPECT_EQ(panel.libraryRows().size(), 5);
}

TEST_F(Panels, LibraryPickStaysOpenAndMarksTheNewTrack)
{
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac"), FakePlayer::track(1, "sub", "eng")});
    PlayerTracks tracks(&player, 7001);
    tracks.seed({"eng"}, SubtitleStyle{}, QStringLiteral("auto"));
    ASSERT_TRUE(finishVoid(tracks.maybeAddCatalogueSub()));
    TracksPanelState panel;
    panel.setTracks(&tracks);
    QSignalSpy closed(&panel, &TracksPanelState::closeRequested);
    // The fake lists the track as soon as libmpv is asked to add it.
    QObject::connect(&panel, &TracksPanelState::changed, &panel, [&] {
        // The size test makes this happen once. Adding the track raises the count from 2 to 3, so
        // a further change signal, even one raised from inside setTracks, does not append it
        // again.
        if (!player.calls.isEmpty() && player.calls.last().startsWith(u"sub-add") && player.tracks().size() == 2) {
            QList<PlayerTrack> list = player.tracks();
            list.append(FakePlayer::track(5, "sub", "eng-2", "webvtt", "English 2"));
            player.setTracks(list);
        }
    });
    panel.pickLibrary(1); // English 2
    // The row has to be busy as soon as pickLibrary returns, before the event loop runs, so there
    // is no waiting here.
    EXPECT_TRUE(panel.libraryRows()[1].toMap().value(QStringLiteral("busy")).toBool());
    ASSERT_TRUE(qvtest::spinUntil([&] { return player.tracks().size() == 3; }));
    // Busy clears only some time after the track is listed, so this is a second wait. The rows are
    // read afresh on each turn because libraryRows hands back a list of values.
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.libraryRows()[1].toMap().value(QStringLiteral("busy")).toBool(); }));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(panel.message(), QString());
    // None of the fake's tracks has its selected flag set, so the mark follows the pick made
    // through the panel and not the player's report.
    EXPECT_EQ(labelsOf(panel.subtitleRows()), (QStringList{"Off", "English", "English 2 *"}));
    // A pick from the library is also saved as the choice for this title, with its number, so
    // eng-2 is not reduced to eng.
    EXPECT_EQ(pref(QStringLiteral("qv:player:catalogueSubLang:v1:7001")).toString(), QStringLiteral("eng-2"));

    // A track the service cannot hand over answers with a note.
    panel.pickLibrary(0);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.message().isEmpty(); }));
    EXPECT_EQ(panel.message(), QStringLiteral("Could not fetch that subtitle. Try again."));
}

TEST_F(Panels, AudioRowsFollowTheLanguages)
{
    // One English track here, French in another file.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac", nullptr, true)});
    PlayerTracks tracks(&player, 5);
    StreamOption french = streamOption(2, "Film.2019.1080p.French.mkv", 1000000000, 0, {"fre"});
    std::optional<StreamOption> switched;
    // The first callback supplies the audio choices and the second receives the file to switch to.
    // English carries a track id and no file, so it is in the playing file; French carries a file
    // and no track id, so choosing it means changing files.
    tracks.setLink(PlayerTracks::Link{[&] {
                                          return QList<AudioChoice>{
                                              AudioChoice{QStringLiteral("eng"), true, QStringLiteral("English"), std::nullopt, QStringLiteral("1")},
                                              AudioChoice{QStringLiteral("fre"), false, QStringLiteral("French"), french, std::nullopt}};
                                      },
                                      [&](const StreamOption &o) { switched = o; }, {}, {}, {}});
    TracksPanelState panel;
    panel.setTracks(&tracks);
    EXPECT_EQ(labelsOf(panel.audioRows()), (QStringList{"English *", "French"}));
    QSignalSpy closed(&panel, &TracksPanelState::closeRequested);
    panel.tapAudio(1);
    // Switching files closes the panel during the tap itself, and the callback has run by then
    // too, so neither needs a wait.
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->fileKey(), french.fileKey());
    // The wanted language changes at once, although the player still lists just the English track.
    // That keeps the choice in place for the file that follows.
    EXPECT_EQ(tracks.audioLanguage(), QStringLiteral("fre"));

    // Two English tracks, one a commentary.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac", nullptr, true),
                      FakePlayer::track(2, "audio", "eng", "aac", "Director's Commentary")});
    // No link is set on this one, so its rows come from the player's own tracks. The mark follows
    // the selected flag, and the title supplies the commentary suffix.
    PlayerTracks two(&player, 5);
    TracksPanelState second;
    second.setTracks(&two);
    EXPECT_EQ(labelsOf(second.audioRows()), (QStringList{"English *", "English (Commentary)"}));
    second.tapAudio(1);
    // Within the same file a tap turns into a track selection on the player, which arrives later,
    // hence the wait.
    ASSERT_TRUE(qvtest::spinUntil([&] { return player.calls.contains(QStringLiteral("aid=2")); }));
}

TEST_F(Panels, TimingRowsStyleAndReport)
{
    player.setTracks({FakePlayer::track(1, "sub", "eng")});
    PlayerTracks tracks(&player, 12);
    int reports = 0;
    // Adds 1 only for the subtitle drift problem; a report of another kind would leave the count
    // at 0.
    tracks.setLink(PlayerTracks::Link{{}, {}, [&](PlaybackProblem p) { reports += p == PlaybackProblem::subtitleDrift; }, {}, {}});
    // Starts at the upper bound, so the next step up has nowhere to go and must leave 10.0 as it
    // is.
    ASSERT_TRUE(finishVoid(tracks.applySubDelay(10)));
    TracksPanelState panel;
    panel.setTracks(&tracks);
    EXPECT_EQ(panel.subDelayText(), QStringLiteral("+10.0s"));
    panel.stepSubDelay(1); // the plus button is disabled at the bound
    EXPECT_EQ(panel.subDelayText(), QStringLiteral("+10.0s"));
    panel.stepSubDelay(-1);
    EXPECT_EQ(panel.subDelayText(), QStringLiteral("+9.9s"));
    // The text moves to 9.9 at once, while the value held by tracks follows asynchronously. Only
    // after this wait can the delay remembered for title 12 be read.
    ASSERT_TRUE(qvtest::spinUntil([&] { return tracks.subDelay() == 9.9; }));
    EXPECT_EQ(SubtitleDelayMemory::load(12), 9.9);
    panel.stepAudioDelay(-1);
    EXPECT_EQ(panel.audioDelayText(), QStringLiteral("-0.1s"));

    // The last argument tells whether the slider was let go. While dragging, the value is rounded
    // and applied, 51.6 giving 52, but nothing is written to the preferences.
    panel.slide(QStringLiteral("size"), 51.6, false);
    EXPECT_EQ(tracks.subStyle().fontSize, 52);
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("player.subtitle.size"))); // stored when let go
    // Let go at 175, the lift settles on 180, so the raw slider value is not what gets applied.
    // This time it is stored, and the write finishes later.
    panel.slide(QStringLiteral("lift"), 175, true);
    EXPECT_EQ(tracks.subStyle().lift, 180);
    ASSERT_TRUE(qvtest::spinUntil([] { return AppStorage::prefs()->contains(QStringLiteral("player.subtitle.lift")); }));
    panel.pickColor(2);
    EXPECT_EQ(tracks.subStyle().color, QColor::fromRgba(0xFFFFD54Au));
    EXPECT_EQ(panel.colorIndex(), 2);

    // Reset puts the delay back to 0 (and forgets it) as well.
    panel.resetStyle();
    EXPECT_EQ(tracks.subStyle(), SubtitleStyle{});
    // The style is back to its defaults as soon as resetStyle returns, but the delay takes a trip
    // through the event loop. The stored key must be gone once the delay reads 0.
    ASSERT_TRUE(qvtest::spinUntil([&] { return tracks.subDelay() == 0; }));
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("player.subtitle.delay.12")));
    // Reset with the delay at 0: only the style changes.
    panel.pickColor(8);
    // Cleared so that only calls made by the second reset count. With the delay already 0 there is
    // no reason to send it to the player again.
    player.calls.clear();
    panel.resetStyle();
    EXPECT_EQ(tracks.subStyle(), SubtitleStyle{});
    EXPECT_TRUE(player.calls.isEmpty());

    panel.report();
    // The second report is swallowed: the panel remembers that it has reported, so the link hears
    // of the problem once.
    panel.report();
    EXPECT_TRUE(panel.reported());
    EXPECT_EQ(reports, 1);
    panel.toggleDialogueOnly();
    EXPECT_TRUE(tracks.dialogueOnly());
    EXPECT_TRUE(SubtitleDialoguePrefs::load());
}

TEST_F(Panels, AddFlowRefusesBadFilesAndClosesOnSuccess)
{
    player.setTracks({FakePlayer::track(1, "sub", "eng")});
    PlayerTracks tracks(&player, 3);
    // Entry 2 is subtitle track 1, since two entries come before the player's own tracks in this
    // list. The panel's rows differ: there only Off comes first.
    ASSERT_TRUE(finishVoid(tracks.applyTrackPick(TrackPick{std::nullopt, tracks.subtitleEntries()[2]})));
    player.calls.clear();
    // Taken after the pick, so anything the pick itself stored is part of the baseline for the
    // comparison below.
    const QStringList keysBefore = AppStorage::prefs()->keys();
    TracksPanelState panel;
    panel.setTracks(&tracks);
    QSignalSpy closed(&panel, &TracksPanelState::closeRequested);

    panel.setFilePicking([]() -> QCoro::Task<std::optional<PickedSubtitleFile>> {
        throw FilePickError(QStringLiteral("failed"), QStringLiteral("no portal"));
        // Never reached, but the co_return makes this lambda a coroutine. The exception is then
        // kept in the task and surfaces where the task is awaited; without it the throw would
        // leave the plain call instead.
        co_return std::nullopt;
    });
    panel.addSubtitle();
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.message().isEmpty(); }));
    EXPECT_EQ(panel.message(), QStringLiteral("Could not open the file picker."));

    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        // The file is closed, and so flushed to disk, when f goes out of scope on return. The
        // picker can therefore read the full content straight away.
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    struct Refused {
        QString path;
        const char *message;
    } refused[] = {
        {write("notes.txt", "1\n00:00:01,000 --> 00:00:02,000\nx\n"), "Quorvane reads .srt, .ass, .vtt and .sub subtitles."},
        {write("empty.srt", ""), "That file is empty."},
        {write("words.srt", "no cues here"), "Nothing in that file reads as subtitle cues."},
    };
    for (const Refused &r : refused) {
        // The lambda is kept by the panel after this statement, so it holds its own copy of the
        // path instead of a reference into the loop.
        const QString path = r.path;
        panel.setFilePicking([path]() -> QCoro::Task<std::optional<PickedSubtitleFile>> { co_return readSubtitleFile(path); });
        panel.addSubtitle();
        // Waits for the exact text, because the message of the previous round may still be showing
        // and a test for any message would pass too early.
        ASSERT_TRUE(qvtest::spinUntil([&] { return panel.message() == QString::fromUtf8(r.message); })) << r.message;
    }
    // A file over 16 MiB is refused by its reported size, unread.
    panel.setFilePicking([]() -> QCoro::Task<std::optional<PickedSubtitleFile>> {
        // 16 times 1048576 is 16777216, so this is one byte over the limit. The path leads
        // nowhere, and a try at reading it would end in a different message.
        co_return PickedSubtitleFile{{}, QStringLiteral("huge.srt"), QStringLiteral("/nowhere/huge.srt"), 16777217};
    });
    panel.addSubtitle();
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel.message() == u"That file is too large to be subtitles."; }));
    EXPECT_TRUE(player.calls.isEmpty()); // the subtitle in force stays
    EXPECT_EQ(tracks.selectedSubtitle().id, QStringLiteral("1"));
    // A refused file must leave no trace in the preferences either, such as a remembered choice
    // for this title.
    EXPECT_EQ(AppStorage::prefs()->keys(), keysBefore);
    EXPECT_EQ(closed.count(), 0);

    // A good file lands and the panel closes.
    const QString good = write("good.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    panel.setFilePicking([good]() -> QCoro::Task<std::optional<PickedSubtitleFile>> { co_return readSubtitleFile(good); });
    panel.addSubtitle();
    // The panel keeps adding until the track shows up in the player's list. The fake never lists
    // it by itself, so the test waits for this state and then plays the player's part below.
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel.adding(); }));
    QList<PlayerTrack> list = player.tracks();
    list.append(FakePlayer::track(4, "sub", "auto", "subrip", "good.srt"));
    player.setTracks(list);
    ASSERT_TRUE(qvtest::spinUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(panel.message(), QString());
    // The log was emptied after the first pick and the refusals added nothing to it, so the first
    // entry is the add command for the good file.
    EXPECT_TRUE(player.calls.first().startsWith(QStringLiteral("sub-add|") + good));
}

TEST(QualityPanel, GroupsMarksAndAnswers)
{
    const QList<StreamOption> options = {
        streamOption(1, "Film.2019.1080p.WEB-DL.x264-GRP.mkv", 2000000000),
        streamOption(2, "Film.2019.1080p.BluRay.x265-OTHER.mkv", 0),
        streamOption(3, "Film.2019.720p.WEB.x264-GRP.mp4", 800000000),
        streamOption(4, "Film.mkv", 500000000),
    };
    QualityPanelState panel;
    panel.setInputs(options, 1, 1);
    QVariantList groups = panel.groups();
    // The two 1080p files share a group, the 720p file stands alone, and Film.mkv, whose name
    // gives no resolution, goes to "Other".
    ASSERT_EQ(groups.size(), 3);
    QVariantMap first = groups[0].toMap();
    EXPECT_EQ(first.value(QStringLiteral("label")).toString(), QStringLiteral("1080p"));
    EXPECT_TRUE(first.value(QStringLiteral("current")).toBool());
    EXPECT_TRUE(first.value(QStringLiteral("expandable")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("index")).toInt(), 1); // the playing file represents its group
    // The playing file has size 0, which counts as unknown. The group row leaves that out, while
    // the file's own row among the alternates says so.
    EXPECT_FALSE(first.value(QStringLiteral("detail")).toString().contains(QStringLiteral("Unknown size")));
    // A group with a single file has nothing to unfold.
    EXPECT_FALSE(groups[1].toMap().value(QStringLiteral("expandable")).toBool());
    EXPECT_EQ(groups[2].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Other"));

    panel.toggle(first.value(QStringLiteral("key")).toString());
    // Read again from the panel, since first is a copy made before the toggle and would not show
    // the alternates.
    const QVariantList alternates = panel.groups()[0].toMap().value(QStringLiteral("alternates")).toList();
    ASSERT_EQ(alternates.size(), 2);
    EXPECT_EQ(alternates[1].toMap().value(QStringLiteral("main")).toString(), QStringLiteral("Unknown size"));
    EXPECT_TRUE(alternates[1].toMap().value(QStringLiteral("current")).toBool());
    // File 0 has no ENG badge while the third input is 1; with 2, at the end of this test, the
    // same file shows it.
    EXPECT_FALSE(alternates[0].toMap().value(QStringLiteral("badges")).toStringList().contains(QStringLiteral("ENG")));

    QSignalSpy answers(&panel, &QualityPanelState::answered);
    panel.pick(1); // the file already playing is still an answer
    panel.reportUnplayable();
    ASSERT_EQ(answers.count(), 2);
    // An answer carries a file index and a problem, with -1 for the one that does not apply: a
    // pick gives 1 and -1, a report gives -1 and the problem.
    EXPECT_EQ(answers[0], (QVariantList{1, -1}));
    EXPECT_EQ(answers[1], (QVariantList{-1, int(PlaybackProblem::unplayable)}));

    // Nothing playing: nothing marked, groups show their first file.
    panel.setInputs(options, -1, 2);
    for (const QVariant &g : panel.groups())
        EXPECT_FALSE(g.toMap().value(QStringLiteral("current")).toBool());
    EXPECT_EQ(panel.groups()[0].toMap().value(QStringLiteral("index")).toInt(), 0);
    // There are four options, so 9 is out of range. It has to act like nothing playing, without a
    // mark and without reading past the list.
    panel.setInputs(options, 9, 2);
    EXPECT_FALSE(panel.groups()[0].toMap().value(QStringLiteral("current")).toBool());
    panel.toggle(QStringLiteral("1080P"));
    EXPECT_TRUE(panel.groups()[0].toMap().value(QStringLiteral("alternates")).toList()[0].toMap()
                    .value(QStringLiteral("badges")).toStringList().contains(QStringLiteral("ENG")));
}
