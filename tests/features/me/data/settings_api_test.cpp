// The account calls against the test service: answer shapes, records, the
// sessions' order and labels, the Telegram link and the e-mail change codes.
#include "../me_test_support.h"

#include "clock.h"
#include "email_change.h"
#include "json_read.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>

#include <cstdlib>
#include <functional>
#include <ctime>

using namespace qv;
using namespace qvtest;

namespace {

// Runs the account calls as coroutines against a scripted test service and checks both the decoded
// answer and the request the service recorded. run() gives the result or hands back the exception,
// failureOf() gives just the exception, and statusOf() turns it into an HTTP status, or none when
// there was no answer. A test either scripts an answer for a method and path or signs in with
// signInDemo() and uses the service's sample account. That account keeps its state between calls,
// so the order of lines within a test matters.
class SettingsApiTest : public MeFixture {};

const QString kMeListAccountsPath = QStringLiteral("/svc/api/auth/list-accounts");
const QString kMeAccountInfoPath = QStringLiteral("/svc/api/auth/account-info");

} // namespace

// fetchSignInMethods() makes two reads: the account list, then account-info for the Google
// account's address. Both are scripted for each case, so the shape of the list is the one thing
// that varies.
TEST_F(SettingsApiTest, SignInMethodsFromEveryListShape)
{
    // Four entries give two accounts: the number and the text are skipped without failing the
    // call. The provider is read from either providerId or provider, and an accountId may be a
    // number or a string.
    const QJsonArray rows{QJsonObject{{"providerId", "credential"}, {"accountId", 17}},
                          QJsonObject{{"provider", "google"}, {"accountId", "g-9"}}, 42, "text"};
    // A null answer, or a null data member, counts as an empty list. A value of another type, such
    // as 5 or a bare text, is an error. Callers can therefore tell "no accounts" from an answer
    // that could not be read.
    struct Case {
        const char *name;
        QJsonValue answer;
        bool fails;
        int accounts;
    } cases[] = {
        {"bare list", rows, false, 2},
        {"wrapped", QJsonObject{{"data", rows}}, false, 2},
        {"data null", QJsonObject{{"data", QJsonValue::Null}}, false, 0},
        {"null", QJsonValue::Null, false, 0},
        {"data not a list", QJsonObject{{"data", 5}}, true, 0},
        {"text", QJsonValue("accounts"), true, 0},
    };
    for (const Case &c : cases) {
        // A script that one case leaves unused would otherwise still be waiting and could answer a
        // request of the next case.
        service.clearScripts();
        service.script("GET", kMeListAccountsPath, ScriptedResponse::json(200, c.answer));
        service.script("POST", kMeAccountInfoPath,
                       ScriptedResponse::json(200, QJsonObject{{"data", QJsonObject{{"user", QJsonObject{{"email", "g@gmail.com"}}}}}}));
        std::exception_ptr error;
        const auto methods = run(fetchSignInMethods(), &error);
        EXPECT_EQ(bool(error), c.fails) << c.name;
        if (c.fails)
            continue;
        // ASSERT_TRUE leaves the whole test function, not just this turn of the loop, so the name
        // in the message tells which case stopped the run.
        ASSERT_TRUE(methods) << c.name;
        EXPECT_EQ(methods->accounts.size(), c.accounts) << c.name;
        if (c.accounts == 2) {
            // The row holds the number 17, and the decoded id is the text "17".
            EXPECT_EQ(methods->accounts.at(0).accountId, std::optional<QString>("17")) << c.name;
            EXPECT_TRUE(methods->hasPassword() && methods->hasGoogle()) << c.name;
            EXPECT_EQ(methods->email, std::optional<QString>("g@gmail.com")) << c.name;
        }
    }
    // The address is asked for with the Google row's id, g-9, and not with the credential row's
    // 17, although that row comes first in the list.
    const QJsonObject sent = service.requests("POST", kMeAccountInfoPath).last().json().toObject();
    EXPECT_EQ(sent.value("accountId").toString(), QStringLiteral("g-9"));
}

// The address is an extra. If account-info fails or cannot be read, the sign-in methods still
// arrive and the address is none.
TEST_F(SettingsApiTest, GoogleAddressOnlyFromAReadableAccountInfo)
{
    struct Case {
        const char *name;
        ScriptedResponse info;
        std::optional<QString> email;
    } cases[] = {
        {"data.user", ScriptedResponse::json(200, QJsonObject{{"data", QJsonObject{{"user", QJsonObject{{"email", "a@b.c"}}}}}}), "a@b.c"},
        {"data null, top user", ScriptedResponse::json(200, QJsonObject{{"data", QJsonValue::Null}, {"user", QJsonObject{{"email", "t@b.c"}}}}), "t@b.c"},
        {"no @", ScriptedResponse::json(200, QJsonObject{{"user", QJsonObject{{"email", "nobody"}}}}), std::nullopt},
        {"data a number", ScriptedResponse::json(200, QJsonObject{{"data", 3}, {"user", QJsonObject{{"email", "x@y.z"}}}}), std::nullopt},
        {"email a number", ScriptedResponse::json(200, QJsonObject{{"user", QJsonObject{{"email", 5}}}}), std::nullopt},
        {"500", ScriptedResponse::error(500, "boom"), std::nullopt},
    };
    for (const Case &c : cases) {
        service.clearScripts();
        service.script("GET", kMeListAccountsPath,
                       ScriptedResponse::json(200, QJsonArray{QJsonObject{{"providerId", "google"}, {"accountId", "g-1"}}}));
        service.script("POST", kMeAccountInfoPath, c.info);
        const auto methods = run(fetchSignInMethods());
        ASSERT_TRUE(methods) << c.name;
        EXPECT_TRUE(methods->hasGoogle()) << c.name;
        EXPECT_FALSE(methods->hasPassword()) << c.name;
        EXPECT_EQ(methods->email, c.email) << c.name;
    }
    // Without an account id there is nothing to ask.
    service.clearScripts();
    // The loop above has already asked for account-info, so the log must be emptied before a count
    // of 0 can mean anything.
    service.clearRequests();
    service.script("GET", kMeListAccountsPath, ScriptedResponse::json(200, QJsonArray{QJsonObject{{"providerId", "google"}}}));
    const auto methods = run(fetchSignInMethods());
    ASSERT_TRUE(methods);
    EXPECT_TRUE(methods->hasGoogle());
    EXPECT_EQ(service.requestCount("POST", kMeAccountInfoPath), 0);
}

// Nothing is scripted here. The service answers from its own account state, and each step below
// builds on what the earlier ones left.
TEST_F(SettingsApiTest, TheServiceAccountsMethodsAndPasswordCalls)
{
    signInDemo();
    auto methods = run(fetchSignInMethods());
    ASSERT_TRUE(methods);
    EXPECT_TRUE(methods->hasPassword());
    EXPECT_TRUE(methods->hasGoogle());
    EXPECT_EQ(methods->email, std::optional<QString>("demo.viewer@gmail.com"));

    // A password exists: 409. Told the call is missing: 404.
    EXPECT_EQ(statusOf(failureOf(setInitialPassword("long enough"))), std::optional<int>(409));
    // The switch takes precedence over the existing password: the same call that answered 409 now
    // answers 404. It is turned off again before the calls that need a working endpoint.
    setPasswordCallMissing(service, true);
    EXPECT_EQ(statusOf(failureOf(setInitialPassword("long enough"))), std::optional<int>(404));
    setPasswordCallMissing(service, false);
    // The account now has no password but has Google, so a first password is accepted where it was
    // refused with 409 before. Unlinking Google afterwards leaves the password as the one
    // remaining method, which the second read confirms.
    setSignInMethods(service, false, true);
    EXPECT_FALSE(failureOf(setInitialPassword("long enough")));
    EXPECT_FALSE(failureOf(unlinkAccount()));
    methods = run(fetchSignInMethods());
    ASSERT_TRUE(methods);
    EXPECT_TRUE(methods->hasPassword());
    EXPECT_FALSE(methods->hasGoogle());
    // The whole body is compared, so an extra member would fail the test as much as a missing one.
    // The same holds for update-user below, which must send just the member that changed.
    EXPECT_EQ(service.requests("POST", "/svc/api/auth/unlink-account").last().json().toObject(),
              (QJsonObject{{"providerId", "google"}}));
    EXPECT_FALSE(failureOf(requestPasswordSetup("demo@quorvane.test")));
    EXPECT_FALSE(failureOf(updateUser(QJsonObject{{"trailerAutoplay", false}})));
    EXPECT_EQ(service.requests("POST", "/svc/api/auth/update-user").last().json().toObject(),
              (QJsonObject{{"trailerAutoplay", false}}));
    // An unknown token is reported to the caller as a 404 and is not passed over as already
    // revoked.
    EXPECT_EQ(statusOf(failureOf(revokeSession("no-such-token"))), std::optional<int>(404));
}

TEST_F(SettingsApiTest, SessionsOfTheServiceArrangedAndLabelled)
{
    signInDemo();
    const auto sessions = run(fetchSessions());
    ASSERT_TRUE(sessions);
    // This client's session, then the sample devices by last activity; the
    // expired one and the one without a token are left out.
    QStringList labels;
    // One list of labels checks two things at once: the order the sessions were arranged in and
    // the browser and device read from each agent.
    for (const AuthSession &s : *sessions)
        labels << s.label();
    EXPECT_EQ(labels, (QStringList{"Chrome on Desktop", "Edge on Desktop", "Safari on Mobile", "Unknown on Unknown"}));
    EXPECT_TRUE(sessions->at(0).current);
    EXPECT_FALSE(sessions->at(1).current);
    // The second session has an address and the fourth has none. A missing address stays an empty
    // optional and does not turn into an empty string.
    EXPECT_EQ(sessions->at(1).ipAddress, std::optional<QString>("203.0.113.24"));
    EXPECT_FALSE(sessions->at(3).ipAddress);
    EXPECT_EQ(sessions->at(3).device(), QStringLiteral("Unknown"));

    // The current token is the session cookie.
    const auto token = run(fetchCurrentSessionToken());
    // There are two layers: the outer optional says whether the call succeeded, the inner one
    // whether there is a session token. Both must be checked before the double dereference below.
    ASSERT_TRUE(token && *token);
    EXPECT_EQ(**token, sessions->at(0).token);

    // Without get-session nobody is current: the order is by activity alone.
    service.script("GET", "/svc/api/auth/get-session", ScriptedResponse::error(500, "down").withTimes(-1));
    // A failing get-session does not fail fetchSessions(). The list still arrives, but no entry
    // can be matched as the current one.
    const auto blind = run(fetchSessions());
    ASSERT_TRUE(blind);
    for (const AuthSession &s : *blind)
        EXPECT_FALSE(s.current) << s.label().toStdString();
    EXPECT_EQ(blind->at(0).label(), QStringLiteral("Chrome on Desktop")); // updated now
}

TEST_F(SettingsApiTest, RevokingASessionEndsIt)
{
    signInDemo();
    // The token is read before anything is revoked, because the last step needs it to end this
    // client's own session.
    const auto token = run(fetchCurrentSessionToken());
    ASSERT_TRUE(token && *token);
    // Five sample sessions exist although fetchSessions() shows three of them beside the client's
    // own: the expired one and the one without a token are counted here too. Revoking sample-ipad
    // leaves 4, and revoking the others leaves 0.
    EXPECT_EQ(sampleSessionCount(service), 5);
    EXPECT_FALSE(failureOf(revokeSession("sample-ipad")));
    EXPECT_EQ(sampleSessionCount(service), 4);
    EXPECT_FALSE(failureOf(revokeOtherSessions()));
    EXPECT_EQ(sampleSessionCount(service), 0);
    // revokeOtherSessions() spares the session that makes the call, so the client is still signed
    // in.
    EXPECT_TRUE(AuthService::instance().signedIn());
    EXPECT_FALSE(failureOf(revokeSession(**token)));
    // The current session was ended on the service. The forced refresh makes AuthService read its
    // state again, and only after it does the test expect the client to be signed out.
    finish(AuthService::instance().refresh(true));
    EXPECT_FALSE(AuthService::instance().signedIn());
}

// A wrong type in the token, agent or address is an error, while a wrong type or unreadable text
// in a time just means that the time is unknown.
TEST_F(SettingsApiTest, MistypedSessionMembersFailTheCallAndBadTimesAreNone)
{
    const QJsonObject good{{"token", "t1"}, {"userAgent", "Firefox"}, {"updatedAt", "2026-12-01T10:00:00Z"}};
    struct Case {
        const char *name;
        QJsonObject row;
        bool fails;
    } cases[] = {
        {"good", good, false},
        {"token a number", QJsonObject{{"token", 5}}, true},
        {"agent a flag", QJsonObject{{"token", "t"}, {"userAgent", true}}, true},
        {"ip a number", QJsonObject{{"token", "t"}, {"ipAddress", 1}}, true},
        {"times unreadable", QJsonObject{{"token", "t"}, {"createdAt", 5}, {"updatedAt", "soon"}, {"expiresAt", false}}, false},
    };
    for (const Case &c : cases) {
        service.clearScripts();
        // The answer holds a single row, so a mistyped member is seen to fail the whole call. The
        // row is not quietly dropped, unlike the stray entries in the sign-in list above.
        service.script("GET", "/svc/api/auth/list-sessions", ScriptedResponse::json(200, QJsonObject{{"data", QJsonArray{c.row}}}));
        std::exception_ptr error;
        const auto sessions = run(fetchSessions(), &error);
        EXPECT_EQ(bool(error), c.fails) << c.name;
        if (!c.fails) {
            ASSERT_TRUE(sessions && sessions->size() == 1) << c.name;
        }
    }
    // Unreadable times are none: the session is live and has no activity line.
    const auto s = AuthSession::fromJson(QJsonObject{{"token", "t"}, {"updatedAt", "soon"}}, std::nullopt);
    EXPECT_FALSE(s.updatedAt);
    EXPECT_TRUE(s.isLive(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(s.lastActiveLabel(QDateTime::currentDateTimeUtc()), QString());
}

TEST(SessionLabels, BrowsersAndDevicesFromTheAgent)
{
    // Agents name several browsers at once: the Edge one also contains Chrome and Safari, and the
    // Chrome one contains Safari. The more specific name has to win, or Edge would be labelled
    // Safari. For the device, a phone or tablet agent gives Mobile and other non-empty text gives
    // Desktop, even curl/8.0. An empty or null agent leaves both parts Unknown.
    struct Case {
        QJsonValue agent;
        const char *label;
    } cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0", "Edge on Desktop"},
        {"Mozilla/5.0 (iPad; CPU OS 17_2) AppleWebKit/605.1.15 Version/17.2 Mobile/15E148 Safari/604.1", "Safari on Mobile"},
        {"Mozilla/5.0 (Linux; Android 14) Chrome/120.0 Mobile Safari/537.36", "Chrome on Mobile"},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "Firefox on Desktop"},
        {"curl/8.0", "Unknown on Desktop"},
        {"", "Unknown on Unknown"},
        {QJsonValue::Null, "Unknown on Unknown"},
    };
    for (const Case &c : cases) {
        const auto s = AuthSession::fromJson(QJsonObject{{"token", "t"}, {"userAgent", c.agent}}, std::nullopt);
        EXPECT_EQ(s.label(), QLatin1String(c.label)) << c.agent.toString().toStdString();
    }
}

TEST(SessionLabels, ArrangeKeepsLiveSessionsCurrentFirstThenNewest)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    // Gives the time a number of hours before now: at(50) is 30 May 2026, 10:00 UTC.
    const auto at = [&](int hoursAgo) { return std::optional<QDateTime>(now.addSecs(-3600 * hoursAgo)); };
    QList<AuthSession> list;
    const auto add = [&](QString token, std::optional<QDateTime> updated, std::optional<QDateTime> created,
                         std::optional<QDateTime> expires, bool current) {
        AuthSession s;
        s.token = token;
        s.updatedAt = updated;
        s.createdAt = created;
        s.expiresAt = expires;
        s.current = current;
        list.append(s);
    };
    // The rows are added out of order on purpose, so the expected result cannot come from keeping
    // the input order.
    add("none", std::nullopt, std::nullopt, std::nullopt, false);
    add("old", at(50), std::nullopt, std::nullopt, false);
    add("createdOnly", std::nullopt, at(2), std::nullopt, false);
    add("mine", at(100), std::nullopt, std::nullopt, true);
    add("expired", at(1), std::nullopt, at(1), false);
    add("", at(0), std::nullopt, std::nullopt, false);
    add("fresh", at(1), std::nullopt, now.addDays(1), false);
    QStringList order;
    for (const AuthSession &s : arrangeSessions(list, now))
        order << s.token;
    // "expired" ended an hour before now and the row with the empty token cannot be revoked, so
    // both drop out. "mine" leads although it is 100 hours old. The rest go by age: 1 hour, then 2
    // hours, where the creation time stands in for the missing update, then 50 hours, and last the
    // row without a time.
    EXPECT_EQ(order, (QStringList{"mine", "fresh", "createdOnly", "old", "none"}));
}

TEST(SessionLabels, LastActiveOnTheVirtualClockAcrossClockChanges)
{
    // Berlin: summer time starts on 29 March 2026 (a 23-hour day) and ends on
    // 25 October 2026 (a 25-hour day).
    const QByteArray oldTz = qgetenv("TZ");
    // The zone must be in place before the first local time is built, and tzset() makes the C
    // library read TZ again. Both belong to the whole process, so the old value is put back at the
    // end.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    VirtualClock clock;
    // The global clock now points at a local variable and must be reset before this function
    // returns. The checks in between use EXPECT, not ASSERT, since an early return would skip that
    // reset and the restoring of TZ.
    Clock::setInstance(&clock);
    const auto local = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
    };
    // Labels go by local calendar dates, not by blocks of 24 hours. From 23:59 to 0:05 is six
    // minutes and already "yesterday", while 0:05 to 23:50 on one date is "today". A future time
    // counts as today. From two days on the date is shown, without a year even when it lies more
    // than a year back.
    struct Case {
        const char *name;
        QDateTime now;
        std::optional<QDateTime> updated;
        std::optional<QDateTime> created;
        const char *label;
    } cases[] = {
        {"23-hour day", local(2026, 3, 30, 10, 0), local(2026, 3, 29, 9, 0), std::nullopt, "Active yesterday"},
        {"25-hour day", local(2026, 10, 26, 10, 0), local(2026, 10, 25, 23, 0), std::nullopt, "Active yesterday"},
        {"over the 23-hour day", local(2026, 3, 30, 10, 0), local(2026, 3, 28, 9, 0), std::nullopt, "Active on March 28"},
        {"earlier today", local(2026, 3, 29, 23, 50), local(2026, 3, 29, 0, 5), std::nullopt, "Active today"},
        {"23:59 yesterday", local(2026, 7, 2, 0, 5), local(2026, 7, 1, 23, 59), std::nullopt, "Active yesterday"},
        {"future", local(2026, 7, 2, 9, 0), local(2026, 7, 3, 9, 0), std::nullopt, "Active today"},
        {"created only", local(2026, 7, 2, 9, 0), std::nullopt, local(2026, 6, 30, 9, 0), "Active on June 30"},
        {"over a year", local(2026, 7, 2, 9, 0), local(2025, 3, 5, 9, 0), std::nullopt, "Active on March 5"},
        {"no time", local(2026, 7, 2, 9, 0), std::nullopt, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        // The clock holds UTC, so the label has to convert to local time before it compares dates.
        // In the "23:59 yesterday" case now is 22:05 UTC on 1 July, and UTC dates would wrongly
        // give "Active today".
        clock.setNow(c.now.toUTC());
        AuthSession s;
        s.token = "t";
        s.updatedAt = c.updated;
        s.createdAt = c.created;
        EXPECT_EQ(s.lastActiveLabel(Clock::instance().now()), QLatin1String(c.label)) << c.name;
        // The current session ignores its times: it reads "Active now" in each case, even the one
        // with no time at all.
        s.current = true;
        EXPECT_EQ(s.lastActiveLabel(Clock::instance().now()), QStringLiteral("Active now")) << c.name;
    }
    // The day count itself, over both changes.
    EXPECT_EQ(AuthSession::daysApart(local(2026, 3, 28, 12, 0), local(2026, 3, 30, 12, 0)), 2);
    // The March pair is 47 hours apart and the October pair 49. Dividing hours by 24 would give 1
    // for March, so the count has to come from the dates.
    EXPECT_EQ(AuthSession::daysApart(local(2026, 10, 24, 12, 0), local(2026, 10, 26, 12, 0)), 2);
    Clock::setInstance(nullptr);
    // A null result means TZ was not set at all, which differs from set but empty. Unsetting it
    // restores the first case exactly.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

// Follows one account from unlinked through pending to linked and back. bind() names the handle,
// and claim() is then repeated until the bot has been started.
TEST_F(SettingsApiTest, TelegramStatusShapesAndTheLinkStateMachine)
{
    signInDemo();
    auto status = run(Telegram::status());
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->available);
    EXPECT_FALSE(status->linked || status->pending);

    setTelegramBotStarted(service, false);
    EXPECT_FALSE(failureOf(Telegram::bind("@ada")));
    EXPECT_EQ(service.requests("POST", "/svc/api/me/telegram/bind").last().json().toObject(), (QJsonObject{{"handle", "@ada"}}));
    // Before the bot was started the claim answers the pending status.
    auto claimed = run(Telegram::claim());
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(claimed->pending);
    EXPECT_FALSE(claimed->linked);
    EXPECT_EQ(claimed->claimedUsername, std::optional<QString>("@ada"));
    EXPECT_EQ(claimed->deepLink, std::optional<QString>("https://t.me/quorvane_bot?start=link-1"));
    // Nothing is bound again: the same claim() now answers linked, because the only thing that
    // changed is that the bot was started.
    setTelegramBotStarted(service, true);
    claimed = run(Telegram::claim());
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(claimed->linked);
    // The linked name comes without the @, while the pending answer repeated the handle as it was
    // typed.
    EXPECT_EQ(claimed->telegramUsername, std::optional<QString>("ada"));
    EXPECT_FALSE(failureOf(Telegram::unlink()));
    EXPECT_EQ(service.requestCount("DELETE", "/svc/api/me/telegram"), 1);
    status = run(Telegram::status());
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->linked);
    setTelegramAvailable(service, false);
    EXPECT_EQ(statusOf(failureOf(Telegram::bind("@ada"))), std::optional<int>(403));
}

// The change runs in a fixed order: start(), verifyCurrent() with the code for the old address,
// requestNew(), then confirm() with the code for the new one. Each refusal is tried just before
// the call that succeeds at the same step.
TEST_F(SettingsApiTest, EmailChangeCodesTakenAddressAndConfirmation)
{
    signInDemo();
    EXPECT_EQ(statusOf(failureOf(EmailChange::verifyCurrent("111111"))), std::optional<int>(400)); // no start yet
    EXPECT_FALSE(failureOf(EmailChange::start()));
    // A wrong code does not end the change. The next line passes with the right one and without a
    // new start().
    EXPECT_EQ(statusOf(failureOf(EmailChange::verifyCurrent("000000"))), std::optional<int>(400));
    EXPECT_FALSE(failureOf(EmailChange::verifyCurrent(kEmailCodeCurrent)));
    EXPECT_EQ(statusOf(failureOf(EmailChange::requestNew(kTakenEmail))), std::optional<int>(409));
    // The account's own present address is refused with 409, like an address that belongs to
    // someone else.
    EXPECT_EQ(statusOf(failureOf(EmailChange::requestNew("demo@quorvane.test"))), std::optional<int>(409));
    EXPECT_FALSE(failureOf(EmailChange::requestNew("new@quorvane.test")));
    std::exception_ptr error;
    EXPECT_FALSE(run(EmailChange::confirm("999999"), &error));
    EXPECT_EQ(statusOf(error), std::optional<int>(400));
    const auto confirmed = run(EmailChange::confirm(kEmailCodeNew));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(*confirmed, std::optional<QString>("new@quorvane.test"));
    // AuthService holds its own copy of the user, so it is refreshed before the new address is
    // looked for there.
    finish(AuthService::instance().refresh(true));
    EXPECT_EQ(AuthService::instance().email(), QStringLiteral("new@quorvane.test"));

    // Told to leave the address out, confirm answers none.
    setEmailConfirmOmitsAddress(service, true);
    // The finished change cannot be continued, so the second one goes through all four steps
    // again.
    EXPECT_FALSE(failureOf(EmailChange::start()));
    EXPECT_FALSE(failureOf(EmailChange::verifyCurrent(kEmailCodeCurrent)));
    EXPECT_FALSE(failureOf(EmailChange::requestNew("third@quorvane.test")));
    const auto bare = run(EmailChange::confirm(kEmailCodeNew));
    ASSERT_TRUE(bare);
    // The call succeeded and the address is missing. Success must be read from the outer optional,
    // not from whether an address came back.
    EXPECT_FALSE(*bare);
}

// When an answer is lost the service may already have acted on the request. Sending it again could
// mail a second code or present one that is used up, so these calls must fail instead of
// repeating.
TEST_F(SettingsApiTest, ACodeOrPasswordCallWhoseAnswerDropsIsSentOnce)
{
    signInDemo();
    // Warm the client's connection first, so a dropped answer lands on a
    // kept-alive connection as it would in use.
    ASSERT_TRUE(run(fetchSignInMethods()));
    struct Case {
        const char *name;
        QString path;
        // A function and not a ready task, so that each call is created inside the loop after its
        // script is set. The last row passes the confirm task as a parameter to a second
        // coroutine, whose frame then owns it, and discards the address to fit the common type.
        std::function<QCoro::Task<>()> call;
    } cases[] = {
        {"password setup code", "/svc/api/auth/email-otp/request-password-reset",
         [] { return requestPasswordSetup("demo@quorvane.test"); }},
        {"first password", "/svc/api/auth-helper/set-password", [] { return setInitialPassword("long enough"); }},
        {"e-mail change start", "/svc/api/account/email-change/start", [] { return EmailChange::start(); }},
        {"current address code", "/svc/api/account/email-change/verify-current",
         [] { return EmailChange::verifyCurrent(kEmailCodeCurrent); }},
        {"new address", "/svc/api/account/email-change/request-new",
         [] { return EmailChange::requestNew("new@quorvane.test"); }},
        {"new address code", "/svc/api/account/email-change/confirm",
         [] { return [](QCoro::Task<std::optional<QString>> t) -> QCoro::Task<> { co_await t; }(EmailChange::confirm(kEmailCodeNew)); }},
    };
    for (const Case &c : cases) {
        service.clearRequests();
        service.script("POST", c.path, ScriptedResponse::dropped());
        const std::exception_ptr error = failureOf(c.call());
        ASSERT_TRUE(error) << c.name;
        // No answer arrived, so there is a failure but no HTTP status to go with it.
        EXPECT_EQ(statusOf(error), std::nullopt) << c.name;
        EXPECT_EQ(service.requestCount("POST", c.path), 1) << c.name;
        // The next call goes through as usual.
        ASSERT_TRUE(run(fetchSignInMethods())) << c.name;
    }
    // A call that may be asked again still is.
    service.clearRequests();
    service.script("POST", "/svc/api/auth/update-user", ScriptedResponse::dropped());
    EXPECT_FALSE(failureOf(updateUser(QJsonObject{{"trailerAutoplay", true}})));
    // The script drops one answer. The client asks again, the second request gets the service's
    // usual answer, and the caller sees no failure: two requests for one call.
    EXPECT_EQ(service.requestCount("POST", "/svc/api/auth/update-user"), 2);
}

TEST(EmailMask, ShortensTheLocalPart)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"demo@quorvane.test", "de•••@quorvane.test"},
        {"ab@x.y", "ab•••@x.y"},
        {"a@x.y", "a•••@x.y"},
        {"@x.y", "@x.y"},
        {"no-at-sign", "no-at-sign"},
        {"", ""},
        {"we@ird@x.y", "we•••@ird@x.y"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EmailChange::mask(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
