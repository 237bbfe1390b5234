// Checks of downloaded files, their complaints, runs of downloaded episodes
// and the identity their progress is kept under.
#include "local_episode_run.h"
#include "local_integrity.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each complaint below ends with this sentence, so a change of its wording in the code needs a
// change here only.
const QString kFetchAgain = QStringLiteral("Delete it in Downloads and fetch it again.");

} // namespace

TEST(LocalIntegrity, DescribeMbRoundsToWholeMebibytes)
{
    // The unit is 1048576 bytes. 1572863 is one byte short of one and a half and reads 1, while
    // 899999999 is about 858.3 and reads 858. The largest value is just under 2^43 units and
    // rounds up to it; adding half a unit before dividing would overflow there.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1, "1"},               // a positive size never reads 0
        {300000, "1"},
        {524287, "1"},
        {524288, "1"},          // half a MiB rounds up
        {1048576, "1"},
        {1572863, "1"},
        {1572864, "2"},         // 1.5 MiB rounds up
        {734003200, "700"},
        {899999999, "858"},
        {1000000000, "954"},
        {-1572864, "-2"},       // halves away from zero
        {std::numeric_limits<qint64>::max(), "8796093022208"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeMb(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(LocalIntegrity, JudgesMissingEmptyAndPartialFiles)
{
    const QString missing = QStringLiteral("This download is no longer on disk. ") + kFetchAgain;
    // A missing file is judged first, whatever the sizes say, then an empty one, then one below 90
    // % of the expected size. The limit is not cut to a whole number: for 15 bytes it is 13.5, so
    // 13 is partial and 14 passes. An expected size of 0 counts as unknown, so the complaint about
    // an empty file then names no sizes. A negative length counts as empty. The rows near the
    // largest qint64 fail if the comparison multiplies a size by ten or by nine in 64 bits.
    const struct {
        bool exists;
        std::optional<qint64> expected;
        qint64 length;
        std::optional<LocalBytesVerdict> verdict;
    } cases[] = {
        {false, std::nullopt, 0, LocalBytesVerdict{missing, QStringLiteral("file_on_disk=missing")}},
        {false, 1000, 1000, LocalBytesVerdict{missing, QStringLiteral("file_on_disk=missing")}},
        {true, 1000000000, 899999999,
         LocalBytesVerdict{QStringLiteral("This download is incomplete — 858 of 954 MB. ") + kFetchAgain,
                           QStringLiteral("file_on_disk=partial")}},
        {true, 1000000000, 900000000, std::nullopt}, // exactly 90 %
        {true, 1000000000, 1200000000, std::nullopt}, // larger than expected
        {true, 15, 13, LocalBytesVerdict{QStringLiteral("This download is incomplete — 1 of 1 MB. ") + kFetchAgain,
                                         QStringLiteral("file_on_disk=partial")}},
        {true, 15, 14, std::nullopt},
        {true, std::nullopt, 1, std::nullopt}, // nothing to compare with
        {true, 0, 1, std::nullopt},
        {true, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() - 1, std::nullopt},
        {true, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 10 * 8,
         LocalBytesVerdict{QStringLiteral("This download is incomplete — 7036874417766 of 8796093022208 MB. ")
                               + kFetchAgain,
                           QStringLiteral("file_on_disk=partial")}},
        {true, 0, 0,
         LocalBytesVerdict{QStringLiteral("This download is empty. ") + kFetchAgain, QStringLiteral("file_on_disk=empty")}},
        {true, std::nullopt, 0,
         LocalBytesVerdict{QStringLiteral("This download is empty. ") + kFetchAgain, QStringLiteral("file_on_disk=empty")}},
        {true, 734003200, 0,
         LocalBytesVerdict{QStringLiteral("This download is empty — 0 of 700 MB. ") + kFetchAgain,
                           QStringLiteral("file_on_disk=empty")}},
        {true, 1, -5,
         LocalBytesVerdict{QStringLiteral("This download is empty — 0 of 1 MB. ") + kFetchAgain,
                           QStringLiteral("file_on_disk=empty")}},
    };
    for (const auto &c : cases) {
        const auto verdict = judgeLocalBytes(c.exists, c.expected, c.length);
        // Both sides must agree on whether there is a verdict before either is dereferenced below.
        ASSERT_EQ(verdict.has_value(), c.verdict.has_value()) << c.length;
        if (verdict) {
            EXPECT_EQ(verdict->message, c.verdict->message);
            EXPECT_EQ(verdict->detail, c.verdict->detail);
        }
    }
}

TEST(LocalIntegrity, GiveUpComplaints)
{
    // A file that is gone gets this complaint even though it is flagged as readable, and its size
    // is not mentioned.
    EXPECT_EQ(localGiveUpComplaint(false, true, 5000000),
              QStringLiteral("This download is no longer on disk. ") + kFetchAgain);
    EXPECT_EQ(localGiveUpComplaint(true, true, 734003200),
              QStringLiteral("This downloaded file would not play — 700 MB on disk. ") + kFetchAgain);
    // Only the readable flag differs from the case above; the size is left out, since here access
    // is the problem and not the content.
    EXPECT_EQ(localGiveUpComplaint(true, false, 734003200),
              QStringLiteral("This app can no longer read this download — that happens after the app is removed and "
                             "installed again. ")
                  + kFetchAgain);
}

TEST(LocalEpisodeRun, StepsWithinTheRunOnly)
{
    // The last entry belongs to another season. Stepping goes by position in this list, so it
    // crosses from S01E02 to S02E01 without looking at the labels.
    const QList<LocalEpisode> episodes{
        {QStringLiteral("S01E01"), QStringLiteral("/d/a.mkv"), QStringLiteral("a.mkv")},
        {QStringLiteral("S01E02"), QStringLiteral("/d/b.mkv"), QStringLiteral("b.mkv")},
        {QStringLiteral("S02E01"), QStringLiteral("/d/c.mkv"), QStringLiteral("c.mkv")},
    };
    // A step may be longer than one, but it must land inside the list. It neither wraps nor stops
    // at the edge: 0 + 3 is past the last index, 2, and gives nothing.
    const struct {
        int index;
        int delta;
        std::optional<int> to;
    } cases[] = {
        {0, 1, 1}, {1, 1, 2}, {2, 1, std::nullopt}, {2, -1, 1}, {0, -1, std::nullopt}, {0, 2, 2}, {0, 3, std::nullopt},
    };
    for (const auto &c : cases) {
        const LocalEpisodeRun run{episodes, c.index};
        const auto next = run.step(c.delta);
        ASSERT_EQ(next.has_value(), c.to.has_value()) << c.index << " " << c.delta;
        if (next) {
            EXPECT_EQ(next->index, *c.to);
            // The new run carries the whole list, so it can be stepped again in either direction.
            EXPECT_EQ(next->episodes, episodes);
        }
    }
    EXPECT_FALSE(LocalEpisodeRun{}.step(0).has_value()); // an empty run has nothing to play
}

TEST(LocalEpisodeRun, IdentityOfALabel)
{
    // The label must match from end to end: a capital S with at most three digits, then a capital
    // E with at most four. The season keeps its text, so S01 and S1 give different keys, while the
    // episode becomes a number and 0004 reads 4. The row with a line break matters because "$" in
    // a regular expression also matches just before a final newline.
    const struct {
        std::optional<QString> label;
        std::optional<LocalEpisodeIdentity> identity;
    } cases[] = {
        {QStringLiteral("S01E03"), LocalEpisodeIdentity{QStringLiteral("local:S01"), 3}},
        {QStringLiteral("S1E10"), LocalEpisodeIdentity{QStringLiteral("local:S1"), 10}},
        {QStringLiteral("S001E0004"), LocalEpisodeIdentity{QStringLiteral("local:S001"), 4}},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("s01e03"), std::nullopt},
        {QStringLiteral("S01E03 "), std::nullopt},
        {QStringLiteral(" S01E03"), std::nullopt},
        {QStringLiteral("S01E03\n"), std::nullopt},
        {QStringLiteral("S0001E01"), std::nullopt},
        {QStringLiteral("S01E00001"), std::nullopt},
        {QStringLiteral("S01 E03"), std::nullopt},
        {QString::fromUtf8("S\u0661E\u0662"), std::nullopt}, // digits other than 0-9
    };
    for (const auto &c : cases)
        EXPECT_EQ(localEpisodeIdentity(c.label), c.identity) << c.label.value_or(QStringLiteral("<none>")).toStdString();
}
