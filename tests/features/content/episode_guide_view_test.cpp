// The episode guides on the page's background in the real shell under Xvfb,
// with the test service standing in for the catalogue and the outside guide
// hosts: the desktop rail (stills, progress, arrows, paging, the opening
// jump, the dropdown, every pane), the compact chips and rows, the title
// page's seams, and screenshots of each state.
#include "episode_guide_test_support.h"
#include "../shell/shell_test_support.h"

#include "api_client.h"
#include "app_image_cache.h"
#include "content_detail.h"
#include "content_detail_screen_state.h"
#include "continue_watching.h"
#include "episode_guide_state.h"
#include "shared_result.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtQml/QQmlComponent>
#include <QtTest/QSignalSpy>

#include <iostream>

namespace qv::episode_guide_view_test {
using namespace qvtest;

namespace {

// Shows the guide's QML inside a real shell window and drives it by pointer, wheel and keyboard,
// then reads item properties, guide state and recorded requests. makeGuide() wraps a guide element
// in a page laid over the shell and hands back its EpisodeGuideState, with the play callback
// replaced by one that records into `plays`. Progress and scripted answers have to be in place
// before makeGuide(), since the guide loads as soon as it exists. Layout, animation and hover
// settle over time, so most checks poll through waitFor(). The last test goes through the title
// page instead and replaces the stream starter.
const QString kGuideViewStream = QStringLiteral("/svc/api/premium/stream/");
// Set in the environment of the child process that the ratio test starts. Without it the child's
// test skips itself.
constexpr auto kGuideViewRatioChild = "QV_GUIDE_RATIO_CHILD";

// Owns the page under test through `held`. Resetting it destroys the guide too, so a state pointer
// from makeGuide() must not be used afterwards.
class EpisodeGuideViewTest : public EpisodeGuideServiceFixture {
protected:
    void TearDown() override
    {
        // The page goes first, while the starter and the service it may call are still there. The
        // starter is static and would otherwise carry over into the next test, along with its
        // reference to a local list of this one.
        held.reset();
        ContentDetailScreenState::setStreamStarter(nullptr);
        EpisodeGuideServiceFixture::TearDown();
    }

    // A guide on the page's background inside the shell window; `scrolled`
    // puts it on a page that scrolls vertically ("guidePage").
    EpisodeGuideState *makeGuide(ShellWindow &w, const QString &body, int width, bool scrolled = false)
    {
        QQmlComponent component(&w.engine);
        // `body` is a QML element without its closing brace, as desktop() and compact() return it.
        // The common id, name, position and width are added here, and then the brace.
        const QString guide = QStringLiteral("%1; id: guideItem; objectName: \"guideUnderTest\"; x: 32; y: 24; width: %2 }")
                                  .arg(body).arg(width);
        component.setData(QStringLiteral(R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.background
    property Item guideItem: guideItem
    %1
})").arg(scrolled ? QStringLiteral("Flickable { objectName: \"guidePage\"; anchors.fill: parent; "
                                   "contentHeight: 2000; ") + guide + QStringLiteral(" }")
                  : guide).toUtf8(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/EpisodeGuideViewTest.qml")));
        auto *page = qobject_cast<QQuickItem *>(component.create(w.engine.rootContext()));
        // A QML error yields no object. The failure is recorded with the component's messages and
        // the caller gets null, which some tests check with ASSERT_TRUE.
        if (!page) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // setParentItem() makes the page appear in the window but passes no ownership, which is
        // why `held` takes it below. The high z puts it in front of the shell's own content.
        page->setParentItem(w.window.contentItem());
        page->setSize(w.window.size());
        page->setZ(100);
        held.reset(page);
        auto *item = page->property("guideItem").value<QQuickItem *>();
        auto *state = item->property("guide").value<EpisodeGuideState *>();
        // Replaces real playback. The start is recorded as "index@season" before the gate, so a
        // test sees it in `plays` even while the start is still held. Without holdPlays the start
        // finishes at once.
        state->setPlayCallback([this](QString key, int index) -> QCoro::Task<> {
            plays << QStringLiteral("%1@%2").arg(index).arg(key);
            if (holdPlays) {
                auto open = gate.operator co_await();
                co_await open;
            }
        });
        return state;
    }
    // Leaves out the closing brace, which makeGuide() adds after its own properties. The count
    // defaults of 0 stand for a page that gives no counts.
    static QString desktop(qint64 id, const QString &title, int seasons = 0, int episodes = 0)
    {
        return QStringLiteral("DesktopEpisodeGuide { contentId: %1; title: \"%2\"; seasonCount: %3; episodeCount: %4")
            .arg(id).arg(title).arg(seasons).arg(episodes);
    }
    static QString compact(qint64 id, const QString &title, const QString &type = QStringLiteral("SERIES"))
    {
        return QStringLiteral("EpisodeGuideSection { record: ({contentId: %1, title: \"%2\", contentType: \"%3\", "
                              "seasonNumber: 2, episodeCount: 36})").arg(id).arg(title, type);
    }
    // Several rounds can store the same content one after another. They pass a rising `updatedAt`,
    // so that the newer entry is the one that holds.
    static void putEntry(qint64 id, const QString &season, qint64 index, qint64 position, qint64 duration,
                         const QList<std::pair<QString, EpisodeMark>> &marks = {}, qint64 updatedAt = 1000)
    {
        ContinueEntry e;
        e.contentId = id;
        e.title = QStringLiteral("Long Night Radio");
        e.seasonKey = season;
        e.episodeIndex = index;
        e.position = position;
        e.duration = duration;
        e.updatedAt = updatedAt;
        for (const auto &[key, mark] : marks)
            e.episodes.set(key, mark);
        ServiceFixture::finish(ContinueWatching::instance().mergeRemote({e}));
    }
    static bool stillsLoaded(ShellWindow &w, int count)
    {
        // Counts stills that are both visible and loaded, and is content with more than `count`.
        // The items are looked up again at each poll, because the rail creates and drops cards as
        // it moves.
        return w.waitFor([&] {
            int loaded = 0;
            for (QQuickItem *still : w.findAll(QStringLiteral("guideStill")))
                loaded += still->isVisible() && still->property("loaded").toBool();
            return loaded >= count;
        });
    }
    // The rail's list once the pane has settled (no second rail fading).
    static QQuickItem *railList(ShellWindow &w)
    {
        QList<QQuickItem *> lists = w.findAll(QStringLiteral("guideRailList"));
        lists.removeIf([](QQuickItem *list) { return !list->isVisible(); });
        return lists.size() == 1 ? lists.first() : nullptr;
    }
    static double contentXOf(ShellWindow &w)
    {
        // A list's origin can shift while its cards are created and dropped, so the offset is
        // measured from originX and not from 0. With no settled rail the result is -1, which
        // matches none of the offsets the tests wait for.
        QQuickItem *list = railList(w);
        return list ? list->property("contentX").toDouble() - list->property("originX").toDouble() : -1;
    }
    // Brings the pointer over an item until `hovered` holds on three looks in
    // a row. Windows of neighbouring tests on the shared display come and go
    // under the pointer and take its enter and leave from this window: each
    // time the state is not there the pointer leaves the window and enters
    // again over the item, so the window's hover starts afresh.
    bool hover(ShellWindow &w, QQuickItem *item, const std::function<bool()> &hovered)
    {
        // A local counter, which hides the fixture's page holder of the same name inside this
        // method.
        int held = 0;
        int round = 0;
        return w.waitFor([&] {
            // A look that finds the state adds one and waits briefly; the third in a row ends the
            // wait. One miss sets the count back to 0, so a hover that flickers does not pass.
            if (hovered()) {
                w.settle(20);
                return ++held >= 3;
            }
            held = 0;
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&w.window, &leave);
            QTest::mouseMove(&w.window, QPoint(2, 2));
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, 60));
            // The target shifts by 0, 1 or 2 px from round to round, so that successive moves end
            // at different points of the item.
            QTest::mouseMove(&w.window, at.toPoint() + QPoint(round++ % 3, 0));
            w.settle(30);
            return false;
        }, 15000);
    }
    // The rail's arrows, once the pointer over the rail shows them.
    bool hoverArrows(ShellWindow &w)
    {
        QQuickItem *rail = w.visibleItem(QStringLiteral("guideRail"));
        // Hovering alone is not enough: a caller presses or inspects the arrows next, so both must
        // be visible as well. A missing rail gives false.
        return rail && hover(w, rail, [&] {
            return rail->property("hovering").toBool() && w.visibleItem(QStringLiteral("guideArrowLeft"))
                && w.visibleItem(QStringLiteral("guideArrowRight"));
        });
    }
    static void wheel(ShellWindow &w, QQuickItem *over, QPoint angle)
    {
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, 60));
        // Carries an angle but no pixel distance, like the notches of a plain mouse wheel. It is
        // sent to the window and not to the item, so the usual delivery decides whether the rail
        // or the page behind it takes the turn.
        QWheelEvent event(at, w.window.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&w.window, &event);
        w.settle();
    }
    static void report(const QString &path)
    {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    std::unique_ptr<QQuickItem> held;
    QStringList plays;
    bool holdPlays = false;
    // Once resolved it lets later starts through as well, so a test can leave holdPlays on after
    // its held start.
    SharedResult<bool> gate;
};

} // namespace

TEST_F(EpisodeGuideViewTest, WideRailWithStillsProgressEyeArrowsAndAStartingCard)
{
    // Stored before the guide exists, so the rail can open at it. Episode 1 gets a bar at
    // 900/2400, the mark at 2900/3000 is far enough to count as watched, and 400/1000 gives
    // another partial bar.
    putEntry(2201, QStringLiteral("s1"), 1, 900, 2400,
             {{QStringLiteral("2@s1"), EpisodeMark{2900, 3000, std::nullopt}},
              {QStringLiteral("3@s1"), EpisodeMark{400, 1000, std::nullopt}}});
    ShellWindow w(1100, 520, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio"), 3, 36), 1036);
    ASSERT_TRUE(g);
    // Waits for the metadata of all 30 episodes too, since titles and stills depend on it and it
    // arrives apart from the episode list.
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && g->meta().size() >= 30; }));
    ASSERT_TRUE(stillsLoaded(w, 3));
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideCount"))->property("text").toString(),
              QStringLiteral("3 seasons \u00B7 36 episodes"));
    QQuickItem *dropdown = w.visibleItem(QStringLiteral("guideSeasonDropdown"));
    ASSERT_TRUE(dropdown);
    EXPECT_EQ(dropdown->property("currentLabel").toString(), QStringLiteral("Season 1"));
    EXPECT_EQ(g->seasons().size(), 3);
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideCardTitle"))->property("text").toString(), QStringLiteral("1. Night 1"));
    // Plain text keeps a title from being read as markup; a later test puts tags into one.
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideCardTitle"))->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideCardEye")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideCardBar")));

    // The rail opened at the resume episode (the second); arrows show while
    // the pointer is over it.
    EXPECT_EQ(contentXOf(w), 276);
    // The arrows show under the pointer, so they have to be brought up before a press. This is
    // repeated before the second press, because the hover may have been lost meanwhile.
    ASSERT_TRUE(hoverArrows(w));
    QQuickItem *left = w.visibleItem(QStringLiteral("guideArrowLeft"));
    QQuickItem *right = w.visibleItem(QStringLiteral("guideArrowRight"));
    // Both are enabled because an offset of 276 lies neither at the start nor at the end of the 30
    // cards.
    EXPECT_TRUE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
    EXPECT_EQ(right->property("label").toString(), QStringLiteral("Scroll right"));
    // 1036 px: three cards in view, a press pages by two.
    ASSERT_TRUE(w.click(QStringLiteral("guideArrowRight")));
    // The rail takes time to travel, so the offset is polled until it reaches 828.
    ASSERT_TRUE(w.waitFor([&] { return contentXOf(w) == 276 + 552; })) << contentXOf(w);
    ASSERT_TRUE(hoverArrows(w));
    ASSERT_TRUE(w.click(QStringLiteral("guideArrowLeft")));
    ASSERT_TRUE(w.waitFor([&] { return contentXOf(w) == 276; })) << contentXOf(w);

    // Set before play(), so that the start hangs on the gate and the spinner stays up for the
    // check and the screenshot.
    holdPlays = true;
    g->play(1);
    w.settle();
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideCardSpinner")));
    report(w.screenshot(QStringLiteral("episode-guide-wide")));
    // Presses on every card do nothing until the start settles.
    ASSERT_TRUE(w.click(QStringLiteral("guideCard2")));
    EXPECT_EQ(plays, QStringList{QStringLiteral("1@s1")});
    gate.resolve(true);
    ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("guideCardSpinner")); }));
    // holdPlays is still on, but the gate is resolved, so this start is recorded and goes straight
    // through.
    ASSERT_TRUE(w.click(QStringLiteral("guideCard2")));
    EXPECT_EQ(plays, (QStringList{QStringLiteral("1@s1"), QStringLiteral("2@s1")}));
}

TEST_F(EpisodeGuideViewTest, PagingOpeningJumpAndLiveProgressKeepTheRail)
{
    struct Case {
        int width;
        double firstPage;
    };
    for (const Case c : {Case{900, 552}, Case{500, 276}}) {
        // 64 px wider than the guide, which leaves the 32 px at which makeGuide() places it free
        // on both sides.
        ShellWindow w(c.width + 64, 420, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
        EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), c.width);
        ASSERT_TRUE(w.waitFor([&] { return railList(w) != nullptr; }));
        // The arrows' actions (the arrows themselves are pressed in the wide test).
        QQuickItem *rail = w.visibleItem(QStringLiteral("guideRail"));
        // The argument is wrapped in a QVariant because a QML function without type annotations
        // takes its parameters as QVariant, and invokeMethod() needs the exact type to find it.
        QMetaObject::invokeMethod(rail, "scrollBy", Q_ARG(QVariant, QVariant(1)));
        ASSERT_TRUE(w.waitFor([&] { return contentXOf(w) == c.firstPage; })) << contentXOf(w);
        EXPECT_TRUE(rail->property("canLeft").toBool());
        QMetaObject::invokeMethod(rail, "scrollBy", Q_ARG(QVariant, QVariant(-1)));
        ASSERT_TRUE(w.waitFor([&] { return contentXOf(w) == 0; }));
        EXPECT_FALSE(rail->property("canLeft").toBool());
        EXPECT_EQ(g->selectedSeasonKey(), QStringLiteral("s1"));
        // Removes the page while this round's window and engine still exist. As a fixture member
        // it would otherwise outlive both and go when the next round stores its page.
        held.reset();
    }

    // The rail opens at the resume episode (clamped at the end), at the start
    // for another season's entry.
    struct Jump {
        const char *season;
        int index;
        double offset; // -1: as far as the rail goes
    };
    // Rises by 1000 each round, so each new entry is later than the last. The update inside the
    // first round uses 2000 + 500, which still lies before the 3000 of the second.
    qint64 stamp = 1000;
    // Episode 4 opens at 4 * 276 = 1104. Episode 29 would open at 8004, further than the rail can
    // scroll, so it ends at the maximum. An entry of season 2 does not move the rail of season 1,
    // which opens at 0.
    for (const Jump j : {Jump{"s1", 4, 4 * 276.0}, Jump{"s1", 29, -1}, Jump{"s2", 4, 0}}) {
        stamp += 1000;
        putEntry(2201, QString::fromLatin1(j.season), j.index, 600, 2400, {}, stamp);
        ShellWindow w(964, 420, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
        EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 900);
        ASSERT_TRUE(w.waitFor([&] { return railList(w) && railList(w)->property("count").toInt() > 0; }));
        // The guide follows the entry and opens season 2, so season 1 has to be picked by hand to
        // see the rail of a season the entry does not belong to.
        if (QString::fromLatin1(j.season) == u"s2") {
            g->pickSeason(QStringLiteral("s1"));
            ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && railList(w); }));
        }
        QQuickItem *list = railList(w);
        // Each of the 30 cards counts with its full 276 px step, the last one included, which
        // makes 8280 px less the part in view.
        const double max = 30 * 276.0 - list->width();
        const double expected = j.offset < 0 ? max : j.offset;
        // `opened` tells that the opening jump is done. Reading the offset earlier could catch the
        // rail still at 0, which would also let the last case pass too soon.
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideRail"))->property("opened").toBool(); }));
        w.settle(100);
        EXPECT_NEAR(contentXOf(w), expected, 0.5) << j.season << j.index;

        if (j.index == 4 && QString::fromLatin1(j.season) == u"s1") {
            // Progress moves on: the bar grows, the pane and the rail stay.
            QSignalSpy keys(g, &EpisodeGuideState::paneKeyChanged);
            QSignalSpy resets(g->episodes(), &QAbstractItemModel::modelReset);
            // Progress goes from 600/2400 to 1800/2400, a quarter to three quarters. The old
            // offset and bar width are kept to show that the bar alone changed.
            const double before = contentXOf(w);
            QQuickItem *bar = w.visibleItem(QStringLiteral("guideCardBar"));
            ASSERT_TRUE(bar) << g->episodes()->rows().at(4).progress;
            const double barWidth = bar->width();
            putEntry(2201, QStringLiteral("s1"), 4, 1800, 2400, {}, stamp + 500);
            w.settle();
            EXPECT_GT(w.visibleItem(QStringLiteral("guideCardBar"))->width(), barWidth);
            EXPECT_EQ(contentXOf(w), before);
            EXPECT_EQ(keys.size(), 0);
            EXPECT_EQ(resets.size(), 0);
        }
        held.reset();
    }
}

TEST_F(EpisodeGuideViewTest, DecodedStillsFollowTheCardsOnTheRail)
{
    // The images decoded are counted for the whole program: Home, behind the
    // guide, answers an empty feed so that it draws no pictures of its own
    // and the count is the rail's stills alone.
    ScriptedResponse emptyHome = ScriptedResponse::json(200, QJsonObject{{QStringLiteral("rows"), QJsonArray()}});
    // Repeats without limit, so Home stays empty however often the shell asks for it.
    emptyHome.times = -1;
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"), emptyHome);
    ShellWindow w(1100, 420, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 1036);
    ASSERT_TRUE(g);
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && g->meta().size() >= 30 && railList(w); }));
    // Counts the cards that exist at the moment. The rail does not keep all 30, so the number
    // changes as it moves and is taken anew for each comparison.
    const auto built = [&] {
        int n = 0;
        for (int i = 0; i < 30; ++i)
            n += w.visibleItem(QStringLiteral("guideCard%1").arg(i)) != nullptr;
        return n;
    };
    ASSERT_TRUE(stillsLoaded(w, built()));
    QQuickItem *rail = w.visibleItem(QStringLiteral("guideRail"));
    const double end = 30 * 276.0 - railList(w)->width();
    // Page to the end, letting every page's stills come, then back by wheel.
    while (contentXOf(w) < end - 0.5) {
        const double from = contentXOf(w);
        QMetaObject::invokeMethod(rail, "scrollBy", Q_ARG(QVariant, QVariant(1)));
        // A page counts as finished when the rail has moved past its old offset and stands still
        // over a pause. Without the first condition a look taken before the movement began would
        // pass.
        ASSERT_TRUE(w.waitFor([&] {
            const double at = contentXOf(w);
            w.settle(80);
            return at > from && contentXOf(w) == at;
        }));
        ASSERT_TRUE(stillsLoaded(w, built()));
    }
    const auto decoded = AppImageCache::decodedImages();
    EXPECT_GT(decoded->count(), 0);
    // The bound is the number of cards that exist now, not of those passed on the way: stills of
    // cards that are gone must have been released.
    EXPECT_LE(decoded->count(), built());
    // Each turn moves the rail up to 600 px towards the start, where it stops, so the loop ends
    // with an offset of 0.
    while (contentXOf(w) > 0.5)
        wheel(w, rail, QPoint(600, 0));
    ASSERT_TRUE(stillsLoaded(w, built()));
    EXPECT_LE(decoded->count(), built());
    // A guide that goes lets go of every still it showed.
    held.reset();
    w.settle();
    EXPECT_EQ(decoded->count(), 0);
}

TEST_F(EpisodeGuideViewTest, WheelScrollsTheRailOrThePageAndTheDropdownWorksFromTheKeyboard)
{
    ShellWindow w(1100, 520);
    // Asks for the scrolling page, so that there is something behind the rail to take the vertical
    // turns.
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio"), 3, 36), 1036, true);
    ASSERT_TRUE(g);
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && railList(w); }));
    QQuickItem *rail = w.visibleItem(QStringLiteral("guideRail"));
    QQuickItem *page = w.visibleItem(QStringLiteral("guidePage"));
    ASSERT_TRUE(rail && page);
    // A turn made before the opening jump could be undone by it, so the test waits until the rail
    // has opened.
    ASSERT_TRUE(w.waitFor([&] { return rail->property("opened").toBool(); }));
    w.settle(100);
    ASSERT_EQ(contentXOf(w), 0);
    // A horizontal turn scrolls the rail by its distance, the page stays.
    wheel(w, rail, QPoint(-240, 0));
    // The angle is negative and the offset grows by the same amount, so 240 units are 240 px here.
    EXPECT_EQ(contentXOf(w), 240);
    EXPECT_EQ(page->property("contentY").toDouble(), 0);
    // A mostly vertical turn goes on to the page, the rail stays.
    wheel(w, rail, QPoint(40, -240));
    ASSERT_TRUE(w.waitFor([&] { return page->property("contentY").toDouble() > 0; }));
    EXPECT_EQ(contentXOf(w), 240);
    // Puts the page back, so that the next turn meets the rail in its original place.
    page->setProperty("contentY", 0);
    w.settle();
    // The rail stops at its start.
    wheel(w, rail, QPoint(600, 0));
    // 240 - 600 would be negative; the rail stops at 0 instead.
    EXPECT_EQ(contentXOf(w), 0);

    // From the keyboard: Tab reaches the season dropdown, Enter opens its menu.
    QQuickItem *dropdown = w.visibleItem(QStringLiteral("guideSeasonDropdown"));
    ASSERT_TRUE(dropdown);
    int tabs = 0;
    // Tab is sent while the dropdown lacks focus, so the focus does not run past it, and 40
    // presses are the limit. Activation is asked for at every look, since another window may have
    // taken it.
    ASSERT_TRUE(w.waitFor([&] {
        w.window.requestActivate();
        if (!dropdown->hasActiveFocus() && tabs++ < 40)
            w.key(Qt::Key_Tab);
        return dropdown->hasActiveFocus();
    }));
    ASSERT_TRUE(w.waitFor([&] {
        w.window.requestActivate();
        if (dropdown->hasActiveFocus())
            w.key(Qt::Key_Return);
        return w.visibleItem(QStringLiteral("menuPanel")) != nullptr;
    }));
    EXPECT_EQ(dropdown->property("currentLabel").toString(), QStringLiteral("Season 1"));
    // Down moves from the selected season to the next, Enter picks it: the
    // second season shows, asked once.
    service.clearRequests();
    QQuickItem *menu = w.visibleItem(QStringLiteral("menuPanel"))->parentItem();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(w.waitFor([&] {
        w.window.requestActivate();
        // Down is pressed while no entry is marked yet. A press that got lost is repeated, but one
        // that worked is not, so the mark moves a single step.
        if (w.window.isActive() && menu->property("keyIndex").toInt() < 0)
            w.key(Qt::Key_Down);
        return menu->property("keyIndex").toInt() >= 0;
    }));
    EXPECT_EQ(menu->property("keyIndex").toInt(), 1);
    // The menu goes shortly after it finishes.
    QPointer<QObject> route = menu->property("route").value<QObject *>();
    // The route may be deleted between two looks. The QPointer turns null then, and that counts as
    // finished just like the property.
    const auto finished = [&] { return !route || route->property("finished").toBool(); };
    ASSERT_TRUE(w.waitFor([&] {
        w.window.requestActivate();
        // Enter stops once the menu is done. A further press could reach the dropdown behind it
        // and open the menu again.
        if (w.window.isActive() && !finished())
            w.key(Qt::Key_Return);
        return finished();
    }));
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && g->selectedSeasonKey() == u"s2"; }))
        << g->selectedSeasonKey().toStdString();
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideSeasonDropdown"))->property("currentLabel").toString(),
              QStringLiteral("Season 2"));
    EXPECT_EQ(g->episodes()->count(), 6);
    int asked = 0;
    for (const RecordedRequest &r : service.requests())
        asked += r.path == kGuideViewStream + QStringLiteral("2201/season/s2");
    // The requests were cleared before the pick, so this is what the keyboard choice itself sent:
    // one request for the list of season 2.
    EXPECT_EQ(asked, 1);
}

// Runs in a child process on a screen of device pixel ratio 2 (see below).
TEST_F(EpisodeGuideViewTest, DISABLED_RatioTwoStillsChild)
{
    // Guards against a plain run with disabled tests switched on, where the screen would not have
    // the ratio the test needs.
    if (!qEnvironmentVariableIsSet(kGuideViewRatioChild))
        GTEST_SKIP() << "runs as a child of StillsAreDecodedAtTheCardsDevicePixelsOnARatioTwoScreen";
    // Stills larger than the card, so that the decode size shows.
    QJsonArray episodes;
    for (int i = 1; i <= 4; ++i)
        episodes.append(QJsonObject{{QStringLiteral("season_number"), 1}, {QStringLiteral("episode_number"), i},
                                    {QStringLiteral("title"), QStringLiteral("Night %1").arg(i)},
                                    {QStringLiteral("still"), service.origin() + QStringLiteral("/stills/night-1-%1.png?w=1280").arg(i)}});
    service.script(QStringLiteral("GET"), QStringLiteral("/contents/2201/episode-guide"),
                   ScriptedResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("episodes"), episodes}}).toJson())
                       .withTimes(-1));
    ShellWindow w(1100, 420, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    // Stops here if the scale factor did not take effect, since the sizes below hold for a ratio
    // of 2.
    ASSERT_EQ(w.window.devicePixelRatio(), 2.0);
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 1036);
    ASSERT_TRUE(g);
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && g->meta().size() >= 4; }));
    ASSERT_TRUE(stillsLoaded(w, 3));
    // The stills were scripted with a "?w=1280" query; the count goes by the path alone.
    EXPECT_GE(service.requestCount(QStringLiteral("GET"), QStringLiteral("/stills/night-1-1.png")), 1);
    // Decoded 528 device pixels wide (the 1280 px still cut to the card's
    // 16:9 box), painted in the card's 264 px.
    // (A loaded card's still: the first card found may still be loading.)
    QQuickItem *image = nullptr;
    for (QQuickItem *still : w.findAll(QStringLiteral("guideStill"))) {
        if (still->isVisible() && still->property("loaded").toBool()) {
            image = still->property("image").value<QQuickItem *>();
            break;
        }
    }
    ASSERT_TRUE(image);
    // An implicit size is in logical pixels, so it is doubled to get device pixels: 264 * 2 = 528
    // wide, and 528 * 9 / 16 = 297 high.
    EXPECT_EQ(QSizeF(image->implicitWidth() * 2, image->implicitHeight() * 2), QSizeF(528, 297));
}

TEST_F(EpisodeGuideViewTest, StillsAreDecodedAtTheCardsDevicePixelsOnARatioTwoScreen)
{
    // A process of its own is needed because Qt reads the scale factor when the application
    // starts, so the running one cannot change to ratio 2.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kGuideViewRatioChild), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    // Puts both output streams into one, so the text read below also holds what the child wrote to
    // its error stream.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EpisodeGuideViewTest.DISABLED_RatioTwoStillsChild"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(110000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough: a run whose filter matches nothing, or whose test skips
    // itself, also ends with 0. This line proves that one test really ran and passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST_F(EpisodeGuideViewTest, PanesPlaceholderErrorAndNote)
{
    ShellWindow w(1100, 420);
    // Placeholder rail while the catalogue comes: four cards.
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(3000));
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 1036);
    // Checked right after the guide is made, without waiting: the placeholder is there from the
    // start, while the delayed answer is still on its way.
    ASSERT_TRUE(w.visibleItem(QStringLiteral("guideSkeletonRail")));
    EXPECT_EQ(w.findAll(QStringLiteral("guideSkeletonCard")).size(), 4);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("guideSeasonDropdown")));
    report(w.screenshot(QStringLiteral("episode-guide-wide-placeholder")));
    held.reset();
    // The delayed catalogue request is still in flight. With a new client the next guide sends its
    // own request instead of joining that one.
    ApiClient::resetInstance();

    // A season still coming shows as many cards as it has, at most eight.
    service.clearScripts();
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201/season/s1"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(3000));
    g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 1036);
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"seasonSkeleton"; }));
    // The catalogue's placeholder fades out over the season's: the cards of
    // both show until the fade is over, which on a loaded machine can take
    // longer than its length.
    int shown = 0;
    EXPECT_TRUE(w.waitFor([&] {
        w.settle(100);
        // Counted anew at each look. While the fade runs, the four cards of the old placeholder
        // and the eight of the new one can make 12; the wait ends when eight are left.
        shown = 0;
        for (QQuickItem *card : w.findAll(QStringLiteral("guideSkeletonCard")))
            shown += card->isVisible();
        return shown == 8;
    })) << shown << " cards shown";
    held.reset();
    ApiClient::resetInstance();

    // The catalogue failed: the error row; Retry opens the guide.
    service.clearScripts();
    // Three errors use up the client's attempts for one load. The request sent by Retry then gets
    // the service's regular answer.
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("201"), ScriptedResponse::error(500).withTimes(3));
    g = makeGuide(w, desktop(201, QStringLiteral("The Quiet Orchard"), 2, 5), 1036);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideError")) != nullptr; }, 15000));
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideErrorText"))->property("text").toString(),
              QStringLiteral("Couldn't load episodes."));
    report(w.screenshot(QStringLiteral("episode-guide-wide-error")));
    ASSERT_TRUE(w.click(QStringLiteral("guideRetry")));
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && railList(w) != nullptr; }));
    // Three cards fit the rail: both arrows stay idle while hovered.
    ASSERT_TRUE(hoverArrows(w));
    // Three cards take 3 * 276 = 828 px of the 1036, so there is nothing to scroll to on either
    // side.
    EXPECT_FALSE(w.visibleItem(QStringLiteral("guideArrowLeft"))->isEnabled());
    EXPECT_FALSE(w.visibleItem(QStringLiteral("guideArrowRight"))->isEnabled());
    held.reset();

    // Nothing to stream: the note and no dropdown.
    g = makeGuide(w, desktop(2202, QStringLiteral("A Film")), 1036);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideNote")) != nullptr; }));
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideNote"))->property("text").toString(),
              QStringLiteral("This series has nothing to stream yet."));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("guideSeasonDropdown")));
    report(w.screenshot(QStringLiteral("episode-guide-wide-note")));
}

TEST_F(EpisodeGuideViewTest, DropdownOnlyWithTwoSeasonsAndHostileTitlesStayText)
{
    // Two releases of one season make a single choice, so there is nothing for a dropdown to
    // offer.
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201"),
                   ScriptedResponse::json(200, QByteArray(R"({"kind":"episodic","defaultSeasonKey":"s1",
                       "seasons":[{"key":"s1","label":"Season 1 720p","season":1},{"key":"s1-1080","label":"Season 1 1080p","season":1}]})")));
    service.script(QStringLiteral("GET"), QStringLiteral("/contents/2201/episode-guide"),
                   ScriptedResponse::json(200, QByteArray(R"({"episodes":[{"season_number":1,"episode_number":1,"title":"<i>x</i>"}]})")));
    ShellWindow w(1100, 420);
    EpisodeGuideState *g = makeGuide(w, desktop(2201, QStringLiteral("Long Night Radio")), 1036);
    // The title comes from the metadata, which arrives after the list, so both are waited for
    // before the card is read.
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && !g->meta().isEmpty(); }));
    w.settle();
    EXPECT_FALSE(w.visibleItem(QStringLiteral("guideSeasonDropdown")));
    QQuickItem *title = w.visibleItem(QStringLiteral("guideCardTitle"));
    // The tags show up as written, after the episode's number.
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("1. <i>x</i>"));
    EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));

    // From the keyboard: a focused card plays on Enter.
    QQuickItem *card = w.visibleItem(QStringLiteral("guideCard0"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->property("activeFocusOnTab").toBool());
    w.window.requestActivate();
    // Focus is given directly, because this part is about Enter on a card and not about how Tab
    // gets there.
    card->forceActiveFocus();
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor([&] { return plays.size() == 1; }));
    EXPECT_EQ(plays.first(), QStringLiteral("0@s1"));
}

TEST_F(EpisodeGuideViewTest, CompactChipsRowsEveryMarkAndASeasonRetry)
{
    // Gives the list one row of each kind: episode 1 is partly seen at 960/2400 = 0.4, episode 0
    // is watched through its mark at 2900/3000, and the others are untouched.
    putEntry(2201, QStringLiteral("s1"), 1, 960, 2400,
             {{QStringLiteral("0@s1"), EpisodeMark{2900, 3000, std::nullopt}}});
    ShellWindow w(700, 900);
    EpisodeGuideState *g = makeGuide(w, compact(2201, QStringLiteral("Long Night Radio")), 636);
    // The first load: chip pills over six rows.
    EXPECT_EQ(w.findAll(QStringLiteral("guideSkeletonRow")).size(), 6);
    ASSERT_TRUE(w.waitFor([&] { return g->pane() == u"episodes" && g->meta().size() >= 30; }));
    w.settle(400);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideChips")));
    EXPECT_EQ(g->selectedChip(), 0);
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideRowEye")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideRowTick")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideRowPlay")));
    // Set before the click, so the start stays open while the spinner is checked and a second row
    // is pressed.
    holdPlays = true;
    ASSERT_TRUE(w.click(QStringLiteral("guideRow2")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideRowSpinner")));
    report(w.screenshot(QStringLiteral("episode-guide-compact")));
    // While it starts no row responds.
    ASSERT_TRUE(w.click(QStringLiteral("guideRow3")));
    EXPECT_EQ(plays, QStringList{QStringLiteral("2@s1")});
    gate.resolve(true);
    ASSERT_TRUE(w.waitFor([&] { return !w.visibleItem(QStringLiteral("guideRowSpinner")); }));

    // A season that fails keeps the chips; Retry asks only that season.
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201/season/s2"), ScriptedResponse::error(404));
    ASSERT_TRUE(w.click(QStringLiteral("guideChip1")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideError")) != nullptr; }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("guideChips")));
    EXPECT_EQ(g->selectedChip(), 1);
    // Cleared after the failure, so that the two counts below belong to Retry alone.
    service.clearRequests();
    ASSERT_TRUE(w.click(QStringLiteral("guideRetry")));
    // Row 5 is the last of the season's six, so its presence shows that the whole list has come.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideRow5")) != nullptr; }));
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201/season/s2")), 1);
    EXPECT_EQ(service.requestCount(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201")), 0);
}

TEST_F(EpisodeGuideViewTest, CompactPlaceholderAndAFilmShowsNothing)
{
    service.script(QStringLiteral("GET"), kGuideViewStream + QStringLiteral("2201"),
                   ScriptedResponse::json(200, QByteArray("{}")).withDelay(3000));
    ShellWindow w(700, 600);
    makeGuide(w, compact(2201, QStringLiteral("Long Night Radio")), 636);
    ASSERT_TRUE(w.visibleItem(QStringLiteral("guideRowsSkeleton")));
    report(w.screenshot(QStringLiteral("episode-guide-compact-placeholder")));
    held.reset();

    // Drops the series guide's request from the record, so that the zero below speaks for the film
    // alone.
    service.clearRequests();
    makeGuide(w, compact(101, QStringLiteral("A Film"), QStringLiteral("MOVIE")), 636);
    // Looked up with find(), since visibleItem() would not return an item that is expected to be
    // hidden.
    QQuickItem *section = w.find(QStringLiteral("guideUnderTest"));
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->isVisible());
    // Being hidden is not enough on a page of stacked sections: the height must be 0 too, so that
    // no gap is left.
    EXPECT_EQ(section->height(), 0);
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(EpisodeGuideViewTest, TitlePageShowsTheGuideForItsLayoutAndAClickPlays)
{
    QStringList launches;
    // Takes the place of real playback and records id, season and index. The starter is static and
    // refers to the local list above, so TearDown() clears it.
    ContentDetailScreenState::setStreamStarter(
        [&launches](QQuickItem *, qint64 id, QString, QString, std::optional<QString> season, std::optional<int> index,
                    std::function<void()> onSettled) -> QCoro::Task<> {
            launches << QStringLiteral("%1/%2/%3").arg(id).arg(season.value_or(QString())).arg(index.value_or(-1));
            // Reports the start as settled at once, since nothing is really launched here.
            onSettled();
            co_return;
        });
    // Answers every session request with null, so the page runs without a session for the whole
    // test.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                   ScriptedResponse::json(200, QByteArray("null")).withTimes(-1));
    ShellWindow w(1280, 1200, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    openContentDetail(w.rootNavigator(), 201, QStringLiteral("The Quiet Orchard"));
    w.idle();
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideCard1")) != nullptr; }, 15000));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("desktopEpisodeGuide")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("guideCount"))->property("text").toString(),
              QStringLiteral("2 seasons \u00B7 5 episodes"));
    // Scroll the page until the card is in the window, then click it.
    QQuickItem *scroll = w.visibleItem(QStringLiteral("detailScroll"));
    QQuickItem *card = w.visibleItem(QStringLiteral("guideCard1"));
    ASSERT_TRUE(scroll && card);
    // Measured in the coordinates of the scrolling content, so the value does not depend on how
    // far the page is scrolled at the moment.
    const double cardY = card->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
    // Leaves the card 200 px below the top of the view: a card at 1500 gives an offset of 1300.
    scroll->setProperty("contentY", cardY - 200);
    w.settle();
    ASSERT_TRUE(w.click(QStringLiteral("guideCard1")));
    ASSERT_TRUE(w.waitFor([&] { return launches.size() == 1; }));
    // The parts are content id, season key and the episode's index, which counts from 0, so
    // guideCard1 is the second episode.
    EXPECT_EQ(launches.first(), QStringLiteral("201/s1/1"));

    // Narrow: the compact section takes its place.
    w.resize(700, 1200);
    // The same page now shows rows instead of cards. Waiting for the first row makes sure the
    // change of layout is over before the desktop guide is checked to be gone.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("guideRow0")) != nullptr; }, 15000));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("desktopEpisodeGuide")));
}

} // namespace qv::episode_guide_view_test
