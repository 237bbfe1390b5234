// The track methods against real libmpv and the generated clips.
#include "audio_boost.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "player_screen_state.h"
#include "player_tracks.h"
#include "tracks_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

using namespace qv;
using namespace trackstest;

namespace {

QString clip(const char *name)
{
    return QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).filePath(QString::fromLatin1(name));
}

// Runs the asynchronous load to its end while spinning the event loop. Gives false both when
// loading fails and when it takes longer than 20 seconds; the value is read only once it is there.
bool loadEngine()
{
    auto loaded = std::make_shared<std::optional<bool>>();
    [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> { *out = co_await MpvLibrary::load(); }(loaded);
    return qvtest::spinUntil([&] { return loaded->has_value(); }, 20000) && **loaded;
}

// Gives each test a real player without sound or window output. A test calls open before it uses
// tracks, which is null until then.
class MpvTracks : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // A skip or a failed assertion leaves SetUp at once with player still null, and TearDown
        // runs all the same. That is why TearDown checks the pointer.
        if (!QFileInfo::exists(clip("clip-tracks.mkv")))
            GTEST_SKIP() << "test media missing";
        ASSERT_TRUE(loadEngine());
        player = std::make_unique<MpvPlayer>(nullptr, QVariantMap{{QStringLiteral("ao"), QStringLiteral("null")},
                                                                   {QStringLiteral("vo"), QStringLiteral("null")}});
        // As the session sets it up: libmpv draws no subtitles.
        player->setStringProperty(QStringLiteral("sub-visibility"), QStringLiteral("no"));
    }
    void TearDown() override
    {
        // PlayerTracks holds a raw pointer to the player, so it goes before the player is disposed
        // and released.
        tracks.reset();
        if (player)
            player->dispose();
        player.reset();
        ServiceTest::TearDown();
    }
    // Builds PlayerTracks before the file is opened, so it is in place for the file's track
    // changes. Without a content id, nothing ties the tracks to a title in the catalogue.
    void open(const char *name, std::optional<qint64> contentId = std::nullopt)
    {
        tracks = std::make_unique<PlayerTracks>(player.get(), contentId);
        ASSERT_TRUE(finishVoid(player->open(clip(name), 0, false)));
        // The track list can arrive after open has finished. Waiting for the video track means
        // that the entries can be read.
        ASSERT_TRUE(qvtest::spinUntil([&] { return !player->tracksOfType(QStringLiteral("video")).isEmpty(); }));
    }
    // The marker tells a property that could not be read apart from one that is an empty string.
    QString prop(const char *name) const { return player->stringProperty(QString::fromLatin1(name)).value_or(QStringLiteral("<none>")); }
    // Gives the first subtitle entry in the language. When there is none it gives the same entry
    // that stands for Off, so a pick made with it shows no text and the test's later checks fail.
    TrackEntry subEntry(const char *language) const
    {
        for (const TrackEntry &e : tracks->subtitleEntries())
            if (e.language == std::optional<QString>(QString::fromLatin1(language)))
                return e;
        return TrackEntry::noEntry();
    }
    // Succeeds as soon as the text matches at one poll. The cue need not stay, and other cues may
    // come before it within the limit.
    bool subTextBecomes(const QString &text, int capMs = 8000)
    {
        return qvtest::spinUntil([&] { return tracks->subText() == text; }, capMs);
    }

    std::unique_ptr<MpvPlayer> player;
    std::unique_ptr<PlayerTracks> tracks;
};

TrackEntry fileTrack(const QString &path)
{
    TrackEntry t = subtitleTrackFor(readSubtitleFile(path));
    return t;
}

// The file is flushed and closed when f goes out of scope, so it is complete once this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(MpvTracks, PicksAudioAndSubtitlesAndShowsTheText)
{
    open("clip-tracks.mkv");
    const QList<TrackEntry> audio = tracks->audioEntries();
    // Two entries that are not tracks of the file come first, so its own audio tracks are at 2 and
    // 3.
    ASSERT_EQ(audio.size(), 4);
    // Both tracks are English and would get the same label; the titles are passed along to tell
    // them apart.
    const QStringList labels = disambiguateTrackLabels({trackLabel(audio[2].id, audio[2].title, audio[2].language),
                                                        trackLabel(audio[3].id, audio[3].title, audio[3].language)},
                                                       {audio[2].title, audio[3].title});
    EXPECT_EQ(labels, (QStringList{"English", "English (Commentary)"}));

    ASSERT_TRUE(finishVoid(tracks->applyTrackPick(TrackPick{audio[3], subEntry("fre")})));
    EXPECT_EQ(prop("aid"), audio[3].id);
    // Picking a track also hands its language to libmpv as the preferred audio language.
    EXPECT_EQ(prop("alang"), QStringLiteral("eng"));
    EXPECT_EQ(prop("sid"), subEntry("fre").id);
    EXPECT_TRUE(tracks->subtitlesShown());
    ASSERT_TRUE(finishVoid(player->play()));
    EXPECT_TRUE(subTextBecomes(QStringLiteral("Bonjour de la piste française")));

    // Off hides the text and warms the preferred track hidden.
    ASSERT_TRUE(finishVoid(tracks->applyTrackPick(TrackPick{std::nullopt, TrackEntry::noEntry()})));
    EXPECT_FALSE(tracks->subtitlesShown());
    // Off does not leave sid at "no": the English track is selected again while its text stays
    // hidden. The selection follows after the pick has returned, so it is polled.
    EXPECT_TRUE(qvtest::spinUntil([&] { return prop("sid") == subEntry("eng").id; }));
    EXPECT_FALSE(tracks->firstPlayDone());
}

TEST_F(MpvTracks, DelaysCodePageAndFiltersReachLibmpv)
{
    // The content id 41 is the key under which the delay is remembered and read back below.
    open("clip-tracks.mkv", 41);
    ASSERT_TRUE(finishVoid(tracks->setSubDelay(1.5)));
    // libmpv prints such numbers with six decimals, so 1.5 reads back as 1.500000.
    EXPECT_EQ(prop("sub-delay"), QStringLiteral("1.500000"));
    EXPECT_EQ(SubtitleDelayMemory::load(41), 1.5);
    ASSERT_TRUE(finishVoid(tracks->setAudioDelay(0.25)));
    EXPECT_EQ(prop("audio-delay"), QStringLiteral("0.250000"));
    tracks->seed({"eng"}, SubtitleStyle{}, QStringLiteral("cp1256"));
    ASSERT_TRUE(finishVoid(tracks->applySubCodepage()));
    // In libmpv a leading plus forces the code page even for text that looks like UTF-8.
    EXPECT_EQ(prop("sub-codepage"), QStringLiteral("+cp1256"));
    tracks->setDialogueOnly(true);
    // setDialogueOnly gives nothing to wait on here, so the property is polled until the change
    // arrives.
    EXPECT_TRUE(qvtest::spinUntil([&] { return prop("sub-filter-sdh") == u"yes"; }));
    EXPECT_TRUE(SubtitleDialoguePrefs::load());
}

TEST_F(MpvTracks, AdvertCuesAreDroppedAndDialogueStays)
{
    // The filter is set before the file opens, so it is in force from the first cue.
    player->setStringProperty(QStringLiteral("sub-filter-regex"), subtitleAdFilter());
    player->setStringProperty(QStringLiteral("sub-filter-regex-enable"), QStringLiteral("yes"));
    open("clip-tracks.mkv");
    ASSERT_TRUE(finishVoid(tracks->applyTrackPick(TrackPick{std::nullopt, subEntry("eng")})));
    ASSERT_TRUE(finishVoid(player->play()));
    EXPECT_TRUE(subTextBecomes(QStringLiteral("Hello from the English track")));
    // The advert line (5 to 10 s) never shows; the dialogue after it does.
    QStringList seen;
    // Collects each change of text, so an advert shown only for a moment between two polls is
    // still caught.
    QObject::connect(tracks.get(), &PlayerTracks::subTextChanged, tracks.get(), [&] { seen.append(tracks->subText()); });
    // Starting one second before the advert makes playback run through the whole of it. The next
    // dialogue is at least six seconds away in real time, hence the longer limit below.
    ASSERT_TRUE(finishVoid(player->seek(4.0)));
    EXPECT_TRUE(subTextBecomes(QStringLiteral("I went. To bed."), 15000));
    EXPECT_FALSE(seen.join(QLatin1Char('|')).contains(QStringLiteral("yts")));
}

TEST_F(MpvTracks, AddedFilesLandAsArgumentsOnly)
{
    open("clip-nosubs.mp4");
    QTemporaryDir dir;
    // Quotes, a newline and ";" in the name: still just one file.
    const QString odd = dir.filePath(QStringLiteral("it's \"odd\";\nquit; show-text x.srt"));
    // The cue covers nearly the whole clip, so it is on screen however long adding the file takes.
    writeFile(odd, "1\n00:00:00,100 --> 00:00:19,000\nFrom a file on disk\n");
    const TrackEntry added = fileTrack(odd);
    EXPECT_FALSE(subtitleFileProblem(added.title.value_or(QString()), readSubtitleFile(odd).bytes, QFileInfo(odd).size()));
    // The answer has two layers: the outer one says whether the call finished in time, the inner
    // one holds an error message or nothing on success.
    const auto answer = finish(tracks->addSubtitle(added));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << answer->value_or(QString()).toStdString();
    // Had the name been parsed as commands, the quit in it would have ended the player.
    EXPECT_FALSE(player->isDisposed());
    EXPECT_TRUE(player->isValid());
    const QList<TrackEntry> subs = tracks->subtitleEntries();
    // Two fixed entries and the added file.
    ASSERT_EQ(subs.size(), 3);
    EXPECT_EQ(subs[2].title, added.title);
    EXPECT_TRUE(tracks->subtitlesShown());
    EXPECT_EQ(tracks->addedSubtitle(), std::optional<TrackEntry>(added));
    // The label turns the newline into a space, while the track's title keeps it.
    EXPECT_EQ(trackLabel(subs[2].id, subs[2].title, subs[2].language), QStringLiteral("it's \"odd\"; quit; show-text x.srt"));
    ASSERT_TRUE(finishVoid(player->play()));
    EXPECT_TRUE(subTextBecomes(QStringLiteral("From a file on disk")));

    // The same title again is selected at once, without a second track.
    QElapsedTimer clock;
    clock.start();
    const auto again = finish(tracks->addSubtitle(added));
    // Waiting for a track that never lands takes six seconds, so an answer within three shows that
    // no such wait took place.
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_EQ(tracks->subtitleEntries().size(), 3);
}

TEST_F(MpvTracks, CatalogueSubtitleBeatsTheFilesOwnWhenPreferred)
{
    open("clip-360.mp4", 7001);
    // French ranks first. The seed has to be in place before play, which starts the step that uses
    // it.
    tracks->seed({"fre", "eng"}, SubtitleStyle{}, QStringLiteral("auto"));
    ASSERT_TRUE(finishVoid(player->play()));
    // The first start of playback runs the warm-up and the catalogue step.
    ASSERT_TRUE(qvtest::spinUntil([&] { return tracks->subtitlesShown(); }, 15000));
    const auto files = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/7001/catalogue-subs/file"));
    ASSERT_EQ(files.size(), 1);
    // The long French cut ends more than a minute after the clip: never chosen.
    EXPECT_EQ(files[0].query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded), QStringLiteral("subs/fre+2.vtt"));
    EXPECT_EQ(tracks->catalogueTracks().size(), 5);
    EXPECT_TRUE(subTextBecomes(QStringLiteral("Bonjour du catalogue")));
    // This copy of the list keeps the path known after dispose, for the check that the file is
    // gone.
    const QStringList temporary = tracks->temporaryFiles();
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_TRUE(temporary[0].startsWith(*AppStorage::temporary()));
    // Neither the group nor other users may read the temporary file.
    EXPECT_EQ(QFileInfo(temporary[0]).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QFileInfo(temporary[0]).fileName().contains(QStringLiteral("French")));
    tracks->dispose();
    EXPECT_FALSE(QFileInfo::exists(temporary[0]));
}

TEST_F(MpvTracks, CatalogueStepKeepsTheFilesOwn)
{
    // English first: the embedded English track suffices, no file is fetched.
    open("clip-360.mp4", 7001);
    tracks->seed({"eng", "fre"}, SubtitleStyle{}, QStringLiteral("auto"));
    // Calls the step directly, without playback. The catalogue list is still requested once, but
    // no file from it.
    ASSERT_TRUE(finishVoid(tracks->maybeAddCatalogueSub()));
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/premium/stream/7001/catalogue-subs")), 1);
    EXPECT_EQ(count(QStringLiteral("GET"), QStringLiteral("/api/premium/stream/7001/catalogue-subs/file")), 0);
    EXPECT_EQ(tracks->catalogueTracks().size(), 5);

}

TEST_F(MpvTracks, BoostAddsAndRemovesTheLimiter)
{
    open("clip-tracks.mkv");
    int commands = 0;
    MpvPlayer *mpv = player.get();
    // Runs the command on the player and answers with what libmpv then reports: the property named
    // in a set command, or the filter chain for the others. AudioBoost judges by this answer
    // whether the command took effect.
    AudioBoost boost([mpv, &commands](QVariantList command) -> QCoro::Task<QVariant> {
        ++commands;
        auto running = mpv->command(command);
        co_await running;
        const bool isSet = command.value(0).toString() == u"set";
        co_return QVariant(mpv->stringProperty(isSet ? command.value(1).toString() : QStringLiteral("af")).value_or(QString()));
    });
    ASSERT_TRUE(finishVoid(boost.set(150)));
    EXPECT_EQ(boost.boost(), 150);
    EXPECT_FALSE(boost.softGain());
    EXPECT_TRUE(prop("af").contains(QStringLiteral("@qv-volume-boost")));
    // 150 percent becomes an input gain of 150 / 100 = 1.50.
    EXPECT_TRUE(prop("af").contains(QStringLiteral("level_in=1.50")));
    EXPECT_EQ(commands, 1);
    ASSERT_TRUE(finishVoid(boost.set(150)));
    EXPECT_EQ(commands, 1); // the boost in force sends nothing
    ASSERT_TRUE(finishVoid(boost.set(100)));
    EXPECT_FALSE(prop("af").contains(QStringLiteral("@qv-volume-boost")));
    EXPECT_EQ(commands, 2);

    // The player's own boost goes through the same checks.
    AudioBoost *own = audioBoostFor(player.get());
    // Asking again must give the same object, or the boost and level in force would be lost
    // between callers.
    EXPECT_EQ(own, audioBoostFor(player.get()));
    ASSERT_TRUE(finishVoid(own->set(175)));
    EXPECT_EQ(own->boost(), 175);
    EXPECT_TRUE(prop("af").contains(QStringLiteral("level_in=1.75")));
    ASSERT_TRUE(finishVoid(own->setLevel(1.4)));
    // A level above 1 is cut to 1.0.
    EXPECT_EQ(own->level(), 1.0);
    // The volume stays at 100 although the boost is 175, because the limiter does the raising.
    EXPECT_EQ(prop("volume"), QStringLiteral("100.000000"));
}
