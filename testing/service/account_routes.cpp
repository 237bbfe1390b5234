/*
 * Answers the account calls under /svc/api for a test service: sign-in methods, sessions, the
 * Telegram link and the change of email address. accountRoute() finds the user by the session
 * cookie, lets answer() do the work and adds the delay set for the path. Answers are built from a
 * per-user AccountState, held per TestService behind a mutex, and from the service's own signed-in
 * sessions. The setters at the end edit that same state, so a test can arrange an account before
 * its first call.
 */
#include "account_routes.h"
#include "route_helpers.h"

#include "session_account.h"
#include "stream_fault_routes.h"
#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <memory>
#include <mutex>

namespace qvtest {

namespace {

// bind makes the link pending and claim turns pending into linked. The availability switch
// survives an unlink; the other fields return to these defaults.
struct TelegramLink {
    bool available = true;
    bool linked = false;
    bool pending = false;
    QString claimed;
    QString deepLink;
    QString username;
    std::optional<bool> botStarted; // none: started as soon as the link exists
    int binds = 0;
};

// Progress through the email change: each step sets the field that a later step checks, so steps
// cannot be skipped. omitAddress is a test switch, not progress, and is carried over whenever the
// flow is reset.
struct EmailFlow {
    bool started = false;
    bool currentVerified = false;
    QString newAddress;
    bool omitAddress = false;
};

// What a user id starts with when first looked up: a password and a Google account, no Telegram
// link, and samples still to be made.
struct AccountState {
    bool password = true;
    bool google = true;
    std::optional<QString> googleEmail = QStringLiteral("demo.viewer@gmail.com");
    // Makes set-password answer 404, as if the service lacked that call.
    bool passwordCallMissing = false;
    QList<QJsonObject> samples;
    bool samplesMade = false;
    TelegramLink telegram;
    EmailFlow email;
};

// The mutex guards both maps. Inserting another user can move the entries of a QHash, so a
// reference to an AccountState may be used only while the lock is held.
struct AccountRoutesState {
    std::mutex mutex;
    QHash<QString, AccountState> accounts; // user id -> state
    QHash<QString, int> delays;           // api path -> ms
};

// Keyed by the service's address, so two services in one process do not share accounts. Hold
// accountStatesMutex() while using the map.
QHash<const TestService *, std::shared_ptr<AccountRoutesState>> &accountStates()
{
    static QHash<const TestService *, std::shared_ptr<AccountRoutesState>> states;
    return states;
}

std::mutex &accountStatesMutex()
{
    static std::mutex m;
    return m;
}

// Creates the state on first use. The shared pointer keeps it alive for a request in progress even
// if resetAccountRoutes() swaps in another. Only the map's lock is taken here; callers lock the
// state's own mutex themselves.
std::shared_ptr<AccountRoutesState> stateOf(const TestService &service)
{
    std::lock_guard lock(accountStatesMutex());
    auto &slot = accountStates()[&service];
    if (!slot)
        slot = std::make_shared<AccountRoutesState>();
    return slot;
}

QByteArray cookieToken(const RecordedRequest &request) { return sessionToken(request); }

QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Fills the made-up sessions once per account; the caller holds the state's mutex. A flag marks
// this as done, not a non-empty list, so revoked rows do not come back.
void makeSamples(AccountState &a, const QDateTime &now)
{
    if (a.samplesMade)
        return;
    a.samplesMade = true;
    // Dates are relative to now: 3 and 20 mean created 13 days ago, updated 3 days ago and
    // expiring in 20 days. A negative last value gives a session that has already expired.
    const auto row = [&](const QString &token, const QJsonValue &agent, const QJsonValue &ip, qint64 updatedDaysAgo,
                         qint64 expiresInDays) {
        QJsonObject o{{QStringLiteral("token"), token},
                      {QStringLiteral("userAgent"), agent},
                      {QStringLiteral("ipAddress"), ip},
                      {QStringLiteral("createdAt"), iso(now.addDays(-updatedDaysAgo - 10))},
                      {QStringLiteral("updatedAt"), iso(now.addDays(-updatedDaysAgo))},
                      {QStringLiteral("expiresAt"), iso(now.addDays(expiresInDays))}};
        return o;
    };
    // Besides two ordinary rows there is one with an empty agent and a null address, one that
    // expired a day ago, and one with an empty token, which revoke-session cannot remove because
    // it refuses empty tokens.
    a.samples = {
        row(QStringLiteral("sample-edge"),
            QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                           "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0"),
            QStringLiteral("203.0.113.24"), 1, 20),
        row(QStringLiteral("sample-ipad"),
            QStringLiteral("Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                           "Version/17.2 Mobile/15E148 Safari/604.1"),
            QStringLiteral("198.51.100.7"), 3, 20),
        row(QStringLiteral("sample-unknown"), QStringLiteral(""), QJsonValue(QJsonValue::Null), 40, 20),
        row(QStringLiteral("sample-expired"), QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0"),
            QStringLiteral("192.0.2.1"), 9, -1),
        row(QString(), QStringLiteral("Mozilla/5.0 (Macintosh) Chrome/120.0.0.0 Safari/537.36"),
            QStringLiteral("192.0.2.2"), 2, 20),
    };
}

bool addressTaken(const TestService &service, const QString &address)
{
    if (address.compare(QLatin1String(kTakenEmail), Qt::CaseInsensitive) == 0)
        return true;
    const QJsonArray accounts = readJsonObject(service.dataDir() + QStringLiteral("/accounts.json")).value(u"accounts").toArray();
    for (const auto &entry : accounts) {
        if (entry.toObject().value(u"email").toString().compare(address, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Fields that do not apply are left out, not sent empty: the username appears only when linked,
// the claimed name and link only while pending.
QJsonObject telegramJson(const TelegramLink &t)
{
    QJsonObject o{{QStringLiteral("available"), t.available},
                  {QStringLiteral("linked"), t.linked},
                  {QStringLiteral("pending"), t.pending}};
    if (t.linked)
        o.insert(QStringLiteral("telegramUsername"), t.username);
    if (t.pending) {
        o.insert(QStringLiteral("claimedUsername"), t.claimed);
        o.insert(QStringLiteral("deepLink"), t.deepLink);
    }
    return o;
}

// Session calls and update-user come first because they work on the service's own sessions and
// take the state's lock late or not at all. The remaining calls share one lock further down. A
// call that matches nothing gets 404.
ScriptedResponse answer(TestService &service, const RecordedRequest &request, const QString &apiPath,
                        const QByteArray &token, const QJsonObject &user)
{
    const QString userId = user.value(u"id").toString();
    auto routes = stateOf(service);
    const QJsonObject body = request.json().toObject();
    const QDateTime now = streamNow(service);
    const QString method = request.method;

    if (apiPath == u"/auth/list-sessions" && method == u"GET") {
        QJsonArray rows;
        // This account's real sessions: the cookies the service handed out.
        for (const auto &[cookie, owner] : service.signedInSessions()) {
            if (owner.value(u"id").toString() != userId)
                continue;
            // Each real row shows the user agent of the request asking now, and the same fixed
            // ages, whichever client the session belongs to.
            rows.append(QJsonObject{
                {QStringLiteral("token"), QString::fromLatin1(cookie)},
                {QStringLiteral("userAgent"), QString::fromUtf8(request.header("user-agent"))},
                {QStringLiteral("ipAddress"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("createdAt"), iso(now.addSecs(-3600))},
                {QStringLiteral("updatedAt"), iso(now)},
                {QStringLiteral("expiresAt"), iso(now.addDays(7))}});
        }
        std::lock_guard lock(routes->mutex);
        AccountState &a = routes->accounts[userId];
        makeSamples(a, now);
        for (const QJsonObject &s : a.samples)
            rows.append(s);
        return ScriptedResponse::json(200, rows);
    }
    if (apiPath == u"/auth/revoke-session" && method == u"POST") {
        const QString ended = body.value(u"token").toString();
        if (ended.isEmpty())
            return ScriptedResponse::error(400, QStringLiteral("Missing token"));
        // Real sessions are tried before the samples, and only this user's own. Another user's
        // token therefore ends in the 404 below, while the caller's current session can be ended
        // like the rest.
        for (const auto &[cookie, owner] : service.signedInSessions()) {
            if (QString::fromLatin1(cookie) == ended && owner.value(u"id").toString() == userId) {
                service.endSignedInSession(cookie);
                return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("status"), true}});
            }
        }
        std::lock_guard lock(routes->mutex);
        AccountState &a = routes->accounts[userId];
        makeSamples(a, now);
        for (qsizetype i = 0; i < a.samples.size(); ++i) {
            if (a.samples.at(i).value(u"token").toString() == ended) {
                a.samples.removeAt(i);
                return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("status"), true}});
            }
        }
        return ScriptedResponse::error(404, QStringLiteral("Session not found"));
    }
    if (apiPath == u"/auth/revoke-other-sessions" && method == u"POST") {
        for (const auto &[cookie, owner] : service.signedInSessions()) {
            // The session that made the call stays signed in.
            if (cookie != token && owner.value(u"id").toString() == userId)
                service.endSignedInSession(cookie);
        }
        std::lock_guard lock(routes->mutex);
        AccountState &a = routes->accounts[userId];
        // Set even if the samples were never made; otherwise the next list-sessions would create
        // them after they had been revoked.
        a.samplesMade = true;
        a.samples.clear();
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("status"), true}});
    }

    if (apiPath == u"/auth/update-user" && method == u"POST") {
        // The fields land on the account: get-session answers them from now on.
        QJsonObject fields = body;
        // These fields are dropped without an error: a body with name and role changes only the
        // name. The address changes through the email-change steps instead.
        for (const char *fixed : {"id", "email", "role", "emailVerified", "createdAt"})
            fields.remove(QLatin1String(fixed));
        service.updateSignedInUser(userId, fields);
        return done();
    }

    // Held until the call returns. A std::mutex cannot be locked twice by one thread, so nothing
    // below may call the setters of this file or makeSamples() through sampleSessionCount().
    std::lock_guard lock(routes->mutex);
    AccountState &a = routes->accounts[userId];
    if (apiPath == u"/auth/list-accounts" && method == u"GET") {
        QJsonArray rows;
        if (a.password)
            rows.append(QJsonObject{{QStringLiteral("providerId"), QStringLiteral("credential")},
                                    {QStringLiteral("accountId"), userId}});
        // account-info accepts exactly this accountId, so the two must stay the same.
        if (a.google)
            rows.append(QJsonObject{{QStringLiteral("providerId"), QStringLiteral("google")},
                                    {QStringLiteral("accountId"), QStringLiteral("g-1001")}});
        return ScriptedResponse::json(200, rows);
    }
    if (apiPath == u"/auth/account-info" && method == u"POST") {
        if (!a.google || body.value(u"accountId").toString() != u"g-1001")
            return ScriptedResponse::error(404, QStringLiteral("Account not found"));
        QJsonObject googleUser;
        // With no address set, the user object is sent empty, without an email field.
        if (a.googleEmail)
            googleUser.insert(QStringLiteral("email"), *a.googleEmail);
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("user"), googleUser}});
    }
    if (apiPath == u"/auth-helper/set-password" && method == u"POST") {
        if (a.passwordCallMissing)
            return ScriptedResponse::error(404, QStringLiteral("Not found"));
        // Comes before the length check, so an account that has a password gets 409 even for a
        // short new one. Seven characters are refused and eight accepted.
        if (a.password)
            return ScriptedResponse::error(409, QStringLiteral("A password is already set"));
        if (body.value(u"newPassword").toString().size() < 8)
            return ScriptedResponse::error(400, QStringLiteral("Password too short"));
        a.password = true;
        return done();
    }
    if (apiPath == u"/auth/email-otp/request-password-reset" && method == u"POST") {
        // Only the @ is checked. Known and unknown addresses get the same answer, and no state
        // changes.
        if (!body.value(u"email").toString().contains(u'@'))
            return ScriptedResponse::error(400, QStringLiteral("Invalid email"));
        return done();
    }
    if (apiPath == u"/auth/unlink-account" && method == u"POST") {
        if (body.value(u"providerId").toString() != u"google" || !a.google)
            return ScriptedResponse::error(404, QStringLiteral("Account not found"));
        // Google can go only while a password remains. An account with Google alone gets 409 until
        // set-password has succeeded.
        if (!a.password)
            return ScriptedResponse::error(409, QStringLiteral("You can't unlink your last sign-in method"));
        a.google = false;
        return done();
    }
    if (apiPath == u"/me/telegram" && method == u"GET")
        return ScriptedResponse::json(200, telegramJson(a.telegram));
    if (apiPath == u"/me/telegram" && method == u"DELETE") {
        const bool available = a.telegram.available;
        // Replaces the whole link, so the scripted bot answer and the bind count are reset too;
        // the next bind is link-1 again.
        a.telegram = TelegramLink();
        a.telegram.available = available;
        return done();
    }
    if (apiPath == u"/me/telegram/bind" && method == u"POST") {
        if (!a.telegram.available)
            return ScriptedResponse::error(403, QStringLiteral("Telegram linking is not available"));
        const QString handle = body.value(u"handle").toString().trimmed();
        if (handle.isEmpty())
            return ScriptedResponse::error(400, QStringLiteral("Missing handle"));
        // A new bind gives up an existing link at once: the account is unlinked until a claim
        // succeeds.
        a.telegram.pending = true;
        a.telegram.linked = false;
        a.telegram.claimed = handle;
        // Counted up before use, so the first bind gives link-1 and a repeated one link-2.
        a.telegram.deepLink = QStringLiteral("https://t.me/quorvane_bot?start=link-%1").arg(++a.telegram.binds);
        return done();
    }
    if (apiPath == u"/me/telegram/claim" && method == u"POST") {
        // An unset botStarted counts as true, so the first claim completes the link. When it is
        // false the link stays pending and the claim can be repeated.
        if (a.telegram.pending && a.telegram.botStarted.value_or(true)) {
            QString name = a.telegram.claimed;
            if (name.startsWith(u'@'))
                name = name.mid(1);
            // Keeps what follows the last slash: "@viewer" and "some/path/viewer" both give
            // "viewer".
            a.telegram.username = name.section(u'/', -1);
            a.telegram.linked = true;
            a.telegram.pending = false;
            a.telegram.deepLink.clear();
        }
        // Answers 200 whether or not the claim completed; the caller must look at the fields. They
        // sit under "status" here, while the GET call returns them bare.
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("status"), telegramJson(a.telegram)}});
    }

    static const QString change = QStringLiteral("/account/email-change/");
    if (apiPath.startsWith(change) && method == u"POST") {
        const QString step = apiPath.mid(change.size());
        if (step == u"start") {
            // Starting again drops all earlier progress, including a verified current address.
            a.email = EmailFlow{true, false, QString(), a.email.omitAddress};
            return done();
        }
        if (step == u"verify-current") {
            // A wrong code leaves the progress as it was, so the step can be tried again.
            if (!a.email.started || body.value(u"otp").toString() != QLatin1String(kEmailCodeCurrent))
                return ScriptedResponse::error(400, QStringLiteral("Invalid code"));
            a.email.currentVerified = true;
            return done();
        }
        if (step == u"request-new") {
            const QString address = body.value(u"email").toString();
            if (!a.email.currentVerified)
                return ScriptedResponse::error(403, QStringLiteral("Confirm your current address first"));
            // Surrounding spaces are refused, not trimmed away.
            if (!address.contains(u'@') || address.trimmed() != address)
                return ScriptedResponse::error(400, QStringLiteral("Invalid email"));
            if (addressTaken(service, address))
                return ScriptedResponse::error(409, QStringLiteral("That address is taken"));
            // A repeated request replaces the address; confirm uses the latest one.
            a.email.newAddress = address;
            return done();
        }
        if (step == u"confirm") {
            // The address is empty until request-new has succeeded, which in turn needs the
            // current address verified.
            if (a.email.newAddress.isEmpty() || body.value(u"otp").toString() != QLatin1String(kEmailCodeNew))
                return ScriptedResponse::error(400, QStringLiteral("Invalid code"));
            const QString address = a.email.newAddress;
            const bool omit = a.email.omitAddress;
            // The address was copied above because this clears it. A second confirm with the same
            // code then gets 400.
            a.email = EmailFlow{false, false, QString(), omit};
            service.setSignedInEmail(userId, address);
            if (omit)
                return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("success"), true}});
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("email"), address}});
        }
    }
    // Also reached by a known path with another method and by an unknown email-change step.
    return ScriptedResponse::error(404, QStringLiteral("Not found"));
}

// Must name every path that answer() handles: one missing here is turned away before answer() sees
// it.
bool isAccountPath(const QString &apiPath)
{
    static const QStringList exact = {
        QStringLiteral("/auth/list-accounts"), QStringLiteral("/auth/account-info"),
        QStringLiteral("/auth-helper/set-password"), QStringLiteral("/auth/email-otp/request-password-reset"),
        QStringLiteral("/auth/unlink-account"), QStringLiteral("/auth/update-user"),
        QStringLiteral("/auth/list-sessions"), QStringLiteral("/auth/revoke-session"),
        QStringLiteral("/auth/revoke-other-sessions"), QStringLiteral("/me/telegram"),
        QStringLiteral("/me/telegram/bind"), QStringLiteral("/me/telegram/claim")};
    return exact.contains(apiPath) || apiPath.startsWith(u"/account/email-change/");
}

} // namespace

// Gives none for a path that is not handled here. The base is cut off first, so
// /svc/api/me/telegram is matched as /me/telegram.
std::optional<ScriptedResponse> accountRoute(TestService &service, const RecordedRequest &request)
{
    static const QString base = QStringLiteral("/svc/api");
    if (!request.path.startsWith(base))
        return std::nullopt;
    const QString apiPath = request.path.mid(base.size());
    const QByteArray token = cookieToken(request);
    std::optional<QJsonObject> user;
    for (const auto &[cookie, owner] : service.signedInSessions()) {
        if (!token.isEmpty() && cookie == token)
            user = owner;
    }
    if (!isAccountPath(apiPath))
        return std::nullopt;
    // Tests that sign in with a scripted session send no cookie: their
    // calls act on an account of their own (id "").
    ScriptedResponse reply = answer(service, request, apiPath, token, user.value_or(QJsonObject()));
    auto routes = stateOf(service);
    // answer() has released this mutex by now, so it can be locked again for the delay.
    std::lock_guard lock(routes->mutex);
    reply.delayMs = routes->delays.value(apiPath, 0);
    return reply;
}

// Puts in a new state instead of clearing the old one, so a request still running finishes on the
// state it began with. Delays are dropped along with the accounts.
void resetAccountRoutes(TestService &service)
{
    std::lock_guard lock(accountStatesMutex());
    accountStates().insert(&service, std::make_shared<AccountRoutesState>());
}

namespace {

// Runs edit under the state's lock, creating the account with its defaults if needed. edit must
// not call other functions here that take the same lock.
template <typename F>
void editAccount(TestService &service, const QString &userId, F edit)
{
    auto routes = stateOf(service);
    std::lock_guard lock(routes->mutex);
    edit(routes->accounts[userId]);
}

} // namespace

// Turning Google off makes account-info answer 404; leaving it on with no address makes it answer
// without an email.
void setSignInMethods(TestService &service, bool password, bool google, std::optional<QString> googleEmail,
                      const QString &userId)
{
    editAccount(service, userId, [&](AccountState &a) {
        a.password = password;
        a.google = google;
        a.googleEmail = googleEmail;
    });
}

void setPasswordCallMissing(TestService &service, bool missing, const QString &userId)
{
    editAccount(service, userId, [&](AccountState &a) { a.passwordCallMissing = missing; });
}

// Only bind checks this. An existing link stays, and a pending one can still be claimed.
void setTelegramAvailable(TestService &service, bool available, const QString &userId)
{
    editAccount(service, userId, [&](AccountState &a) { a.telegram.available = available; });
}

// Unlinking Telegram resets this, so set it again after a DELETE if the next claim should depend
// on it.
void setTelegramBotStarted(TestService &service, bool started, const QString &userId)
{
    editAccount(service, userId, [&](AccountState &a) { a.telegram.botStarted = started; });
}

// Changes only the answer to confirm; the new address is still stored. It stays in force through
// later email changes.
void setEmailConfirmOmitsAddress(TestService &service, bool omit, const QString &userId)
{
    editAccount(service, userId, [&](AccountState &a) { a.email.omitAddress = omit; });
}

// apiPath is given without /svc/api, for example /me/telegram. The delay holds for every user of
// this service and for each method on that path; 0 removes it.
void setAccountDelay(TestService &service, const QString &apiPath, int ms)
{
    auto routes = stateOf(service);
    std::lock_guard lock(routes->mutex);
    routes->delays.insert(apiPath, ms);
}

// Makes the samples if nothing has yet, so an untouched account gives 5, the expired one included.
// After revoke-other-sessions it gives 0.
int sampleSessionCount(TestService &service, const QString &userId)
{
    auto routes = stateOf(service);
    std::lock_guard lock(routes->mutex);
    AccountState &a = routes->accounts[userId];
    makeSamples(a, streamNow(service));
    return int(a.samples.size());
}

} // namespace qvtest
