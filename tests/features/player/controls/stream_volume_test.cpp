// The system volume against a real sound server: a private pulseaudio
// daemon (null sink, socket in a temporary folder) with libmpv playing to
// it. The controls read this program's stream level through "ao-volume" and
// set it there, leaving the sink's own level (the machine's) alone.
#include "../player_test_support.h"

#include "desktop_controls_link.h"
#include "player_controls_state.h"
#include "system_volume.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

class StreamVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!playertest::haveMedia())
            GTEST_SKIP() << "test media missing";
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            GTEST_SKIP() << "pulseaudio and pactl are not installed (scripts/setup installs them)";
        socket = dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=qvnull"),
                      QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
        // A daemon that cannot start here (no permission, no runtime
        // support) is a reason to skip, not a failure of the client.
        if (!daemon.waitForStarted(10000))
            GTEST_SKIP() << "pulseaudio did not start";
        if (!playertest::spinUntil([&] { return pactl({QStringLiteral("info")}).contains("Server String"); }, 15000))
            GTEST_SKIP() << "pulseaudio did not answer: " << daemon.readAll().toStdString();
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("PULSE_SERVER");
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000))
                daemon.kill();
        }
    }
    QByteArray pactl(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QStringLiteral("unix:") + socket} + args);
        if (!p.waitForFinished(5000))
            return {};
        return p.readAllStandardOutput();
    }
    // The first volume percentage in pactl's text.
    static int percentIn(const QByteArray &text)
    {
        const auto match = QRegularExpression(QStringLiteral("Volume:[^\\n]*?(\\d+)%")).match(QString::fromUtf8(text));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    QTemporaryDir dir;
    QString socket;
    QProcess daemon;
};

} // namespace

TEST_F(StreamVolumeTest, ReadsAndSetsThisProgramsStreamAndLeavesTheSinkAlone)
{
    MpvPlayer player(nullptr, {{QStringLiteral("ao"), QStringLiteral("pulse")}, {QStringLiteral("vo"), QStringLiteral("null")}});
    DesktopControlsLink link;
    PlayerControlsState controls;
    controls.setPlayer(&player);
    controls.setLink(&link);
    const auto opened = playertest::run(player.open(playertest::media("clip-360.mp4")));
    ASSERT_FALSE(opened.error) << opened.error->toStdString();
    // Once audio output runs, the stream's level is read.
    ASSERT_TRUE(playertest::spinUntil([&] { return percentIn(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})) >= 0; }));
    const std::optional<double> level = MpvStreamVolume::levelOf(player.playerProperty(QStringLiteral("ao-volume")));
    ASSERT_TRUE(level.has_value());
    ASSERT_TRUE(playertest::spinUntil([&] { return std::abs(controls.volume() - *level) < 0.001; }));

    controls.setVolume(0.4);
    ASSERT_TRUE(playertest::spinUntil(
        [&] { return percentIn(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})) == 40; }))
        << pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).toStdString();
    EXPECT_EQ(percentIn(pactl({QStringLiteral("get-sink-volume"), QStringLiteral("qvnull")})), 100);
    // No fallback: libmpv's own volume stays at 100.
    EXPECT_DOUBLE_EQ(player.playerProperty(QStringLiteral("volume")).toDouble(), 100.0);
    controls.dispose();
    player.dispose();
}
