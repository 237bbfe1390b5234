// The collection toolbar in a window: its layout with and without the button
// row, the panels, and every edit it reports, each as one new state (a repeated
// tap reports the same value), the year selects through the popover menu, the
// vote fields, and LiquidSelectPill.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "collection_filter_state.h"

#include <QtQml/QQmlComponent>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// Loads small QML scenes into a window, clicks items found by object name and compares what the
// components report with what the state's own edit functions give. A click on an edit makes the
// toolbar call the scene's change function, which adds the new state to reports and writes it back
// to tb.filters, so the next click starts from the edited state. The fixture's load must run
// first, since show and reports work on the scene it creates. A state set through show comes from
// outside and adds no report.
const char *kToolbarScene = R"(
import QtQuick
import Quorvane
Rectangle {
    width: 960; height: 1500
    color: AppColors.background
    property var reports: []
    property alias toolbar: tb
    CollectionToolbar {
        id: tb
        objectName: "probeToolbar"
        x: 20; y: 20
        width: 900
        genres: ["Drama", "Comedy", "Thriller", "Sci-Fi", "War"]
        change: function (next) { parent.reports.push(next); tb.filters = next }
    }
})";

// The value matches neither option, which brings out the fallback label. The choose function only
// records the picked value; the scene does not write it back to the pill.
const char *kPillScene = R"(
import QtQuick
import Quorvane
Rectangle {
    width: 400; height: 300
    color: AppColors.background
    property var picks: []
    LiquidSelectPill {
        objectName: "probePill"
        x: 20; y: 20
        options: [{value: "popular", label: "Popular"}, {value: "new", label: "Newest"}]
        value: "missing"
        padding: 14
        choose: function (v) { parent.picks.push(v) }
    }
})";

// Owns the window and the one scene shown in it. Each test loads its scene first and then drives
// it through w.
class CollectionToolbarTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // The session restore goes through finish before the window is built, so the scenes load
        // after it.
        finish(AuthService::instance().restore());
        w = std::make_unique<ShellWindow>(1000, 1560);
    }
    void TearDown() override
    {
        // The scene goes before the window: its objects were created by the engine that belongs to
        // w and must not outlive it.
        scene.reset();
        w.reset();
        HomeFixture::TearDown();
    }
    // Builds the QML text in the window's engine and shows it under the content item. The result
    // is null when the text does not compile or its root is not a QQuickItem; the component's
    // errors are then part of the failure message.
    QQuickItem *load(const char *qml)
    {
        QQmlComponent component(&w->engine);
        component.setData(qml, QUrl());
        scene.reset(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_TRUE(scene) << component.errorString().toStdString();
        // setParentItem gives the scene a visual parent only. Ownership stays with the unique_ptr,
        // which is why TearDown has to release it.
        if (scene)
            scene->setParentItem(w->window.contentItem());
        w->settle();
        return scene.get();
    }
    QQuickItem *toolbar() const { return scene->property("toolbar").value<QQuickItem *>(); }
    // Replaces the whole state, not single fields, and sets both flags on each call: a test that
    // needs the panels without the button row must pass collapsible as false every time.
    void show(const CollectionFilterState &state, bool collapsible = true, bool limit = false)
    {
        toolbar()->setProperty("filters", QVariant::fromValue(state));
        toolbar()->setProperty("collapsible", collapsible);
        toolbar()->setProperty("limitGenres", limit);
        w->settle();
    }
    // Collects the reports of the whole test so far, oldest first. They are not cleared between
    // steps, so callers compare the size with an earlier one or look at the last entry.
    QList<CollectionFilterState> reports() const
    {
        QList<CollectionFilterState> out;
        for (const QVariant &v : scene->property("reports").toList())
            out.append(v.value<CollectionFilterState>());
        return out;
    }
    bool visible(const QString &name) const { return w->visibleItem(name) != nullptr; }
    // Finds a visible label by its exact text in whatever menus exist at that moment. A menu that
    // is still closing can therefore supply the match, so tests wait until it is gone before they
    // open the next one.
    QQuickItem *menuItem(const QString &label) const
    {
        for (QQuickItem *l : w->findAll(QStringLiteral("menuItemLabel")))
            if (l->isVisible() && l->property("text").toString() == label)
                return l;
        return nullptr;
    }
    // Lets the window settle before the picture is taken, and prints what screenshot returns so
    // that the picture can be found from the test log.
    void shot(const char *name)
    {
        w->settle(600);
        std::cout << "screenshot: " << w->screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }

    std::unique_ptr<ShellWindow> w;
    std::unique_ptr<QQuickItem> scene;
};

} // namespace

TEST_F(CollectionToolbarTest, LayoutWithAndWithoutTheButtonRow)
{
    load(kToolbarScene);
    // Default, collapsible: the two buttons only.
    show({});
    EXPECT_TRUE(visible("toolbarFilter"));
    EXPECT_FALSE(visible("toolbarBadge"));
    EXPECT_FALSE(visible("toolbarChips"));
    EXPECT_FALSE(visible("toolbarClear"));
    EXPECT_FALSE(visible("toolbarFilterPanel"));
    EXPECT_FALSE(visible("toolbarSortPanel"));

    // A sort alone: the clear cross and the sort chip, no badge.
    show(CollectionFilterState{}.editSort("Rating"));
    EXPECT_TRUE(visible("toolbarClear"));
    // The arrow in the chip's name is part of the lookup: a new sort starts in descending order,
    // shown by the down arrow.
    EXPECT_TRUE(visible("toolbarChip:Rating \u2193"));
    EXPECT_FALSE(visible("toolbarBadge"));
    EXPECT_EQ(w->visibleItem("toolbarSort")->property("label").toString(), QStringLiteral("Rating"));

    // One panel at a time; a second tap closes it.
    ASSERT_TRUE(w->click("toolbarSort"));
    EXPECT_TRUE(visible("toolbarSortPanel"));
    EXPECT_TRUE(visible("toolbarOrderTrack"));
    shot("toolbar-sort-open");
    ASSERT_TRUE(w->click("toolbarFilter"));
    EXPECT_TRUE(visible("toolbarFilterPanel"));
    EXPECT_FALSE(visible("toolbarSortPanel"));
    ASSERT_TRUE(w->click("toolbarSort"));
    EXPECT_FALSE(visible("toolbarFilterPanel"));
    ASSERT_TRUE(w->click("toolbarSort"));
    EXPECT_FALSE(visible("toolbarSortPanel"));

    // Filters: the badge counts them; chips with their crosses.
    const CollectionFilterState some = CollectionFilterState{}.editType("Movie").editGenre("Drama").editGenre("War").editYearTo(1999);
    show(some);
    ASSERT_TRUE(visible("toolbarBadge"));
    EXPECT_EQ(w->visibleItem("toolbarBadge")->property("text").toString(), QStringLiteral("3"));
    EXPECT_TRUE(visible("toolbarChip:Until 1999"));
    ASSERT_TRUE(w->click("toolbarFilter"));
    shot("toolbar-collapsed-with-chips-filter-open");
    // This second tap closes the filter panel again, so that the next picture shows the chips
    // alone.
    ASSERT_TRUE(w->click("toolbarFilter"));
    shot("toolbar-collapsed-with-chips");

    // Not collapsible: no button row, both panels, the Sort label; chips on top.
    show(some, false);
    EXPECT_FALSE(visible("toolbarFilter"));
    EXPECT_FALSE(visible("toolbarClear"));
    EXPECT_TRUE(visible("toolbarFilterPanel"));
    EXPECT_TRUE(visible("toolbarSortPanel"));
    EXPECT_TRUE(visible("toolbarSortLabel"));
    // The two items may sit under different parents, so their tops are compared in scene
    // coordinates; their own y values would not be comparable.
    EXPECT_LT(w->visibleItem("toolbarChips")->mapToScene({0, 0}).y(),
              w->visibleItem("toolbarFilterPanel")->mapToScene({0, 0}).y());
    EXPECT_FALSE(visible("toolbarOrderTrack")) << "no order track for the default sort";

    // An empty genre list hides the section.
    toolbar()->setProperty("genres", QStringList());
    w->settle();
    EXPECT_FALSE(visible("toolbarGenres"));

    // Limited genres: of A..E selected in order, D and E are dimmed.
    toolbar()->setProperty("genres", QStringList{"A", "B", "C", "D", "E"});
    show(CollectionFilterState{}.editGenre("A").editGenre("B").editGenre("C").editGenre("D").editGenre("E"), false, true);
    // visibleItem still finds D and E, so a genre past the limit is paler but stays on screen.
    EXPECT_TRUE(w->visibleItem("toolbarGenre:D")->property("dimmed").toBool());
    EXPECT_TRUE(w->visibleItem("toolbarGenre:E")->property("dimmed").toBool());
    EXPECT_FALSE(w->visibleItem("toolbarGenre:C")->property("dimmed").toBool());
    EXPECT_DOUBLE_EQ(w->visibleItem("toolbarGenre:D")->opacity(), 0.45);
    // Tapping A removes it and the scene writes the new state back. The selection is then B, C, D,
    // E: D moves up to third place and is within the limit, while E is fourth and stays dimmed.
    ASSERT_TRUE(w->click("toolbarGenre:A"));
    EXPECT_FALSE(w->visibleItem("toolbarGenre:D")->property("dimmed").toBool());
    EXPECT_TRUE(w->visibleItem("toolbarGenre:E")->property("dimmed").toBool());
}

TEST_F(CollectionToolbarTest, EveryEditReportsOneState)
{
    load(kToolbarScene);
    // The start already has a sort, a rating and a vote bound. Since whole states are compared, an
    // edit that lost one of these fields would fail.
    const CollectionFilterState start = CollectionFilterState{}.editSort("Year").editMinRating(7).editMinVotes(1000);
    show(start, false);
    // The rows run in order, each on the state the row before left behind. The expected state is
    // computed from the state before the tap. A second tap on a type, rating, sort or order
    // expects the same state again, but a second tap on Comedy expects another editGenre, because
    // a genre tap toggles.
    const struct {
        const char *tap;
        std::function<CollectionFilterState(const CollectionFilterState &)> expected;
    } taps[] = {
        {"toolbarType:Anime", [](auto &s) { return s.editType("Anime"); }},
        {"toolbarType:Anime", [](auto &s) { return s; }},
        {"toolbarGenre:Comedy", [](auto &s) { return s.editGenre("Comedy"); }},
        {"toolbarGenre:Comedy", [](auto &s) { return s.editGenre("Comedy"); }},
        {"toolbarRating:9", [](auto &s) { return s.editMinRating(9); }},
        {"toolbarRating:9", [](auto &s) { return s; }},
        {"toolbarMinVotes:50000", [](auto &s) { return s.editMinVotes(50000); }},
        {"toolbarMaxVotes:100000", [](auto &s) { return s.editMaxVotes(100000); }},
        {"toolbarSort:Title", [](auto &s) { return s.editSort("Title"); }},
        {"toolbarSort:Title", [](auto &s) { return s; }},
        {"toolbarOrder:Asc", [](auto &s) { return s.editOrder(true); }},
        {"toolbarOrder:Asc", [](auto &s) { return s; }},
        {"toolbarChip:9+ rating", [](auto &s) { return s.editMinRating(0); }},
    };
    CollectionFilterState shown = start;
    int count = 0;
    for (const auto &t : taps) {
        SCOPED_TRACE(t.tap);
        const CollectionFilterState before = shown;
        ASSERT_TRUE(w->click(QString::fromLatin1(t.tap)));
        const QList<CollectionFilterState> got = reports();
        // The size must grow by exactly one, so both a missing report and a double one fail here,
        // even when the last state is right.
        ASSERT_EQ(got.size(), ++count) << "one report per tap";
        EXPECT_EQ(got.last(), t.expected(before));
        // The next row starts from what was reported, which is also what the scene has written
        // back to the toolbar.
        shown = got.last();
    }

    // The clear cross (collapsible): the default state, order back to descending.
    show(shown, true);
    ASSERT_TRUE(w->click("toolbarClear"));
    EXPECT_EQ(reports().last(), CollectionFilterState{});
    EXPECT_EQ(reports().last().order, SortOrder::desc);
}

TEST_F(CollectionToolbarTest, YearSelectsAndVoteFields)
{
    load(kToolbarScene);
    show(CollectionFilterState{}.editYearFrom(2000), false);
    // With no to-year set, the select shows "Any". The label is looked up inside this select, so
    // the one of the from-year cannot be taken by mistake.
    EXPECT_EQ(w->visibleItem("toolbarYearTo")->findChild<QQuickItem *>("yearSelectLabel")->property("text").toString(), QStringLiteral("Any"));

    // A to-year before the from-year is reported as chosen.
    ASSERT_TRUE(w->click("toolbarYearTo"));
    QQuickItem *item = nullptr;
    ASSERT_TRUE(w->waitFor([&] { return (item = menuItem(QStringLiteral("1994"))) != nullptr || menuItem(QStringLiteral("2026")); }));
    EXPECT_TRUE(menuItem(QStringLiteral("Any")));
    EXPECT_TRUE(menuItem(QStringLiteral("2026")));
    QQuickItem *year = menuItem(QStringLiteral("2024"));
    ASSERT_TRUE(year);
    // The item's position is read after the menu has settled. A position taken while the menu
    // still moved would send the click to the wrong place.
    w->settle(300);
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, year->mapToScene({year->width() / 2, year->height() / 2}).toPoint());
    // The report may come some time after the click, so the test waits for it before it reads the
    // last one.
    ASSERT_TRUE(w->waitFor([&] { return !reports().isEmpty(); }));
    EXPECT_EQ(reports().last(), CollectionFilterState{}.editYearFrom(2000).editYearTo(2024));

    // "Any" clears that bound; a dismissed menu reports nothing. (The menu
    // that closed leaves first.)
    ASSERT_TRUE(w->waitFor([&] { return w->findAll(QStringLiteral("menuPanel")).isEmpty(); }));
    ASSERT_TRUE(w->click("toolbarYearFrom"));
    ASSERT_TRUE(w->waitFor([&] { return menuItem(QStringLiteral("Any")) != nullptr; }));
    w->settle(300);
    QQuickItem *any = menuItem(QStringLiteral("Any"));
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, any->mapToScene({any->width() / 2, any->height() / 2}).toPoint());
    ASSERT_TRUE(w->waitFor([&] { return reports().size() == 2; }));
    // The bound is empty after "Any", not a year of zero, and the 2024 chosen before is kept.
    EXPECT_FALSE(reports().last().yearFrom);
    EXPECT_EQ(reports().last().yearTo, 2024);
    ASSERT_TRUE(w->waitFor([&] { return w->findAll(QStringLiteral("menuPanel")).isEmpty(); }));
    ASSERT_TRUE(w->click("toolbarYearFrom"));
    ASSERT_TRUE(w->waitFor([&] { return menuItem(QStringLiteral("Any")) != nullptr; }));
    w->key(Qt::Key_Escape);
    // Gives a late report time to arrive; without the wait the unchanged count of 2 would prove
    // little.
    w->settle(300);
    EXPECT_EQ(reports().size(), 2);

    // Vote fields: letters or nothing switch the bound off; 2500 selects no preset.
    const struct {
        const char *field;
        const char *typed;
        int minVotes, maxVotes;
    } fields[] = {
        {"toolbarMinVotesField", "2500", 2500, 0},
        {"toolbarMinVotesField", "abc", 0, 0},
        {"toolbarMaxVotesField", "70000", 0, 70000},
        {"toolbarMaxVotesField", "", 0, 0},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field);
        QQuickItem *field = w->visibleItem(QString::fromLatin1(f.field));
        ASSERT_TRUE(field);
        field->setProperty("text", QString::fromLatin1(f.typed));
        field->forceActiveFocus();
        // The count is taken after the text and the focus are set, so the one report asked for
        // below is the one caused by Return.
        const int before = int(reports().size());
        w->key(Qt::Key_Return);
        ASSERT_EQ(reports().size(), before + 1);
        EXPECT_EQ(reports().last().minVotes, f.minVotes);
        EXPECT_EQ(reports().last().maxVotes, f.maxVotes);
        // The preset for 0 is checked as well: a bound that fits no preset must not fall back to
        // looking like no bound.
        if (f.minVotes == 2500) {
            for (const char *preset : {"toolbarMinVotes:0", "toolbarMinVotes:1000", "toolbarMinVotes:10000"})
                EXPECT_FALSE(w->visibleItem(QString::fromLatin1(preset))->property("selected").toBool()) << preset;
        }
    }
}

TEST_F(CollectionToolbarTest, SelectPillShowsAndReportsItsChoice)
{
    load(kPillScene);
    QQuickItem *pill = w->visibleItem("probePill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->property("shownLabel").toString(), QStringLiteral("Popular")) << "no match: the first option's label";
    ASSERT_TRUE(w->click("probePill"));
    EXPECT_TRUE(pill->property("menuOpen").toBool());
    ASSERT_TRUE(w->waitFor([&] { return menuItem(QStringLiteral("Newest")) != nullptr; }));
    w->settle(300);
    QQuickItem *newest = menuItem(QStringLiteral("Newest"));
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, newest->mapToScene({newest->width() / 2, newest->height() / 2}).toPoint());
    ASSERT_TRUE(w->waitFor([&] { return scene->property("picks").toList().size() == 1; }));
    // The pill reports the option's value, "new", and not the label "Newest" that was clicked.
    EXPECT_EQ(scene->property("picks").toList().first().toString(), QStringLiteral("new"));
    EXPECT_FALSE(pill->property("menuOpen").toBool());
}
