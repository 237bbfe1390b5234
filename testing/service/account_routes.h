#pragma once
// The account calls of the test service, with a state of their own for every
// signed-in account (reset with the service):
//   GET  "/svc/api/auth/list-accounts": the account's sign-in methods, by
//        default a password ("credential") and Google (accountId "g-1001");
//   POST "/svc/api/auth/account-info": {"user": {"email"}} of that Google account;
//   POST "/svc/api/auth-helper/set-password": 409 when a password exists, 404
//        when the account is told the call is missing; else the password is set;
//   POST "/svc/api/auth/email-otp/request-password-reset", ".../unlink-account"
//        (409 without a password), ".../update-user" (the fields land on the
//        signed-in account: get-session and a restarted service answer them);
//   GET  "/svc/api/auth/list-sessions": this account's real sessions (cookies
//        of the service) and sample devices: Edge on Windows, Safari on an iPad,
//        one with no user agent, an expired one and one without a token;
//   POST "/svc/api/auth/revoke-session" ends a real session (its cookie stops
//        working) or drops a sample; ".../revoke-other-sessions" ends the rest;
//   "/svc/api/me/telegram": the bot link: GET the status; POST ".../bind" with
//        {"handle"} makes it pending with a bot link; POST ".../claim" links it
//        once the bot was started (by default at once; see
//        setTelegramBotStarted); DELETE unlinks;
//   "/svc/api/account/email-change/...": start mails kEmailCodeCurrent,
//        verify-current takes it, request-new refuses a taken address (409)
//        and mails kEmailCodeNew, confirm takes that and moves the account to
//        the new address, answering {"email"} (unless told to leave it out).
// Calls without a session cookie act on an account of their own (id "").
// Scripts win over all of it.
#include <QtCore/QString>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

inline constexpr const char *kEmailCodeCurrent = "111111";
inline constexpr const char *kEmailCodeNew = "222222";
// request-new refuses this address, and every address of "accounts.json".
inline constexpr const char *kTakenEmail = "taken@quorvane.test";

std::optional<ScriptedResponse> accountRoute(TestService &service, const RecordedRequest &request);
void resetAccountRoutes(TestService &service);

// Settings of one account (the sample account "u-1" unless named).
void setSignInMethods(TestService &service, bool password, bool google,
                      std::optional<QString> googleEmail = QStringLiteral("demo.viewer@gmail.com"),
                      const QString &userId = QStringLiteral("u-1"));
void setPasswordCallMissing(TestService &service, bool missing, const QString &userId = QStringLiteral("u-1"));
void setTelegramAvailable(TestService &service, bool available, const QString &userId = QStringLiteral("u-1"));
// Whether the user has started the bot; claims link only after that.
void setTelegramBotStarted(TestService &service, bool started, const QString &userId = QStringLiteral("u-1"));
void setEmailConfirmOmitsAddress(TestService &service, bool omit, const QString &userId = QStringLiteral("u-1"));
// Every answer of that path (under "/svc/api") waits this long first.
void setAccountDelay(TestService &service, const QString &apiPath, int ms);
// How many sample devices the account still lists.
int sampleSessionCount(TestService &service, const QString &userId = QStringLiteral("u-1"));

} // namespace qvtest
