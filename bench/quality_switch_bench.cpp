// Switching quality while a film plays, to the first frame of the new file:
// the player screen's engine (PlayerScreenState::switchQuality: the claim
// over loopback, the old session closed, the new file opened where the old
// one was) drawing through a VideoView, beside the floor of a bare
// MpvPlayer + VideoView that plays the same first file and then opens the
// new one at that same position, in the same window. Both count to the
// first window frame drawn once libmpv reports the new file's picture size
// and the view has a picture of it. Runs alternate; the medians and their
// ratio are printed.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_quality_switch_bench [runs]
#include "bench_support.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "player_screen_state.h"
#include "test_service.h"
#include "video_view.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

namespace {

constexpr int kSwitchBenchWidth = 1280;
constexpr int kSwitchBenchHeight = 720;
// How far the first file plays before the switch.
constexpr double kSwitchBenchPlayFor = 3.0;
// The picture height of the file switched to (clip-360.mp4).
constexpr int kSwitchBenchNewHeight = 360;
constexpr int kSwitchBenchTimeoutMs = 15000;
// Measuring stops after this long; the medians of the runs made are printed.
constexpr qint64 kSwitchBenchBudgetMs = 90000;

bool spinSwitchBench(const std::function<bool()> &done)
{
    return qvbench::spinUntil(done, kSwitchBenchTimeoutMs);
}

std::unique_ptr<QQuickWindow> switchBenchWindow()
{
    return qvbench::shownWindow(kSwitchBenchWidth, kSwitchBenchHeight);
}

VideoView *switchBenchView(QQuickWindow *window, MpvPlayer *player)
{
    auto *view = new VideoView;
    view->setParentItem(window->contentItem());
    view->setSize(QSizeF(kSwitchBenchWidth, kSwitchBenchHeight));
    view->setPlayer(player);
    return view;
}

qv::StreamOption switchBenchOption(qint64 messageId, const QString &name, const QString &resolution)
{
    qv::StreamOption o;
    o.channelId = 9001;
    o.messageId = messageId;
    o.name = name;
    o.sizeBytes = 6442895;
    o.resolutionLabel = resolution;
    return o;
}

// Waits for the first frame of the new file on screen: libmpv reports its
// picture size, the view has a picture, and the window swaps one more frame.
bool switchBenchNewPicture(QQuickWindow *window, MpvPlayer *player, VideoView *view, const int &starts, int before)
{
    int swaps = 0;
    const QMetaObject::Connection counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swaps] { ++swaps; }, Qt::DirectConnection);
    std::optional<int> shownAt;
    const bool drawn = spinSwitchBench([&] {
        if (!shownAt && starts > before && player->videoParams().height == kSwitchBenchNewHeight && view->hasPicture())
            shownAt = swaps;
        return shownAt && swaps > *shownAt;
    });
    QObject::disconnect(counting);
    return drawn;
}

struct SwitchRun {
    double ms = 0;
    double at = 0; // where the new file opened
};

// One switch: the film plays its 720p copy (clip-720.mp4) for a few seconds,
// then switches to the 360p one (clip-360.mp4); ms from switchQuality() to
// the first frame of the new file.
std::optional<SwitchRun> switchRun(QQuickWindow *window)
{
    qv::PlayerOpenArgs args;
    args.contentId = 101;
    args.title = QStringLiteral("The Lighthouse Keeper");
    args.startOver = true;
    args.options = {switchBenchOption(1011, QStringLiteral("Clip.720p.mp4"), QStringLiteral("720p")),
                    switchBenchOption(1012, QStringLiteral("Clip.360p.mp4"), QStringLiteral("360p"))};
    auto state = std::make_unique<qv::PlayerScreenState>(args);
    MpvPlayer *player = state->player();
    VideoView *view = switchBenchView(window, player);
    int starts = 0;
    QObject::connect(player, &MpvPlayer::fileStarted, view, [&starts] { ++starts; });
    std::optional<SwitchRun> run;
    state->begin();
    if (spinSwitchBench([&] { return view->isRenderReady(); })) {
        state->videoReady();
        if (spinSwitchBench([&] {
                return view->hasPicture() && player->isPlaying() && player->position() >= kSwitchBenchPlayFor;
            })) {
            const int before = starts;
            QElapsedTimer clock;
            clock.start();
            const double at = player->position();
            state->switchQuality(1);
            if (switchBenchNewPicture(window, player, view, starts, before))
                run = SwitchRun{double(clock.nsecsElapsed()) / 1e6, at};
        }
    }
    delete view;
    state->dispose();
    state.reset();
    QCoreApplication::processEvents();
    return run;
}

void runSwitchBenchOpen(QCoro::Task<> opening)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
    }(std::move(opening));
}

// The floor: a bare MpvPlayer + VideoView plays the first file for as long,
// then opens the new one where the switch opened it; ms from open() to the
// first frame of the new file.
std::optional<double> floorRun(QQuickWindow *window, const QString &first, const QString &next, double at)
{
    auto *player = new MpvPlayer(nullptr, {{QStringLiteral("ao"), QStringLiteral("null")}});
    VideoView *view = switchBenchView(window, player);
    int starts = 0;
    QObject::connect(player, &MpvPlayer::fileStarted, view, [&starts] { ++starts; });
    std::optional<double> ms;
    if (spinSwitchBench([&] { return view->isRenderReady(); })) {
        runSwitchBenchOpen(player->open(first, 0, true));
        if (spinSwitchBench([&] {
                return view->hasPicture() && player->isPlaying() && player->position() >= kSwitchBenchPlayFor;
            })) {
            const int before = starts;
            QElapsedTimer clock;
            clock.start();
            runSwitchBenchOpen(player->open(next, at, true));
            if (switchBenchNewPicture(window, player, view, starts, before))
                ms = double(clock.nsecsElapsed()) / 1e6;
        }
    }
    delete view;
    player->dispose();
    delete player;
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the screen reads and writes the client's stores.
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 7;
    auto loading = MpvLibrary::load();
    if (!QCoro::waitFor(std::move(loading))) {
        out << "quality switch bench: the player cannot load libmpv\n";
        return 1;
    }
    qvtest::TestService service;
    if (!service.start()) {
        out << "quality switch bench: the test service did not start\n";
        return 1;
    }
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    // No sound device under a bench display; the picture is drawn for real.
    qv::PlayerScreenState::setPlayerOptionsForTest({{QStringLiteral("ao"), QStringLiteral("null")}});
    const QString first = service.origin() + QStringLiteral("/media/clip-720.mp4");
    const QString next = service.origin() + QStringLiteral("/media/clip-360.mp4");

    QElapsedTimer budget;
    budget.start();
    // One of each first, unmeasured: libmpv's own start-up costs.
    {
        auto window = switchBenchWindow();
        const std::optional<SwitchRun> warm = switchRun(window.get());
        floorRun(window.get(), first, next, warm ? warm->at : kSwitchBenchPlayFor);
    }
    std::vector<double> floor, switched;
    for (int i = 0; i < runs && budget.elapsed() < kSwitchBenchBudgetMs; ++i) {
        auto window = switchBenchWindow();
        const std::optional<SwitchRun> s = switchRun(window.get());
        const std::optional<double> f = s ? floorRun(window.get(), first, next, s->at) : std::nullopt;
        window.reset();
        QCoreApplication::processEvents();
        if (s && f) {
            switched.push_back(s->ms);
            floor.push_back(*f);
        }
        out << QStringLiteral("  run %1: switch %2, floor %3\n")
                   .arg(i + 1)
                   .arg(s ? QStringLiteral("%1 ms (at %2 s)").arg(s->ms, 0, 'f', 1).arg(s->at, 0, 'f', 2)
                          : QStringLiteral("no picture"))
                   .arg(f ? QStringLiteral("%1 ms").arg(*f, 0, 'f', 1) : QStringLiteral("no picture"));
        out.flush();
    }
    const double f = qvbench::median(floor);
    const double s = qvbench::median(switched);
    out << QStringLiteral("quality switch to the new file's first picture, medians of %1 runs at %2x%3:\n")
               .arg(switched.size()).arg(kSwitchBenchWidth).arg(kSwitchBenchHeight);
    out << QStringLiteral("  floor (bare MpvPlayer + VideoView opening it): %1 ms\n").arg(f, 0, 'f', 1);
    out << QStringLiteral("  PlayerScreenState switch:                   %1 ms\n").arg(s, 0, 'f', 1);
    out << QStringLiteral("  ratio: %1 (target at most 1.1)\n").arg(f > 0 ? s / f : 0, 0, 'f', 2);
    out.flush();
    qv::PlayerScreenState::setPlayerOptionsForTest({});
    return floor.empty() || switched.empty() ? 1 : 0;
}
