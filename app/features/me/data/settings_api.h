#pragma once
// The account calls of the settings tab and their records: sign-in methods
// (linked accounts), first password, unlinking Google, account fields,
// signed-in sessions and their ending, and the Telegram bot link.
//
// Every call goes through ApiClient and fails with its ApiException (a
// malformed answer with JsonTypeError), except fetchCurrentSessionToken,
// which never fails. Calls that carry a password or send a one-time code go
// without the client's retries: a code is spent on first use, so a resend
// after a lost answer would report a change that went through as a failure.
#include "app_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT LinkedAccount {
    // "credential" (e-mail and password) or "google"; "" when absent.
    QString providerId;
    std::optional<QString> accountId;

    // Any JSON value of "providerId" (else "provider") and "accountId" is
    // turned into text.
    static LinkedAccount fromJson(const QJsonObject &o);
};

struct QV_APP_EXPORT SignInMethods {
    QList<LinkedAccount> accounts;
    // The linked Google account's address, when the service gave one.
    std::optional<QString> email;

    bool hasPassword() const;
    bool hasGoogle() const;
};

struct QV_APP_EXPORT AuthSession {
    QString token;
    std::optional<QString> ipAddress;
    std::optional<QString> userAgent;
    // Local times; none when absent, not text or unreadable.
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> expiresAt;
    bool current = false;

    // Throws JsonTypeError when "token", "ipAddress" or "userAgent" is
    // present with another type than text.
    static AuthSession fromJson(const QJsonObject &o, const std::optional<QString> &currentToken);

    QString browser() const;
    // "Mobile", "Desktop" or "Unknown".
    QString device() const;
    QString label() const { return browser() + QStringLiteral(" on ") + device(); }
    bool isLive(const QDateTime &now) const { return !expiresAt || *expiresAt > now; }
    // "Active now" / "Active today" / "Active yesterday" / "Active on March 5";
    // empty without a time.
    QString lastActiveLabel(const QDateTime &now) const;

    // Calendar days between the local dates of two times, so that a 23- or
    // 25-hour day at a clock change still counts as one.
    static int daysApart(const QDateTime &from, const QDateTime &to);
    // "March 5".
    static QString monthDay(const QDateTime &time);
};

struct QV_APP_EXPORT TelegramStatus {
    bool available = false;
    bool linked = false;
    bool pending = false;
    std::optional<QString> telegramUsername;
    std::optional<QString> claimedUsername;
    std::optional<QString> deepLink;

    // Throws JsonTypeError for a member of the wrong type.
    static TelegramStatus fromJson(const QJsonObject &o);
};

// Live sessions with a token, the current one first, then by last activity
// (updated, else created), newest first; those with neither time last.
QV_APP_EXPORT QList<AuthSession> arrangeSessions(QList<AuthSession> sessions, const QDateTime &now);

QV_APP_EXPORT QCoro::Task<SignInMethods> fetchSignInMethods();
QV_APP_EXPORT QCoro::Task<> requestPasswordSetup(QString email);
QV_APP_EXPORT QCoro::Task<> setInitialPassword(QString newPassword);
QV_APP_EXPORT QCoro::Task<> unlinkAccount();
QV_APP_EXPORT QCoro::Task<> updateUser(QJsonObject fields);
// The token of the session this client uses; none on any failure.
QV_APP_EXPORT QCoro::Task<std::optional<QString>> fetchCurrentSessionToken();
QV_APP_EXPORT QCoro::Task<QList<AuthSession>> fetchSessions();
QV_APP_EXPORT QCoro::Task<> revokeSession(QString token);
QV_APP_EXPORT QCoro::Task<> revokeOtherSessions();

// The account's link to the service's Telegram bot.
namespace Telegram {
// A non-object answer gives a status with every flag false.
QV_APP_EXPORT QCoro::Task<TelegramStatus> status();
QV_APP_EXPORT QCoro::Task<> bind(QString handle);
// The answer's "status" when present, else the answer; a non-object asks
// for the status again.
QV_APP_EXPORT QCoro::Task<TelegramStatus> claim();
QV_APP_EXPORT QCoro::Task<> unlink();
} // namespace Telegram

} // namespace qv
