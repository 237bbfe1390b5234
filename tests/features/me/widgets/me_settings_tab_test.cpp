// The Settings tab's account cards in the client's window: order and gaps,
// the account card, the sign-in methods and the password dialog.
#include "../me_view_support.h"

using namespace qv;
using namespace qvtest;

namespace {

class MeSettingsTabTest : public MeViewFixture {};

QQuickItem *passwordInput(ShellWindow &w, const char *name)
{
    return w.find(QString::fromLatin1(name))->property("input").value<QQuickItem *>();
}

// Opens the password dialog, types both fields and presses "Set password".
void submitPasswords(ShellWindow &w, const QString &first, const QString &second)
{
    w.waitFor([&] { return w.visibleItem(QStringLiteral("passwordDialogBody")) != nullptr; });
    passwordInput(w, "newPassword")->setProperty("text", first);
    passwordInput(w, "repeatPassword")->setProperty("text", second);
    w.click(QStringLiteral("passwordSubmit"));
}

} // namespace

TEST_F(MeSettingsTabTest, CardsInOrderWithTheirGapsAndTheAccountCard)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    QQuickItem *tab = openMe(w);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(w.waitFor([&] { return telegramState(w)->shown(); }));
    w.settle(200);
    QList<qreal> tops;
    for (const char *name : {"supportCard", "accountCard", "signInMethodsCard", "telegramCard", "sessionsCard"})
        tops << w.find(QString::fromLatin1(name))->mapToItem(tab, QPointF()).y();
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    const QList<QQuickItem *> gaps = w.findAll(QStringLiteral("settingsGap"));
    ASSERT_EQ(gaps.size(), 4);
    for (QQuickItem *g : gaps)
        EXPECT_DOUBLE_EQ(g->height(), 20);

    EXPECT_EQ(textOf(w, "accountEmail"), QStringLiteral("demo@quorvane.test"));
    EXPECT_EQ(textOf(w, "verifiedLabel"), QStringLiteral("Verified"));
    EXPECT_EQ(textOf(w, "memberSince"), QStringLiteral("Member since March 2025"));
    EXPECT_EQ(w.find(QStringLiteral("googleChip"))->property("label").toString(),
              QStringLiteral("Google · demo.viewer@gmail.com"));
    EXPECT_TRUE(shows(w, "passwordChip"));
    EXPECT_TRUE(shows(w, "unlinkGoogle"));
    EXPECT_FALSE(shows(w, "createPassword"));
    EXPECT_FALSE(shows(w, "googleOnlyNote"));
    w.screenshot(QStringLiteral("me_settings_google_and_password"));
}

TEST_F(MeSettingsTabTest, HiddenTelegramLeavesTwoGapsAndFailedMethodsShowInBothCards)
{
    signInDemo();
    setTelegramAvailable(service, false);
    service.script("GET", "/svc/api/auth/list-accounts", ScriptedResponse::error(500, "down").withTimes(-1));
    ShellWindow w(1200, 1500);
    QQuickItem *tab = openMe(w);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(w.waitFor([&] { return !telegramState(w)->loading(); }));
    w.settle(150);
    EXPECT_DOUBLE_EQ(w.find(QStringLiteral("telegramCard"))->height(), 0);
    QQuickItem *methods = w.find(QStringLiteral("signInMethodsCard"));
    QQuickItem *sessions = w.find(QStringLiteral("sessionsCard"));
    const qreal between = sessions->mapToItem(tab, QPointF()).y() - (methods->mapToItem(tab, QPointF()).y() + methods->height());
    EXPECT_DOUBLE_EQ(between, 40);

    EXPECT_TRUE(tabState(w)->methodsFailed());
    EXPECT_TRUE(shows(w, "accountMethodsFailed"));
    EXPECT_TRUE(shows(w, "methodsFailedLine"));
    EXPECT_FALSE(shows(w, "providerChips"));
    EXPECT_FALSE(shows(w, "methodRows"));
    w.screenshot(QStringLiteral("me_settings_methods_failed"));
}

TEST_F(MeSettingsTabTest, TheFourMethodCombinations)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    struct Case {
        const char *name;
        bool password, google;
        bool unlink, note, create, googleChip, passwordChip;
        const char *googleLine, *passwordLine;
    } cases[] = {
        {"both", true, true, true, false, false, true, true, "demo.viewer@gmail.com", "Set — change it at 127.0.0.1"},
        {"google only", false, true, false, true, true, true, false, "demo.viewer@gmail.com", "Not set — you sign in with Google"},
        {"password only", true, false, false, false, false, false, true, "Not connected", "Set — change it at 127.0.0.1"},
        {"neither", false, false, false, false, true, false, false, "Not connected", "Not set — you sign in with Google"},
    };
    for (const Case &c : cases) {
        setSignInMethods(service, c.password, c.google);
        finish(tabState(w)->loadMethodsNow());
        w.settle();
        EXPECT_EQ(shows(w, "unlinkGoogle"), c.unlink) << c.name;
        EXPECT_EQ(shows(w, "googleOnlyNote"), c.note) << c.name;
        EXPECT_EQ(shows(w, "createPassword"), c.create) << c.name;
        EXPECT_EQ(shows(w, "googleChip"), c.googleChip) << c.name;
        EXPECT_EQ(shows(w, "passwordChip"), c.passwordChip) << c.name;
        EXPECT_TRUE(shows(w, "providerChips")) << c.name;
        QList<QQuickItem *> subtitles = w.findAll(QStringLiteral("methodSubtitle"));
        ASSERT_EQ(subtitles.size(), 2);
        EXPECT_EQ(subtitles.at(0)->property("text").toString(), QString::fromUtf8(c.googleLine)) << c.name;
        EXPECT_EQ(subtitles.at(1)->property("text").toString(), QString::fromUtf8(c.passwordLine)) << c.name;
        if (QLatin1String(c.name) == QLatin1String("google only"))
            w.screenshot(QStringLiteral("me_settings_google_only"));
    }
}

TEST_F(MeSettingsTabTest, MethodsStayDuringAReloadAndAFailedReloadReplacesThem)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    ASSERT_TRUE(tabState(w)->methodsKnown());
    setAccountDelay(service, "/auth/list-accounts", 600);
    tabState(w)->loadMethods();
    w.settle();
    EXPECT_TRUE(shows(w, "methodRows"));
    EXPECT_FALSE(shows(w, "methodsLoading"));
    setAccountDelay(service, "/auth/list-accounts", 0);
    ASSERT_TRUE(w.waitFor([&] { return service.requestCount("GET", "/svc/api/auth/list-accounts") == 2; }));
    w.settle(700);
    service.script("GET", "/svc/api/auth/list-accounts", ScriptedResponse::error(500, "down").withTimes(-1));
    finish(tabState(w)->loadMethodsNow());
    w.settle();
    EXPECT_TRUE(tabState(w)->methodsKnown());
    EXPECT_TRUE(shows(w, "methodsFailedLine"));
    EXPECT_FALSE(shows(w, "methodRows"));
    EXPECT_TRUE(shows(w, "accountMethodsFailed"));
    EXPECT_FALSE(shows(w, "providerChips"));
}

