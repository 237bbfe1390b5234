/*
 * Checks how libmpv enters the process at run time: absent until asked for, opened once for
 * overlapping callers, and, if opening fails, giving one reason that reaches the players and the
 * view alike. The dynamic linker's own list tells whether it is mapped, and a temporary log sink
 * counts how often loading was reported. The first test ends with the library loaded while the
 * others need it absent at their start, so they depend on not sharing a process in which it is
 * already open.
 */
#include "core/utils/log.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "player_test_support.h"
#include "video_view.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <link.h>

#include <cstring>

using namespace playertest;

namespace {

// Whether libmpv is mapped into this process at all.
bool libmpvMapped()
{
    bool found = false;
    // The linker takes a plain C callback, so the lambda cannot capture, and the result travels
    // through the data pointer.
    dl_iterate_phdr([](dl_phdr_info *info, size_t, void *data) {
        // The slash ties the match to the start of a file name, and the open end admits version
        // suffixes such as "/libmpv.so.2".
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/libmpv.so")) {
            *static_cast<bool *>(data) = true;
            // A non-zero result ends the walk at the first match.
            return 1;
        }
        return 0;
    }, &found);
    return found;
}

// Collects the log lines of one test.
struct LogLines {
    LogLines()
    {
        // The sink holds this object's address, so a LogLines must stay where it was built. The
        // destructor puts the former sink back before the list is destroyed.
        previous = qv::setLogSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { qv::setLogSink(std::move(previous)); }
    int count(const QString &start) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }
    QStringList lines;
    qv::LogSink previous;
};

} // namespace

TEST(MpvLibrary, IsOpenedOnlyWhenLoadedAndOnceForConcurrentCallers)
{
    // Nothing of App links libmpv: the process starts without it.
    ASSERT_FALSE(libmpvMapped());
    EXPECT_FALSE(MpvLibrary::isLoaded());
    EXPECT_EQ(MpvLibrary::api(), nullptr);

    LogLines log;
    // Both loads start before either is awaited, so the second can arrive while the first is under
    // way. The single log line below shows they shared one opening.
    auto first = start(MpvLibrary::load());
    auto second = start(MpvLibrary::load());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    ASSERT_FALSE(first->error);
    EXPECT_TRUE(first->value.toBool()) << MpvLibrary::errorString().toStdString();
    EXPECT_TRUE(second->value.toBool());
    EXPECT_EQ(log.count(QStringLiteral("[player] media engine loaded in ")), 1) << log.lines.join(u'\n').toStdString();

    EXPECT_TRUE(libmpvMapped());
    ASSERT_TRUE(MpvLibrary::isLoaded());
    const MpvApi *api = MpvLibrary::api();
    ASSERT_NE(api, nullptr);
// Expanded once per function in the table. EXPECT, unlike ASSERT, carries on, so one run names all
// the functions that did not resolve.
#define QV_CHECK_RESOLVED(name) EXPECT_NE(api->name, nullptr) << #name;
    QV_MPV_FUNCTIONS(QV_CHECK_RESOLVED)
#undef QV_CHECK_RESOLVED
    EXPECT_TRUE(MpvLibrary::errorString().isEmpty());

    // Later callers get the open library at once.
    auto later = MpvLibrary::load();
    // Checked before run gets a chance to wait: the result must already be there when load
    // returns.
    EXPECT_TRUE(later.isReady());
    EXPECT_TRUE(run(std::move(later)).value.toBool());
    EXPECT_EQ(log.count(QStringLiteral("[player] media engine loaded in ")), 1);
}

TEST(MpvLibrary, APlayerMadeBeforeTheLibraryIsOpenWaitsForIt)
{
    if (!haveMedia())
        GTEST_SKIP() << "test media missing in " QV_TEST_MEDIA_DIR;
    ASSERT_FALSE(MpvLibrary::isLoaded());
    MpvPlayer player(nullptr, testOptions());
    QSignalSpy started(&player, &MpvPlayer::started);
    QSignalSpy changes(&player, &MpvPlayer::propertyChanged);
    // Invalid with an empty error means still waiting; a failed player is invalid with a reason.
    EXPECT_FALSE(player.isValid());
    EXPECT_TRUE(player.errorString().isEmpty());
    EXPECT_FALSE(player.doubleProperty(QStringLiteral("volume")));
    // Asked for before the handle exists, observed once it does.
    player.observeProperty(QStringLiteral("volume"));

    // The test never calls load itself, so the player has to bring the library in before this open
    // can finish.
    const Outcome opened = run(player.open(media("clip-360.mp4")));
    ASSERT_FALSE(opened.error) << opened.error->toStdString();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(player.isValid());
    ASSERT_TRUE(spinUntil([&] { return player.position() > 0.3; }));

    ASSERT_EQ(player.setDoubleProperty(QStringLiteral("volume"), 42), 0);
    EXPECT_TRUE(spinUntil([&] {
        // Observing may first report the volume already in force, so the whole list is searched
        // for 42 and not just one entry.
        for (const QList<QVariant> &change : changes) {
            if (change.at(0).toString() == QStringLiteral("volume") && change.at(1).toDouble() == 42)
                return true;
        }
        return false;
    }));
}

// A library that is not there, and one that is not libmpv.
class MissingLibraryTest : public ::testing::TestWithParam<std::pair<const char *, int>> {};

TEST_P(MissingLibraryTest, PlayersFailWithTheReasonAndNothingCrashes)
{
    // Has to come before the first player or load, which would otherwise open the real library.
    MpvLibrary::setLibraryNameForTesting(QString::fromLatin1(GetParam().first), GetParam().second);
    LogLines log;

    // Made while the library is still being opened...
    auto early = std::make_unique<MpvPlayer>(nullptr, testOptions());
    QSignalSpy failed(early.get(), &PlayerBackend::failed);
    VideoView view;
    view.setPlayer(early.get());
    // The braces make an initializer_list whose array lives as long as the variable, so both
    // handles stay usable in the loop.
    auto loads = {start(MpvLibrary::load()), start(MpvLibrary::load())};
    const Outcome opened = run(early->open(QStringLiteral("/tmp/clip.mp4")));
    for (const auto &load : loads) {
        ASSERT_TRUE(spinUntil([&] { return load->done; }));
        EXPECT_FALSE(load->value.toBool());
    }

    const QString error = MpvLibrary::errorString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("media engine unavailable: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().first))) << error.toStdString();
    EXPECT_FALSE(MpvLibrary::isLoaded());
    EXPECT_EQ(MpvLibrary::api(), nullptr);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(*opened.error, error);
    EXPECT_EQ(early->errorString(), error);
    // The signal may come through the event loop later than the open's own error, hence the wait.
    ASSERT_TRUE(spinUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), error);
    EXPECT_EQ(view.errorString(), error);
    EXPECT_FALSE(view.isRenderReady());

    // ...and made after it failed.
    MpvPlayer late(nullptr, testOptions());
    EXPECT_EQ(late.errorString(), error);
    EXPECT_FALSE(late.isValid());
    for (const Outcome &outcome : {run(late.play()), run(late.command({QStringLiteral("stop")})),
                                   run(late.open(QStringLiteral("/tmp/clip.mp4")))}) {
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, error);
    }
    EXPECT_FALSE(late.playerProperty(QStringLiteral("pause")).isValid());
    // libmpv reports errors as negative codes, and the player keeps to that even without the
    // library.
    EXPECT_LT(late.setFlagProperty(QStringLiteral("pause"), true), 0);
    // The player goes before the view that shows it, and the view must then hold null, not a
    // dangling pointer.
    early.reset();
    EXPECT_EQ(view.player(), nullptr);

    // Reported once, however many asked.
    EXPECT_EQ(log.count(QStringLiteral("[player] media engine unavailable: ")), 1) << log.lines.join(u'\n').toStdString();
    EXPECT_FALSE(libmpvMapped());
}

// The second pair names zlib, which can be opened but lacks libmpv's functions, so the failure
// comes at a later step than for a missing file.
INSTANTIATE_TEST_SUITE_P(Libraries, MissingLibraryTest,
                         ::testing::Values(std::pair<const char *, int>{"qv-no-such-media-engine", 2},
                                           std::pair<const char *, int>{"z", 1}),
                         [](const auto &info) {
                             // GoogleTest allows no hyphens in these names, so the library name
                             // cannot serve. A third value would also become "NotLibmpv" and
                             // clash, so it needs a name of its own here.
                             return info.index == 0 ? std::string("Absent") : std::string("NotLibmpv");
                         });
