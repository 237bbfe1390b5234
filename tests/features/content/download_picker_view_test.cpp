// The download picker as drawn, in the real window (under Xvfb) against the
// test service's sample film ("A Map of Quiet Places", whose files show every
// badge and each shape of the download menu) and series: chips, badges, the
// route card and its placement, the chat-bot nudge, seasons, folders, the
// batch bar and the subtitle rows, with screenshots.
#include "../download/download_sheet_test_support.h"
#include "../shell/shell_test_support.h"

#include "clock.h"
#include <utility>
#include "download_choice.h"
#include "download_sheet.h"
#include "node_list_state.h"
#include "telegram_connect.h"
#include "url_opener.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QFont>
#include <QtQml/QQmlComponent>

using namespace qv;

namespace {

// The first test also spells 116 out in the paths it reads and scripts, so a change here must be
// made there too.
constexpr qint64 kPickerFilm = 116;

// Runs the real sheet inside a shell window, with the two ways out of the app, the Telegram
// launcher and the URL opener, replaced by recorders. A test opens a sheet with open(), drives it
// through named items or through the returned state, and finds what would have left the app in
// launched and opened.
class DownloadPickerView : public dlsheet::SheetFixture {
protected:
    void SetUp() override
    {
        dlsheet::SheetFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        telegramLauncher() = [this](const QString &url) { launched << url; };
        setUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // Undone before the base is torn down, the reverse of SetUp. The variable belongs to the
        // process, so left set it would still point later tests at this fixture's service.
        qunsetenv("QUORVANE_CDN");
        dlsheet::SheetFixture::TearDown();
    }
    void resetAll() override
    {
        dlsheet::SheetFixture::resetAll();
        // Both hooks set in SetUp capture this fixture. Left installed after it is gone, a later
        // launch would write into a destroyed list. The nudge and the connection state are reset
        // as well because they outlive a single test: one test spends the nudge, and the next must
        // find it fresh.
        resetTelegramLauncher();
        resetTelegramNudge();
        TelegramConnect::resetForTest();
        setUrlOpener({});
    }
    // Starts the sheet as a task that keeps running in the fixture, waits for its body to appear
    // and hands back the state object the body exposes. Returns null if the body does not show in
    // time, so each caller asserts the result before using it. The failure inside is an EXPECT
    // because gtest's ASSERT macros need a function returning void.
    DownloadSheetState *open(qvtest::ShellWindow &w, qint64 id, bool series, std::optional<int> runtime = 124)
    {
        sheets.emplace_back(std::make_unique<qvtest::TaskRun>(
            showDownloadSheet(w.root.get(), id, series, QString(), runtime, QStringLiteral("Title"))));
        QQuickItem *body = nullptr;
        EXPECT_TRUE(w.waitFor([&] { return (body = w.visibleItem(QStringLiteral("downloadSheetBody"))) != nullptr; }));
        return body ? body->property("sheetState").value<DownloadSheetState *>() : nullptr;
    }
    static QList<QQuickItem *> shown(qvtest::ShellWindow &w, const QString &name)
    {
        QList<QQuickItem *> out;
        for (QQuickItem *i : w.findAll(name))
            if (i->isVisible())
                out << i;
        return out;
    }
    // Searches the visual children depth first: an item, then everything below it, then its next
    // sibling, and the first match wins. A null item gives null, so a lookup can be fed the result
    // of another. Hidden items are found as well, which the divider and download-all checks rely
    // on.
    static QQuickItem *child(QQuickItem *item, const QString &name)
    {
        if (!item)
            return nullptr;
        for (QQuickItem *c : item->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QQuickItem *found = child(c, name))
                return found;
        }
        return nullptr;
    }
    // The file row's download button whose row shows `name`.
    static QQuickItem *triggerOf(qvtest::ShellWindow &w, const QString &name)
    {
        // Rows are matched by the full file name and not by index, since their order depends on
        // the ranking and the filters. A visible row must have a downloadFileName item, because
        // its text is read straight away.
        for (QQuickItem *row : shown(w, QStringLiteral("downloadFileRow")))
            if (child(row, QStringLiteral("downloadFileName"))->property("text").toString() == name)
                return child(row, QStringLiteral("downloadTrigger"));
        return nullptr;
    }
    // For items that share their object name with others, such as the trigger in each file row,
    // where a click by name could not say which one is meant. False means there was no item;
    // whether the click had an effect is for the caller to check.
    static bool clickItem(qvtest::ShellWindow &w, QQuickItem *item)
    {
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
        w.settle();
        return true;
    }
    static QRectF sceneRect(QQuickItem *item)
    {
        // Mapping the whole rectangle takes the scale of the item and its parents into account, so
        // the result is the size as drawn, which may differ from width and height during an
        // animation.
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // Asks the window for a frame and waits until it is drawn.
    static bool drawnFrame(qvtest::ShellWindow &w)
    {
        bool drawn = false;
        // Connected before the update is requested, so the swap that follows cannot be missed.
        const QMetaObject::Connection counting =
            QObject::connect(&w.window, &QQuickWindow::frameSwapped, &w.window, [&] { drawn = true; });
        w.window.update();
        const bool ok = qvtest::spinUntil([&] { return drawn; }, 5000);
        // The handler writes to a local through a reference and must be gone before this function
        // returns, also when the wait timed out.
        QObject::disconnect(counting);
        return ok;
    }
    static QStringList rowsOfPanel(qvtest::ShellWindow &w)
    {
        QStringList rows;
        // Probed in this fixed order, so the result says which rows are on show and not how they
        // are stacked. Expected lists have to be written in the same order.
        for (const char *r : {"browse", "fast", "copy", "telegram", "none"})
            if (w.visibleItem(QStringLiteral("downloadChoiceRow-") + QLatin1String(r)))
                rows << QString::fromLatin1(r);
        return rows;
    }

    std::vector<std::unique_ptr<qvtest::TaskRun>> sheets;
    QStringList launched;
    QStringList opened;
};

} // namespace

TEST_F(DownloadPickerView, TheSampleFilmsChipsRowsAndBadges)
{
    // The skeleton while the files are on their way.
    QFile listing(service.dataDir() + QStringLiteral("/svc/api/content/116/files.json"));
    ASSERT_TRUE(listing.open(QIODevice::ReadOnly));
    const QByteArray sample = listing.readAll();
    // The film's own answer is served again, byte for byte, but 1500 ms late. That leaves time to
    // see the skeleton without changing what the later checks find.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/116/files"),
                   qvtest::ScriptedResponse::json(200, sample).withDelay(1500));
    qvtest::ShellWindow w(900, 1000);
    DownloadSheetState *state = open(w, kPickerFilm, false);
    ASSERT_TRUE(state);
    QQuickItem *skeleton = w.visibleItem(QStringLiteral("downloadSheetSkeleton"));
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(w.findAll(QStringLiteral("qualityRowSkeleton")).size(), 4);
    EXPECT_TRUE(state->loading());
    w.screenshot(QStringLiteral("download-picker-skeleton"));
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    w.settle(200);

    // The opening quality (720p) is selected and emphasised; the audio chips
    // carry their tags.
    EXPECT_EQ(state->quality(), QStringLiteral("720p"));
    QQuickItem *quality = w.visibleItem(QStringLiteral("chip-720p"));
    ASSERT_TRUE(quality);
    EXPECT_EQ(child(quality, QStringLiteral("chipLabel"))->property("font").value<QFont>().weight(), QFont::DemiBold);
    QQuickItem *other = w.visibleItem(QStringLiteral("chip-1080p"));
    ASSERT_TRUE(other);
    EXPECT_EQ(child(other, QStringLiteral("chipLabel"))->property("font").value<QFont>().weight(), QFont::Normal);
    EXPECT_EQ(quality->height(), 40);
    QQuickItem *english = w.visibleItem(QStringLiteral("chip-english"));
    ASSERT_TRUE(english);
    QQuickItem *tag = child(english, QStringLiteral("chipTag"));
    ASSERT_TRUE(tag && tag->isVisible());
    EXPECT_EQ(tag->height(), 20);
    EXPECT_GE(tag->width(), 24);
    // An audio chip is not emphasised: selected, it stays regular.
    ASSERT_TRUE(w.click(QStringLiteral("chip-english")));
    w.settle(200);
    english = w.visibleItem(QStringLiteral("chip-english")); // the chips are made anew
    ASSERT_TRUE(english);
    EXPECT_TRUE(english->property("selected").toBool());
    EXPECT_EQ(child(english, QStringLiteral("chipLabel"))->property("font").value<QFont>().weight(), QFont::Normal);
    // A second click takes the pick back, so it does not narrow the list of rows checked next.
    ASSERT_TRUE(w.click(QStringLiteral("chip-english")));
    EXPECT_TRUE(state->audioPicks().isEmpty());

    // Every quality: each badge kind shows, and the last row has no divider.
    state->toggleQuality(QStringLiteral("720p"));
    w.settle(300);
    const QList<QQuickItem *> rows = shown(w, QStringLiteral("downloadFileRow"));
    ASSERT_EQ(rows.size(), 6);
    QSet<QString> kinds;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        // Drops the six characters of "badge-", so "badge-hdr" is stored as "hdr". A hidden badge
        // does not count as shown, though its children are still walked.
        if (item->isVisible() && item->objectName().startsWith(QStringLiteral("badge-")))
            kinds.insert(item->objectName().mid(6));
        for (QQuickItem *c : item->childItems())
            collect(c);
    };
    for (QQuickItem *row : rows)
        collect(row);
    EXPECT_EQ(kinds, (QSet<QString>{"best", "source", "plain", "longer", "subtitles", "audio", "hdr", "tv", "lowTrust"}));
    int dividers = 0;
    QQuickItem *last = nullptr;
    for (QQuickItem *row : rows) {
        QQuickItem *divider = child(row, QStringLiteral("downloadFileDivider"));
        dividers += divider->isVisible() ? 1 : 0;
        // The lowest row is found by its y, because the order of the items need not be the order
        // on screen.
        if (!last || row->y() > last->y())
            last = row;
    }
    // Six rows with a line under each but the last make five.
    EXPECT_EQ(dividers, 5);
    EXPECT_FALSE(child(last, QStringLiteral("downloadFileDivider"))->isVisible());
    EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadSearchField")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("downloadSearchField"))->height(), 36);
    w.screenshot(QStringLiteral("download-picker-film"));

    // With Hindi picked no file has subtitles: that chip is dimmed and deaf.
    ASSERT_TRUE(w.click(QStringLiteral("chip-hindi")));
    w.settle(300);
    QQuickItem *subtitle = w.visibleItem(QStringLiteral("chip-Subtitle"));
    ASSERT_TRUE(subtitle);
    // Label and count are dimmed by different amounts: 0.35 and 0.5 on this chip, against 0.9 and
    // 1.0 on the live "For TV" chip below.
    EXPECT_DOUBLE_EQ(child(subtitle, QStringLiteral("chipLabel"))->opacity(), 0.35);
    EXPECT_DOUBLE_EQ(child(subtitle, QStringLiteral("chipCount"))->opacity(), 0.5);
    ASSERT_TRUE(w.click(QStringLiteral("chip-Subtitle")));
    EXPECT_FALSE(state->quickFilter());
    QQuickItem *tv = w.visibleItem(QStringLiteral("chip-For TV"));
    ASSERT_TRUE(tv);
    EXPECT_DOUBLE_EQ(child(tv, QStringLiteral("chipLabel"))->opacity(), 0.9);
    EXPECT_DOUBLE_EQ(child(tv, QStringLiteral("chipCount"))->opacity(), 1.0);
    w.screenshot(QStringLiteral("download-picker-film-inert-chip"));
    ASSERT_TRUE(w.click(QStringLiteral("chip-For TV")));
    w.settle(300);
    EXPECT_EQ(state->quickFilter(), QStringLiteral("For TV"));
    tv = w.visibleItem(QStringLiteral("chip-For TV"));
    ASSERT_TRUE(tv);
    EXPECT_DOUBLE_EQ(child(tv, QStringLiteral("chipCount"))->opacity(), 0.65) << "a selected chip's count";
}

// Walks four files through the menu, one per set of rows, and then opens a card at a hand-placed
// button in the corner. The loop closes each card before the next one opens, so a lookup by name
// cannot land on the previous card.
TEST_F(DownloadPickerView, EachCardShapeOpensBesideItsButtonAndATapClosesItFirst)
{
    qvtest::ShellWindow w(900, 1000);
    DownloadSheetState *state = open(w, kPickerFilm, false);
    ASSERT_TRUE(state);
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    // With 720p still selected, the 1080p and 480p files in the table would have no row to press.
    state->toggleQuality(QStringLiteral("720p"));
    w.settle(300);
    const struct {
        const char *file;
        QStringList rows;
        const char *shot;
    } shapes[] = {
        {"A.Map.of.Quiet.Places.2016.720p.WEB-DL.x264.mkv", {"fast", "copy", "telegram"}, "download-picker-card-full"},
        {"A.Map.of.Quiet.Places.2016.1080p.WEB-DL.HEVC.mkv", {"fast", "copy"}, "download-picker-card-ids"},
        {"A.Map.of.Quiet.Places.2016.720p.WEBRip.TV.mp4", {"telegram"}, "download-picker-card-telegram"},
        {"A.Map.of.Quiet.Places.2016.480p.HDRip.mkv", {"none"}, "download-picker-card-none"},
    };
    // The card is measured once it is shown at its full size: it grows in.
    const auto panelGrown = [&] {
        QQuickItem *panel = w.visibleItem(QStringLiteral("downloadChoicePanel"));
        // width() ignores scaling while sceneRect() includes it, so the two agree once the scale
        // is back at 1. A 300 px card drawn at 0.9 would measure 270 in the scene, and the wait
        // would go on.
        return panel && std::abs(sceneRect(panel).width() - panel->width()) < 1e-6;
    };
    for (const auto &s : shapes) {
        QQuickItem *trigger = triggerOf(w, QString::fromLatin1(s.file));
        ASSERT_TRUE(trigger) << s.file;
        // The card is placed by the button where it was pressed: under load
        // the filtered list may still be moving, so press once it is still.
        // Still means unmoved across drawn frames: a loaded machine can go
        // 150 ms without drawing one, and nothing animates between frames.
        QRectF before = sceneRect(trigger);
        ASSERT_TRUE(w.waitFor([&] {
            for (int frame = 0; frame < 3; ++frame)
                if (!drawnFrame(w))
                    return false;
            w.settle(150);
            const QRectF now = sceneRect(trigger);
            // exchange stores the new position and returns the one before, so each poll compares
            // with the last. If the button goes from y 400 to 380 and stays, the first poll sees
            // 400 against 380 and fails, and the second sees 380 twice and passes.
            return std::exchange(before, now) == now;
        }, 30000));
        ASSERT_TRUE(clickItem(w, trigger));
        ASSERT_TRUE(w.waitFor(panelGrown)) << s.file;
        EXPECT_EQ(rowsOfPanel(w), s.rows) << s.file;
        QQuickItem *panel = w.visibleItem(QStringLiteral("downloadChoicePanel"));
        const QRectF card = sceneRect(panel), button = sceneRect(trigger);
        EXPECT_NEAR(card.right(), button.right(), 0.5) << "right edges aligned";
        // A button from 260 to 300 allows a card starting at 306 or one ending at 254. Either side
        // is accepted here because the place depends on where the row sits; the corner case below
        // pins the flip.
        EXPECT_TRUE(std::abs(card.top() - (button.bottom() + 6)) < 0.5 || std::abs(card.bottom() - (button.top() - 6)) < 0.5)
            << "6 px under or over the button: " << s.file << " card " << card.top() << ".." << card.bottom()
            << ", button " << button.top() << ".." << button.bottom();
        // Lines only between rows.
        int lines = 0;
        for (QQuickItem *line : shown(w, QStringLiteral("downloadChoiceLine")))
            lines += panel->isAncestorOf(line) ? 1 : 0;
        // Three rows give two lines, and a single row gives none.
        EXPECT_EQ(lines, s.rows.size() - 1) << s.file;
        // The card is as wide as its rows' texts: none is cut.
        int texts = 0;
        for (const char *name : {"downloadChoiceTitle", "downloadChoiceDetail"}) {
            for (QQuickItem *text : shown(w, QString::fromLatin1(name))) {
                if (!panel->isAncestorOf(text))
                    continue;
                ++texts;
                EXPECT_FALSE(text->property("truncated").toBool()) << s.file << ": " << text->property("text").toString().toStdString();
            }
        }
        // Each row has a title and a detail, so three rows must give six texts. Without this
        // count, the check for cut texts would also pass if it had found no text at all.
        EXPECT_EQ(texts, 2 * s.rows.size()) << s.file;
        EXPECT_GE(card.width(), 272) << s.file;
        w.screenshot(QString::fromLatin1(s.shot));
        // The inert row does nothing; a press outside closes.
        if (s.rows == QStringList{"none"}) {
            ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-none")));
            EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadChoicePanel")));
        }
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) == nullptr; }));
    }

    // Near the bottom right corner: above the button, 12 px inside the right edge.
    QQmlComponent component(&w.engine);
    component.setData("import QtQuick\nRectangle { width: 40; height: 40; color: 'grey' }",
                      QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/PickerCorner.qml")));
    std::unique_ptr<QQuickItem> corner(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(corner);
    // This sets the visual parent and not the owner: the unique_ptr still deletes the item, and it
    // does so before the window goes, being declared after it.
    corner->setParentItem(w.window.contentItem());
    // In the 900 by 1000 window the square starts at 880, 950. It sticks out 20 px on the right
    // and ends 10 px above the bottom edge, which leaves no room for a card underneath and none
    // for aligned right edges.
    corner->setPosition(QPointF(w.window.width() - 20, w.window.height() - 50));
    corner->setZ(1000);
    // Stays false if the row's action does not run at all, so the check at the end covers that
    // case as well.
    bool finishedFirst = false;
    DownloadChoiceActions actions;
    actions.onTelegram = [&] {
        // The card is already on its way out when the row acts.
        QQuickItem *panel = w.find(QStringLiteral("downloadChoicePanel"));
        finishedFirst = panel && !panel->property("showing").toBool();
    };
    qvtest::TaskRun menu(showDownloadChoice(corner.get(), actions));
    ASSERT_TRUE(w.waitFor(panelGrown));
    const QRectF card = sceneRect(w.visibleItem(QStringLiteral("downloadChoicePanel")));
    EXPECT_NEAR(card.bottom(), w.window.height() - 50 - 6, 0.5) << "flipped above the button";
    // 900 - 12 gives 888; lined up with the square, the edge would be at 920, outside the window.
    EXPECT_NEAR(card.right(), w.window.width() - 12, 0.5) << "12 px inside the right edge";
    w.screenshot(QStringLiteral("download-picker-card-corner"));
    ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-telegram")));
    ASSERT_TRUE(menu.wait());
    EXPECT_TRUE(finishedFirst);
}

TEST_F(DownloadPickerView, TheNudgeDraggedAwayOpensNothing)
{
    qvtest::ShellWindow w(900, 760);
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    finish(TelegramConnect::instance().prime());
    ASSERT_EQ(TelegramConnect::instance().available(), std::optional<bool>(true));
    const QString link = QStringLiteral("https://t.me/quorvane_bot?start=f9");

    // Run beside the test and not finished here, as the route stays open until the nudge is
    // answered or dismissed.
    qvtest::TaskRun first(takeTelegramRoute(w.root.get(), link));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("nudgeConnect")) != nullptr; }));
    w.settle(250);
    QQuickItem *connect = w.visibleItem(QStringLiteral("nudgeConnect"));
    QQuickItem *carryOn = w.visibleItem(QStringLiteral("nudgeCarryOn"));
    ASSERT_TRUE(carryOn);
    QQuickItem *sheet = w.visibleItem(QStringLiteral("nudgeFace"));
    ASSERT_TRUE(sheet);
    // Both buttons span the sheet's content; the plane sits in its 40 px circle.
    EXPECT_EQ(connect->width(), carryOn->width());
    EXPECT_GT(connect->width(), sheet->width() - 60);
    EXPECT_EQ(w.visibleItem(QStringLiteral("nudgeIcon"))->width(), 40);
    // At most nine tenths of the window, 684 px of 760, with 1 px to spare for rounding.
    EXPECT_LE(sheet->height(), 760 * 0.9 + 1);
    w.screenshot(QStringLiteral("download-picker-nudge"));

    // Dragged down by its handle: gone, nothing opened, and the nudge is spent.
    QQuickItem *handle = w.visibleItem(QStringLiteral("sheetHandleArea"));
    ASSERT_TRUE(handle);
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(&w.window, Qt::LeftButton, {}, from);
    // Sixteen steps of 10 px, 5 ms apart, so that the sheet sees a drag being made and not a
    // single jump.
    for (int dy = 10; dy <= 160; dy += 10)
        QTest::mouseMove(&w.window, from + QPoint(0, dy), 5);
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, from + QPoint(0, 160));
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    finish(takeTelegramRoute(w.root.get(), link));
    // The second route finished without anyone touching a nudge, and the list holds the link once,
    // so the launch came from that call.
    EXPECT_EQ(launched, QStringList{link});
}

// One long walk through a series: seasons, a folder and its batch bar, a second folder, a slow
// one, then back to the seasons for the subtitles. The steps share the sheet and its selection, so
// their order matters.
TEST_F(DownloadPickerView, SeasonsFoldersTheBatchBarAndSubtitles)
{
    qvtest::ShellWindow w(900, 1000);
    DownloadSheetState *state = open(w, 202, true, 52);
    ASSERT_TRUE(state);
    // The listing and the subtitles are waited for separately, since the end of loading does not
    // promise the subtitles.
    ASSERT_TRUE(w.waitFor([&] { return !state->loading() && state->subtitles()->hasSeriesSubs(); }));
    w.settle(300);
    EXPECT_EQ(shown(w, QStringLiteral("seasonRow")).size(), 8);
    // The series' subtitles: the season chips, then the rows of the first season.
    EXPECT_TRUE(w.visibleItem(QStringLiteral("seasonChip-1")));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("seasonChip-2")));
    EXPECT_EQ(w.visibleItem(QStringLiteral("seasonChip-1"))->height(), 40);
    w.screenshot(QStringLiteral("download-picker-seasons"));
    QQuickItem *seriesSection = w.visibleItem(QStringLiteral("seriesSubtitles"));
    ASSERT_TRUE(seriesSection);

    // Season 1's menu: browse (with its chevron) and the chat bot, beside the pill.
    ASSERT_TRUE(w.click(QStringLiteral("seasonDownload")));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) != nullptr; }));
    w.settle(250);
    EXPECT_EQ(rowsOfPanel(w), (QStringList{"browse", "telegram"}));
    w.screenshot(QStringLiteral("download-picker-card-season"));
    ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-browse")));
    ASSERT_TRUE(w.waitFor([&] { return state->browsing() && !state->nodeBusy(); }));
    w.settle(300);
    QQuickItem *list = w.visibleItem(QStringLiteral("downloadNodeList"));
    ASSERT_TRUE(list);
    // Kept for the rest of the walk: the same object is asked again after another folder has
    // opened, to show that its selection was dropped.
    auto *listState = list->property("listState").value<NodeListState *>();
    ASSERT_TRUE(listState);
    QQuickItem *main = w.visibleItem(QStringLiteral("batchMain"));
    ASSERT_TRUE(main);
    EXPECT_EQ(main->height(), 36);
    EXPECT_DOUBLE_EQ(main->opacity(), 1.0);
    w.screenshot(QStringLiteral("download-picker-folder"));

    // Selecting with nothing picked: "Pick episodes", dimmed and deaf.
    int asked = 0;
    bool answered = false;
    // The first source answers true, which sends the download through the dialog presenter below.
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    // Stands in for the dialog and holds its answer back, napping 50 ms at a time until the test
    // sets answered. That keeps the list busy for as long as the busy look is being checked. Both
    // flags are locals held by reference, so the test must let this finish before it ends.
    setMeteredDialogPresenter([&asked, &answered](QQuickItem *, MeteredDialog) -> QCoro::Task<bool> {
        ++asked;
        while (!answered) {
            auto nap = qv::sleepFor(50);
            co_await nap;
        }
        co_return false;
    });
    ASSERT_TRUE(w.click(QStringLiteral("batchSelect")));
    w.settle(200);
    EXPECT_EQ(w.visibleItem(QStringLiteral("batchText"))->property("text").toString(), QStringLiteral("Pick episodes"));
    EXPECT_DOUBLE_EQ(main->opacity(), 0.4);
    ASSERT_TRUE(w.click(QStringLiteral("batchMain")));
    EXPECT_FALSE(listState->busy());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(listState->selecting());
    listState->toggle(0);
    w.settle(200);
    EXPECT_EQ(w.visibleItem(QStringLiteral("batchText"))->property("text").toString(), QStringLiteral("Download 1 · 256 KB"));
    w.screenshot(QStringLiteral("download-picker-folder-selecting"));

    // Busy: the pill shows its spinner and the side buttons are deaf.
    listState->startShown();
    w.settle(200);
    // Busy because the dialog has not been answered yet; if this failed, the checks on the busy
    // look would say nothing.
    ASSERT_TRUE(listState->busy());
    EXPECT_TRUE(w.visibleItem(QStringLiteral("batchSpinner")));
    EXPECT_DOUBLE_EQ(main->opacity(), 0.4);
    ASSERT_TRUE(w.click(QStringLiteral("batchCancel")));
    EXPECT_TRUE(listState->selecting()) << "Cancel is inert while busy";
    w.screenshot(QStringLiteral("download-picker-folder-busy"));
    answered = true;
    ASSERT_TRUE(w.waitFor([&] { return !listState->busy(); }));
    EXPECT_EQ(asked, 1);

    // Moving to another folder while selecting ends the selection. Season 2
    // holds a folder of files and a menu node without a download-all button.
    if (!listState->selecting())
        ASSERT_TRUE(w.click(QStringLiteral("batchSelect")));
    // Whether the refused download left the selection standing is not fixed here. These two
    // conditions bring back a selection with at least one file, which the folder change is then
    // expected to clear.
    if (listState->selected().isEmpty())
        listState->toggle(0);
    ASSERT_FALSE(listState->selected().isEmpty());
    // Index 3 is "Season 2" in this series' list. The entry must have a node, which not every
    // season has, as it is dereferenced directly.
    finish(state->openNode(*state->seasons()->at(3).node));
    w.settle(300);
    EXPECT_FALSE(listState->selecting());
    EXPECT_TRUE(listState->selected().isEmpty());
    const QList<QQuickItem *> folders = shown(w, QStringLiteral("folderRow"));
    ASSERT_EQ(folders.size(), 2);
    QStringList allButtons;
    for (QQuickItem *folder : folders) {
        QQuickItem *all = child(folder, QStringLiteral("folderDownloadAll"));
        allButtons << child(folder, QStringLiteral("folderLabel"))->property("text").toString() + u'='
                          + (all->isVisible() ? QStringLiteral("all") : QStringLiteral("none"));
    }
    EXPECT_EQ(allButtons, (QStringList{"720p=all", "Extras=none"}));
    w.screenshot(QStringLiteral("download-picker-folder-nodes"));

    // A slow folder shows three shimmering bars.
    while (state->browsing())
        finish(state->browseBack());
    // Each browseBack goes up one level. Season 2 was opened on top of Season 1, so it takes two
    // turns to reach the seasons.
    w.settle(200);
    qvtest::TaskRun slow(state->openNode(DownloadNode{QStringLiteral("slow"), QStringLiteral("Slow")}));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("browseSkeleton")) != nullptr; }));
    // Three bars of 64 px with two gaps of 8 px make 208.
    EXPECT_EQ(w.visibleItem(QStringLiteral("browseSkeleton"))->height(), 3 * 64 + 2 * 8);
    w.screenshot(QStringLiteral("download-picker-folder-skeleton"));
    ASSERT_TRUE(slow.wait());

    // Back at the seasons: save a subtitle of the series; its button turns into a check.
    while (state->browsing())
        finish(state->browseBack());
    w.settle(300);
    QQuickItem *sheetList = w.visibleItem(QStringLiteral("downloadSheetList"));
    ASSERT_TRUE(sheetList);
    // A list view creates rows only near its visible part, so the subtitles at the end may have no
    // items until it has been scrolled there. The method belongs to the QML type and is called by
    // name.
    QMetaObject::invokeMethod(sheetList, "positionViewAtEnd");
    w.settle(300);
    const QVariantList entries = state->subtitles()->seriesEntries();
    ASSERT_FALSE(entries.isEmpty());
    // The save key is also the object name of the row's button, which is why it serves for the
    // click, the state lookup and the item below.
    const QString key = entries.first().toMap().value(QStringLiteral("saveKey")).toString();
    ASSERT_TRUE(w.click(key));
    ASSERT_TRUE(w.waitFor([&] { return state->subtitles()->rowStates().value(key).toString() == u"saved"; }, 20000));
    w.settle(300);
    QQuickItem *save = w.visibleItem(key);
    ASSERT_TRUE(save);
    EXPECT_DOUBLE_EQ(save->opacity(), 0.4);
    w.screenshot(QStringLiteral("download-picker-subtitles"));
}

TEST_F(DownloadPickerView, NamesWithMarkupAreDrawnAsCharacters)
{
    const QString name = QStringLiteral("<b>Bold</b> & <i>Film</i> 2019 1080p.mkv");
    const QJsonArray files{QJsonObject{{QStringLiteral("id"), 1},
                                       {QStringLiteral("file_name"), name},
                                       {QStringLiteral("resolution_label"), QStringLiteral("<u>1080p</u>")},
                                       {QStringLiteral("file_size_bytes"), 1e9},
                                       {QStringLiteral("languages"), QJsonArray{QStringLiteral("<i>en</i>")}}}};
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/114/files"),
                   qvtest::ScriptedResponse::json(200, QJsonObject{{QStringLiteral("MKV"), QJsonObject{{QStringLiteral("all"), files}}}}));
    qvtest::ShellWindow w(900, 800);
    DownloadSheetState *state = open(w, 114, false);
    ASSERT_TRUE(state);
    ASSERT_TRUE(w.waitFor([&] { return !state->loading(); }));
    w.settle(300);
    QQuickItem *shownName = w.visibleItem(QStringLiteral("downloadFileName"));
    ASSERT_TRUE(shownName);
    // The text property returns the source string in either format, so the match here shows that
    // nothing was stripped or escaped; the format check after it shows how the text is drawn.
    EXPECT_EQ(shownName->property("text").toString(), name);
    EXPECT_EQ(shownName->property("textFormat").toInt(), 0) << "plain text";
    // A chip's object name is "chip-" plus its raw label, tags included.
    QQuickItem *chip = w.visibleItem(QStringLiteral("chip-<i>en</i>"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(child(chip, QStringLiteral("chipLabel"))->property("textFormat").toInt(), 0);
    EXPECT_EQ(child(chip, QStringLiteral("chipLabel"))->property("text").toString(), QStringLiteral("<i>en</i>"));
    w.screenshot(QStringLiteral("download-picker-markup"));
}
