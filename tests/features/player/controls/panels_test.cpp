// The speed, sleep-timer and shortcuts panels and the next-episode prompt in
// a real window: rows, selection, wording, taps and the countdown on the
// virtual clock, with screenshots.
#include "../../../core/widgets/widget_test_support.h"

#include "app_colors.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// Each test loads a QML snippet, finds its items by object name, clicks them and reads back what
// the snippet's handlers appended to the root's answers list.
class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadAppFonts();
        installAppTheme();
    }
    // The QML shown in a popup over a dark window, as the screen opens panels.
    bool load(const QString &body, QSize size = {520, 720})
    {
        // Every load replaces the whole scene, so answers start empty again and item pointers
        // taken from an earlier load must not be used.
        scene = std::make_unique<Scene>();
        // The body goes in last, so nothing inside it is taken for a placeholder; a %1 of its own
        // must be filled by the caller beforehand. Bodies reach the answers list through the id
        // root and assign a new array with concat, because pushing into the existing one would not
        // count as a property change.
        const QString qml = QStringLiteral(
            "import QtQuick\nimport QtQuick.Controls\nimport Quorvane\n"
            "Item { id: root; width: %1; height: %2; property var answers: []\n"
            "  Rectangle { anchors.fill: parent; color: '#202830' }\n"
            "  Popup { objectName: 'popup'; focus: true; x: 20; y: 20; padding: 0; background: Item {}\n"
            "          closePolicy: Popup.NoAutoClose\n"
            "          contentItem: %3 } }")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(body);
        if (!scene->load(qml.toUtf8(), size))
            return false;
        QObject *popup = scene->root->findChild<QObject *>(QStringLiteral("popup"));
        if (!popup || !QMetaObject::invokeMethod(popup, "open"))
            return false;
        // Waits for the popup to report itself opened, so that tests don't read or click a panel
        // that is still on its way in.
        return spinUntil([&] { return popup->property("opened").toBool(); });
    }
    QList<QQuickItem *> all(const char *name) const
    {
        // Searches from the window's content item and not from the loaded root, since an open
        // popup's items are parented to the window's overlay, outside the root's own tree.
        return findVisual(scene->window->contentItem(), QString::fromLatin1(name));
    }
    QStringList texts(const char *name) const
    {
        QStringList out;
        // Hidden items are skipped, so an empty list means that nothing with this name is shown,
        // even if the item exists.
        for (QQuickItem *item : all(name))
            if (item->isVisible())
                out << item->property("text").toString();
        return out;
    }
    QStringList rowLabels() const
    {
        QStringList out;
        for (QQuickItem *row : all("pickerRowCard"))
            if (row->isVisible())
                out << findVisual(row, QStringLiteral("pickerRowLabel")).first()->property("text").toString();
        return out;
    }
    QStringList selectedLabels() const
    {
        QStringList out;
        // A row counts as selected when its dot is visible. The label is looked up from the dot's
        // grandparent, so changing how deep the dot sits inside the row means changing this too.
        for (QQuickItem *dot : all("pickerRowDot"))
            if (dot->isVisible())
                out << findVisual(dot->parentItem()->parentItem(), QStringLiteral("pickerRowLabel"))
                           .first()->property("text").toString();
        return out;
    }
    void clickItem(QQuickItem *item)
    {
        // A real mouse click at the item's centre, sent through the window, so disabled items and
        // anything lying on top take effect as they would for a user. The item must not be null.
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(scene->window.get(), Qt::LeftButton, {}, c.toPoint());
        QCoreApplication::processEvents();
    }
    QQuickItem *rowNamed(const QString &label) const
    {
        // Returns null when no row has this label; hidden rows are not filtered out here.
        for (QQuickItem *row : all("pickerRowCard"))
            if (findVisual(row, QStringLiteral("pickerRowLabel")).first()->property("text").toString() == label)
                return row;
        return nullptr;
    }
    QVariantList answers() const { return scene->root->property("answers").toList(); }
    void shoot(const char *name)
    {
        // Real time for the panel to finish drawing. It does not move a virtual clock, so a
        // countdown shows the same number afterwards.
        QTest::qWait(200);
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/player-panel-%1.png").arg(QString::fromLatin1(name));
        // A failed save is reported but only leaves this helper; the calling test runs on.
        ASSERT_TRUE(scene->grab().save(path));
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    std::unique_ptr<Scene> scene;
};

} // namespace

TEST_F(PanelsTest, SpeedPanelSelectsWithinOneHundredthAndAnswersTheSpeed)
{
    // 1.005 lies 0.005 away from 1.0, inside the tolerance, so Normal is still marked.
    const struct { double speed; const char *selected; } cases[] = {{1.0, "Normal"}, {1.005, "Normal"}, {2.0, "2.0x"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(load(QStringLiteral("SpeedPanel { width: 210; speed: %1; onChosen: (s) => root.answers = root.answers.concat([s]) }")
                             .arg(c.speed)));
        EXPECT_EQ(rowLabels(), (QStringList{"0.5x", "0.75x", "Normal", "1.25x", "1.5x", "1.75x", "2.0x"}));
        EXPECT_EQ(selectedLabels(), QStringList{QString::fromLatin1(c.selected)});
        EXPECT_EQ(texts("panelTitle"), QStringList{QStringLiteral("Playback speed")});
    }
    shoot("speed");
    // Acts on the scene of the last case, speed 2.0, whose answers are still empty; hence exactly
    // one answer.
    clickItem(rowNamed(QStringLiteral("1.25x")));
    ASSERT_EQ(answers().size(), 1);
    EXPECT_DOUBLE_EQ(answers().first().toDouble(), 1.25);
}

TEST_F(PanelsTest, SleepPanelRowsWordingAndAnswers)
{
    ASSERT_TRUE(load(QStringLiteral("SleepTimerPanel { width: 210; onAnswered: (r) => root.answers = root.answers.concat([r]) }")));
    // With no timer set there is no Off row, no marked row and no subtitle.
    EXPECT_EQ(rowLabels(), (QStringList{"End of this film", "15 minutes", "30 minutes", "45 minutes", "60 minutes"}));
    EXPECT_TRUE(selectedLabels().isEmpty());
    EXPECT_TRUE(texts("panelSubtitle").isEmpty());

    // A set choice adds Off at the end and the remaining time as subtitle; isEpisode changes only
    // the wording of the first row.
    ASSERT_TRUE(load(QStringLiteral("SleepTimerPanel { width: 210; choice: 'minutes30'; isEpisode: true; remainingText: '12m';"
                                    " onAnswered: (r) => root.answers = root.answers.concat([r]) }")));
    EXPECT_EQ(rowLabels(),
              (QStringList{"End of this episode", "15 minutes", "30 minutes", "45 minutes", "60 minutes", "Off"}));
    EXPECT_EQ(selectedLabels(), QStringList{QStringLiteral("30 minutes")});
    EXPECT_EQ(texts("panelSubtitle"), QStringList{QStringLiteral("12m LEFT")});
    shoot("sleep-armed");
    // Tapping the row that is already selected still answers.
    clickItem(rowNamed(QStringLiteral("30 minutes")));
    clickItem(rowNamed(QStringLiteral("Off")));
    ASSERT_EQ(answers().size(), 2);
    EXPECT_EQ(answers().at(0).toMap().value(QStringLiteral("choice")).toString(), QStringLiteral("minutes30"));
    // Off answers with a map that has no choice entry at all; a receiver has to test for the key's
    // absence.
    EXPECT_FALSE(answers().at(1).toMap().contains(QStringLiteral("choice")));
}

TEST_F(PanelsTest, ADisabledRowIsMutedAndIgnoresTaps)
{
    ASSERT_TRUE(load(QStringLiteral("Column { width: 210; PickerRow { label: 'Locked'; enabled: false;"
                                    " tapAction: function() { root.answers = root.answers.concat(['tap']) } } }")));
    QQuickItem *row = rowNamed(QStringLiteral("Locked"));
    ASSERT_TRUE(row);
    clickItem(row);
    EXPECT_TRUE(answers().isEmpty());
    const QQuickItem *label = findVisual(row, QStringLiteral("pickerRowLabel")).first();
    // The label must take the theme's muted colour, so the row looks disabled as well as ignoring
    // the tap.
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(AppColors::instance()->muted()));
}

TEST_F(PanelsTest, ShortcutsPanelListsTheGroupsAndKeys)
{
    ASSERT_TRUE(load(QStringLiteral("ShortcutsPanel { width: 440 }"), {500, 900}));
    // Titles appear in capitals here, while the help data holds them as "Transport", "Sound" and
    // so on.
    EXPECT_EQ(texts("shortcutGroup"), (QStringList{"TRANSPORT", "SOUND", "VIEW", "TRACKS", "MOUSE"}));
    EXPECT_TRUE(texts("shortcutKeys").contains(QStringLiteral("F  ·  Super + Ctrl + F")));
    // Seven transport rows, three for sound, three for view, two for tracks and three for the
    // mouse; a row added to the help data changes this sum.
    EXPECT_EQ(texts("shortcutAction").size(), 18);
    shoot("shortcuts");
}

TEST_F(PanelsTest, PromptCountsDownAndAnswersOnce)
{
    // Set up before the prompt is loaded, so that its countdown runs on virtual time from the
    // first second.
    ScopedVirtualClock clock;
    const QString prompt = QStringLiteral(
        "AutoNextPrompt { onPlay: root.answers = root.answers.concat(['play']);"
        " onCancel: root.answers = root.answers.concat(['cancel']) }");
    // Five seconds: play, once.
    ASSERT_TRUE(load(prompt, {420, 200}));
    EXPECT_EQ(texts("autoNextText"), QStringList{QStringLiteral("Next episode in 5 seconds")});
    // Neighbouring tests' windows may take the focus: ask for it again while waiting.
    EXPECT_TRUE(spinUntil([&] {
        scene->window->requestActivate();
        return all("autoNextPlayNow").first()->hasActiveFocus();
    }));
    shoot("prompt");
    // Four of the five seconds pass: the text says 1 and nothing has been answered yet.
    clock->advance(4000);
    EXPECT_EQ(texts("autoNextText"), QStringList{QStringLiteral("Next episode in 1 seconds")});
    EXPECT_TRUE(answers().isEmpty());
    clock->advance(1000);
    // Three seconds beyond the end, to show that the finished countdown doesn't play a second
    // time.
    clock->advance(3000);
    EXPECT_EQ(answers(), QVariantList{QStringLiteral("play")});

    // Cancel at 3: nothing plays, Play now afterwards does nothing.
    ASSERT_TRUE(load(prompt, {420, 200}));
    clock->advance(2000);
    clickItem(all("autoNextCancel").first());
    // Longer than the 3 seconds that were left, so a countdown still running after Cancel would
    // add a "play".
    clock->advance(5000);
    clickItem(all("autoNextPlayNow").first());
    EXPECT_EQ(answers(), QVariantList{QStringLiteral("cancel")});

    // Play now at 4 runs once.
    ASSERT_TRUE(load(prompt, {420, 200}));
    // One second gone leaves 4; the 6 seconds after the click would run the countdown out if the
    // click had not ended it.
    clock->advance(1000);
    clickItem(all("autoNextPlayNow").first());
    clock->advance(6000);
    EXPECT_EQ(answers(), QVariantList{QStringLiteral("play")});
}
