// The Settings tab's account cards in the client's window: order and gaps,
// the account card, the sign-in methods and the password dialog.
#include "../me_view_support.h"

using namespace qv;
using namespace qvtest;

namespace {

class MeSettingsTabTest : public MeViewFixture {};

// A field of the password dialog while it is open.
QQuickItem *passwordInput(ShellWindow &w, const char *name)
{
    QQuickItem *field = w.find(QString::fromLatin1(name));
    QQuickItem *input = field ? field->property("input").value<QQuickItem *>() : nullptr;
    if (!input)
        ADD_FAILURE() << "no password field " << name;
    return input;
}

QString textOfInput(const QPointer<QQuickItem> &input)
{
    // The pointer turns null when the item is destroyed. The marker text keeps that case apart
    // from an input that still exists and has been emptied, which is what the tests want to see.
    return input ? input->property("text").toString() : QStringLiteral("<gone>");
}

// Opens the password dialog, types both fields and presses "Set password".
void submitPasswords(ShellWindow &w, const QString &first, const QString &second)
{
    // The press that opens the dialog can return before its body is visible, so callers may submit
    // right after the press.
    w.waitFor([&] { return w.visibleItem(QStringLiteral("passwordDialogBody")) != nullptr; });
    // Setting the property replaces the whole text, so whatever an earlier attempt left in the
    // field is gone. No key events are sent; tests that care about keys or focus use typeInto()
    // instead.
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
    // The Telegram card appears only after its state has loaded and takes up room when it does, so
    // positions are read after that.
    ASSERT_TRUE(w.waitFor([&] { return telegramState(w)->shown(); }));
    w.settle(200);
    QList<qreal> tops;
    for (const char *name : {"supportCard", "accountCard", "signInMethodsCard", "telegramCard", "trailerAutoplayCard",
                             "sessionsCard", "appCard"})
        tops << w.find(QString::fromLatin1(name))->mapToItem(tab, QPointF()).y();
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    const QList<QQuickItem *> gaps = w.findAll(QStringLiteral("settingsGap"));
    // The preference cards' gaps follow (the rendering card's and the import section's own among them).
    ASSERT_EQ(gaps.size(), 12);
    for (QQuickItem *g : gaps)
        EXPECT_DOUBLE_EQ(g->height(), 20);

    EXPECT_EQ(textOf(w, "accountEmail"), QStringLiteral("demo@quorvane.test"));
    EXPECT_EQ(textOf(w, "verifiedLabel"), QStringLiteral("Verified"));
    EXPECT_EQ(textOf(w, "memberSince"), QStringLiteral("Member since March 2025"));
    // This account has both a password and Google, which is the one combination that offers
    // unlinking; creating a password is not offered, as one is set.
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
    // Scripted before the window opens, so the very first look-up of the methods already fails and
    // no earlier result can be on show.
    service.script("GET", "/svc/api/auth/list-accounts", ScriptedResponse::error(500, "down").withTimes(-1));
    ShellWindow w(1200, 1500);
    QQuickItem *tab = openMe(w);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(w.waitFor([&] { return !telegramState(w)->loading(); }));
    w.settle(150);
    EXPECT_DOUBLE_EQ(w.find(QStringLiteral("telegramCard"))->height(), 0);
    QQuickItem *methods = w.find(QStringLiteral("signInMethodsCard"));
    QQuickItem *trailer = w.find(QStringLiteral("trailerAutoplayCard"));
    // The distance from the bottom of the methods card to the top of the trailer card. The
    // Telegram card between them has no height but keeps the gap on either side, so 20 + 20 = 40
    // remains.
    const qreal between = trailer->mapToItem(tab, QPointF()).y() - (methods->mapToItem(tab, QPointF()).y() + methods->height());
    EXPECT_DOUBLE_EQ(between, 40);

    // One failed look-up, held in the tab's state, has to show in the account card and in the
    // methods card alike, with the chips and the rows gone.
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
    // The rules the rows spell out: unlinking needs both methods, so that a way to sign in
    // remains; the note shows for Google alone; creating a password is offered whenever none is
    // set, even with no Google account linked.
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
        // Awaited directly, so one window can go through the four combinations and the checks see
        // the new answer instead of the one before.
        finish(tabState(w)->loadMethodsNow());
        w.settle();
        EXPECT_EQ(shows(w, "unlinkGoogle"), c.unlink) << c.name;
        EXPECT_EQ(shows(w, "googleOnlyNote"), c.note) << c.name;
        EXPECT_EQ(shows(w, "createPassword"), c.create) << c.name;
        EXPECT_EQ(shows(w, "googleChip"), c.googleChip) << c.name;
        EXPECT_EQ(shows(w, "passwordChip"), c.passwordChip) << c.name;
        // The row of chips stays visible even in the "neither" case, where both of its chips are
        // hidden. It goes away only when the look-up fails.
        EXPECT_TRUE(shows(w, "providerChips")) << c.name;
        QList<QQuickItem *> subtitles = w.findAll(QStringLiteral("methodSubtitle"));
        ASSERT_EQ(subtitles.size(), 2);
        // The order of the rows is part of the check: Google first, the password second.
        EXPECT_EQ(subtitles.at(0)->property("text").toString(), QString::fromUtf8(c.googleLine)) << c.name;
        EXPECT_EQ(subtitles.at(1)->property("text").toString(), QString::fromUtf8(c.passwordLine)) << c.name;
        // Spaces in a case's name become underscores, so "google only" ends in google_only.
        w.screenshot(QStringLiteral("me_settings_methods_") + QString::fromLatin1(c.name).replace(u' ', u'_'));
    }
}

TEST_F(MeSettingsTabTest, MethodsStayDuringAReloadAndAFailedReloadReplacesThem)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    ASSERT_TRUE(tabState(w)->methodsKnown());
    // Holds the answer back, so that the checks below look at the tab while its reload is still
    // under way.
    setAccountDelay(service, "/auth/list-accounts", 600);
    // Not awaited, unlike loadMethodsNow() below, because the test has to go on while the request
    // is open.
    tabState(w)->loadMethods();
    w.settle();
    EXPECT_TRUE(shows(w, "methodRows"));
    // The loading line belongs to the time before any methods are known; a reload keeps the old
    // rows on show.
    EXPECT_FALSE(shows(w, "methodsLoading"));
    setAccountDelay(service, "/auth/list-accounts", 0);
    // The first of the two requests came from opening the tab, the second from the reload above.
    ASSERT_TRUE(w.waitFor([&] { return service.requestCount("GET", "/svc/api/auth/list-accounts") == 2; }));
    // Longer than the delay of 600, so the slow answer has arrived before the failure is scripted
    // and the two loads don't overlap.
    w.settle(700);
    service.script("GET", "/svc/api/auth/list-accounts", ScriptedResponse::error(500, "down").withTimes(-1));
    finish(tabState(w)->loadMethodsNow());
    w.settle();
    // The earlier answer is still counted as known after the failure, so methodsKnown() alone
    // doesn't tell whether to draw the rows: the failure takes precedence in both cards.
    EXPECT_TRUE(tabState(w)->methodsKnown());
    EXPECT_TRUE(shows(w, "methodsFailedLine"));
    EXPECT_FALSE(shows(w, "methodRows"));
    EXPECT_TRUE(shows(w, "accountMethodsFailed"));
    EXPECT_FALSE(shows(w, "providerChips"));
}

namespace {

// Setting the password directly is tried first. The second path mails a code and is used only when
// the service has no such call.
const QString kSetPasswordPath = QStringLiteral("/svc/api/auth-helper/set-password");
const QString kPasswordSetupPath = QStringLiteral("/svc/api/auth/email-otp/request-password-reset");
const QString kListAccountsPath = QStringLiteral("/svc/api/auth/list-accounts");

// Asks for a visible item, because the dialog's items can outlive its closing: the tests read the
// two inputs afterwards.
bool dialogShown(ShellWindow &w) { return w.visibleItem(QStringLiteral("passwordDialogBody")) != nullptr; }

} // namespace

TEST_F(MeSettingsTabTest, PasswordDialogChecksTheFieldsAsTypedAndEmptiesThemOnClose)
{
    signInDemo();
    // With Google alone the tab offers "Create a password", which is the way into the dialog.
    setSignInMethods(service, false, true);
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    ASSERT_TRUE(press(w, "createPassword"));
    ASSERT_TRUE(w.waitFor([&] { return dialogShown(w); }));
    w.settle(300);
    EXPECT_EQ(textOf(w, "passwordDialogTitle"), QStringLiteral("Create a password"));
    EXPECT_TRUE(passwordInput(w, "newPassword")->hasActiveFocus());
    for (const char *name : {"newPassword", "repeatPassword"})
        EXPECT_EQ(passwordInput(w, name)->property("echoMode").toInt(), 2) << name; // TextInput.Password
    EXPECT_FALSE(shows(w, "passwordError"));
    // Kept across closing and opening again, to read the same two inputs once the dialog is gone
    // from view.
    const QPointer<QQuickItem> firstInput = passwordInput(w, "newPassword");
    const QPointer<QQuickItem> secondInput = passwordInput(w, "repeatPassword");

    // Typed: seven characters, then the Return of the second field.
    typeInto(w, passwordInput(w, "newPassword"), "abcdefg");
    // Return in the first field only moves on to the second; in the second field it submits, which
    // is what brings up the message.
    w.key(Qt::Key_Return);
    EXPECT_TRUE(passwordInput(w, "repeatPassword")->hasActiveFocus());
    typeInto(w, passwordInput(w, "repeatPassword"), "abcdefg");
    w.key(Qt::Key_Return);
    EXPECT_EQ(textOf(w, "passwordError"), QStringLiteral("At least 8 characters."));
    EXPECT_TRUE(dialogShown(w));

    // Length is checked before equality, so "1234567" against "7654321" gets the message about
    // length. Spaces count and are not trimmed: "12345678" and "12345678 " are 8 and 9 characters
    // long and don't match.
    struct Case {
        const char *name;
        const char *first, *second;
        const char *error;
    } refused[] = {
        {"seven", "1234567", "1234567", "At least 8 characters."},
        {"seven with spaces counted", " 12345 ", " 12345 ", "At least 8 characters."},
        {"short and different", "1234567", "7654321", "At least 8 characters."},
        {"eight, different", "12345678", "12345670", "Those passwords don't match."},
        {"same but for a space", "12345678", "12345678 ", "Those passwords don't match."},
    };
    for (const Case &c : refused) {
        // A refusal leaves the dialog open, so each case simply overwrites the fields of the one
        // before.
        submitPasswords(w, c.first, c.second);
        EXPECT_EQ(textOf(w, "passwordError"), QLatin1String(c.error)) << c.name;
        EXPECT_TRUE(dialogShown(w)) << c.name;
    }
    w.screenshot(QStringLiteral("me_password_dialog_error"));
    // None of the refused pairs, the typed one included, reached the service: these checks are
    // made in the client.
    EXPECT_EQ(service.requestCount("POST", kSetPasswordPath), 0);

    // Cancel gives nothing and empties both fields.
    w.click(QStringLiteral("passwordCancel"));
    ASSERT_TRUE(w.waitFor([&] { return !dialogShown(w); }));
    EXPECT_FALSE(methodsState(w)->asking());
    EXPECT_EQ(textOfInput(firstInput), QString());
    EXPECT_EQ(textOfInput(secondInput), QString());
    EXPECT_FALSE(methodsState(w)->busy());

    // Escape dismisses it the same way.
    ASSERT_TRUE(press(w, "createPassword"));
    ASSERT_TRUE(w.waitFor([&] { return dialogShown(w); }));
    // The dialog was cancelled with an error on show, and opening it again must start without it.
    EXPECT_FALSE(shows(w, "passwordError"));
    // Long enough to pass the length check, so it is Escape and not a refusal that keeps the
    // request count at zero.
    typeInto(w, passwordInput(w, "newPassword"), "abcdefgh");
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor([&] { return !dialogShown(w); }));
    EXPECT_FALSE(methodsState(w)->asking());
    EXPECT_EQ(textOfInput(firstInput), QString());
    EXPECT_EQ(service.requestCount("POST", kSetPasswordPath), 0);

    // Eight characters counted as typed, spaces and all, go out untrimmed.
    const int loads = service.requestCount("GET", kListAccountsPath);
    ASSERT_TRUE(press(w, "createPassword"));
    // The text is exactly 8 characters with its spaces and 6 without the outer two. Trimming
    // before the check would refuse it, and trimming after the check would show in the body sent.
    submitPasswords(w, " pass 1 ", " pass 1 ");
    EXPECT_TRUE(waitSnack(w, "success|Password set|You can now sign in with your email too."));
    EXPECT_FALSE(dialogShown(w));
    // The whole body is compared, so the repeated password must not be sent along.
    EXPECT_EQ(service.requests("POST", kSetPasswordPath).last().json().toObject(),
              (QJsonObject{{"newPassword", " pass 1 "}}));
    EXPECT_EQ(textOfInput(firstInput), QString());
    EXPECT_EQ(textOfInput(secondInput), QString());
    // The tab reloads the methods: the password row now says it is set.
    ASSERT_TRUE(w.waitFor([&] { return tabState(w)->hasPassword(); }));
    // Compared with the count from before, because the new state has to come from asking the
    // service again and not from the client assuming it.
    EXPECT_GT(service.requestCount("GET", kListAccountsPath), loads);
    w.settle();
    EXPECT_TRUE(shows(w, "passwordChip"));
    EXPECT_FALSE(shows(w, "createPassword"));
    EXPECT_FALSE(methodsState(w)->busy());
}

TEST_F(MeSettingsTabTest, PasswordAnswersExistingMissingCallAndFailures)
{
    signInDemo();
    setSignInMethods(service, false, true);
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    // What tells the cases apart is the follow-up. A password that already exists counts as
    // success and reloads the methods; a missing call falls back to mailing a code; an error or a
    // lost connection does neither and only says so.
    struct Case {
        const char *name;
        // Run inside the loop, after the clean-up there. Doing the scripting while the table is
        // built would let the cases overwrite one another.
        std::function<void()> arrange;
        // Kind, title and text joined by bars; the text after the last bar may be empty.
        const char *snack;
        bool reloads;
        int setupRequests;
    } cases[] = {
        {"exists", [&] { service.script("POST", kSetPasswordPath, ScriptedResponse::error(409, "Password already set")); },
         "success|You already have a password|", true, 0},
        {"no such call", [&] { setPasswordCallMissing(service, true); },
         "success|Code sent|Finish creating your password at 127.0.0.1.", false, 1},
        {"no such call, code not sent",
         [&] {
             setPasswordCallMissing(service, true);
             service.script("POST", kPasswordSetupPath, ScriptedResponse::error(500, "mail down"));
         },
         "error|Couldn't start password setup|Try again in a moment.", false, 1},
        {"service down", [&] { service.script("POST", kSetPasswordPath, ScriptedResponse::error(500, "down")); },
         "error|Couldn't set the password|Try again in a moment.", false, 0},
        {"connection lost", [&] { service.script("POST", kSetPasswordPath, ScriptedResponse::dropped()); },
         "error|Couldn't set the password|Try again in a moment.", false, 0},
    };
    for (const Case &c : cases) {
        // The order matters: scripts, requests and the missing-call switch are cleared first, then
        // the case arranges its own. Without this, the switch set by the second case would also
        // turn the last two into fallbacks.
        service.clearScripts();
        service.clearRequests();
        setPasswordCallMissing(service, false);
        c.arrange();
        ASSERT_TRUE(press(w, "createPassword")) << c.name;
        // The busy flag holds from the call until the last answer.
        submitPasswords(w, "a-password-9", "a-password-9");
        EXPECT_TRUE(waitSnack(w, QString::fromUtf8(c.snack))) << c.name;
        // Exactly one attempt in every case, the dropped connection included: the call is not
        // repeated by itself.
        EXPECT_EQ(service.requestCount("POST", kSetPasswordPath), 1) << c.name;
        EXPECT_EQ(service.requestCount("POST", kPasswordSetupPath), c.setupRequests) << c.name;
        if (c.setupRequests) {
            EXPECT_EQ(service.requests("POST", kPasswordSetupPath).last().json().toObject(),
                      (QJsonObject{{"email", "demo@quorvane.test"}}))
                << c.name;
        }
        ASSERT_TRUE(w.waitFor([&] { return !methodsState(w)->busy(); })) << c.name;
        w.settle(100);
        // Requests were cleared at the top of the turn, so the look-up made on opening the tab
        // isn't counted and anything above zero is a reload.
        EXPECT_EQ(service.requestCount("GET", kListAccountsPath) > 0, c.reloads) << c.name;
        // The methods shown stay as they were: Google only.
        EXPECT_TRUE(shows(w, "createPassword")) << c.name;
        EXPECT_TRUE(shows(w, "googleOnlyNote")) << c.name;
    }
    // No secret on a log line.
    EXPECT_FALSE(anyLineHolds({QStringLiteral("a-password-9")}));
}

TEST_F(MeSettingsTabTest, APasswordCallMissingWithoutAnAddressSendsNoCode)
{
    signInDemo();
    // The session's user has no address.
    const auto token = run(fetchCurrentSessionToken());
    // Two levels have to hold: that the call gave a result, and that the result contains a token.
    // Hence the double dereference below.
    ASSERT_TRUE(token && *token);
    service.script("GET", "/svc/api/auth/get-session",
                   ScriptedResponse::json(200, QJsonObject{{"user", QJsonObject{{"id", "u-1"}, {"name", "Demo Viewer"}}},
                                                           {"session", QJsonObject{{"token", **token}}}})
                       .withTimes(-1));
    // Has to happen before the window opens, so that the tab is built from the session without an
    // address.
    finish(AuthService::instance().refresh(true));
    ASSERT_TRUE(AuthService::instance().signedIn());
    ASSERT_EQ(AuthService::instance().email(), QString());
    setSignInMethods(service, false, true);
    setPasswordCallMissing(service, true);
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    EXPECT_EQ(tabState(w)->email(), QString());
    ASSERT_TRUE(press(w, "createPassword"));
    submitPasswords(w, "a-password-9", "a-password-9");
    EXPECT_TRUE(waitSnack(w, "error|Couldn't start password setup|Try again in a moment."));
    EXPECT_EQ(service.requestCount("POST", kSetPasswordPath), 1);
    // The direct call was tried once and found missing. With no address to mail a code to, the
    // fallback stops before its request and ends in the same message as a mailing that failed.
    EXPECT_EQ(service.requestCount("POST", kPasswordSetupPath), 0);
    ASSERT_TRUE(w.waitFor([&] { return !methodsState(w)->busy(); }));
}

TEST_F(MeSettingsTabTest, UnlinkingGoogleAndItsFailure)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    ASSERT_TRUE(shows(w, "unlinkGoogle"));

    // Failure: said, the methods stay.
    service.script("POST", "/svc/api/auth/unlink-account", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    ASSERT_TRUE(press(w, "unlinkGoogle"));
    EXPECT_TRUE(waitSnack(w, "error|Failed to unlink Google|"));
    // The message can appear before the card is free again, and a press made while it is busy
    // would be ignored.
    ASSERT_TRUE(w.waitFor([&] { return !methodsState(w)->busy(); }));
    EXPECT_TRUE(shows(w, "unlinkGoogle"));
    EXPECT_TRUE(shows(w, "googleChip"));

    // A second press while the first runs is ignored: the card is busy.
    service.clearRequests();
    // Keeps the request open long enough for the calls below to arrive while it runs.
    setAccountDelay(service, "/auth/unlink-account", 400);
    ASSERT_TRUE(press(w, "unlinkGoogle"));
    ASSERT_TRUE(w.waitFor([&] { return methodsState(w)->busy(); }));
    // Called on the state itself, so the guard being tested is the state's own and not a disabled
    // button. The same guard covers the password set-up, which must not open its dialog now.
    methodsState(w)->unlinkGoogle();
    methodsState(w)->startPasswordSetup();
    EXPECT_FALSE(methodsState(w)->asking());
    EXPECT_TRUE(waitSnack(w, "success|Google unlinked|"));
    EXPECT_EQ(service.requestCount("POST", "/svc/api/auth/unlink-account"), 1);
    EXPECT_EQ(service.requests("POST", "/svc/api/auth/unlink-account").last().json().toObject(),
              (QJsonObject{{"providerId", "google"}}));
    // The link disappears only once the reload after the unlinking has come in, so both the new
    // methods and the end of the busy time are awaited.
    ASSERT_TRUE(w.waitFor([&] { return !tabState(w)->hasGoogle() && !methodsState(w)->busy(); }));
    w.settle();
    EXPECT_FALSE(shows(w, "unlinkGoogle"));
    EXPECT_FALSE(shows(w, "googleChip"));
    EXPECT_TRUE(shows(w, "passwordChip"));
}

TEST_F(MeSettingsTabTest, AccountCardWithoutAddressUnverifiedAndAGoogleAddressUnknown)
{
    signInDemo();
    // The session's user has no address, is not verified and has no creation time.
    const auto token = run(fetchCurrentSessionToken());
    ASSERT_TRUE(token && *token);
    // The creation time is left out altogether, while emailVerified is present and false. The
    // first hides the "Member since" row; the second gives the word "Unverified" without the mark.
    service.script("GET", "/svc/api/auth/get-session",
                   ScriptedResponse::json(200, QJsonObject{{"user", QJsonObject{{"id", "u-1"},
                                                                                {"name", "Demo Viewer"},
                                                                                {"emailVerified", false}}},
                                                           {"session", QJsonObject{{"token", **token}}}})
                       .withTimes(-1));
    finish(AuthService::instance().refresh(true));
    ASSERT_TRUE(AuthService::instance().signedIn());
    // The service gives no address for the linked Google account.
    service.script("POST", "/svc/api/auth/account-info", ScriptedResponse::json(200, QJsonObject{}).withTimes(-1));
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w, false));
    EXPECT_EQ(textOf(w, "accountEmail"), QString());
    EXPECT_EQ(textOf(w, "verifiedLabel"), QStringLiteral("Unverified"));
    EXPECT_FALSE(shows(w, "verifiedMark"));
    EXPECT_FALSE(shows(w, "memberSinceRow"));
    EXPECT_EQ(w.find(QStringLiteral("googleChip"))->property("label").toString(), QStringLiteral("Google · Connected"));
    const QList<QQuickItem *> subtitles = w.findAll(QStringLiteral("methodSubtitle"));
    ASSERT_EQ(subtitles.size(), 2);
    EXPECT_EQ(subtitles.at(0)->property("text").toString(), QStringLiteral("Connected"));
    w.screenshot(QStringLiteral("me_settings_account_unverified"));

    // "Change email" still opens the sheet, with an empty current address.
    ASSERT_TRUE(press(w, "changeEmail"));
    ASSERT_TRUE(w.waitFor([&] { return shows(w, "emailChangeBody"); }));
    // The sentence is built around an empty address, which leaves nothing between "to" and the
    // full stop.
    EXPECT_EQ(textOf(w, "emailLine"), QStringLiteral("We sent a code to ."));
    // The missing address doesn't hold the request back: opening the sheet sends it, and only
    // once.
    EXPECT_TRUE(w.waitFor([&] { return service.requestCount("POST", "/svc/api/account/email-change/start") == 1; }));
}
