// The download menu of a file or season, the chat-bot route with its link
// nudge, and the file trigger (copy link, start) inside a small sheet that
// provides the title's scope; drawn in a real window.
#include "../auth/auth_test_support.h"
#include "../shell/shell_test_support.h"
#include "download_sheet_test_support.h"

#include "app_snack_bar.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
#include "download_choice.h"
#include "download_feedback.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "download_scope.h"
#include "download_trigger_state.h"
#include "telegram_connect.h"
#include "url_opener.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>

namespace {

// Flattens each row to "title|detail" so a whole menu compares as one string list and a mismatch
// prints readably. A row with a chevron gets a further "|>", as in "Fast download|Browse files
// here|>". List order is kept, so the comparison also checks the order of the rows.
QStringList dlChoiceTexts(const qv::DownloadChoiceActions &actions)
{
    QStringList out;
    for (const qv::DownloadChoiceRow &row : qv::downloadChoiceRows(actions))
        out << row.title + u'|' + row.detail + (row.chevron ? QStringLiteral("|>") : QString());
    return out;
}

TEST(DownloadChoiceRows, PerFileAndSeasonShape)
{
    // The callbacks do nothing because only their presence matters: a set callback brings its row
    // into the menu, an unset one leaves it out.
    const auto some = [] {};
    struct Case {
        const char *shape;
        qv::DownloadChoiceActions actions;
        QStringList rows;
    };
    // With no callback set the menu isn't empty: it holds one row saying that there is no route.
    // The season rows reuse the title "Fast download" for onBrowse, told apart by its detail and
    // chevron.
    const QList<Case> cases = {
        {"file with ids and a link", {.onTelegram = some, .onFastDownload = some, .onCopyLink = some},
         {"Fast download|Full speed, on this computer", "Copy link|For IDM / 1DM", "Free on Telegram|Slower, opens Telegram"}},
        {"file with only a link", {.onTelegram = some}, {"Free on Telegram|Slower, opens Telegram"}},
        {"file with ids only", {.onFastDownload = some, .onCopyLink = some},
         {"Fast download|Full speed, on this computer", "Copy link|For IDM / 1DM"}},
        {"file with neither", {}, {"No route for this copy|Pick another file in this quality."}},
        {"season with a folder and a link", {.onTelegram = some, .onBrowse = some},
         {"Fast download|Browse files here|>", "Free on Telegram|Slower, opens Telegram"}},
        {"season with a folder only", {.onBrowse = some}, {"Fast download|Browse files here|>"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dlChoiceTexts(c.actions), c.rows) << c.shape;
}

// The expected rectangles imply a gap of 6 between anchor and panel and a margin of 12 inside the
// padding. For the first case, x is the anchor's right edge less the panel width, 540 - 260 = 280,
// and y is 100 + 40 + 6 = 146.
TEST(DownloadChoicePlacement, BesideTheAnchorInsideThePadding)
{
    const QSizeF screen(1000, 800);
    const QSizeF panel(260, 200);
    struct Case {
        const char *where;
        QRectF anchor;
        QMarginsF padding;
        QRectF panel;
    };
    // Vertical limit without padding: 800 - 12 = 788. An anchor at 542 puts the panel at 588 to
    // 788, which still fits; one at 600 would reach 846, so the panel goes above at 600 - 6 - 200
    // = 394. Clamps work the same way: left 8 + 12 = 20, right 1000 - 10 - 12 - 260 = 718. With
    // the tall anchor neither side has room, so y ends at 30 + 12 = 42.
    const QList<Case> cases = {
        {"below, right edges aligned", {500, 100, 40, 40}, {}, {280, 146, 260, 200}},
        {"above when it would reach the bottom", {500, 600, 40, 40}, {}, {280, 394, 260, 200}},
        {"exactly fits below", {500, 542, 40, 40}, {}, {280, 588, 260, 200}},
        {"clamped at the left padding", {20, 100, 40, 40}, {8, 0, 0, 0}, {20, 146, 260, 200}},
        {"clamped at the right padding", {990, 100, 40, 40}, {0, 0, 10, 0}, {718, 146, 260, 200}},
        {"clamped under the top padding", {500, 10, 40, 700}, {0, 30, 0, 40}, {280, 42, 260, 200}},
        {"bottom padding moves it above", {500, 500, 40, 40}, {0, 0, 0, 100}, {280, 294, 260, 200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv::placeDownloadChoice(c.anchor, panel, screen, c.padding), c.panel) << c.where;
}

// Fixture for the tests that need services or a window. It replaces both ways of leaving the app
// with recorders: launched collects the links handed to the Telegram launcher, opened those handed
// to the general URL opener, so a test can tell which route was taken and that nothing real was
// opened.
class DownloadChoiceTest : public qvtest::ServiceFixture {
protected:
    QTemporaryDir dir;
    QString root;
    QStringList launched;
    QStringList opened;

    void SetUp() override
    {
        qvtest::ServiceFixture::SetUp();
        root = dir.path() + QStringLiteral("/Quorvane");
        // The download root lies in the temporary directory, so a test that starts a download
        // writes below a folder that QTemporaryDir removes with the fixture.
        qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey), root);
        qv::telegramLauncher() = [this](const QString &url) { launched << url; };
        qv::setUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override
    {
        qv::AppSnackMessenger::instance()->hideCurrent();
        qvtest::ServiceFixture::TearDown();
    }
    // Puts back the process-wide state these tests touch. The launcher and opener set in SetUp
    // capture this, so they must be replaced before the fixture is destroyed, or a later call
    // would write to a dead object.
    void resetAll() override
    {
        qvtest::ServiceFixture::resetAll();
        qv::resetTelegramLauncher();
        qv::resetTelegramNudge();
        qv::TelegramConnect::resetForTest();
        dlsheet::resetDownloadStores();
        qv::setUrlOpener({});
    }
    // Runs the availability lookup to its end, so available() and the nudge decision can be
    // checked straight afterwards.
    void prime()
    {
        finish(qv::TelegramConnect::instance().prime());
    }
    // The current message as "kind|message|detail", or an empty string when none is active. Tests
    // rely on the empty case both to wait for a message and to prove that there was none.
    QString snack() const
    {
        qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
        return m->active() ? m->kindName() + u'|' + m->message() + u'|' + m->detail() : QString();
    }

    // A sheet (a popup) holding the title's scope and one trigger per file shape.
    std::unique_ptr<QQuickItem> makeHost(qvtest::ShellWindow &w)
    {
        // The component needs the window's own engine, and its URL places the inline QML in the
        // Quorvane module's directory, against which relative names are resolved.
        QQmlComponent component(&w.engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Quorvane
Item {
    property alias sheet: sheet
    Popup {
        id: sheet
        objectName: "hostSheet"
        x: 120; y: 80; width: 560; height: 300
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: AppColors.raised; radius: 18 }
        contentItem: Item {
            DownloadScope { title: "Film"; posterUrl: "https://cdn.example/film.jpg" }
            Column {
                x: 20; y: 20; spacing: 16
                Repeater {
                    model: [
                        { "name": "trigFull", "file": { "fileName": "Film.2019.1080p.mkv", "size": 300000, "channelId": 7, "messageId": 42, "telegramUrl": "https://t.me/quorvane_bot?start=f42" } },
                        { "name": "trigTelegram", "file": { "fileName": "Film.720p.mkv", "telegramUrl": "tg://resolve?domain=quorvane_bot&start=f43" } },
                        { "name": "trigNone", "file": { "fileName": "Film.480p.mkv" } }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 14
                        Text { width: 380; text: modelData.file.fileName; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                        DownloadTrigger { objectName: modelData.name; file: modelData.file }
                    }
                }
            }
        }
    }
})",
                          QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/DownloadChoiceTest.qml")));
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(component.create(w.engine.rootContext())));
        // ADD_FAILURE with a plain return is used because the ASSERT macros return void and can't
        // be used in a function that returns a value. Callers must therefore check the returned
        // pointer themselves.
        if (!host) {
            ADD_FAILURE() << component.errorString().toStdString();
            return host;
        }
        // This sets the visual parent only; the unique_ptr remains the owner. Tests declare the
        // host after the window, so it is destroyed first, while the engine and the window still
        // exist.
        host->setParentItem(w.window.contentItem());
        host->setSize(w.window.size());
        // A qint64 property cannot be assigned in QML on Qt 6.4.
        auto *scope = host->findChild<qv::DownloadScope *>();
        if (!scope) {
            ADD_FAILURE() << "no scope";
            return nullptr;
        }
        scope->setContentId(9101);
        // The popup is reached through the host's alias and opened by name through the
        // meta-object, which avoids needing its C++ type. The settle that follows gives it time to
        // appear before a test clicks a trigger in it.
        QMetaObject::invokeMethod(host->property("sheet").value<QObject *>(), "open");
        w.settle(300);
        return host;
    }
    // Opens the trigger's menu and taps a row; waits until the menu has gone.
    static bool chooseRow(qvtest::ShellWindow &w, const QString &trigger, const QString &route)
    {
        if (!w.click(trigger))
            return false;
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) != nullptr; }))
            return false;
        if (!w.click(QStringLiteral("downloadChoiceRow-") + route))
            return false;
        // The panel being gone says nothing about the chosen action, which may still be running.
        // Callers wait separately for its effect, such as a message, a launched link or a request.
        return w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) == nullptr; });
    }
    static bool sheetOpen(QQuickItem *host)
    {
        return host->property("sheet").value<QObject *>()->property("visible").toBool();
    }
    // Gives the state object below the named trigger, or null if either is not found, so callers
    // assert on it before reading busy().
    static qv::DownloadTriggerState *triggerState(qvtest::ShellWindow &w, const QString &name)
    {
        QQuickItem *trigger = w.find(name);
        return trigger ? trigger->findChild<qv::DownloadTriggerState *>() : nullptr;
    }
    // The bodies of the claim requests the service has received, in the order of its request list.
    // Other traffic is filtered out, so counts and first() refer to claims alone.
    QList<QJsonObject> claims() const
    {
        QList<QJsonObject> out;
        for (const auto &r : service.requests())
            if (r.method == u"POST" && r.path == u"/svc/api/premium/download/claim")
                out << r.json().toObject();
        return out;
    }
};

TEST_F(DownloadChoiceTest, ChatBotLinksByScheme)
{
    struct Case {
        QString url;
        bool opened;
    };
    // Only the https and tg links are expected to reach the launcher. The plain http link, the
    // script URL and the empty string must end the route with nothing launched.
    const QList<Case> cases = {
        {QStringLiteral("https://t.me/quorvane_bot?start=f1"), true},
        {QStringLiteral("tg://resolve?domain=quorvane_bot"), true},
        {QStringLiteral("http://t.me/quorvane_bot"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QString(), false},
    };
    // Availability still unknown: no nudge, the link opens directly.
    for (const Case &c : cases) {
        launched.clear();
        finish(qv::takeTelegramRoute(nullptr, c.url));
        EXPECT_EQ(launched, c.opened ? QStringList{c.url} : QStringList{}) << c.url.toStdString();
    }
    // No test step has primed the lookup, so the state must still be unknown here. This confirms
    // that the loop above really ran under that condition and that taking the route didn't resolve
    // it.
    EXPECT_FALSE(qv::TelegramConnect::instance().available().has_value());
}

TEST_F(DownloadChoiceTest, NudgeOncePerIdentity)
{
    qvtest::ShellWindow w(900, 700);
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    prime();
    // A precondition for the rest: while availability is unknown the route launches directly, and
    // no nudge would appear to click on.
    ASSERT_EQ(qv::TelegramConnect::instance().available(), std::optional<bool>(true));
    const QString link = QStringLiteral("https://t.me/quorvane_bot?start=f9");
    QQuickItem *context = w.root.get(); // an item of the QML engine, as a trigger is

    // First use: the nudge; "Continue to Telegram" opens the link.
    qvtest::TaskRun first(qv::takeTelegramRoute(context, link));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("nudgeCarryOn")) != nullptr; }));
    EXPECT_TRUE(launched.isEmpty());
    w.screenshot(QStringLiteral("download-telegram-nudge"));
    ASSERT_TRUE(w.click(QStringLiteral("nudgeCarryOn")));
    ASSERT_TRUE(first.wait());
    EXPECT_EQ(launched, QStringList{link});

    // Second use: straight to the link.
    finish(qv::takeTelegramRoute(context, link));
    EXPECT_EQ(launched, (QStringList{link, link}));

    // Another identity is nudged again; "Connect Telegram" opens the link
    // sheet, not the file's link.
    signInAs(QStringLiteral("u2"), QStringLiteral("Bo"));
    qvtest::TaskRun second(qv::takeTelegramRoute(context, link));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("nudgeConnect")) != nullptr; }));
    ASSERT_TRUE(w.click(QStringLiteral("nudgeConnect")));
    // The connect sheet holds a Telegram card of its own (not linked yet).
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("telegramContinue")) != nullptr; }));
    // The count stays at the two launches made by the first identity: choosing to connect replaces
    // the file's link instead of following it. It is checked again once the sheet is closed,
    // because the route resumes at that point.
    EXPECT_EQ(launched.size(), 2);
    ASSERT_TRUE(w.click(QStringLiteral("telegramSheetClose")));
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(launched.size(), 2);
    EXPECT_TRUE(opened.isEmpty());

    // Back to the first identity: nudged again; dismissing opens nothing and spends it.
    signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
    qvtest::TaskRun third(qv::takeTelegramRoute(context, link));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("nudgeConnect")) != nullptr; }));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(450, 20)); // the barrier
    ASSERT_TRUE(third.wait());
    EXPECT_EQ(launched.size(), 2);
    // The dismissed nudge still counts as shown, so this call goes straight through and the
    // launches rise from 2 to 3.
    finish(qv::takeTelegramRoute(context, link));
    EXPECT_EQ(launched.size(), 3);
}

TEST_F(DownloadChoiceTest, LinkedOrUnavailableAccountsAreNotNudged)
{
    struct Case {
        QByteArray answer;
        int status;
    };
    const QList<Case> cases = {
        {R"({"available":true,"linked":true})", 200},
        {R"({"available":false,"linked":false})", 200},
        {R"({"message":"down"})", 404},
    };
    for (const Case &c : cases) {
        // Each case starts from fresh objects, since an answer kept from the previous case would
        // make the newly scripted one meaningless. A failed lookup (404) must count the same as an
        // account that is linked or unavailable: no nudge.
        qv::TelegramConnect::resetForTest();
        qv::resetTelegramNudge();
        qv::ApiClient::resetInstance();
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/me/telegram"),
                       qvtest::ScriptedResponse::json(c.status, c.answer));
        prime();
        EXPECT_FALSE(qv::telegramNudgeDue()) << c.answer.constData();
    }
}

TEST_F(DownloadChoiceTest, MenusPerShapeAndCopyLink)
{
    qvtest::ShellWindow w(800, 560);
    auto host = makeHost(w);
    ASSERT_TRUE(host);

    struct Shape {
        const char *trigger;
        QStringList rows;
        const char *shot;
    };
    const QList<Shape> shapes = {
        {"trigFull", {"fast", "copy", "telegram"}, "download-menu-file"},
        {"trigTelegram", {"telegram"}, "download-menu-telegram-only"},
        {"trigNone", {"none"}, "download-menu-no-route"},
    };
    for (const Shape &s : shapes) {
        ASSERT_TRUE(w.click(QString::fromLatin1(s.trigger)));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) != nullptr; }));
        QStringList rows;
        // Rows are probed in this fixed sequence, so the list shows which rows are visible, not
        // how they are arranged. The order on screen is covered by the DownloadChoiceRows test.
        for (const char *r : {"fast", "copy", "telegram", "none", "browse"})
            if (w.visibleItem(QStringLiteral("downloadChoiceRow-") + QLatin1String(r)))
                rows << QString::fromLatin1(r);
        EXPECT_EQ(rows, s.rows) << s.trigger;
        w.screenshot(QString::fromLatin1(s.shot));
        // A press outside closes it.
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(10, 540));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) == nullptr; }));
    }
    ASSERT_TRUE(sheetOpen(host.get()));

    // A season's menu: its folder and its link.
    int browsed = 0;
    qv::DownloadChoiceActions season;
    season.onBrowse = [&] { ++browsed; };
    season.onTelegram = [] {};
    // The menu is opened directly with season actions; trigNone serves just as the item to attach
    // it to. Its own file has no route, so the rows seen here come from the actions passed in. The
    // callback writes to a local by reference, hence the wait for the task before reading browsed.
    qvtest::TaskRun seasonMenu(qv::showDownloadChoice(w.find(QStringLiteral("trigNone")), season));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoiceRow-browse")) != nullptr; }));
    EXPECT_TRUE(w.visibleItem(QStringLiteral("downloadChoiceRow-telegram")));
    EXPECT_FALSE(w.visibleItem(QStringLiteral("downloadChoiceRow-fast")));
    w.screenshot(QStringLiteral("download-menu-season"));
    ASSERT_TRUE(w.click(QStringLiteral("downloadChoiceRow-browse")));
    ASSERT_TRUE(seasonMenu.wait());
    EXPECT_EQ(browsed, 1);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("downloadChoicePanel")) == nullptr; }));

    // The telegram-only row takes the chat-bot route.
    ASSERT_TRUE(chooseRow(w, QStringLiteral("trigTelegram"), QStringLiteral("telegram")));
    ASSERT_TRUE(w.waitFor([&] { return !launched.isEmpty(); }));
    EXPECT_EQ(launched, QStringList{QStringLiteral("tg://resolve?domain=quorvane_bot&start=f43")});

    // Copy link: 429, 500 and a claim without a link leave the sheet open and the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    struct Failure {
        qvtest::ScriptedResponse response;
        QString detail;
    };
    const QList<Failure> failures = {
        {qvtest::ScriptedResponse::error(429, "monthly"), "Monthly download allowance used. It resets on the 1st."},
        {qvtest::ScriptedResponse::error(500, "boom"), "Try again in a moment."},
        {qvtest::ScriptedResponse::json(200, QByteArray(R"({"counted":true})")), "Try again in a moment."},
    };
    qv::DownloadTriggerState *full = triggerState(w, QStringLiteral("trigFull"));
    ASSERT_TRUE(full);
    for (const Failure &f : failures) {
        // The old message must be gone before the next attempt. Otherwise the wait below would end
        // at once on the previous text, and as the last two cases expect the same detail, the
        // comparison would pass without a new message.
        qv::AppSnackMessenger::instance()->hideCurrent();
        ASSERT_TRUE(w.waitFor([&] { return !qv::AppSnackMessenger::instance()->active(); }));
        service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"), f.response);
        ASSERT_TRUE(chooseRow(w, QStringLiteral("trigFull"), QStringLiteral("copy")));
        ASSERT_TRUE(w.waitFor([&] { return !snack().isEmpty(); })) << f.detail.toStdString();
        EXPECT_EQ(snack(), QStringLiteral("error|Could not prepare that link|") + f.detail);
        EXPECT_FALSE(full->busy());
        EXPECT_TRUE(sheetOpen(host.get()));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A claim that works: the exact link on the clipboard, the sheet closed.
    qv::AppSnackMessenger::instance()->hideCurrent();
    ASSERT_TRUE(w.waitFor([&] { return !qv::AppSnackMessenger::instance()->active(); }));
    // Drops the three failed claims from the record, so that the size check below counts this
    // attempt alone.
    service.clearRequests();
    ASSERT_TRUE(chooseRow(w, QStringLiteral("trigFull"), QStringLiteral("copy")));
    ASSERT_TRUE(w.waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("success|Link copied|Paste it into your download manager."));
    const QList<QJsonObject> sent = claims();
    ASSERT_EQ(sent.size(), 1);
    // A copied link is claimed without the content id, although the scope has one (9101); the fast
    // download sends it. The byte count is the file's size, and the "7-42" in the link is its
    // channelId and messageId.
    EXPECT_FALSE(sent.first().contains(QStringLiteral("contentId")));
    EXPECT_EQ(sent.first().value(QStringLiteral("bytes")).toInteger(), 300000);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(service.origin() + QStringLiteral("/files/7-42?t=")));
    EXPECT_FALSE(sheetOpen(host.get()));
}

TEST_F(DownloadChoiceTest, FastDownloadAsksQueuesAndCloses)
{
    qvtest::ShellWindow w(800, 560);
    auto host = makeHost(w);
    ASSERT_TRUE(host);
    // With this source returning true, a start has to go through the metered dialog, which the
    // presenter below answers in place of a real one.
    qv::DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    int asked = 0;
    bool answer = false;
    // The answer is captured by reference and read at each call, so the test changes the reply
    // between its two rounds by assigning to the variable. The counter shows that the question was
    // really asked.
    qv::setMeteredDialogPresenter([&](QQuickItem *, qv::MeteredDialog) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });

    // Declined: nothing queued, the sheet stays.
    ASSERT_TRUE(chooseRow(w, QStringLiteral("trigFull"), QStringLiteral("fast")));
    ASSERT_TRUE(w.waitFor([&] { return asked == 1; }));
    qv::DownloadTriggerState *full = triggerState(w, QStringLiteral("trigFull"));
    // The checks that follow expect nothing to happen, so they would pass trivially if made too
    // early. Waiting until the trigger is idle and then settling gives a wrongly queued download
    // or a closing sheet time to show.
    ASSERT_TRUE(w.waitFor([&] { return !full->busy(); }));
    w.settle(200);
    EXPECT_TRUE(sheetOpen(host.get()));
    EXPECT_EQ(qv::DownloadFeedback::startedCount(), 0);
    EXPECT_TRUE(claims().isEmpty());
    {
        auto tasks = qv::DownloadManager::tasks();
        EXPECT_TRUE(QCoro::waitFor(std::move(tasks)).isEmpty());
    }

    // Accepted: queued with the scope's title, the sheet closes, the toast announces it.
    answer = true;
    ASSERT_TRUE(chooseRow(w, QStringLiteral("trigFull"), QStringLiteral("fast")));
    // Closing, announcing and claiming are separate effects, each with its own wait, so the test
    // doesn't depend on how far one has come when another is seen.
    ASSERT_TRUE(w.waitFor([&] { return !sheetOpen(host.get()); }));
    ASSERT_TRUE(w.waitFor([&] { return qv::DownloadFeedback::startedCount() == 1; }));
    ASSERT_TRUE(w.waitFor([&] { return !claims().isEmpty(); }));
    EXPECT_EQ(claims().first().value(QStringLiteral("contentId")).toInteger(), 9101);
    // A successful start is announced through DownloadFeedback, counted above; the snack bar used
    // for copy results and refusals must stay empty.
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(DownloadChoiceTest, RefusedStartSaysWhy)
{
    // Replaces the temporary root from SetUp with one below /proc, where Linux lets no directory
    // be created. The location is reset after the write, so that it starts afresh with the new
    // root.
    qv::AppStorage::prefs()->setValue(QString::fromLatin1(qv::DownloadLocation::kRootKey),
                                      QStringLiteral("/proc/no-such/Quorvane"));
    qv::DownloadLocation::resetForTest();
    qvtest::ShellWindow w(800, 560);
    auto host = makeHost(w);
    ASSERT_TRUE(host);
    ASSERT_TRUE(chooseRow(w, QStringLiteral("trigFull"), QStringLiteral("fast")));
    ASSERT_TRUE(w.waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("error|Could not download|Quorvane could not create the download folder. "
                                      "Pick another one in Settings."));
    // Unlike a failed copy or a declined metered dialog, a refused start does close the sheet, and
    // the reason is left in the snack bar. Nothing may be counted as started.
    EXPECT_FALSE(sheetOpen(host.get()));
    EXPECT_EQ(qv::DownloadFeedback::startedCount(), 0);
}

} // namespace
