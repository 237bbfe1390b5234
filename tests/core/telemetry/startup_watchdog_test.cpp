/*
 * Tests the guard over program start: it reports when no picture appears within ten seconds of
 * arming, and stops waiting for launch work after five. Faults pass through QoeFault into the
 * error box, so the fixture starts the box first and reads the results from its queue. A stage
 * name, set by bound() or setStage(), travels along in the fault's facts. Timers run on the
 * virtual clock, while the one case with a real frame also needs the event loop.
 */
#include "startup_watchdog.h"
#include "telemetry_fixture.h"

#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QCoro/QCoroSignal>

using namespace qv;

namespace {

class StartupWatchdogTest : public TelemetryTest {
protected:
    void SetUp() override
    {
        TelemetryTest::SetUp();
        ErrorBox::init();
        // init() found no spool: remember the folder by spooling once.
        ErrorBox::flushToDiskNow();
    }
    void TearDown() override
    {
        // The watchdog keeps static state, so it is reset after each case, before the base class
        // takes down what it runs on.
        StartupWatchdog::resetForTest();
        TelemetryTest::TearDown();
    }

    // Other reports can land in the same queue, such as critical messages from Qt, so the checks
    // look at startup faults alone.
    QStringList startupFaults() const
    {
        QStringList out;
        for (const QString &m : messages())
            if (m.startsWith(QLatin1String("qoe/startup: ")))
                out << m;
        return out;
    }
};

// A task that waits on the clock; with the virtual clock it only ends when
// the test advances far enough.
QCoro::Task<> takes(qint64 ms, bool *finished)
{
    // The flag is written through a pointer after the wait, so the variable has to outlive the
    // task.
    co_await sleepFor(ms);
    *finished = true;
}

QCoro::Task<> fails()
{
    // Suspends first, so the failure comes while bound() is already waiting.
    co_await sleepFor(100);
    throw std::runtime_error("download folder missing");
}

} // namespace

TEST(StartupWatchdogTokenise, Table)
{
    // Text is trimmed and lowercased, and a colon becomes a plus. Blank text, more than 32
    // characters, or a character outside the accepted set gives "other", so free text from the
    // environment never gets into a report.
    const struct {
        QString in;
        const char *out;
    } cases[] = {
        {QStringLiteral("  Wayland "), "wayland"},
        {QStringLiteral("ubuntu:GNOME"), "ubuntu+gnome"},
        {QStringLiteral("x11"), "x11"},
        {QStringLiteral("a.b_c-d+e"), "a.b_c-d+e"},
        {QString(32, QLatin1Char('a')), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {QString(33, QLatin1Char('a')), "other"},
        {QStringLiteral(""), "other"},
        {QStringLiteral("   "), "other"},
        {QStringLiteral("two words"), "other"},
        {QStringLiteral("a/b"), "other"},
        {QStringLiteral("caf\u00e9"), "other"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartupWatchdog::tokenise(c.in), QString::fromLatin1(c.out)) << c.in.toStdString();
}

TEST(StartupWatchdogFacts, FromEnvironment)
{
    QProcessEnvironment env;
    // With nothing set, just the platform and the appimage answer remain; the other facts are left
    // out, not shown as empty.
    EXPECT_EQ(StartupWatchdog::factsFrom(env, QString(), QString()), QStringLiteral("platform=linux appimage=no"));

    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    // Being present is enough for APPIMAGE, even with an empty value. A blank GDK_BACKEND on the
    // next line is left out entirely instead of becoming "other".
    env.insert(QStringLiteral("APPIMAGE"), QString());
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("  "));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    EXPECT_EQ(StartupWatchdog::factsFrom(env, QStringLiteral("resumed"), QStringLiteral("runapp")),
              QStringLiteral("platform=linux stage=runapp life=resumed session=wayland desktop=ubuntu+gnome "
                             "appimage=yes swrast=yes"));

    // "0" means off, so the swrast fact disappears. The slash in the next value is not accepted,
    // which turns gdk into "other".
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("0"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11/odd"));
    EXPECT_EQ(StartupWatchdog::factsFrom(env, QStringLiteral(" "), QStringLiteral("prewarm")),
              QStringLiteral("platform=linux stage=prewarm session=wayland desktop=ubuntu+gnome appimage=yes gdk=other"));
}

TEST_F(StartupWatchdogTest, NothingBuiltReportsNoFirstFrameAndWritesTheSpool)
{
    QQuickWindow window; // never shown: no frame is ever built
    StartupWatchdog::setStage(QStringLiteral("runapp"));
    StartupWatchdog::arm(&window);
    StartupWatchdog::arm(&window); // arms once
    // Checks both sides of the limit: nothing at 9,999 ms, one fault at 10,000. A second arm()
    // that took effect would show up as a second fault.
    clock->advance(9999);
    EXPECT_TRUE(startupFaults().isEmpty());
    clock->advance(1);
    ASSERT_EQ(startupFaults().size(), 1);
    EXPECT_TRUE(startupFaults().first().startsWith(
        QLatin1String("qoe/startup: startup_no_first_frame (platform=linux stage=runapp ")))
        << startupFaults().first().toStdString();
    EXPECT_TRUE(StartupWatchdog::hasFired());

    // The report reached the spool synchronously, before any event ran.
    const QJsonArray spooled = spoolEvents();
    ASSERT_EQ(spooled.size(), 1);
    EXPECT_EQ(spooled.first().toObject().value(QStringLiteral("message")).toString(), startupFaults().first());

    // The watchdog fires once: another minute adds no report.
    clock->advance(60000);
    EXPECT_EQ(startupFaults().size(), 1);
}

TEST_F(StartupWatchdogTest, BuiltButNotDrawnReportsNoRaster)
{
    QQuickWindow window;
    StartupWatchdog::arm(&window);
    // A frame was built but never reached the screen, so the fault names the raster step and not
    // the missing first frame.
    StartupWatchdog::noteFrameBuilt();
    clock->advance(10000);
    ASSERT_EQ(startupFaults().size(), 1);
    EXPECT_TRUE(startupFaults().first().startsWith(QLatin1String("qoe/startup: startup_no_raster (platform=linux")));
}

TEST_F(StartupWatchdogTest, ATimelyFrameReportsNothing)
{
    QQuickWindow window;
    window.resize(200, 120);
    window.setColor(Qt::black);
    // Attached before show(), so the first frame cannot slip past.
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    StartupWatchdog::arm(&window);
    StartupWatchdog::noteRootViewShown(&window);
    window.show();
    // A real frame drawn by the scene graph (under Xvfb); the watchdog hears
    // about it through a queued call, so spin the loop until it settles.
    ASSERT_TRUE(swapped.wait(10000));
    // No pending timer means that the watchdog has stood down. Advancing the clock sooner could
    // fire it before the queued call arrives.
    QTRY_COMPARE_WITH_TIMEOUT(clock->pendingTimers(), 0, 5000);
    clock->advance(20000);
    EXPECT_TRUE(startupFaults().isEmpty());
    EXPECT_FALSE(StartupWatchdog::hasFired());
}

TEST_F(StartupWatchdogTest, BoundGivesUpOnAHangingTaskAfterFiveSeconds)
{
    bool hangingDone = false, quickDone = false, boundDone = false;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(takes(3600000, &hangingDone));
    tasks.push_back(takes(1000, &quickDone));
    // The coroutine reaches its captures through the lambda object, so the lambda needs a name and
    // has to live as long as the task does.
    auto body = [&]() -> QCoro::Task<> {
        co_await StartupWatchdog::bound(std::move(tasks));
        boundDone = true;
    };
    // The body runs at once up to its first wait, so the stage is already "prewarm" here, before
    // the clock has moved.
    auto run = body();
    EXPECT_EQ(StartupWatchdog::stage(), QStringLiteral("prewarm"));
    // The quick task ended at 1,000 ms, but bound() goes on waiting for the other one until the
    // five seconds are over.
    clock->advance(4999);
    EXPECT_TRUE(quickDone);
    EXPECT_FALSE(boundDone);
    clock->advance(1);
    EXPECT_TRUE(boundDone);
    EXPECT_FALSE(hangingDone);
    EXPECT_EQ(StartupWatchdog::stage(), QStringLiteral("prewarm_timeout"));
    EXPECT_TRUE(logLines.contains(QStringLiteral(
        "[startup] launch work outran 5s; painting now and letting it finish behind the first frame")));

    // The slow task finishes behind the first frame; a later fault carries
    // the stage main set afterwards.
    StartupWatchdog::setStage(QStringLiteral("runapp"));
    // The hanging task was not cancelled by the time-out: it is still there and runs to its end
    // once the clock passes its hour.
    clock->advance(3600000);
    EXPECT_TRUE(hangingDone);
    QQuickWindow window;
    StartupWatchdog::arm(&window);
    clock->advance(10000);
    ASSERT_EQ(startupFaults().size(), 1);
    EXPECT_TRUE(startupFaults().first().contains(QLatin1String(" stage=runapp ")));
}

TEST_F(StartupWatchdogTest, BoundLogsAFailureAndReturns)
{
    bool slowDone = false, boundDone = false;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(takes(3000, &slowDone));
    tasks.push_back(fails());
    auto body = [&]() -> QCoro::Task<> {
        co_await StartupWatchdog::bound(std::move(tasks));
        boundDone = true;
    };
    // The failure at 100 ms ends the wait although the other task needs 3,000. It is logged and
    // not thrown on, so the line after co_await still runs.
    auto run = body();
    advance(100);
    EXPECT_TRUE(boundDone);
    EXPECT_TRUE(logLines.contains(QStringLiteral("[startup] launch work failed: download folder missing")));
    // The time-out is what changes the stage, so after a failure it is still "prewarm".
    EXPECT_EQ(StartupWatchdog::stage(), QStringLiteral("prewarm"));

    // Quick work ends the wait at once, without the time-out.
    boundDone = false;
    std::vector<QCoro::Task<>> quick;
    quick.push_back(takes(10, &slowDone));
    auto quickBody = [&]() -> QCoro::Task<> {
        co_await StartupWatchdog::bound(std::move(quick));
        boundDone = true;
    };
    auto again = quickBody();
    advance(10);
    EXPECT_TRUE(boundDone);
    EXPECT_EQ(StartupWatchdog::stage(), QStringLiteral("prewarm"));
}
