/*
 * Pins the decisions about subtitle and audio tracks that need no running player: which subtitle
 * to choose, what the cycle key reaches next, how a track is labelled and whether a picked file
 * can be used. Most tests are tables of hand-built tracks or raw bytes with the expected result
 * beside them. Track lists carry the automatic and off entries in front, as the functions under
 * test have to step over them. Added files are followed from the bytes read, through the check for
 * problems, to the track entry made from them. Only the disk test touches real files, in a
 * temporary folder.
 */
#include "track_choice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A null argument leaves the field unset, which is not the same as an empty text. The default
// codec is a text format, so a test names a codec just where it needs a picture track.
TrackEntry sub(const char *id, const char *language, const char *title = nullptr, const char *codec = "subrip")
{
    TrackEntry e;
    e.id = QString::fromLatin1(id);
    if (language)
        e.language = QString::fromUtf8(language);
    if (title)
        e.title = QString::fromUtf8(title);
    if (codec)
        e.codec = QString::fromLatin1(codec);
    return e;
}

QList<TrackEntry> withPseudo(QList<TrackEntry> real)
{
    // Prepending twice puts the automatic entry first, the off entry second and the real tracks
    // after them.
    real.prepend(TrackEntry::noEntry());
    real.prepend(TrackEntry::autoEntry());
    return real;
}

QString idOf(const std::optional<TrackEntry> &e)
{
    // The marker keeps "nothing chosen" apart from the off entry, whose id is "no".
    return e ? e->id : QStringLiteral("<none>");
}

} // namespace

TEST(TrackChoice, PreferredSubtitleTable)
{
    const QList<TrackEntry> mixed = withPseudo({sub("1", "ger"), sub("2", "en-US"), sub("3", "fre"),
                                                sub("4", "eng", nullptr, "hdmv_pgs_subtitle")});
    // The order of the wanted languages beats the order of the tracks: with fre, eng the result is
    // track 3, although track 2 is English and comes earlier. Without a match English is tried,
    // then the first text track. Track 4 is English too but holds pictures, so it is passed over.
    struct Case {
        QList<TrackEntry> tracks;
        QStringList languages;
        const char *want;
    } cases[] = {
        {mixed, {"fre", "eng"}, "3"},
        {mixed, {"eng", "fre"}, "2"},
        {mixed, {}, "2"},                  // any language starting "en"
        {mixed, {"jpn"}, "2"},
        {withPseudo({sub("1", "ger"), sub("2", "spa")}), {}, "1"},
        {withPseudo({sub("4", "eng", nullptr, "dvd_subtitle")}), {"eng"}, "<none>"}, // pictures never chosen
        {withPseudo({}), {"eng"}, "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idOf(preferredSubtitle(c.tracks, c.languages)), QString::fromLatin1(c.want)) << c.want;
}

TEST(TrackChoice, ResolveAutoSubtitleLooksAtTitlesToo)
{
    // Matching is stricter than in the table above: a language that merely starts with "en" does
    // not pass for English, so "enm" loses to "eng". A track without a language can still qualify
    // by its title, as "English SDH" does.
    struct Case {
        QList<TrackEntry> tracks;
        QStringList languages;
        const char *want;
    } cases[] = {
        {withPseudo({sub("1", "ger"), sub("2", "enm"), sub("3", "eng")}), {}, "3"}, // "enm" is not English here
        {withPseudo({sub("1", "ger"), sub("2", nullptr, "English SDH")}), {}, "2"},
        {withPseudo({sub("1", "ger"), sub("2", "spa")}), {"spa"}, "2"},
        {withPseudo({sub("1", "ger"), sub("2", "spa")}), {}, "1"},
        {withPseudo({sub("1", "eng", nullptr, "pgs")}), {}, "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idOf(resolveAutoSubtitle(c.tracks, c.languages)), QString::fromLatin1(c.want)) << c.want;
}

TEST(TrackChoice, SubtitleCycleSkipsPicturesAndWraps)
{
    const QList<TrackEntry> tracks = withPseudo({sub("1", "eng"), sub("2", "fre", nullptr, "hdmv_pgs_subtitle"),
                                                 sub("3", "ger")});
    // The ring is no, 1, 3 and back to no. An id that is not one of its text tracks, such as
    // "auto", the picture track 2 or the unknown 77, leads to "no", so the first press turns
    // subtitles off.
    struct Case {
        const char *current;
        const char *want;
    } cases[] = {{"no", "1"}, {"1", "3"}, {"3", "no"}, {"auto", "no"}, {"2", "no"}, {"77", "no"}};
    for (const Case &c : cases)
        EXPECT_EQ(idOf(nextSubtitleInCycle(tracks, QString::fromLatin1(c.current))), QString::fromLatin1(c.want))
            << c.current;
    // Only pictures: nothing to cycle.
    EXPECT_FALSE(nextSubtitleInCycle(withPseudo({sub("2", "fre", nullptr, "dvb_subtitle")}), QStringLiteral("no")));
}

TEST(TrackChoice, AddedTracksAreKnownByTitle)
{
    // An added file starts under a placeholder id and shows up in the track list under another,
    // here "7". The title is what links the two.
    TrackEntry added;
    added.id = QStringLiteral("added");
    added.addedFromPath = true;
    added.title = QStringLiteral("Film.srt");
    const TrackEntry loaded = sub("7", nullptr, "Film.srt");
    // The row comes first, the current choice second. Titles are compared because the choice was
    // added from a path; for an embedded choice ids 7 and 9 differ, and the equal title does not
    // help.
    EXPECT_TRUE(subtitleRowSelected(loaded, added));
    EXPECT_FALSE(subtitleRowSelected(sub("8", nullptr, "Other.srt"), added));
    EXPECT_FALSE(subtitleRowSelected(loaded, sub("9", nullptr, "Film.srt"))); // embedded: ids only

    const QList<TrackEntry> earlier = withPseudo({sub("1", "eng")});
    // The last argument is the length of the list before the file was added, here 3. A list that
    // has not grown, or has grown by another title, does not count as landed.
    EXPECT_FALSE(addedSubtitleLanded(earlier, added, earlier.size()));
    EXPECT_FALSE(addedSubtitleLanded(earlier + QList<TrackEntry>{sub("2", nullptr, "Other")}, added, earlier.size()));
    EXPECT_TRUE(addedSubtitleLanded(earlier + QList<TrackEntry>{loaded}, added, earlier.size()));

    // An embedded track is found again by its id and an added one by its title, which yields the
    // new id 7. If the added track is not in the list, there is nothing to restore.
    EXPECT_EQ(idOf(subtitleRestoreTarget(sub("1", "eng"), earlier)), QStringLiteral("1"));
    EXPECT_EQ(idOf(subtitleRestoreTarget(added, earlier + QList<TrackEntry>{loaded})), QStringLiteral("7"));
    EXPECT_FALSE(subtitleRestoreTarget(added, earlier));
    EXPECT_TRUE(externalSubtitleAfterPick(added, loaded));
    EXPECT_FALSE(externalSubtitleAfterPick(added, TrackEntry::noEntry()));
}

TEST(TrackLabels, TrackLabelTable)
{
    // A known language wins over the title, so "Full" is ignored for English. "auto" counts as no
    // language and lets the title through, after bracketed parts are cut out. A title with a web
    // address or an @ name is rejected whole: with "auto" it becomes "Added subtitle", with no
    // language "Track 8". An unknown code is shown in capitals.
    struct Case {
        const char *id;
        const char *title;
        const char *language;
        const char *want;
    } cases[] = {
        {"no", nullptr, "eng", "Off"},
        {"1", "Full", "eng", "English"},
        {"2", "Commentary", "eng-2", "English 2"},
        {"3", "[Group] Film.srt", "auto", "Film.srt"},
        {"4", "Movie.Name.2019 [Group].en.srt", "auto", "Movie.Name.2019.en.srt"},
        {"5", "The Film {HI} .srt", "auto", "The Film.srt"},
        {"6", "Film from www.subs.example", "auto", "Added subtitle"},
        {"7", "", "auto", "Track 7"},
        {"8", "www.example.org", nullptr, "Track 8"},
        {"9", "Join us @subsgroup", nullptr, "Track 9"},
        {"10", "  Director cut ", nullptr, "Director cut"},
        {"11", nullptr, "xyz", "XYZ"},
    };
    for (const Case &c : cases) {
        // Null and empty stay distinct here, so a missing title and an empty one are both tried.
        const std::optional<QString> title = c.title ? std::optional(QString::fromUtf8(c.title)) : std::nullopt;
        const std::optional<QString> language = c.language ? std::optional(QString::fromUtf8(c.language)) : std::nullopt;
        EXPECT_EQ(trackLabel(QString::fromLatin1(c.id), title, language), QString::fromUtf8(c.want)) << c.id;
    }
}

TEST(TrackLabels, DisambiguateTable)
{
    using Titles = QList<std::optional<QString>>;
    // Labels that clash take a known attribute from their title. "Full" is none, so the first
    // stays plain, and a single plain one needs no number.
    EXPECT_EQ(disambiguateTrackLabels({"English", "English", "English", "French"},
                                      Titles{QStringLiteral("Full"), QStringLiteral("Forced"), QStringLiteral("SDH"), std::nullopt}),
              (QStringList{"English", "English (Forced)", "English (SDH)", "French"}));
    // Without attributes the clashing labels are numbered, skipping numbers in use: "English 1"
    // exists, so the two become 2 and 3.
    EXPECT_EQ(disambiguateTrackLabels({"English", "English", "English 1"}, Titles{std::nullopt, std::nullopt, std::nullopt}),
              (QStringList{"English 2", "English 3", "English 1"}));
    EXPECT_EQ(disambiguateTrackLabels({"English", "English"}, Titles{std::nullopt, QStringLiteral("Director's Commentary")}),
              (QStringList{"English", "English (Commentary)"}));
    EXPECT_EQ(trackTitleAttribute(QStringLiteral("Hearing-Impaired")), std::optional<QString>("SDH"));
    EXPECT_EQ(trackTitleAttribute(QStringLiteral("Signs & Songs")), std::optional<QString>("Signs"));
    // The attribute must stand as a word of its own; "forced" inside "Unforced" does not count.
    EXPECT_FALSE(trackTitleAttribute(QStringLiteral("Unforced")));
}

TEST(TrackLabels, TimingDelayLabelTable)
{
    // Rounding to one decimal comes before the sign is chosen: -0.04 becomes 0.0 without a minus,
    // while -0.05 rounds away from zero to -0.1.
    struct Case {
        double seconds;
        const char *want;
    } cases[] = {{0.5, "+0.5s"}, {-1.2, "-1.2s"}, {0, "0.0s"}, {10, "+10.0s"}, {-0.04, "0.0s"}, {0.05, "+0.1s"},
                 {-0.05, "-0.1s"}, {9.9, "+9.9s"}};
    for (const Case &c : cases)
        EXPECT_EQ(timingDelayLabel(c.seconds), QString::fromLatin1(c.want)) << c.seconds;
}

TEST(SubtitleFiles, ProblemTable)
{
    const QByteArray srt = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    QByteArray utf16;
    // Every byte is followed by a zero, which is little-endian UTF-16 for ASCII text. There is no
    // byte order mark, so the encoding has to be noticed from the content.
    for (const char ch : srt) {
        utf16.append(ch);
        utf16.append('\0');
    }
    // The length is given because the data begins with zero bytes, at which a plain C string would
    // end.
    const QByteArray vobsub = QByteArray("\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01", 10) + QByteArray(200, '\x11');
    // The size is passed apart from the bytes, since the bytes may be just the start of a file:
    // 16777216, or 16 MiB, is the last size accepted. A null expectation means the file is usable.
    // The extension alone does not decide: the two .sub files differ in content, and an .ass
    // header without a dialogue line is refused.
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 size;
        const char *want;
    } cases[] = {
        {"Notes.SRT", srt, srt.size(), nullptr},
        {"film.ssa", "[Events]\nDialogue: 0,0:00:01.00", 40, nullptr},
        {"README", srt, srt.size(), "Quorvane reads .srt, .ass, .vtt and .sub subtitles."},
        {"film.txt", srt, srt.size(), "Quorvane reads .srt, .ass, .vtt and .sub subtitles."},
        {"big.srt", srt, 16777216, nullptr},
        {"big.srt", srt, 16777217, "That file is too large to be subtitles."},
        {"empty.srt", QByteArray(), 0, "That file is empty."},
        {"utf16.srt", utf16, utf16.size(), nullptr},
        {"noheader.vtt", "00:00:01.000 --> 00:00:02.000\nHi\n", 30, nullptr},
        {"film.ass", "[Script Info]\nTitle: x\n", 20, "Nothing in that file reads as subtitle cues."},
        {"micro.sub", "{10}{50}Hello|there\n", 20, nullptr},
        {"vobsub.sub", vobsub, vobsub.size(), "Nothing in that file reads as subtitle cues."},
        {"plain.srt", "just some words", 15, "Nothing in that file reads as subtitle cues."},
    };
    for (const Case &c : cases) {
        const std::optional<QString> problem = subtitleFileProblem(QString::fromLatin1(c.name), c.bytes, c.size);
        if (c.want)
            EXPECT_EQ(problem, std::optional<QString>(QString::fromUtf8(c.want))) << c.name;
        else
            EXPECT_FALSE(problem) << c.name << ": " << problem->toStdString();
    }
    EXPECT_EQ(subtitleExtensionOf(QStringLiteral("Notes.SRT")), QStringLiteral("srt"));
    EXPECT_EQ(subtitleExtensionOf(QStringLiteral("README")), QString());
}

TEST(SubtitleFiles, ReadingFromDiskStopsAtTheSniffLimit)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.srt"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray cue = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
    for (int i = 0; i < 5000; ++i)
        f.write(cue);
    // Closing flushes the buffered writes; otherwise the reader, which opens the file by its path,
    // could see a shorter one.
    f.close();
    const PickedSubtitleFile file = readSubtitleFile(big);
    EXPECT_EQ(file.bytes.size(), kSubtitleSniffBytes);
    // The cue has 39 bytes, so the file has 195000. The full size is reported although the bytes
    // stop at the limit, which lets the size check judge the real file.
    EXPECT_EQ(file.size, qint64(cue.size()) * 5000);
    EXPECT_EQ(file.name, QStringLiteral("big.srt"));
    EXPECT_FALSE(subtitleFileProblem(file.name, file.bytes, file.size));
    const TrackEntry track = subtitleTrackFor(file);
    EXPECT_TRUE(track.addedFromPath);
    EXPECT_EQ(track.location, big);
    EXPECT_EQ(track.title, std::optional<QString>("big.srt"));
    EXPECT_FALSE(track.language);

    // A refused extension is not read at all.
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write(cue);
    o.close();
    EXPECT_TRUE(readSubtitleFile(other).bytes.isEmpty());

    // Text held in memory becomes a text track titled with its name.
    const TrackEntry text = subtitleTrackFor(PickedSubtitleFile{QByteArray("WEBVTT\n\n\xc3\xa9"), QStringLiteral("m.vtt"), std::nullopt, 11});
    // Without a path the bytes themselves are decoded as UTF-8, so C3 A9 becomes one character.
    EXPECT_TRUE(text.addedFromText);
    EXPECT_EQ(text.text, QStringLiteral("WEBVTT\n\n\u00e9"));
}
