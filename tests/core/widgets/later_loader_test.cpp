// A view made between frames shows once it is whole: the loader's object
// enters the scene while the objects below it are still being made, and
// none of it may be drawn until the last one is there.
#include "widget_test_support.h"

#include <QtQml/QQmlIncubationController>

namespace {

// Makes the loader's objects one small step at a time, as a busy window's
// frames would: each step stops after the first object it makes.
class SteppedIncubation : public QQmlIncubationController {
public:
    void step() { incubateFor(0); }
};

} // namespace

TEST(LaterLoader, DrawsNothingOfAViewUntilItIsWhole)
{
    qvtest::Scene scene;
    SteppedIncubation steps;
    scene.engine.setIncubationController(&steps);
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 300; height: 300
            LaterLoader {
                objectName: "later"
                width: 300
                sourceComponent: Column {
                    width: 300
                    Repeater {
                        model: 8
                        Text { text: "row " + index; height: 20 }
                    }
                }
            }
        })"));
    QQuickItem *loader = scene.item("later");
    ASSERT_TRUE(loader);
    int partialSteps = 0;
    for (int i = 0; i < 1000 && loader->property("status").toInt() == 2; ++i) { // Loader.Loading
        steps.step();
        const QList<QQuickItem *> made = loader->childItems();
        if (loader->property("status").toInt() != 2 || made.isEmpty())
            continue;
        // Part of the view is in the scene already: none of it shows.
        ++partialSteps;
        EXPECT_FALSE(made.constFirst()->isVisible()) << "a view still being made is drawn at step " << i;
    }
    ASSERT_EQ(loader->property("status").toInt(), 1); // Loader.Ready
    EXPECT_GT(partialSteps, 0) << "the view never stood half made in the scene";
    // Whole, it shows, laid out.
    QQuickItem *column = loader->childItems().value(0);
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->isVisible());
    EXPECT_TRUE(qvtest::spinUntil([&] { return column->implicitHeight() == 8 * 20; }, 10000));
}
