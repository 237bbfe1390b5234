// The e-mail change sheet opened from the account card, against the
// service's codes; and no secret reaches a log line or the error spool.
#include "../me_view_support.h"

#include "email_change_sheet_state.h"
#include "error_box.h"

#include <QtCore/QDirIterator>
#include <QtCore/QStandardPaths>

using namespace qv;
using namespace qvtest;

namespace {

// Opens the sheet through the account card and types into whichever field the current step shows.
// Tests then check three sides of each step: the sheet's state, the drawn texts and the requests
// the service recorded.
class EmailChangeSheetTest : public MeViewFixture {
protected:
    // Returns null when the sheet cannot be opened, so callers assert on the result. Fetch the
    // state anew after every opening instead of keeping the pointer from an earlier sheet.
    EmailChangeSheetState *openSheet(ShellWindow &w)
    {
        if (!press(w, "changeEmail"))
            return nullptr;
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("emailChangeBody")) != nullptr; })) {
            // The tail of the captured log goes into the failure message, as a missing sheet says
            // nothing about its cause.
            ADD_FAILURE() << lines.join(QStringLiteral("\n")).right(2000).toStdString();
            return nullptr;
        }
        return w.visibleItem(QStringLiteral("emailChangeBody"))->property("sheetState").value<EmailChangeSheetState *>();
    }
    // The steps use two differently named fields, one for codes and one for the new address;
    // whichever is visible is returned, as its inner input item. Null means that the step has no
    // field, as after a failed start.
    QQuickItem *field(ShellWindow &w)
    {
        QQuickItem *f = w.visibleItem(QStringLiteral("emailCode"));
        if (!f)
            f = w.visibleItem(QStringLiteral("emailNew"));
        return f ? f->property("input").value<QQuickItem *>() : nullptr;
    }
    // Replaces whatever the field holds, then submits with a real Return key, which needs the
    // focus set first. The ASSERT leaves only this helper, not the calling test.
    void enter(ShellWindow &w, const QString &text)
    {
        QQuickItem *input = field(w);
        ASSERT_TRUE(input);
        input->setProperty("text", text);
        input->forceActiveFocus();
        w.key(Qt::Key_Return);
    }
};

// These are full paths as the service records them, with the /svc/api prefix that setAccountDelay
// is called without.
const QString kEmailStartPath = QStringLiteral("/svc/api/account/email-change/start");
const QString kEmailVerifyPath = QStringLiteral("/svc/api/account/email-change/verify-current");

} // namespace

TEST_F(EmailChangeSheetTest, ThreeStepsWithWrongCodeTakenAddressAndTheNewAddressAtOnce)
{
    signInDemo();
    // Keeps the start call running long enough to see the sheet busy and to press Return before
    // the code has been sent.
    setAccountDelay(service, "/account/email-change/start", 400);
    ShellWindow w(1200, 1100);
    ASSERT_TRUE(openMe(w, false));
    EmailChangeSheetState *sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->busy());
    EXPECT_EQ(textOf(w, "emailHeading"), QStringLiteral("Confirm it is you"));
    EXPECT_EQ(textOf(w, "emailLine"), QStringLiteral("We sent a code to de•••@quorvane.test."));
    // The code field has the keyboard as the sheet opens.
    ASSERT_TRUE(field(w));
    // field() is looked up again on each poll, since the item can change from one step to the
    // next.
    EXPECT_TRUE(w.waitFor([&] { return field(w)->hasActiveFocus(); }));
    // Return before the code was sent sends nothing.
    enter(w, kEmailCodeCurrent);
    // Checked only after the start has ended, which shows that the early Return was dropped and
    // not held back to be sent later.
    ASSERT_TRUE(w.waitFor([&] { return !sheet->busy(); }));
    EXPECT_EQ(service.requestCount("POST", kEmailStartPath), 1);
    EXPECT_EQ(service.requestCount("POST", kEmailVerifyPath), 0);
    w.screenshot(QStringLiteral("me_email_step_current"));

    // Wrong code: said, field emptied, same step.
    enter(w, "000000");
    EXPECT_TRUE(waitSnack(w, "error|Wrong code|"));
    EXPECT_EQ(sheet->step(), int(EmailChangeSheetState::VerifyCurrent));
    EXPECT_EQ(field(w)->property("text").toString(), QString());

    // Return twice while the call runs: one request.
    setAccountDelay(service, "/account/email-change/verify-current", 400);
    enter(w, QStringLiteral(" %1 ").arg(kEmailCodeCurrent));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor([&] { return sheet->step() == EmailChangeSheetState::NewEmail && !sheet->busy(); }));
    // Two in all: the wrong code before and a single one for the double Return. The body checked
    // next holds the code without the spaces typed around it.
    EXPECT_EQ(service.requestCount("POST", kEmailVerifyPath), 2);
    EXPECT_EQ(service.requests("POST", kEmailVerifyPath).last().json().toObject(), (QJsonObject{{"otp", kEmailCodeCurrent}}));
    EXPECT_EQ(textOf(w, "emailHeading"), QStringLiteral("Your new address"));
    EXPECT_TRUE(w.waitFor([&] { return field(w) && field(w)->hasActiveFocus(); }));
    w.screenshot(QStringLiteral("me_email_step_new"));

    // A refused address stays in the field so that it can be corrected, unlike a wrong code, which
    // is cleared.
    enter(w, kTakenEmail);
    EXPECT_TRUE(waitSnack(w, "error|Couldn't send the code|"));
    EXPECT_EQ(sheet->step(), int(EmailChangeSheetState::NewEmail));
    EXPECT_EQ(field(w)->property("text").toString(), QString::fromLatin1(kTakenEmail));
    // The spaces are trimmed before the address is sent and masked; otherwise the line would not
    // begin with "mo".
    enter(w, " moved@quorvane.test ");
    ASSERT_TRUE(w.waitFor([&] { return sheet->step() == EmailChangeSheetState::VerifyNew && !sheet->busy(); }));
    EXPECT_EQ(textOf(w, "emailLine"), QStringLiteral("We sent a code to mo•••@quorvane.test."));
    EXPECT_EQ(w.visibleItem(QStringLiteral("emailSubmit"))->property("label").toString(), QStringLiteral("Change email"));
    EXPECT_EQ(sheet->buttonLabel(), QStringLiteral("Change email"));
    w.screenshot(QStringLiteral("me_email_step_verify_new"));

    enter(w, kEmailCodeNew);
    EXPECT_TRUE(waitSnack(w, "success|Email updated|"));
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("emailChangeBody")) == nullptr; }));
    // The account card and the tab's state both change with the confirmation, without the test
    // reloading anything.
    EXPECT_EQ(textOf(w, "accountEmail"), QStringLiteral("moved@quorvane.test"));
    EXPECT_EQ(tabState(w)->email(), QStringLiteral("moved@quorvane.test"));

    // The override is what password setup sends.
    setSignInMethods(service, false, true);
    // With the direct password call missing, setup falls back to mailing a code, and that request
    // carries the address. It therefore reveals which one the tab now uses.
    setPasswordCallMissing(service, true);
    // The sign-in methods were changed on the service after the screen had loaded them, so they
    // are loaded again before setup starts.
    finish(tabState(w)->loadMethodsNow());
    methodsState(w)->startPasswordSetup();
    ASSERT_TRUE(w.waitFor([&] { return methodsState(w)->asking(); }));
    methodsState(w)->submitPassword("a-password-9", "a-password-9");
    EXPECT_TRUE(waitSnack(w, "success|Code sent|Finish creating your password at 127.0.0.1."));
    EXPECT_EQ(service.requests("POST", "/svc/api/auth/email-otp/request-password-reset").last().json().toObject(),
              (QJsonObject{{"email", "moved@quorvane.test"}}));
}

TEST_F(EmailChangeSheetTest, ConfirmWithoutAnAddressReportsTheTypedOne)
{
    signInDemo();
    // The confirming answer then carries no address, so the sheet has to report the one it was
    // given two steps earlier, trimmed of its spaces.
    setEmailConfirmOmitsAddress(service, true);
    ShellWindow w(1200, 1100);
    ASSERT_TRUE(openMe(w, false));
    EmailChangeSheetState *sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(w.waitFor([&] { return !sheet->busy(); }));
    enter(w, kEmailCodeCurrent);
    ASSERT_TRUE(w.waitFor([&] { return sheet->step() == EmailChangeSheetState::NewEmail && !sheet->busy(); }));
    enter(w, "  typed@quorvane.test ");
    ASSERT_TRUE(w.waitFor([&] { return sheet->step() == EmailChangeSheetState::VerifyNew && !sheet->busy(); }));
    // A wrong code at the last step must lose neither the step nor the typed address: the right
    // code sent next still succeeds.
    enter(w, "999999");
    EXPECT_TRUE(waitSnack(w, "error|Wrong code|"));
    enter(w, kEmailCodeNew);
    EXPECT_TRUE(waitSnack(w, "success|Email updated|"));
    ASSERT_TRUE(w.waitFor([&] { return tabState(w)->email() == QStringLiteral("typed@quorvane.test"); }));
}

TEST_F(EmailChangeSheetTest, AFailedStartLeavesNoInputAndAnEarlyCloseChangesNothing)
{
    signInDemo();
    service.script("POST", kEmailStartPath, ScriptedResponse::error(500, "down"));
    ShellWindow w(1200, 1100);
    ASSERT_TRUE(openMe(w, false));
    EmailChangeSheetState *sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(w.waitFor([&] { return sheet->startFailed(); }));
    w.settle();
    EXPECT_EQ(textOf(w, "emailLine"), QStringLiteral("Couldn't send the code. Close and try again."));
    EXPECT_FALSE(shows(w, "emailSubmit"));
    // With no field there is nothing to type a code into, and the failure is told by the sheet's
    // own line, not by a snack.
    EXPECT_FALSE(field(w));
    EXPECT_FALSE(AppSnackMessenger::instance()->active());
    w.screenshot(QStringLiteral("me_email_start_failed"));
    // Called on the state directly, past the missing button, to show that the state itself refuses
    // to verify when no code was sent.
    sheet->submit();
    w.settle();
    EXPECT_EQ(service.requestCount("POST", kEmailVerifyPath), 0);
    tapOutside(w);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("emailChangeBody")) == nullptr; }));

    // Closed before the start answers: nothing changes afterwards.
    setAccountDelay(service, "/account/email-change/start", 1000);
    // This is a new opening with its own start call, so its state is fetched again.
    sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    // Two counts the failed start as well. Waiting for the request makes sure that the sheet is
    // closed with the call under way and not before it was made.
    ASSERT_TRUE(service.waitForRequests(2, "POST", kEmailStartPath));
    tapOutside(w);
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("emailChangeBody")) == nullptr; }));
    // Longer than the 1000 ms delay, so the late answer has had time to arrive and do its harm, if
    // any, before the checks.
    w.settle(1300);
    EXPECT_EQ(tabState(w)->email(), QStringLiteral("demo@quorvane.test"));
    EXPECT_FALSE(AppSnackMessenger::instance()->active());
}

TEST_F(EmailChangeSheetTest, NoSecretReachesALogLineOrTheErrorSpool)
{
    // Set up before any of the calls that handle secrets, so that whatever they report goes
    // through it.
    ErrorBox::init();
    signInDemo();
    setSignInMethods(service, false, true);
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    const QString password = QStringLiteral("Hunter2-secret");
    methodsState(w)->startPasswordSetup();
    ASSERT_TRUE(w.waitFor([&] { return methodsState(w)->asking(); }));
    methodsState(w)->submitPassword(password, password);
    EXPECT_TRUE(waitSnack(w, "success|Password set|You can now sign in with your email too."));

    // Folds both ways of having no token, a call without a result and a result without a value,
    // into an empty string.
    const auto tokenOf = [&] {
        std::optional<std::optional<QString>> t = run(fetchCurrentSessionToken());
        return t && *t ? **t : QString();
    };
    const QString myToken = tokenOf();
    // An empty token must stop the test here, since every string contains the empty string and the
    // search below would fail for the wrong reason.
    ASSERT_FALSE(myToken.isEmpty());
    SessionsCardState *sessions = sessionsState(w);
    // Revoking asks first: nothing is sent until the dialog is confirmed, so the test waits for
    // the dialog and clicks its button, here and again for the other sessions.
    sessions->revoke(1);
    ASSERT_TRUE(w.waitFor([] { return AppDialogs::instance()->active(); }));
    w.settle(200);
    ASSERT_TRUE(w.click(QStringLiteral("dialogButton1")));
    EXPECT_TRUE(waitSnack(w, "success|Session revoked|"));
    sessions->revokeOthers();
    ASSERT_TRUE(w.waitFor([] { return AppDialogs::instance()->active(); }));
    w.settle(200);
    ASSERT_TRUE(w.click(QStringLiteral("dialogButton1")));
    EXPECT_TRUE(waitSnack(w, "success|All other sessions revoked|"));

    EmailChangeSheetState *sheet = openSheet(w);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(w.waitFor([&] { return !sheet->busy(); }));
    // The wrong code comes first and the right one second, so both the failing and the succeeding
    // path get a chance to log what was typed. submitNow is run to its end each time, so the next
    // step is ready when the loop is left.
    for (const char *code : {"424242", kEmailCodeCurrent}) {
        sheet->setCode(QString::fromLatin1(code));
        finish(sheet->submitNow());
    }
    sheet->setNewEmail("secret-move@quorvane.test");
    finish(sheet->submitNow());
    sheet->setCode(kEmailCodeNew);
    finish(sheet->submitNow());
    AppSnackMessenger::instance()->hideCurrent();

    // The order matters: flush first, then wait for the writes to end, and only then read.
    // Otherwise the newest entries could be missing from the files.
    ErrorBox::flushToDiskNow();
    ErrorBox::waitForSpoolWrites();
    QString spool;
    // Walks everything below the app's data folder, so the check does not depend on the spool's
    // file names.
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        // The iterator also yields directories, which cannot be opened for reading and are passed
        // over here.
        if (f.open(QIODevice::ReadOnly))
            spool += QString::fromUtf8(f.readAll());
    }
    // Covers what the test typed, the codes it used and the token of its own session. Each entry
    // must be distinctive and not empty, as it is searched for as a bare substring.
    const QStringList secrets{password, "424242", kEmailCodeCurrent, kEmailCodeNew, myToken, "sample-edge",
                              "start=link"};
    for (const QString &s : secrets) {
        EXPECT_FALSE(spool.contains(s)) << s.toStdString();
        EXPECT_FALSE(anyLineHolds({s})) << s.toStdString();
    }
}
