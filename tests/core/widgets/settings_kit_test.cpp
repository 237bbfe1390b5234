// The settings kit in a real window: buttons, card frame, switch, field,
// select pill and the destructive confirmation through the dialog host.
#include "widget_test_support.h"

#include "app_colors.h"
#include "app_dialog.h"
#include "liquid_menu.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QCoro/QCoroTask>

#include <optional>

namespace {

// Gives the point to click in window coordinates, with the item's own scale and position worked
// in. An item still moving or growing gives a point that is soon out of date, so wait for it to
// settle first. The item must not be null.
QPoint kitCentre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Returns the first match below root, or null when there is none. Names such as settingsCardTitle
// occur once per control, so pass the control you mean as root, not the whole scene.
QQuickItem *kitVisual(QQuickItem *root, const char *name)
{
    const QList<QQuickItem *> all = qvtest::findVisual(root, QString::fromLatin1(name));
    return all.isEmpty() ? nullptr : all.first();
}

// Writes the current frame as a PNG into the screenshots directory next to the binaries, creating
// it when needed. A failed save is reported but does not end the test.
void kitShot(qvtest::Scene &scene, const QString &name)
{
    const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(scene.grab().save(QDir(dir).absoluteFilePath(name + QStringLiteral(".png"))));
}

// Handlers write what they were given into presses and lastValue on the root, with a prefix naming
// the control, so a test can tell who called. The switch's handler leaves switchValue alone, so
// the switch never gets the value it asked for.
const char *kKitButtons = R"(
    import QtQuick
    import Quorvane
    Rectangle {
        width: 520; height: 300; color: AppColors.background
        property int presses: 0
        property string lastValue: ""
        property bool switchValue: false
        Column {
            x: 20; y: 20; spacing: 12; width: 480
            Row {
                spacing: 10
                SettingsButton { objectName: "plain"; label: "Plain"; kind: SettingsButtonKind.Plain; icon: "link"; action: function() { presses++ } }
                SettingsButton { objectName: "filled"; label: "Filled"; kind: SettingsButtonKind.Filled; action: function() { presses++ } }
                SettingsButton { objectName: "filledTinted"; label: "Tinted"; kind: SettingsButtonKind.Filled; fillColor: "#336699"; labelColor: "#ffeecc"; action: function() {} }
                SettingsButton { objectName: "danger"; label: "Danger"; kind: SettingsButtonKind.Danger; action: function() { presses++ } }
            }
            Row {
                spacing: 10
                SettingsButton { objectName: "inert"; label: "No action"; kind: SettingsButtonKind.Danger }
                SettingsButton { objectName: "busy"; label: "Busy"; icon: "lock"; busy: true; kind: SettingsButtonKind.Filled; action: function() { presses++ } }
                SettingsSwitch { objectName: "switch"; value: switchValue; changed: function(v) { lastValue = "switch:" + v } }
                SettingsSwitch { objectName: "busySwitch"; value: true; busy: true; changed: function(v) { lastValue = "busy:" + v } }
            }
            SettingsButton { objectName: "wide"; label: "Full width"; expand: true; action: function() {} }
            SettingsField { objectName: "field"; hint: "A hint"; submitted: function(t) { lastValue = "field:" + t } }
            SettingsNote { text: "A soft note across the width." }
            SettingsLoading {}
        }
    })";

} // namespace

// The colours are read from AppColors at run time, so the test follows the palette. No virtual
// clock is used: effects of clicks are waited for with the real event loop.
TEST(SettingsKit, ButtonKindsColoursAndWhenTheyTakePresses)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kKitButtons, QSize(520, 300)));
    const auto *colors = qv::AppColors::instance();
    // The tone is what the label is drawn in. A filled button has an outline of its own fill
    // colour, also when fillColor overrides the accent, while plain and danger are transparent
    // with a visible outline.
    struct Case {
        const char *name;
        QColor fill, tone, outline;
    } cases[] = {
        {"plain", Qt::transparent, colors->text(), colors->outline()},
        {"filled", colors->accent(), colors->background(), colors->accent()},
        {"filledTinted", QColor("#336699"), QColor("#ffeecc"), QColor("#336699")},
        {"danger", Qt::transparent, colors->danger(), qv::AppColors::alpha(colors->danger(), 0.45)},
    };
    for (const Case &c : cases) {
        QQuickItem *b = scene.item(c.name);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->property("fill").value<QColor>(), c.fill) << c.name;
        EXPECT_EQ(b->property("tone").value<QColor>(), c.tone) << c.name;
        EXPECT_EQ(b->property("outline").value<QColor>(), c.outline) << c.name;
        EXPECT_DOUBLE_EQ(b->opacity(), 1.0) << c.name;
        // The label shows whole.
        QQuickItem *label = kitVisual(b, "settingsButtonLabel");
        EXPECT_GT(label->width(), 0) << c.name;
        EXPECT_FALSE(label->property("truncated").toBool()) << c.name;
        // Equal widths mean the layout gave the label all the room it wants; a label squeezed by
        // the row would be narrower than its implicit width.
        EXPECT_DOUBLE_EQ(label->width(), label->implicitWidth()) << c.name;
    }
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(scene.item("plain")));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(scene.item("danger")));
    // Both clicks must have arrived before the next part, which expects the count to stay at 2.
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.root->property("presses").toInt() == 2; }));

    // Without an action, or busy: dimmed to 55 % and deaf.
    for (const char *name : {"inert", "busy"}) {
        QQuickItem *b = scene.item(name);
        EXPECT_DOUBLE_EQ(b->opacity(), 0.55) << name;
        QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(b));
    }
    // Nothing is expected to happen, so there is no condition to wait for. 50 ms of event loop
    // give an unwanted press the time to show up.
    QTest::qWait(50);
    EXPECT_EQ(scene.root->property("presses").toInt(), 2);
    // Busy: the spinner alone.
    QQuickItem *busy = scene.item("busy");
    EXPECT_TRUE(kitVisual(busy, "settingsButtonSpinner")->isVisible());
    EXPECT_FALSE(kitVisual(busy, "settingsButtonLabel")->isVisible());
    EXPECT_FALSE(kitVisual(busy, "settingsButtonIcon")->isVisible());
    EXPECT_TRUE(kitVisual(scene.item("plain"), "settingsButtonIcon")->isVisible());
    // Full width takes the column's width.
    EXPECT_DOUBLE_EQ(scene.item("wide")->width(), 480);
    kitShot(scene, QStringLiteral("settings_kit_buttons"));
}

// The switch holds no state of its own: it reports the value it would like to have and waits for
// its owner to pass that in. The field reports its text when Return is pressed.
TEST(SettingsKit, SwitchAsksForTheOppositeAndFieldSubmitsOnReturn)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kKitButtons, QSize(520, 300)));
    QQuickItem *sw = scene.item("switch");
    QQuickItem *knob = kitVisual(sw, "settingsSwitchKnob");
    // Kept from before the click, to show later that the knob has not moved.
    const qreal knobX = knob->x();
    EXPECT_EQ(kitVisual(sw, "settingsSwitchTrack")->property("color").value<QColor>(), qv::AppColors::instance()->raised());
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(sw));
    // The value is false, so the handler is called with true.
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.root->property("lastValue").toString() == u"switch:true"; }));
    // The owner did not pass the new value in: the knob stays.
    QTest::qWait(200);
    EXPECT_EQ(knob->x(), knobX);

    QQuickItem *busySwitch = scene.item("busySwitch");
    // A busy switch is dimmed to half, a little more than the 0.55 of a busy button.
    EXPECT_DOUBLE_EQ(busySwitch->opacity(), 0.5);
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(busySwitch));
    QTest::qWait(50);
    // Had the busy switch answered, lastValue would now be "busy:false".
    EXPECT_EQ(scene.root->property("lastValue").toString(), QStringLiteral("switch:true"));

    QQuickItem *field = scene.item("field");
    QQuickItem *input = field->property("input").value<QQuickItem *>();
    // An ordinary text field: no hints for the input method, and echo mode 0, which is
    // TextInput.Normal, so the typed text is shown as it is.
    EXPECT_EQ(input->property("inputMethodHints").toInt(), int(Qt::ImhNone));
    EXPECT_EQ(input->property("echoMode").toInt(), 0);
    // Key events go to the item with active focus, so without this the letters would not reach the
    // field.
    input->forceActiveFocus();
    for (char c : {'a', 'b', 'c'})
        QTest::keyClick(scene.window.get(), c);
    QTest::keyClick(scene.window.get(), Qt::Key_Return);
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.root->property("lastValue").toString() == u"field:abc"; }));
}

// Four cards cover the header's variants: no header at all, icon and leading view together, a
// title without an icon, and a card with nothing in it.
TEST(SettingsKit, CardHeaderIconLeadingAndBodyOnly)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Rectangle {
            width: 520; height: 520; color: AppColors.background
            property int taps: 0
            Column {
                x: 20; y: 20; spacing: 12; width: 480
                SettingsCard {
                    objectName: "bodyOnly"; width: parent.width
                    Text { objectName: "bodyText"; text: "Only a body"; color: AppColors.text }
                }
                SettingsCard {
                    objectName: "both"; width: parent.width
                    title: "Both"; subtitle: "An icon and a leading view: the leading view wins"
                    icon: "lock"
                    leading: Component { Rectangle { objectName: "leadingView"; width: 12; height: 12; color: "red" } }
                    tap: function() { taps++ }
                    trailing: Component { SettingsSwitch { value: true } }
                }
                SettingsCard {
                    objectName: "plainTitle"; width: parent.width
                    title: "No icon"; subtitle: "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty"
                    subtitleMaxLines: 1
                    SettingsRetryNotice { message: "Couldn't load your sessions."; retry: function() {} }
                }
                SettingsCard { objectName: "empty"; width: parent.width }
            }
        })", QSize(520, 520)));
    QQuickItem *bodyOnly = scene.item("bodyOnly");
    EXPECT_FALSE(kitVisual(bodyOnly, "settingsCardHeader")->isVisible());
    QQuickItem *bodyText = kitVisual(bodyOnly, "bodyText");
    // 18 is the card's padding. The hidden header must take up no height or spacing, or the body
    // would start lower.
    EXPECT_DOUBLE_EQ(bodyText->mapToItem(bodyOnly, QPointF()).y(), 18);

    QQuickItem *both = scene.item("both");
    EXPECT_TRUE(kitVisual(both, "leadingView"));
    // When a leading view is given the icon is not just hidden, it is not created, so the lookup
    // finds nothing.
    EXPECT_FALSE(kitVisual(both, "settingsCardIcon"));
    // The click lands on the title, so the card's tap has to work through its header text and not
    // only on free space.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(kitVisual(both, "settingsCardTitle")));
    ASSERT_TRUE(qvtest::spinUntil([&] { return scene.root->property("taps").toInt() == 1; }));

    QQuickItem *plainTitle = scene.item("plainTitle");
    EXPECT_FALSE(kitVisual(plainTitle, "settingsCardIconCircle")->isVisible());
    QQuickItem *title = kitVisual(plainTitle, "settingsCardTitle");
    // The icon circle exists but is hidden, and leaves no gap: the title starts right at the
    // padding.
    EXPECT_DOUBLE_EQ(title->mapToItem(plainTitle, QPointF()).x(), 18);
    QQuickItem *subtitle = kitVisual(plainTitle, "settingsCardSubtitle");
    // One line alone would also be true of a short text; together with truncated it shows that
    // subtitleMaxLines cut a longer one.
    EXPECT_EQ(subtitle->property("lineCount").toInt(), 1);
    EXPECT_TRUE(subtitle->property("truncated").toBool());

    // Neither title nor body: an empty framed box.
    QQuickItem *empty = scene.item("empty");
    EXPECT_FALSE(kitVisual(empty, "settingsCardBody")->isVisible());
    EXPECT_GT(empty->height(), 0);
    kitShot(scene, QStringLiteral("settings_kit_cards"));
}

namespace {

// Each pick adds "name:value" to calls, so the list shows which control answered and in what
// order. The handlers don't change value, so the row stays on "en". "zz" is in no option, and the
// long label is far wider than its maxWidth of 190.
const char *kKitSelects = R"(
    import QtQuick
    import Quorvane
    Rectangle {
        width: 520; height: 420; color: AppColors.background
        property var calls: []
        property var opts: [{value: "en", label: "English"}, {value: "fr", label: "French"}]
        Column {
            x: 20; y: 20; width: 480
            SettingsSelectRow { objectName: "row"; label: "Language"; value: "en"; options: opts
                                changed: function(v) { calls = calls.concat(["row:" + v]) } }
            SettingsSelectRow { objectName: "raw"; label: "Raw"; value: "zz"; options: opts; dividerAbove: true
                                changed: function(v) { calls = calls.concat(["raw:" + v]) } }
            SettingsSelectPill { objectName: "busyPill"; value: "fr"; options: opts; busy: true
                                 changed: function(v) { calls = calls.concat(["busy:" + v]) } }
            SettingsSelectPill { objectName: "long"; value: "x"; maxWidth: 190
                                 options: [{value: "x", label: "A very long option label that needs far more than the room"}] }
        }
    })";

// Searches the window's content item, not the scene's root, since an open menu is not part of the
// pill it belongs to. Null means no menu is open, which the tests also use as a check.
QQuickItem *kitMenuPanel(qvtest::Scene &scene)
{
    return scene.window->contentItem()->findChild<QQuickItem *>(QStringLiteral("menuPanel"));
}

// Finds the entry by its exact text and returns the item two levels above the label, to be clicked
// as a whole. Null when no entry has that text.
QQuickItem *kitMenuItem(QQuickItem *panel, const QString &label)
{
    for (QQuickItem *labelItem : qvtest::findVisual(panel, QStringLiteral("menuItemLabel"))) {
        if (labelItem->property("text").toString() == label)
            return labelItem->parentItem()->parentItem();
    }
    return nullptr;
}

QStringList kitCalls(qvtest::Scene &scene)
{
    return scene.root->property("calls").toStringList();
}

} // namespace

TEST(SettingsKit, SelectPillShowsLabelOrRawValueAndAnswersPicks)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(kKitSelects, QSize(520, 420)));
    QQuickItem *rowPill = kitVisual(scene.item("row"), "settingsSelectPill");
    QQuickItem *rawPill = kitVisual(scene.item("raw"), "settingsSelectPill");
    EXPECT_EQ(kitVisual(rowPill, "settingsSelectText")->property("text").toString(), QStringLiteral("English"));
    // A value without a matching option is shown as it is, so an unknown setting stays visible
    // instead of leaving the pill blank.
    EXPECT_EQ(kitVisual(rawPill, "settingsSelectText")->property("text").toString(), QStringLiteral("zz"));
    EXPECT_DOUBLE_EQ(rowPill->height(), 34);
    // The width stops at maxWidth and the label is cut to fit.
    EXPECT_DOUBLE_EQ(scene.item("long")->width(), 190);
    EXPECT_TRUE(kitVisual(scene.item("long"), "settingsSelectText")->property("truncated").toBool());
    kitShot(scene, QStringLiteral("settings_kit_selects"));

    // Picking the current value still calls.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(rowPill));
    // The panel is looked up right after the click with no waiting, so opening has to create it at
    // once, even though it still fades in.
    QQuickItem *panel = kitMenuPanel(scene);
    ASSERT_TRUE(panel);
    // Anchored under the pill.
    EXPECT_GE(panel->y(), rowPill->mapToScene(QPointF(0, rowPill->height())).y());
    // The panel grows while it opens, and its entries move with it. Only at full scale and opacity
    // does the centre worked out for the click still hold when the click arrives.
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel->opacity() == 1.0 && panel->scale() == 1.0; }));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(kitMenuItem(panel, QStringLiteral("English"))));
    ASSERT_TRUE(qvtest::spinUntil([&] { return kitCalls(scene) == QStringList{QStringLiteral("row:en")}; }));
    // Becomes null by itself when the panel is deleted. The wait matters because the next lookup
    // goes by name and could otherwise find the old panel while it closes.
    QPointer<QQuickItem> gone(panel);
    ASSERT_TRUE(qvtest::spinUntil([&] { return gone.isNull(); }));

    // A dismissed menu calls nothing.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(rawPill));
    panel = kitMenuPanel(scene);
    ASSERT_TRUE(panel);
    QTest::keyClick(scene.window.get(), Qt::Key_Escape);
    gone = panel;
    ASSERT_TRUE(qvtest::spinUntil([&] { return gone.isNull(); }));
    // Still just the first pick: closing with Escape adds nothing for the raw pill.
    EXPECT_EQ(kitCalls(scene), QStringList{QStringLiteral("row:en")});

    // A busy pill does not open; the others stay usable.
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(scene.item("busyPill")));
    // Gives a menu that should not open the time to appear before checking that there is none.
    QTest::qWait(100);
    EXPECT_FALSE(kitMenuPanel(scene));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(rawPill));
    panel = kitMenuPanel(scene);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(qvtest::spinUntil([&] { return panel->opacity() == 1.0 && panel->scale() == 1.0; }));
    QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(kitMenuItem(panel, QStringLiteral("French"))));
    ASSERT_TRUE(qvtest::spinUntil([&] { return kitCalls(scene).size() == 2; }));
    // The handler gets the option's value, "fr", not the label that was clicked.
    EXPECT_EQ(kitCalls(scene).last(), QStringLiteral("raw:fr"));
}

namespace {

// One question and its answer. The answer stays empty until the dialog closes, which keeps "not
// answered yet" apart from "answered no"; the task holds the running coroutine.
struct KitConfirm {
    std::optional<bool> answer;
    QCoro::Task<> task;
};

// Starts at once and runs up to the co_await, so the question has been asked by the time the
// caller gets the task. It writes through c afterwards, so c must outlive the answer.
QCoro::Task<> runKitConfirm(KitConfirm *c)
{
    auto asking = qv::confirmDestructive(QStringLiteral("Terminate"), QStringLiteral("It ends now."),
                                         QStringLiteral("Terminate this session?"));
    c->answer = co_await asking;
}

} // namespace

// Goes through four ways to close the dialog with one scene and one host, so it also shows that
// the host can ask again after each kind of answer.
TEST(SettingsKit, DestructiveConfirmationAnswersTrueOnlyForItsButton)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Rectangle { width: 520; height: 400; color: AppColors.background; AppDialogHost {} })", QSize(520, 400)));
    enum How { Scrim, Escape, Cancel, Confirm };
    for (How how : {Scrim, Escape, Cancel, Confirm}) {
        KitConfirm c;
        c.task = runKitConfirm(&c);
        // The same card serves every round: it fades in and out and is not made anew, so its
        // opacity tells whether a dialog is up.
        QQuickItem *card = kitVisual(scene.root, "appDialog");
        ASSERT_TRUE(qvtest::spinUntil([&] { return card->opacity() == 1.0; }));
        // Button 1 is the destructive one and button 0 cancels. Their label colours, danger
        // against accent, are what sets them apart for the user.
        QQuickItem *danger = kitVisual(scene.root, "dialogButton1");
        ASSERT_TRUE(danger);
        EXPECT_EQ(kitVisual(danger, "dialogButtonLabel")->property("color").value<QColor>(),
                  qv::AppColors::instance()->danger());
        EXPECT_EQ(kitVisual(kitVisual(scene.root, "dialogButton0"), "dialogButtonLabel")->property("color").value<QColor>(),
                  qv::AppColors::instance()->accent());
        if (how == Confirm)
            kitShot(scene, QStringLiteral("settings_confirm_destructive"));
        switch (how) {
        // (10, 10) is in the corner of the window, outside the dialog card, so the click falls on
        // the scrim.
        case Scrim: QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, QPoint(10, 10)); break;
        case Escape: QTest::keyClick(scene.window.get(), Qt::Key_Escape); break;
        case Cancel: QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(kitVisual(scene.root, "dialogButton0"))); break;
        case Confirm: QTest::mouseClick(scene.window.get(), Qt::LeftButton, {}, kitCentre(danger)); break;
        }
        ASSERT_TRUE(qvtest::spinUntil([&] { return c.answer.has_value(); })) << how;
        // Closing in any way other than the destructive button must answer false, and must answer:
        // a question left open would fail the wait above.
        EXPECT_EQ(*c.answer, how == Confirm) << how;
        // The card has to be fully faded out before the next round. Otherwise the next wait for
        // opacity 1 could be met by this dialog, and the click would go to a card on its way out.
        ASSERT_TRUE(qvtest::spinUntil([&] { return card->opacity() == 0.0; }));
    }
}
