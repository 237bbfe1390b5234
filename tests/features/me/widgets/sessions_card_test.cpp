// The sessions card in the client's window against the service's sessions:
// rows, "All", ending one session on every path, Log out.
#include "../me_view_support.h"

#include "cookie_jar.h"

using namespace qv;
using namespace qvtest;

namespace {

// Drives the sessions card the way a user does: each test signs in, opens the page in a
// ShellWindow and presses controls found by object name. Results are read from what is on screen,
// from sessionsState and from the requests the test service counted. Ending one session runs
// through pressCross, then answerDialog, then a snack or a sign-out. Scripted answers replace the
// service's own, so a script has to be in place before the step that sends the request, and
// clearScripts gives the normal answers back.
class SessionsCardTest : public MeViewFixture {
protected:
    // Looked up anew on each call, so after a session has ended the tests call it again instead of
    // keeping item pointers from before.
    QList<QQuickItem *> rows(ShellWindow &w) { return w.findAll(QStringLiteral("sessionRow")); }
    // Reads the state behind the card, not the drawn text, in list order; rows() is the
    // counterpart that counts what is drawn.
    QStringList labels(ShellWindow &w)
    {
        QStringList out;
        for (const QVariant &r : sessionsState(w)->rows())
            out << r.toMap().value("label").toString();
        return out;
    }
    // Waits for the destructive dialog and answers it.
    bool answerDialog(ShellWindow &w, bool confirm, QString *body = nullptr)
    {
        // A dialog that never opens gives false here, so callers wrap this helper in ASSERT_TRUE.
        if (!w.waitFor([] { return AppDialogs::instance()->active(); }))
            return false;
        // The text is taken while the dialog is still up, before the click below closes it.
        if (body)
            *body = AppDialogs::instance()->text();
        w.settle(200);
        // dialogButton1 confirms and dialogButton0 cancels.
        return w.click(confirm ? QStringLiteral("dialogButton1") : QStringLiteral("dialogButton0"));
    }
    // The row must exist. The helper returns void because ASSERT_TRUE needs that; a failure there
    // leaves only this helper, not the calling test.
    void pressCross(ShellWindow &w, int row)
    {
        QQuickItem *cross = rows(w).at(row)->findChild<QQuickItem *>(QStringLiteral("sessionTerminate"));
        ASSERT_TRUE(cross);
        reveal(w, cross);
        // The centre is worked out after reveal, since bringing the cross into view can move it,
        // and in scene coordinates, because the click is sent to the window and not to the item.
        const QPointF c = cross->mapToScene(QPointF(cross->width() / 2, cross->height() / 2));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, c.toPoint());
        w.settle();
    }
};

} // namespace

TEST_F(SessionsCardTest, RowsOfTheServiceWithPillIconsAndAll)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    // The whole list is compared, so the order counts too: later checks rely on index 0 being this
    // device and index 1 being Edge.
    EXPECT_EQ(labels(w), (QStringList{"Chrome on Desktop", "Edge on Desktop", "Safari on Mobile", "Unknown on Unknown"}));
    const QList<QQuickItem *> all = rows(w);
    ASSERT_EQ(all.size(), 4);
    const auto child = [](QQuickItem *row, const char *name) {
        return row->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    // The current row carries the pill in place of the cross, the other rows the cross in place of
    // the pill. Both items exist in either case, so visibility is what tells them apart.
    EXPECT_TRUE(child(all[0], "thisDevicePill")->isVisible());
    EXPECT_FALSE(child(all[0], "sessionTerminate")->isVisible());
    EXPECT_EQ(child(all[0], "sessionLastActive")->property("text").toString(), QStringLiteral("Active now"));
    EXPECT_FALSE(child(all[1], "thisDevicePill")->isVisible());
    EXPECT_TRUE(child(all[1], "sessionTerminate")->isVisible());
    EXPECT_EQ(child(all[1], "sessionLastActive")->property("text").toString(), QStringLiteral("Active yesterday"));
    EXPECT_EQ(child(all[1], "sessionIcon")->property("icon").toString(), QStringLiteral("monitor"));
    EXPECT_EQ(child(all[2], "sessionIcon")->property("icon").toString(), QStringLiteral("phone"));
    // An unrecognised device falls back to the monitor icon.
    EXPECT_EQ(child(all[3], "sessionIcon")->property("icon").toString(), QStringLiteral("monitor"));
    // The last row hides its address item, while the Edge row shows one.
    EXPECT_FALSE(child(all[3], "sessionIp")->isVisible());
    EXPECT_TRUE(child(all[1], "sessionIp")->isVisible());
    // "All" is offered here because there are sessions besides the current one; it disappears once
    // they are gone.
    EXPECT_TRUE(shows(w, "revokeAll"));
    reveal(w, w.find(QStringLiteral("sessionsCard")));
    w.screenshot(QStringLiteral("me_sessions_listed"));
}

TEST_F(SessionsCardTest, EndingOneSessionAfterConfirmationOnly)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    const QString revoke = QStringLiteral("/svc/api/auth/revoke-session");
    // Row 1 is Edge on Desktop, the first row that is not this device.
    pressCross(w, 1);
    QString body;
    ASSERT_TRUE(answerDialog(w, false, &body));
    EXPECT_EQ(body, QStringLiteral("Edge on Desktop will be signed out immediately."));
    // Gives a request sent in spite of the cancel time to reach the service before the count is
    // compared with 0.
    w.settle(200);
    EXPECT_EQ(service.requestCount("POST", revoke), 0);
    EXPECT_EQ(rows(w).size(), 4);

    pressCross(w, 1);
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "success|Session revoked|"));
    // The body is compared as a whole object, so a field beyond the token would fail the test as
    // well.
    EXPECT_EQ(service.requests("POST", revoke).last().json().toObject(), (QJsonObject{{"token", "sample-edge"}}));
    // Only the Edge row has gone; the others keep their order.
    EXPECT_EQ(labels(w), (QStringList{"Chrome on Desktop", "Safari on Mobile", "Unknown on Unknown"}));

    // The error is scripted for every attempt, so a repeated request can't succeed and hide the
    // failure.
    service.script("POST", revoke, ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    // Row 1 is now Safari on Mobile, because Edge was removed above.
    pressCross(w, 1);
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "error|Failed to revoke session|"));
    // A failed request leaves the row in the list.
    EXPECT_EQ(rows(w).size(), 3);
}

TEST_F(SessionsCardTest, WithoutACurrentRowThisDeviceIsRecognisedOrTheUserWarned)
{
    signInDemo();
    // The list is read while get-session fails: no row is flagged current.
    service.script("GET", "/svc/api/auth/get-session", ScriptedResponse::error(500, "down").withTimes(-1));
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    // From here get-session answers normally, but the list already on screen keeps its unflagged
    // rows.
    service.clearScripts();
    ASSERT_EQ(labels(w).first(), QStringLiteral("Chrome on Desktop"));
    // Without a current flag even this device's row shows a cross, which is how its own session
    // can be picked below.
    ASSERT_TRUE(rows(w).first()->findChild<QQuickItem *>(QStringLiteral("sessionTerminate"))->isVisible());

    // get-session answers now: this device's row is told apart, nothing sent.
    pressCross(w, 0);
    EXPECT_TRUE(waitSnack(w, "info|That's the device you're on|Use Log out below to end this session."));
    EXPECT_FALSE(AppDialogs::instance()->active());
    EXPECT_EQ(service.requestCount("POST", "/svc/api/auth/revoke-session"), 0);

    // get-session fails as the cross is pressed: the warning names the label
    // twice; ending this device's session then signs the client out, cookies
    // gone, once the service answers again that there is no session.
    service.script("GET", "/svc/api/auth/get-session", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    pressCross(w, 0);
    QString body;
    ASSERT_TRUE(answerDialog(w, true, &body));
    EXPECT_EQ(body, QStringLiteral("Chrome on Desktop will be signed out immediately. This device could not be identified, "
                                   "so if you're reading this on Chrome on Desktop, it will be signed out too."));
    // Both are waited for together: the signed-in state and the stored session cookie have to be
    // gone.
    ASSERT_TRUE(w.waitFor([] { return !AuthService::instance().signedIn() && !CookieJar::instance().hasSession(); }));
    EXPECT_EQ(service.requestCount("POST", "/svc/api/auth/sign-out"), 1);
    // The settings tab is no longer shown once the client is signed out.
    EXPECT_FALSE(shows(w, "meSettingsTab"));
}

TEST_F(SessionsCardTest, AllEndsTheOthersAndItsReloadPaths)
{
    signInDemo();
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    const QString others = QStringLiteral("/svc/api/auth/revoke-other-sessions");
    ASSERT_TRUE(press(w, "revokeAll"));
    QString body;
    ASSERT_TRUE(answerDialog(w, false, &body));
    EXPECT_EQ(body, QStringLiteral("Every device except this one will be signed out immediately."));
    // As with a single session, a request sent despite the cancel would get time to show up in the
    // count.
    w.settle(200);
    EXPECT_EQ(service.requestCount("POST", others), 0);

    // The current row stays; no reload.
    const int lists = service.requestCount("GET", "/svc/api/auth/list-sessions");
    ASSERT_TRUE(press(w, "revokeAll"));
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "success|All other sessions revoked|"));
    EXPECT_EQ(labels(w), QStringList{"Chrome on Desktop"});
    // The count taken before the press is unchanged: with a known current row the list is trimmed
    // on the client, without asking for it again.
    EXPECT_EQ(service.requestCount("GET", "/svc/api/auth/list-sessions"), lists);
    // With only this device left there is nothing for "All" to end.
    EXPECT_FALSE(shows(w, "revokeAll"));
    // The service is checked too, so the rows did not merely vanish from the client's list.
    EXPECT_EQ(sampleSessionCount(service), 0);
}

TEST_F(SessionsCardTest, NoCurrentRowReloadsAfterAllAndAFailedReloadShowsItsNotice)
{
    signInDemo();
    // Fails until clearScripts, so neither of the two rows below can be matched to this device.
    service.script("GET", "/svc/api/auth/get-session", ScriptedResponse::error(500, "down").withTimes(-1));
    service.script("GET", "/svc/api/auth/list-sessions", ScriptedResponse::json(200, QJsonArray{
        QJsonObject{{"token", "a"}, {"userAgent", "Firefox"}}, QJsonObject{{"token", "b"}, {"userAgent", "Chrome"}}}));
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w));
    ASSERT_EQ(labels(w).size(), 2);
    // Scripted only after the first load has succeeded, so that the reload following "All" is the
    // request that fails.
    service.script("GET", "/svc/api/auth/list-sessions", ScriptedResponse::error(500, "down").withTimes(-1));
    ASSERT_TRUE(press(w, "revokeAll"));
    ASSERT_TRUE(answerDialog(w, true));
    // The revocation itself worked, so success is reported although the list can't be read again.
    EXPECT_TRUE(waitSnack(w, "success|All other sessions revoked|"));
    EXPECT_TRUE(sessionsState(w)->othersRevokedNotReloaded());
    EXPECT_TRUE(shows(w, "sessionsNotReloaded"));
    // The old rows are hidden, as they would still list sessions that have just been ended.
    EXPECT_FALSE(shows(w, "sessionRows"));
    reveal(w, w.find(QStringLiteral("sessionsCard")));
    w.screenshot(QStringLiteral("me_sessions_after_failed_reload"));

    // Retry loads again: the service answers an empty list now.
    service.clearScripts();
    service.script("GET", "/svc/api/auth/list-sessions", ScriptedResponse::json(200, QJsonArray{}).withTimes(-1));
    ASSERT_TRUE(press(w, "settingsRetryButton"));
    ASSERT_TRUE(w.waitFor([&] { return shows(w, "sessionsEmpty"); }));
    EXPECT_EQ(textOf(w, "sessionsEmpty"), QStringLiteral("No active sessions found"));
    reveal(w, w.find(QStringLiteral("sessionsCard")));
    w.screenshot(QStringLiteral("me_sessions_empty"));

    // A revoke-others failure.
    service.script("POST", "/svc/api/auth/revoke-other-sessions", ScriptedResponse::error(500, "down").withTimes(kEveryAttempt));
    // Called on the state and not through the button, since the list is empty at this point. The
    // confirmation still comes first.
    sessionsState(w)->revokeOthers();
    ASSERT_TRUE(answerDialog(w, true));
    EXPECT_TRUE(waitSnack(w, "error|Failed to revoke sessions|"));
}

TEST_F(SessionsCardTest, LoadingFailureRetryAndLogOut)
{
    signInDemo();
    setAccountDelay(service, "/auth/list-sessions", 1500);
    // The failure is delayed as well, so the loading view stays up long enough to be checked
    // before the error replaces it.
    service.script("GET", "/svc/api/auth/list-sessions", ScriptedResponse::error(500, "down").withDelay(1500).withTimes(-1));
    ShellWindow w(1200, 1600);
    ASSERT_TRUE(openMe(w, false));
    reveal(w, w.find(QStringLiteral("sessionsCard")));
    EXPECT_TRUE(shows(w, "sessionsLoading"));
    w.screenshot(QStringLiteral("me_sessions_loading"));
    ASSERT_TRUE(w.waitFor([&] { return sessionsState(w)->loadFailed(); }));
    // The state changes first; settling lets the view follow before its items are checked.
    w.settle();
    EXPECT_TRUE(shows(w, "sessionsFailed"));
    EXPECT_FALSE(shows(w, "sessionsLoading"));
    reveal(w, w.find(QStringLiteral("sessionsCard")));
    w.screenshot(QStringLiteral("me_sessions_failed"));
    // Both the delay and the script are removed before the retry, otherwise it would be slow or
    // fail again.
    setAccountDelay(service, "/auth/list-sessions", 0);
    service.clearScripts();
    ASSERT_TRUE(press(w, "settingsRetryButton"));
    ASSERT_TRUE(w.waitFor([&] { return sessionsState(w)->loaded(); }));
    EXPECT_EQ(rows(w).size(), 4);

    // Log out is not followed by answerDialog: the press alone signs the client out.
    ASSERT_TRUE(press(w, "logOut"));
    ASSERT_TRUE(w.waitFor([] { return !AuthService::instance().signedIn(); }));
    EXPECT_EQ(service.requestCount("POST", "/svc/api/auth/sign-out"), 1);
    EXPECT_FALSE(CookieJar::instance().hasSession());
}
