/*
 * Tests the short message bar, from its queue and timing up to its drawn form, and two small
 * controls: a retry button and a support link. The messenger tests need no window; they show bars
 * and step a virtual clock through display time and exit time. The host test hands its own
 * messenger to a QML host and checks layout and real mouse clicks. The support test replaces the
 * process-wide URL opener and log sink and puts both back when it is done.
 */
#include "app_colors.h"
#include "app_snack_bar.h"
#include "log.h"
#include "support_channel.h"
#include "virtual_clock.h"
#include "widget_test_support.h"

#include <QtTest/QTest>

using namespace qv;

TEST(AppSnackMessenger, EachKindHasItsIconTintAndDuration)
{
    struct Case {
        AppSnackKind kind;
        const char *icon;
        QColor tint;
        int ms;
    };
    const AppColors *c = AppColors::instance();
    const Case cases[] = {
        {AppSnackKind::success, "tray-down", c->accent(), 3000},
        {AppSnackKind::error, "warning", c->danger(), 5000},
        {AppSnackKind::info, "info", c->text(), 3000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(AppSnackMessenger::kindName(k.kind).toStdString());
        // A fresh clock and messenger for each kind, so no timer or waiting bar carries over from
        // the case before.
        ScopedVirtualClock clock;
        AppSnackMessenger m(nullptr);
        showAppSnackBar(QStringLiteral("Saved"), {.kind = k.kind, .messenger = &m});
        EXPECT_TRUE(m.active());
        EXPECT_EQ(m.iconName(), QLatin1String(k.icon));
        EXPECT_EQ(m.tint(), k.tint);
        // Stops one millisecond short of the limit: at 2999 of 3000 the bar must still stand, and
        // the next step must start its exit.
        clock->advance(k.ms - 1);
        EXPECT_FALSE(m.leaving());
        clock->advance(1);
        EXPECT_TRUE(m.leaving()); // never kept beyond its time
        // A bar ends in two steps: it is first leaving, yet still active, and becomes inactive
        // only after the exit time.
        clock->advance(AppSnackMessenger::kExitMs);
        EXPECT_FALSE(m.active());
    }
    // Without a kind: info.
    ScopedVirtualClock clock;
    AppSnackMessenger m(nullptr);
    showAppSnackBar(QStringLiteral("Hello"), {.messenger = &m});
    EXPECT_EQ(m.kindName(), QStringLiteral("info"));
    m.show(QStringLiteral("From QML"), QString(), QStringLiteral("bogus"));
    // "Hello" is still on screen when the second bar is asked for, so its exit has to pass before
    // kindName() speaks of the new bar. The unknown kind name then falls back to info.
    clock->advance(AppSnackMessenger::kExitMs);
    EXPECT_EQ(m.kindName(), QStringLiteral("info"));
}

TEST(AppSnackMessenger, ANewBarReplacesTheOneOnScreenAndBarsKeepTheirOrder)
{
    ScopedVirtualClock clock;
    AppSnackMessenger m(nullptr);
    QStringList shown;
    QObject::connect(&m, &AppSnackMessenger::currentChanged, [&] {
        // The signal may also come when no bar is left, so only changes with an active bar are
        // recorded.
        if (m.active())
            shown << m.message();
    });
    showAppSnackBar(QStringLiteral("A"), {.messenger = &m});
    clock->advance(1000);
    showAppSnackBar(QStringLiteral("B"), {.kind = AppSnackKind::error, .messenger = &m});
    // A leaves at once; B waits for it.
    EXPECT_TRUE(m.leaving());
    EXPECT_EQ(m.message(), QStringLiteral("A"));
    showAppSnackBar(QStringLiteral("C"), {.messenger = &m});
    // B and C are counted; A, which is still on its way out, is not.
    EXPECT_EQ(m.queued(), 2);
    clock->advance(AppSnackMessenger::kExitMs);
    EXPECT_EQ(m.message(), QStringLiteral("B"));
    // C is already waiting at this point, but that does not send B away as soon as it appears.
    EXPECT_FALSE(m.leaving());
    // B is an error, so its time is 5000 ms plus the exit; C, of the default kind, then takes 3000
    // ms plus the exit.
    clock->advance(5000 + AppSnackMessenger::kExitMs);
    EXPECT_EQ(m.message(), QStringLiteral("C"));
    clock->advance(3000 + AppSnackMessenger::kExitMs);
    EXPECT_FALSE(m.active());
    // Each message turned up once and in the order of the calls, so no bar was skipped or
    // announced twice.
    EXPECT_EQ(shown, QStringList({"A", "B", "C"}));
}

TEST(AppSnackMessenger, TapClosesTheBarBeforeTheActionRuns)
{
    ScopedVirtualClock clock;
    AppSnackMessenger m(nullptr);
    int calls = 0;
    bool leavingWhenCalled = false;
    showAppSnackBar(QStringLiteral("Update ready to install"),
                    {.detail = QStringLiteral("Tap to install it."), .messenger = &m, .onTap = [&] {
                         ++calls;
                         // The state is noted inside the callback, since a check after tap() could
                         // not tell which came first, the closing or the action.
                         leavingWhenCalled = m.leaving();
                     }});
    EXPECT_TRUE(m.tappable());
    m.tap();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(leavingWhenCalled);
    m.tap(); // the bar is already leaving
    EXPECT_EQ(calls, 1);

    // The old bar must be gone first, or tappable() would still describe the one with the action.
    clock->advance(AppSnackMessenger::kExitMs);
    showAppSnackBar(QStringLiteral("No action"), {.messenger = &m});
    EXPECT_FALSE(m.tappable());
    // Without an action a tap does not even close the bar.
    m.tap();
    EXPECT_FALSE(m.leaving());
}

namespace {

const char *kHostScene = R"(
    import QtQuick
    import Quorvane
    Item {
        width: 420; height: 400
        AppSnackBarHost { objectName: "host" }
    })";

} // namespace

TEST(AppSnackBarHost, DrawsOneLineMessageTwoLineDetailAndChevronOnlyWithAction)
{
    ScopedVirtualClock clock;
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kHostScene, QSize(420, 400)));
    // A messenger of this test's own (the host draws whichever it is given).
    AppSnackMessenger own(nullptr);
    AppSnackMessenger *m = &own;
    // The host gets its messenger before the first bar is shown, so everything it draws below
    // comes from this test.
    scene.item("host")->setProperty("messenger", QVariant::fromValue(m));
    int taps = 0;
    const QString longText = QStringLiteral("This message is much longer than the bar is wide and must be cut off");
    // The detail is three copies of the long text, enough to overflow even its two lines.
    showAppSnackBar(longText, {.detail = longText + QStringLiteral(" ") + longText + QStringLiteral(" ") + longText,
                               .kind = AppSnackKind::error,
                               .messenger = m,
                               .onTap = [&] { ++taps; }});
    QQuickItem *message = scene.item("snackMessage");
    QQuickItem *detail = scene.item("snackDetail");
    QQuickItem *box = scene.item("snackBox");
    ASSERT_TRUE(message && detail && box);
    QQuickItem *bar = scene.item("snackBar");
    // Wait for the entrance to settle.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        // Both conditions matter: full opacity, and a bottom edge at 400 - 92 = 308. The positions
        // checked below would otherwise be read in the middle of the movement.
        return bar->opacity() == 1.0 && bar->y() + bar->height() == 400 - 92;
    }));
    EXPECT_TRUE(message->property("truncated").toBool());
    EXPECT_EQ(message->property("lineCount").toInt(), 1);
    EXPECT_TRUE(detail->property("truncated").toBool());
    EXPECT_EQ(detail->property("lineCount").toInt(), 2);
    EXPECT_TRUE(scene.item("snackChevron")->isVisible());
    EXPECT_EQ(scene.item("snackIcon")->property("icon").toString(), QStringLiteral("warning"));

    // 16 px from the sides, 92 px above the bottom.
    const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    EXPECT_DOUBLE_EQ(r.left(), 16);
    EXPECT_DOUBLE_EQ(r.right(), 420 - 16);
    EXPECT_DOUBLE_EQ(r.bottom(), 400 - 92);

    // A tap anywhere on the box: the bar leaves, then the action runs.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, r.center().toPoint() + QPoint(-100, 0));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(m->leaving());

    clock->advance(AppSnackMessenger::kExitMs);
    // The items found earlier are read again for this bar: the detail is hidden when there is
    // none, and the message is no longer cut off.
    showAppSnackBar(QStringLiteral("Short"), {.messenger = m});
    EXPECT_FALSE(scene.item("snackChevron")->isVisible());
    EXPECT_FALSE(detail->isVisible());
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_EQ(scene.item("snackIcon")->property("icon").toString(), QStringLiteral("info"));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, r.center().toPoint());
    EXPECT_FALSE(m->leaving()); // no action: a tap does nothing
}

TEST(RetryButton, KeyboardAndMouseBothPressItAndFocusShowsTheRing)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 300; height: 200
            property int presses: 0
            RetryButton {
                objectName: "retry"
                x: 20; y: 20
                label: "Retry"
                autofocus: true
                action: function() { parent.presses++ }
            }
            Item { objectName: "elsewhere"; activeFocusOnTab: true }
        })"));
    QQuickItem *retry = scene.item("retry");
    QQuickItem *pill = scene.item("retryPill");
    ASSERT_TRUE(retry && pill);
    // Nothing here gives the button focus by hand; it must come from autofocus, and the key
    // presses below depend on it.
    ASSERT_TRUE(qvtest::spinUntil([&] { return retry->hasActiveFocus(); }));
    EXPECT_EQ(retry->height(), 42);
    // As wide as its label plus 26 px on each side.
    QQuickItem *label = pill->childItems().value(0);
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(retry->width(), label->implicitWidth() + 52);
    const AppColors *c = AppColors::instance();
    // The ring is the pill's border: 2 px in the accent colour with focus, 1 px in the outline
    // colour without.
    EXPECT_EQ(pill->property("border").value<QObject *>()->property("width").toDouble(), 2);
    EXPECT_EQ(pill->property("border").value<QObject *>()->property("color").value<QColor>(), c->accent());

    // Return, Space and the keypad's Enter are separate keys, and each has to count as exactly one
    // press.
    QTest::keyClick(scene.window.get(), Qt::Key_Return);
    QTest::keyClick(scene.window.get(), Qt::Key_Space);
    QTest::keyClick(scene.window.get(), Qt::Key_Enter);
    EXPECT_EQ(scene.root->property("presses").toInt(), 3);

    scene.item("elsewhere")->forceActiveFocus();
    EXPECT_EQ(pill->property("border").value<QObject *>()->property("width").toDouble(), 1);
    EXPECT_EQ(pill->property("border").value<QObject *>()->property("color").value<QColor>(), c->outline());

    // The button starts at (20, 20) and is 42 high, so (40, 40) is inside it. Focus is elsewhere
    // by now, which shows that the mouse does not depend on it.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(scene.root->property("presses").toInt(), 4);
}

TEST(SupportTextLink, TapOpensTheSupportContact)
{
    QList<QUrl> opened;
    // Stands in for the system's opener: it records the address and reports success, so nothing is
    // really opened.
    SupportChannel::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 300; height: 100
            SupportTextLink { objectName: "support"; x: 10; y: 10 }
        })"));
    QQuickItem *link = scene.item("support");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->height(), 44);
    EXPECT_GT(link->width(), 60);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {},
                      link->mapToScene(QPointF(link->width() / 2, 22)).toPoint());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(SupportChannel::link()));
    // A link the system refuses is logged, never thrown at the event loop.
    SupportChannel::setUrlOpener([](const QUrl &) { return false; });
    QStringList lines;
    // The previous sink is kept and put back right after the click, because this one writes into a
    // local list.
    const LogSink previous = setLogSink([&](const QString &line) { lines << line; });
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {},
                      link->mapToScene(QPointF(link->width() / 2, 22)).toPoint());
    setLogSink(previous);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("support contact did not open"))) << lines.join(u'\n').toStdString();
    // Passing nullptr removes the refusing opener, which would otherwise stay in place for later
    // tests.
    SupportChannel::setUrlOpener(nullptr);
}
