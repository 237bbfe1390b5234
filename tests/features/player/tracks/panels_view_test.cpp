// The tracks and quality panels and the subtitle layer on screen, under Xvfb:
// what they show, a few taps, and the screenshots in build/screenshots/.
#include "fake_player.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "player_tracks.h"
#include "qml_module.h"
#include "quality_panel_state.h"
#include "tracks_panel_state.h"
#include "tracks_test_support.h"
#include "video_view.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

using namespace qv;
using namespace trackstest;

namespace {

// Walks the item tree depth first and keeps childItems order, which the tests rely on when they
// compare whole lists of labels or pick a row by index. The root itself is never tested, only what
// lies under it. Hidden items are left out, so an empty result means absent or not visible.
QList<QQuickItem *> viewItemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    // The walk goes on below a match and below items with another name, so nested matches are
    // found too.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible())
            found << child;
        found << viewItemsNamed(child, name);
    }
    return found;
}

// Owns the engine, the window and the loaded QML root. Members are destroyed in reverse order: the
// QML object goes first, then the window that shows it, and the engine last, since QML objects
// must not outlive their engine.
struct PanelScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> object;

    // Wraps the body in the common imports, creates it and shows it in a window of the given size.
    // The body must have an Item at its root. A QML error is reported as a test failure with its
    // text and returns false; otherwise the result tells whether the window was exposed within 60
    // seconds.
    bool load(const QByteArray &body, QSize size)
    {
        registerQmlModule(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Quorvane\n" + body,
                          QUrl(QStringLiteral("qrc:/tracks_panels_test.qml")));
        object.reset(component.create());
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        window->setColor(QColor(0x30, 0x36, 0x40));
        // This sets only the visual parent. Ownership stays with object.
        qobject_cast<QQuickItem *>(object.get())->setParentItem(window->contentItem());
        window->show();
        return qvtest::spinUntil([&] { return window->isExposed(); }, 60000);
    }
    // A Popup's content is shown in the window's overlay, not under the item that declares it, so
    // searches start at the topmost item of the window rather than at the loaded object.
    QQuickItem *top() const { return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(); }
    QList<QQuickItem *> named(const char *name) const { return viewItemsNamed(top(), QString::fromLatin1(name)); }
    // Gives the first visible match or null, so tests use it both to fetch an item and to check
    // that something is not shown.
    QQuickItem *one(const char *name) const
    {
        const auto all = named(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    // Sends a real left click to the middle of the item, in window coordinates: a 40 by 20 item at
    // (100, 50) is clicked at (120, 60). The item must lie inside the window and not be covered.
    // For a null item the assertion records a failure and leaves this method only; the calling
    // test goes on.
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, c.toPoint());
        QCoreApplication::processEvents();
    }
    // Keeps the event loop running for a fixed time so that animations and bindings can finish.
    // The outer limit is one second longer than the wait, so the elapsed time is what ends it: 400
    // ms runs under a limit of 1400.
    void settle(int ms = 400)
    {
        QElapsedTimer t;
        t.start();
        qvtest::spinUntil([&] { return t.elapsed() > ms; }, ms + 1000);
    }
    // Settles first so the picture is not taken in the middle of a transition, then creates the
    // folder if needed and saves the window's content there.
    void shoot(const char *file)
    {
        settle();
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        ASSERT_TRUE(window->grabWindow().save(QDir(dir).filePath(QString::fromLatin1(file))));
    }
};

// Reads each row's label property in the order given. A row without that property gives an empty
// string, which then fails the comparison.
QStringList textsOf(const QList<QQuickItem *> &rows)
{
    QStringList out;
    for (QQuickItem *r : rows)
        out.append(r->property("label").toString());
    return out;
}

// The player belongs to the fixture, so it outlives the PlayerTracks that each test body builds
// over it.
class PanelViews : public ServiceTest {
protected:
    FakePlayer player;
};

} // namespace

TEST_F(PanelViews, TracksPanelPagesInAPopup)
{
    // Ids count per type, so audio 1 and subtitle 1 are different tracks. The last subtitle is in
    // a picture format, which is what brings up the picture note later.
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac", nullptr, true),
                      FakePlayer::track(2, "audio", "eng", "aac", "Director's Commentary"),
                      FakePlayer::track(1, "sub", "eng", "subrip", "English SDH"), FakePlayer::track(2, "sub", "eng", "subrip", "Forced"),
                      FakePlayer::track(3, "sub", "fre", "hdmv_pgs_subtitle")});
    // Declared before the scene, so the QML that holds a pointer to it is destroyed first.
    PlayerTracks tracks(&player, 7001);
    tracks.seed({"eng"}, SubtitleStyle{}, QStringLiteral("auto"));
    // This step loads the catalogue list for the title, from which the five library rows come.
    ASSERT_TRUE(finishVoid(tracks.maybeAddCatalogueSub()));
    PanelScene scene;
    ASSERT_TRUE(scene.load(R"(Item {
        width: 520; height: 760
        Popup { visible: true; x: 240; y: 16; padding: 0; background: null; closePolicy: Popup.NoAutoClose
            TracksPanel { objectName: "panel" } }
    })", QSize(520, 760)));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.one("panel") != nullptr; }));
    QQuickItem *panel = scene.one("panel");
    panel->setProperty("tracks", QVariant::fromValue(&tracks));
    // Three subtitle tracks plus the Off row make four.
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("subtitleRow").size() == 4; }));
    // Titles are reduced to a short tag after the language, and the picture track, which has no
    // title, is marked by its format instead.
    EXPECT_EQ(textsOf(scene.named("subtitleRow")), (QStringList{"Off", "English (SDH)", "English (Forced)", "French · Picture"}));
    EXPECT_EQ(scene.named("libraryRow").size(), 5);
    EXPECT_TRUE(scene.one("pictureNote"));
    EXPECT_FALSE(scene.one("noSubtitleTracks"));
    scene.shoot("tracks-subtitles.png");

    scene.click(scene.one("tabAudio"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("audioRow").size() == 2; }));
    EXPECT_EQ(textsOf(scene.named("audioRow")), (QStringList{"English", "English (Commentary)"}));
    ASSERT_TRUE(scene.one("boostHeading"));
    EXPECT_EQ(scene.one("boostHeading")->property("text").toString(), QStringLiteral("Audio boost: 100%"));
    EXPECT_EQ(scene.named("boostChip").size(), 5);
    scene.shoot("tracks-audio.png");

    scene.click(scene.one("tabSubtitles"));
    // The page has to be laid out again before its contentHeight can be read.
    scene.settle(100);
    // The rows below the library scroll into view.
    QQuickItem *scroll = scene.one("tracksScroll");
    ASSERT_TRUE(scroll);
    // Content height less visible height is the lowest scroll position: 900 of content in a view
    // of 600 gives 300. Without this the click could land outside the window.
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    scene.settle(100);
    scene.click(scene.one("appearanceRow"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("swatch").size() == 9; }));
    EXPECT_EQ(scene.one("panelTitle")->property("text").toString(), QStringLiteral("Subtitle style"));
    scene.click(scene.named("swatch")[2]);
    // The tap has to reach the style held by PlayerTracks, not just the look of the panel.
    EXPECT_EQ(tracks.subStyle().color, QColor::fromRgba(0xFFFFD54Au));
    scene.shoot("tracks-style.png");
    // The sliders' knobs stand out light on the dark panel.
    const QList<QQuickItem *> knobs = scene.named("styleSliderKnob");
    ASSERT_EQ(knobs.size(), 3);
    const QImage shot = scene.window->grabWindow();
    for (QQuickItem *knob : knobs) {
        const QPointF c = knob->mapToScene(QPointF(knob->width() / 2, knob->height() / 2));
        // The grabbed image is in device pixels while items use logical ones. At a ratio of 2, the
        // point (100, 50) is read at (200, 100).
        const QColor pixel = shot.pixelColor((c * shot.devicePixelRatio()).toPoint());
        // Testing the smallest channel demands a light, nearly neutral colour. The yellow picked
        // above, FF D5 4A, would fail with its blue of 74.
        EXPECT_GT(std::min({pixel.red(), pixel.green(), pixel.blue()}), 200) << pixel.name().toStdString();
    }

    // The picker fails: the note says so.
    scene.click(scene.one("backRow"));
    scene.settle(100);
    panel->property("tracksState").value<TracksPanelState *>()->setFilePicking(
        []() -> QCoro::Task<std::optional<PickedSubtitleFile>> {
            throw std::runtime_error("no picker");
            // Never reached, but the co_return makes this lambda a coroutine. The exception is
            // therefore stored in the task and thrown where it is awaited, instead of escaping
            // from the call itself.
            co_return std::nullopt;
        });
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.one("addSubtitleRow") != nullptr; }));
    scene.click(scene.one("addSubtitleRow"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.one("tracksMessage") != nullptr; }));
    EXPECT_EQ(scene.one("tracksMessage")->property("text").toString(), QStringLiteral("Could not open the file picker."));
}

TEST_F(PanelViews, NoSubtitleTracksShowsTheNoteAndTheLibrary)
{
    player.setTracks({FakePlayer::track(1, "audio", "eng", "aac", nullptr, true)});
    PlayerTracks tracks(&player, 7001);
    tracks.seed({"eng"}, SubtitleStyle{}, QStringLiteral("auto"));
    ASSERT_TRUE(finishVoid(tracks.maybeAddCatalogueSub()));
    PanelScene scene;
    ASSERT_TRUE(scene.load(R"(Item { width: 320; height: 600; TracksPanel { objectName: "panel"; x: 20; y: 20 } })", QSize(320, 600)));
    scene.one("panel")->setProperty("tracks", QVariant::fromValue(&tracks));
    // Once the library rows are there the panel has taken in its tracks, so the checks for missing
    // items below are not just early.
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("libraryRow").size() == 5; }));
    EXPECT_TRUE(scene.one("noSubtitleTracks"));
    // With no subtitle tracks even the Off row is left out.
    EXPECT_TRUE(scene.named("subtitleRow").isEmpty());
    EXPECT_TRUE(scene.one("addSubtitleRow"));
    EXPECT_FALSE(scene.one("pictureNote"));
}

TEST_F(PanelViews, QualityPanelCollapsedAndOpen)
{
    PanelScene scene;
    ASSERT_TRUE(scene.load(R"(Item {
        width: 560; height: 560
        Popup { visible: true; x: 100; y: 16; padding: 0; background: null; closePolicy: Popup.NoAutoClose
            QualityPanel { objectName: "quality" } }
    })", QSize(560, 560)));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.one("quality") != nullptr; }));
    auto *quality = scene.one("quality")->property("qualityState").value<QualityPanelState *>();
    ASSERT_TRUE(quality);
    // Five releases fall into four tiers: the two 1080p ones share a row, and the name without a
    // resolution goes under Other.
    quality->setInputs({streamOption(1, "Film.2019.2160p.WEB-DL.HEVC-FLUX.mkv", 15000000000, 18000),
                        streamOption(2, "Film.2019.1080p.BluRay.x264-SPARKS.mkv", 2400000000, 4500),
                        streamOption(3, "Film.2019.1080p.WEB-DL.x265-PSA.mkv", 1500000000, 2800),
                        streamOption(4, "Film.2019.720p.WEB.x264-GRP.mp4", 800000000, 0),
                        streamOption(5, "Film.mkv", 0, 0)},
                       2, 1);
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("tierRow").size() == 4; }));
    QStringList tiers;
    for (QQuickItem *t : scene.named("tierLabel"))
        tiers.append(t->property("text").toString());
    EXPECT_EQ(tiers, (QStringList{"2160p", "1080p", "720p", "Other"}));
    // Only a tier with more than one release can be opened, here 1080p.
    EXPECT_EQ(scene.named("tierChevron").size(), 1);
    scene.shoot("quality-collapsed.png");

    scene.click(scene.one("tierChevron"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.named("alternateRow").size() == 2; }));
    scene.shoot("quality-open.png");
    // The start value differs from the expected answer, so a tap that emits nothing fails the
    // check.
    int option = -2;
    QObject::connect(quality, &QualityPanelState::answered, quality, [&](int o, int) { option = o; });
    scene.click(scene.named("alternateRow")[0]);
    // Counted from 0, entry 1 of the list is the first 1080p release.
    EXPECT_EQ(option, 1);
}

TEST_F(PanelViews, SubtitlesOverThePicture)
{
    if (!QFileInfo::exists(QStringLiteral(QV_TEST_MEDIA_DIR "/clip-tracks.mkv")))
        GTEST_SKIP() << "test media missing";
    auto loaded = std::make_shared<std::optional<bool>>();
    // The result holder is passed as a parameter because parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda. The shared pointer
    // keeps the holder alive even if the test gives up waiting.
    [](std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> { *out = co_await MpvLibrary::load(); }(loaded);
    ASSERT_TRUE(qvtest::spinUntil([&] { return loaded->has_value(); }) && **loaded);
    // Qt wants the graphics API chosen before the window is built, so this stands ahead of
    // scene.load.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    MpvPlayer mpv(nullptr, QVariantMap{{QStringLiteral("ao"), QStringLiteral("null")}});
    // With libmpv's own subtitles off, the text on screen can come only from SubtitleLayer.
    mpv.setStringProperty(QStringLiteral("sub-visibility"), QStringLiteral("no"));
    PlayerTracks tracks(&mpv, std::nullopt);
    PanelScene scene;
    ASSERT_TRUE(scene.load(R"(Item {
        width: 640; height: 360
        VideoView { objectName: "video"; anchors.fill: parent; softwareRender: true }
        SubtitleLayer { objectName: "subs"; anchors.fill: parent }
    })", QSize(640, 360)));
    auto *video = qobject_cast<VideoView *>(scene.one("video"));
    ASSERT_TRUE(video);
    video->setPlayer(&mpv);
    scene.one("subs")->setProperty("tracks", QVariant::fromValue(&tracks));
    ASSERT_TRUE(qvtest::spinUntil([&] { return video->isRenderReady(); }, 30000));
    ASSERT_TRUE(finishVoid(mpv.open(QStringLiteral(QV_TEST_MEDIA_DIR "/clip-tracks.mkv"), 0, false)));
    TrackEntry english;
    for (const TrackEntry &e : tracks.subtitleEntries())
        if (e.language == std::optional<QString>(QStringLiteral("eng")))
            english = e;
    ASSERT_TRUE(finishVoid(tracks.applyTrackPick(TrackPick{std::nullopt, english})));
    ASSERT_TRUE(finishVoid(mpv.play()));
    // Past 1.2 seconds the first English cue is up. Pausing there holds it still for the
    // measurements and screenshots that follow.
    ASSERT_TRUE(qvtest::spinUntil([&] { return mpv.position() > 1.2 && video->hasPicture(); }, 30000));
    ASSERT_TRUE(finishVoid(mpv.pause()));
    ASSERT_TRUE(qvtest::spinUntil([&] { return tracks.subText() == u"Hello from the English track"; }));
    QQuickItem *text = scene.one("subtitleText");
    ASSERT_TRUE(text);
    // Plain text shows any markup in a cue as characters instead of interpreting it.
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *box = scene.one("subtitleBox");
    ASSERT_TRUE(box);
    scene.settle(500);
    // The box's lower edge sits 18 pixels above the bottom of the 360 pixel view, at 342.
    EXPECT_NEAR(box->y() + box->height(), 360 - 18, 1.5);
    scene.shoot("subtitles-default.png");

    // Size 52, a fully transparent box and a lift of 180 pixels: the lower edge moves from 342 to
    // 162.
    tracks.setSubStyle(SubtitleStyle{52, 0, 180, QColor::fromRgba(0xFFFFD54Au)});
    scene.settle(600);
    EXPECT_NEAR(box->y() + box->height(), 360 - 18 - 180, 1.5);
    EXPECT_EQ(text->property("color").value<QColor>(), QColor::fromRgba(0xFFFFD54Au));
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 52);
    scene.shoot("subtitles-styled.png");
    EXPECT_EQ(box->property("color").value<QColor>().alpha(), 0);
    // The view lets go of the player before it is disposed, because libmpv requires a render
    // context to be freed before its player is destroyed.
    video->setPlayer(nullptr);
    mpv.dispose();
}
