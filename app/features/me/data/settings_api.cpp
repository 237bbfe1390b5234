/*
 * Carries the requests behind the account settings: sign-in methods, password, sessions and the
 * Telegram link. List answers go through listAnswer, their objects through a fromJson, and
 * sessions finally through arrangeSessions, which filters and orders them. Errors of the client
 * reach the caller, except in two side lookups, the Google address and the current session's
 * token, whose failure only leaves that detail out.
 */
#include "settings_api.h"

#include "api_client.h"
#include "clock.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

ApiClient &settingsApi() { return ApiClient::instance(); }

// A text member of a strict record: text, or absent/null; else the read fails.
std::optional<QString> strictText(const QJsonObject &o, QStringView key)
{
    return json::optText(o, key);
}

std::optional<QDateTime> localTimeOf(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    // A date that cannot be read becomes none and does not fail the record, unlike text of the
    // wrong type. Valid times are moved to local time: 22:30 UTC on 1 May is 00:30 on 2 May in a
    // zone two hours ahead.
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

// The elements of a list answer: "data" when the answer is an object holding
// it (not null), which must then be a list or null.
QJsonArray listAnswer(const QJsonValue &answer)
{
    QJsonValue v = answer;
    // A bare list is used as it is, {"data":[...]} gives the inner list and {"data":null} an empty
    // one. An object without "data" stays an object and fails the list check below.
    if (v.isObject()) {
        const QJsonValue data = v.toObject().value(u"data");
        if (!data.isUndefined() && !data.isNull())
            v = data;
        else if (data.isNull())
            return {};
    }
    if (v.isNull() || v.isUndefined())
        return {};
    // Fails loudly, so that an answer of the wrong shape is not mistaken for an account without
    // sessions or sign-in methods.
    if (!v.isArray())
        throw JsonTypeError(QStringLiteral("Expected a list, got ") + jsonTypeName(v));
    return v.toArray();
}

QString anyText(const QJsonValue &v)
{
    return jsonTextForm(v);
}

} // namespace

LinkedAccount LinkedAccount::fromJson(const QJsonObject &o)
{
    LinkedAccount a;
    // "providerId" wins, and "provider" is looked at only when it is missing or null.
    QJsonValue provider = o.value(u"providerId");
    if (provider.isUndefined() || provider.isNull())
        provider = o.value(u"provider");
    if (!provider.isUndefined() && !provider.isNull())
        a.providerId = anyText(provider);
    const QJsonValue id = o.value(u"accountId");
    // Stays none when absent; fetchSignInMethods then skips the address lookup, which needs this
    // id.
    if (!id.isUndefined() && !id.isNull())
        a.accountId = anyText(id);
    return a;
}

// A password shows up as a linked account whose provider is "credential".
bool SignInMethods::hasPassword() const
{
    return std::any_of(accounts.begin(), accounts.end(),
                       [](const LinkedAccount &a) { return a.providerId == u"credential"; });
}

bool SignInMethods::hasGoogle() const
{
    return std::any_of(accounts.begin(), accounts.end(),
                       [](const LinkedAccount &a) { return a.providerId == u"google"; });
}

AuthSession AuthSession::fromJson(const QJsonObject &o, const std::optional<QString> &currentToken)
{
    AuthSession s;
    // A missing token becomes empty text here, and arrangeSessions drops such a session later.
    s.token = strictText(o, u"token").value_or(QString());
    s.ipAddress = strictText(o, u"ipAddress");
    s.userAgent = strictText(o, u"userAgent");
    s.createdAt = localTimeOf(o.value(u"createdAt"));
    s.updatedAt = localTimeOf(o.value(u"updatedAt"));
    s.expiresAt = localTimeOf(o.value(u"expiresAt"));
    // Two empty tokens must not count as a match, hence the first test. When the current token is
    // not known, no session is marked.
    s.current = !s.token.isEmpty() && currentToken && *currentToken == s.token;
    return s;
}

QString AuthSession::browser() const
{
    const QString ua = userAgent.value_or(QString());
    if (ua.isEmpty())
        return QStringLiteral("Unknown");
    // The order matters: Edge's agent text also holds "Chrome" and "Safari", and Chrome's also
    // holds "Safari", so the more specific name has to be tried first.
    if (ua.contains(u"Edg"))
        return QStringLiteral("Edge");
    if (ua.contains(u"Chrome"))
        return QStringLiteral("Chrome");
    if (ua.contains(u"Firefox"))
        return QStringLiteral("Firefox");
    if (ua.contains(u"Safari"))
        return QStringLiteral("Safari");
    return QStringLiteral("Unknown");
}

QString AuthSession::device() const
{
    const QString ua = userAgent.value_or(QString());
    if (ua.isEmpty())
        return QStringLiteral("Unknown");
    static const QRegularExpression mobile(QStringLiteral("Mobile|Android|iPhone|iPad"),
                                           QRegularExpression::CaseInsensitiveOption);
    return mobile.match(ua).hasMatch() ? QStringLiteral("Mobile") : QStringLiteral("Desktop");
}

// Counts calendar days in local time, not spans of 24 hours: 23:50 to 00:10 the next morning is 1.
// The result is negative when the second time lies on an earlier day.
int AuthSession::daysApart(const QDateTime &from, const QDateTime &to)
{
    const QDateTime a(from.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const QDateTime b(to.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const qint64 hours = a.secsTo(b) / 3600; // truncated toward zero
    // A day on which the clocks change has 23 or 25 hours between its midnights. 23 / 24 is about
    // 0.96 and 25 / 24 about 1.04, and rounding makes both 1, where whole-number division would
    // turn the short day into 0.
    return int(std::lround(double(hours) / 24.0));
}

QString AuthSession::monthDay(const QDateTime &time)
{
    const QDate d = time.toLocalTime().date();
    // The C locale keeps the month in English whatever the system's language, to fit the English
    // labels: "May 3". The year is not shown.
    return QLocale::c().monthName(d.month(), QLocale::LongFormat) + u' ' + QString::number(d.day());
}

QString AuthSession::lastActiveLabel(const QDateTime &now) const
{
    if (current)
        return QStringLiteral("Active now");
    // The last update is the better sign of use; the creation time stands in when there is none.
    // With neither, the label is empty.
    const std::optional<QDateTime> at = updatedAt ? updatedAt : createdAt;
    if (!at)
        return QString();
    const int days = daysApart(*at, now);
    // A time slightly ahead of this device's clock may fall on tomorrow and give a negative count;
    // it reads as today.
    if (days <= 0)
        return QStringLiteral("Active today");
    if (days == 1)
        return QStringLiteral("Active yesterday");
    return QStringLiteral("Active on ") + monthDay(*at);
}

TelegramStatus TelegramStatus::fromJson(const QJsonObject &o)
{
    TelegramStatus s;
    s.available = json::flag(o, u"available");
    s.linked = json::flag(o, u"linked");
    s.pending = json::flag(o, u"pending");
    s.telegramUsername = strictText(o, u"telegramUsername");
    s.claimedUsername = strictText(o, u"claimedUsername");
    s.deepLink = strictText(o, u"deepLink");
    return s;
}

QList<AuthSession> arrangeSessions(QList<AuthSession> sessions, const QDateTime &now)
{
    QList<AuthSession> kept;
    for (AuthSession &s : sessions) {
        // A session without a token could not be named to revokeSession, so it is left out
        // together with those no longer live at the given time. The list is the function's own
        // copy, so its elements can be moved.
        if (!s.token.isEmpty() && s.isLive(now))
            kept.append(std::move(s));
    }
    const auto lastActive = [](const AuthSession &s) { return s.updatedAt ? s.updatedAt : s.createdAt; };
    // The current session comes first, then the most recently active, then those without any time.
    // The sort is stable, so sessions that tie keep the service's order.
    std::stable_sort(kept.begin(), kept.end(), [&](const AuthSession &a, const AuthSession &b) {
        if (a.current != b.current)
            return a.current;
        const std::optional<QDateTime> ta = lastActive(a);
        const std::optional<QDateTime> tb = lastActive(b);
        if (ta.has_value() != tb.has_value())
            return ta.has_value();
        // Two sessions without a time compare as equal, and so do equal times; the sort needs such
        // a strict comparison to work correctly.
        return ta && *ta > *tb;
    });
    return kept;
}

QCoro::Task<SignInMethods> fetchSignInMethods()
{
    auto get = settingsApi().getJson(QStringLiteral("/api/auth/list-accounts"));
    const QJsonValue answer = co_await get;
    SignInMethods methods;
    for (const QJsonValue &v : listAnswer(answer)) {
        if (v.isObject())
            methods.accounts.append(LinkedAccount::fromJson(v.toObject()));
    }
    const auto google = std::find_if(methods.accounts.begin(), methods.accounts.end(),
                                     [](const LinkedAccount &a) { return a.providerId == u"google"; });
    // The accounts alone are a full answer; the second request is made only when there is a Google
    // account with an id to ask about.
    if (google == methods.accounts.end() || !google->accountId)
        co_return methods;
    try {
        auto info = settingsApi().postJson(QStringLiteral("/api/auth/account-info"),
                                           QJsonObject{{QStringLiteral("accountId"), *google->accountId}});
        const QJsonValue infoAnswer = co_await info;
        if (infoAnswer.isObject()) {
            const QJsonObject top = infoAnswer.toObject();
            const QJsonValue data = top.value(u"data");
            std::optional<QJsonObject> holder;
            // The user may sit under "data" or directly in the answer: {"data":{"user":{...}}} and
            // {"user":{...}} both work. A "data" of any other type leaves the holder empty, and no
            // address is read.
            if (data.isObject())
                holder = data.toObject();
            else if (data.isNull() || data.isUndefined())
                holder = top;
            if (holder) {
                const QJsonValue user = holder->value(u"user");
                if (user.isObject()) {
                    const QJsonValue email = user.toObject().value(u"email");
                    // Only text that looks like an address is taken over; otherwise the field
                    // keeps its default.
                    if (email.isString() && email.toString().contains(u'@'))
                        methods.email = email.toString();
                }
            }
        }
    } catch (...) {
        // The accounts stand without the Google address.
    }
    co_return methods;
}

QCoro::Task<> requestPasswordSetup(QString email)
{
    auto post = settingsApi().postJson(QStringLiteral("/api/auth/email-otp/request-password-reset"),
                                       QJsonObject{{QStringLiteral("email"), email}}, false);
    co_await post;
}

QCoro::Task<> setInitialPassword(QString newPassword)
{
    auto post = settingsApi().postJson(QStringLiteral("/api/auth-helper/set-password"),
                                       QJsonObject{{QStringLiteral("newPassword"), newPassword}}, false);
    co_await post;
}

QCoro::Task<> unlinkAccount()
{
    // The provider is fixed, so this call can only ever remove the Google link.
    auto post = settingsApi().postJson(QStringLiteral("/api/auth/unlink-account"),
                                       QJsonObject{{QStringLiteral("providerId"), QStringLiteral("google")}});
    co_await post;
}

// Posts whatever fields it is given, even none; ProfileEditApi::update filters out an empty body
// before it comes here.
QCoro::Task<> updateUser(QJsonObject fields)
{
    auto post = settingsApi().postJson(QStringLiteral("/api/auth/update-user"), fields);
    co_await post;
}

QCoro::Task<std::optional<QString>> fetchCurrentSessionToken()
{
    // None stands for a failed request as well as for an answer without a session or a text token.
    // In fetchSessions the list is then still shown, with no session marked as current.
    try {
        auto get = settingsApi().getJson(QStringLiteral("/api/auth/get-session"));
        const QJsonValue answer = co_await get;
        if (answer.isObject()) {
            const QJsonValue session = answer.toObject().value(u"session");
            if (session.isObject()) {
                const QJsonValue token = session.toObject().value(u"token");
                if (token.isString())
                    co_return token.toString();
            }
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<AuthSession>> fetchSessions()
{
    // A QCoro task starts running when it is called, so this request is already under way while
    // the list is fetched, and the two waits overlap.
    auto token = fetchCurrentSessionToken();
    auto get = settingsApi().getJson(QStringLiteral("/api/auth/list-sessions"));
    const QJsonValue answer = co_await get;
    const QJsonArray rows = listAnswer(answer);
    // Needed before the rows are read, because each one is compared with this token. It cannot
    // throw for a failed lookup, which arrives as none.
    const std::optional<QString> current = co_await token;
    QList<AuthSession> sessions;
    for (const QJsonValue &v : rows) {
        if (v.isObject())
            sessions.append(AuthSession::fromJson(v.toObject(), current));
    }
    co_return arrangeSessions(std::move(sessions), Clock::instance().now());
}

QCoro::Task<> revokeSession(QString token)
{
    auto post = settingsApi().postJson(QStringLiteral("/api/auth/revoke-session"),
                                       QJsonObject{{QStringLiteral("token"), token}});
    co_await post;
}

QCoro::Task<> revokeOtherSessions()
{
    auto post = settingsApi().postJson(QStringLiteral("/api/auth/revoke-other-sessions"));
    co_await post;
}

namespace Telegram {

QCoro::Task<TelegramStatus> status()
{
    auto get = settingsApi().getJson(QStringLiteral("/api/me/telegram"));
    const QJsonValue answer = co_await get;
    // An answer that is no object gives the default status and not an error.
    if (!answer.isObject())
        co_return TelegramStatus();
    co_return TelegramStatus::fromJson(answer.toObject());
}

QCoro::Task<> bind(QString handle)
{
    auto post = settingsApi().postJson(QStringLiteral("/api/me/telegram/bind"),
                                       QJsonObject{{QStringLiteral("handle"), handle}});
    co_await post;
}

QCoro::Task<TelegramStatus> claim()
{
    auto post = settingsApi().postJson(QStringLiteral("/api/me/telegram/claim"));
    QJsonValue answer = co_await post;
    if (answer.isObject()) {
        const QJsonValue wrapped = answer.toObject().value(u"status");
        // The new status may be wrapped under "status" or be the answer itself. If "status" holds
        // something other than an object, as in {"status":"ok"}, the answer becomes that value and
        // the test below sends the call on to a fresh read.
        if (!wrapped.isUndefined() && !wrapped.isNull())
            answer = wrapped;
    }
    if (answer.isObject())
        co_return TelegramStatus::fromJson(answer.toObject());
    // The claim has been accepted but its answer told nothing usable, so the status is asked for
    // separately. An error in this second request also reaches the caller, although the claim went
    // through.
    auto again = status();
    const TelegramStatus fresh = co_await again;
    co_return fresh;
}

QCoro::Task<> unlink()
{
    auto del = settingsApi().deleteJson(QStringLiteral("/api/me/telegram"));
    co_await del;
}

} // namespace Telegram

} // namespace qv
