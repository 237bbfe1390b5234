// The overlay controls, the key scope and the panels in a real window under
// Xvfb over real libmpv playing the generated clip: what they show, what
// pointer and key input do, and screenshots of the main states.
#include "../player_test_support.h"
#include "../../../core/widgets/widget_test_support.h"

#include "app_fonts.h"
#include "app_theme.h"
#include "desktop_controls_link.h"
#include "player_controls_state.h"
#include "player_keys.h"
#include "video_view.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtGui/QPointingDevice>
#include <QtGui/QStyleHints>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

const char *const kControlsScene = R"QML(
import QtQuick
import QtQuick.Controls
import Quorvane

Item {
    id: root
    property var player: null
    property var link: null
    property real rate: 1.0
    property bool episode: false
    property bool armed: false
    property string fit: "Filling the screen"
    property string fitDetail: ""
    property int fullscreens: 0
    property var chrome: []
    width: 960
    height: 540

    VideoView {
        anchors.fill: parent
        player: root.player
    }
    PlayerControls {
        objectName: "controls"
        anchors.fill: parent
        player: root.player
        link: root.link
        title: root.episode ? "S2 E4 · The Lighthouse Keeper" : "The Lighthouse Keeper"
        hasQuality: true
        hasEpisodes: root.episode
        hasPrevEpisode: root.episode
        hasNextEpisode: root.episode
        sleepTimerArmed: root.armed
        fitLabel: root.fit
        fitDetail: root.fitDetail
        rate: root.rate
        onFullscreenToggleRequested: root.fullscreens++
        onChromeChanged: (shown) => root.chrome = root.chrome.concat([shown])
    }
}
)QML";

class ControlsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!playertest::haveMedia())
            GTEST_SKIP() << "test media missing";
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        loadAppFonts();
        installAppTheme();
    }
    void TearDown() override
    {
        scene.reset();
        if (player)
            player->dispose();
        delete player;
    }
    // The controls over the playing clip (paused at `at` unless playing).
    bool load(QSize size = {960, 540}, bool play = false, double at = 6)
    {
        player = new MpvPlayer(nullptr, playertest::viewTestOptions());
        scene = std::make_unique<Scene>();
        if (!scene->load(kControlsScene, size))
            return false;
        scene->root->setSize(size);
        scene->root->setProperty("link", QVariant::fromValue<QObject *>(&link));
        scene->root->setProperty("player", QVariant::fromValue<QObject *>(player));
        // Media opens once the view's render context exists.
        auto *video = scene->root->findChild<VideoView *>();
        if (!video || !spinUntil([&] { return video->isRenderReady(); }, 20000)) {
            ADD_FAILURE() << "no render context";
            return false;
        }
        const auto opened = playertest::run(player->open(playertest::media("clip-720.mp4"), at, play));
        if (opened.error) {
            ADD_FAILURE() << opened.error->toStdString();
            return false;
        }
        return spinUntil([&] { return player->duration() > 0 && player->position() >= at - 0.5; }, 20000);
    }
    PlayerControlsState *state() const
    {
        QQuickItem *c = scene->item("controls");
        return c ? c->property("controls").value<PlayerControlsState *>() : nullptr;
    }
    QQuickItem *named(const char *name) const
    {
        const auto all = findVisual(scene->root, QString::fromLatin1(name));
        return all.isEmpty() ? nullptr : all.first();
    }
    bool shows(const char *name) const
    {
        QQuickItem *item = named(name);
        if (!item || !item->isVisible())
            return false;
        for (QQuickItem *p = item; p; p = p->parentItem())
            if (p->opacity() <= 0.01)
                return false;
        return true;
    }
    QPoint centreOf(const char *name) const
    {
        QQuickItem *item = named(name);
        EXPECT_TRUE(item) << name;
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    void click(const char *name)
    {
        QTest::mouseClick(scene->window.get(), Qt::LeftButton, {}, centreOf(name));
        QCoreApplication::processEvents();
    }
    void settle(int ms = 350)
    {
        // Fades run on the animation clock: let them finish.
        QTest::qWait(ms);
    }
    void shoot(const char *name)
    {
        // The picture under the controls, once the view has drawn it.
        if (auto *video = scene->root->findChild<VideoView *>())
            spinUntil([&] { return video->hasPicture(); }, 5000);
        settle();
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/player-controls-%1.png").arg(QString::fromLatin1(name));
        QImage image;
        spinUntil([&] {
            image = scene->grab();
            return !image.isNull();
        });
        ASSERT_TRUE(image.save(path));
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    ScopedVirtualClock clock;
    DesktopControlsLink link;
    MpvPlayer *player = nullptr;
    std::unique_ptr<Scene> scene;
};

} // namespace

TEST_F(ControlsViewTest, ChromeOfAFilmAndOfAnEpisodeAndTheLockedState)
{
    ASSERT_TRUE(load());
    PlayerControlsState *s = state();
    ASSERT_TRUE(s);
    EXPECT_TRUE(shows("controlsTopBar"));
    EXPECT_TRUE(shows("actionQuality"));
    EXPECT_FALSE(shows("actionEpisodes"));
    EXPECT_FALSE(shows("actionPrev"));
    EXPECT_FALSE(shows("actionNext"));
    EXPECT_EQ(named("controlsPosition")->property("text").toString(), QStringLiteral("0:06"));
    const QString remaining = named("controlsRemaining")->property("text").toString();
    EXPECT_TRUE(remaining == QStringLiteral("0:14") || remaining == QStringLiteral("0:13")) << remaining.toStdString();
    shoot("film");

    scene->root->setProperty("episode", true);
    scene->root->setProperty("rate", 1.25);
    scene->root->setProperty("armed", true);
    EXPECT_TRUE(shows("actionEpisodes"));
    EXPECT_TRUE(shows("actionNext"));
    EXPECT_TRUE(shows("actionPrev"));
    shoot("episode");

    click("controlsLock");
    EXPECT_TRUE(s->locked());
    EXPECT_TRUE(shows("controlsUnlock"));
    EXPECT_FALSE(shows("controlsTopBar"));
    EXPECT_FALSE(scene->root->property("chrome").toList().isEmpty());
    EXPECT_FALSE(scene->root->property("chrome").toList().last().toBool());
    shoot("locked");
    click("controlsUnlock");
    EXPECT_FALSE(s->locked());
    EXPECT_TRUE(scene->root->property("chrome").toList().last().toBool());
}

TEST_F(ControlsViewTest, SizeGateShowsNothingBelow460By320)
{
    const struct { int w, h; bool shown; } sizes[] = {{450, 300, false}, {470, 300, true}, {450, 330, true}};
    ASSERT_TRUE(load({470, 330}));
    for (const auto &z : sizes) {
        scene->root->setSize(QSizeF(z.w, z.h));
        QCoreApplication::processEvents();
        EXPECT_EQ(named("controlsStack")->isVisible(), z.shown) << z.w << "x" << z.h;
    }
}

TEST_F(ControlsViewTest, ButtonTapsMakeOneSeekAndMouseDoubleClickTogglesFullScreen)
{
    ASSERT_TRUE(load({960, 540}, false, 2));
    // Each tap adds to the pending target (the 20 s clip is too short for
    // three forward taps): 12, then 2, then 12.
    click("controlsSeekForward");
    click("controlsSeekBack");
    click("controlsSeekForward");
    EXPECT_EQ(named("controlsSeekFlashText")->property("text").toString(), QStringLiteral("+10s"));
    shoot("tap-flash");
    EXPECT_NEAR(player->position(), 2.0, 0.05);  // nothing sought yet
    clock->advance(480);
    ASSERT_TRUE(spinUntil([&] { return std::abs(player->position() - 12.0) < 0.3; }))
        << "position " << player->position();

    // A mouse double click on the picture never seeks.
    clock->advance(1000);
    const QPoint picture(480, 200);
    QTest::mouseDClick(scene->window.get(), Qt::LeftButton, {}, picture);
    QCoreApplication::processEvents();
    clock->advance(1000);
    EXPECT_EQ(scene->root->property("fullscreens").toInt(), 1);
    EXPECT_NEAR(player->position(), 12.0, 0.3);

    // The seek bar takes no keyboard focus.
    click("controlsSeekBar");
    EXPECT_FALSE(named("controlsSeekBar")->hasActiveFocus());
}

TEST_F(ControlsViewTest, TouchDoubleTapsSeekAtOnceWithTheChromeHidden)
{
    // Taps pair up by the real time between their events: a busy machine
    // must not split a double tap in two (read when the tap handlers are
    // made), and the chrome's tap must stay apart from the pair.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1500);
    ASSERT_TRUE(load({960, 540}, false, 4));
    PlayerControlsState *s = state();
    static QPointingDevice *touch = QTest::createTouchDevice();
    // Hide the chrome with a touch tap.
    const QPoint right(800, 270);
    QTest::touchEvent(scene->window.get(), touch).press(0, right);
    QTest::touchEvent(scene->window.get(), touch).release(0, right);
    clock->advance(300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(s->chromeVisible());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(scene->window.get(), touch).press(0, right);
        QTest::touchEvent(scene->window.get(), touch).release(0, right);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return std::abs(player->position() - 14.0) < 0.3; }))
        << "position " << player->position();
    EXPECT_EQ(s->flashText(), QStringLiteral("+10s"));
    EXPECT_FALSE(s->chromeVisible());
}

TEST_F(ControlsViewTest, WheelAndKeysChangeTheVolumeWithoutASoundServer)
{
    ASSERT_TRUE(load({960, 540}, true, 2));
    PlayerControlsState *s = state();
    EXPECT_DOUBLE_EQ(s->volume(), 1.0);
    // No sound server: the first step down sets libmpv's own volume to 95.
    link.volumeBy(-0.05);
    ASSERT_TRUE(spinUntil([&] { return player->playerProperty(QStringLiteral("volume")).toDouble() < 99; }));
    EXPECT_DOUBLE_EQ(player->playerProperty(QStringLiteral("volume")).toDouble(), 95.0);
    settle();
    EXPECT_TRUE(shows("controlsVolumeColumn"));
    EXPECT_FALSE(shows("controlsVolumeMeter"));
    shoot("volume-column");

    // Hidden chrome: a wheel notch shows the meter with the percentage. The
    // pointer rests where it turns the wheel (hovering in place does not
    // wake the chrome).
    const QPointF at(480, 270);
    QTest::mouseMove(scene->window.get(), at.toPoint());
    QCoreApplication::processEvents();
    clock->advance(3200);
    QCoreApplication::processEvents();
    ASSERT_FALSE(s->chromeVisible());
    QWheelEvent wheel(at, scene->window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scene->window.get(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_NEAR(s->volume(), 0.9, 1e-9);
    EXPECT_TRUE(shows("controlsVolumeMeter"));
    EXPECT_EQ(named("levelPercent") ? findVisual(named("controlsVolumeMeter"), QStringLiteral("levelPercent")).first()
                                          ->property("text").toString()
                                    : QString(),
              QStringLiteral("90"));
    shoot("meter");
    clock->advance(700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("controlsVolumeMeter"));
}

TEST_F(ControlsViewTest, HoldBadgeScrubPillAndFitFlash)
{
    ASSERT_TRUE(load());
    PlayerControlsState *s = state();
    // Fit flash with its detail.
    scene->root->setProperty("fitDetail", QStringLiteral("Whole frame, nothing cropped"));
    scene->root->setProperty("fit", QStringLiteral("Whole frame"));
    EXPECT_TRUE(shows("controlsFitFlash"));
    shoot("fit-flash");
    clock->advance(1100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("controlsFitFlash"));

    // Scrub: the pill with the target and its distance.
    QQuickItem *bar = named("controlsSeekBar");
    const QPointF from = bar->mapToScene(QPointF(bar->width() * 0.3, bar->height() / 2));
    const QPoint to = bar->mapToScene(QPointF(bar->width() * 0.76, bar->height() / 2)).toPoint();
    const double target = player->duration() * bar->mapFromScene(QPointF(to)).x() / bar->width();  // about 15.2 s
    // Windows of neighbouring tests take the activation now and then, and a
    // window that loses it drops its pointer grabs, which ends a drag: the
    // drag is made again, with the window active, until it holds through its
    // screenshot. Its move is repeated (a pixel apart, never dropped as a
    // repeat) until the pill follows it.
    const auto scrubHolds = [&] {
        return s->scrubbing() && shows("controlsSeekPill") && !shows("controlsTopBar")
               && named("controlsPillClock")->property("text").toString() == u"0:15";
    };
    bool held = false;
    int moves = 0;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        if (attempt > 0) {
            // Let go where the drag began, so that the position (and the
            // pill's distance from it) stays where the test put it.
            QTest::mouseRelease(scene->window.get(), Qt::LeftButton, {}, from.toPoint());
            spinUntil([&] { return !s->scrubbing(); }, 5000);
        }
        scene->window->requestActivate();
        spinUntil([&] { return scene->window->isActive(); }, 5000);
        QTest::mousePress(scene->window.get(), Qt::LeftButton, {}, from.toPoint());
        if (!spinUntil([&] {
                QTest::mouseMove(scene->window.get(), to + QPoint(0, ++moves % 2));
                return scrubHolds();
            }, 10000))
            continue;
        const QString delta = named("controlsPillDelta")->property("text").toString();
        EXPECT_TRUE(delta == QStringLiteral("+9s") || delta == QStringLiteral("+8s")) << delta.toStdString();
        shoot("scrub");
        held = scrubHolds();
    }
    ASSERT_TRUE(held) << "the scrub held through its screenshot";
    QTest::mouseRelease(scene->window.get(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(spinUntil([&] { return std::abs(player->position() - target) < 0.3; }))
        << "position " << player->position();
    // The scrub ends with the seek's own answer, which can come a moment
    // after the position moved.
    EXPECT_TRUE(spinUntil([&] { return !s->scrubbing(); }));

    // Hold: 2x badge after 500 ms.
    QList<bool> holds;
    QObject::connect(s, &PlayerControlsState::holdSpeed, [&](bool on) { holds << on; });
    scene->window->requestActivate();
    spinUntil([&] { return scene->window->isActive(); }, 5000);
    QTest::mousePress(scene->window.get(), Qt::LeftButton, {}, QPoint(300, 400));
    QCoreApplication::processEvents();
    clock->advance(600);
    QCoreApplication::processEvents();
    ASSERT_EQ(holds, QList<bool>{true});
    scene->root->setProperty("rate", 2.0);
    EXPECT_TRUE(shows("controlsHoldBadge"));
    shoot("hold");
    QTest::mouseRelease(scene->window.get(), Qt::LeftButton, {}, QPoint(300, 400));
    QCoreApplication::processEvents();
    EXPECT_EQ(holds, (QList<bool>{true, false}));
}

TEST_F(ControlsViewTest, KeySeeksCoalesceAgainstLibmpv)
{
    ASSERT_TRUE(load({960, 540}, false, 2));
    PlayerKeys keys;
    keys.setPlayer(player);
    keys.setLink(&link);
    const double from = player->position();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier, QString(), i > 0);
        QCoreApplication::sendEvent(&keys, &press);
        clock->advance(300);
    }
    QCoreApplication::processEvents();
    EXPECT_NEAR(player->position(), from, 0.05);  // nothing sought yet
    clock->advance(180);
    ASSERT_TRUE(spinUntil([&] {
        return std::abs(player->playerProperty(QStringLiteral("time-pos")).toDouble() - (from + 9)) < 0.3;
    })) << "time-pos " << player->playerProperty(QStringLiteral("time-pos")).toDouble();
    // The seek's own answer can come a moment after the position moved.
    EXPECT_TRUE(spinUntil([&] { return !keys.seekPending(); }));
    // The controls woke through the link on every key.
    EXPECT_TRUE(state()->chromeVisible());
}
