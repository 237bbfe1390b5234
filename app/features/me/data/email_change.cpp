/*
 * Sends the requests of an account email change and masks an address for display. Each call is a
 * separate post with no state kept here, and whatever a post throws passes through co_await to the
 * caller.
 */
#include "email_change.h"

#include "api_client.h"

#include <QtCore/QJsonObject>

namespace qv::EmailChange {

QCoro::Task<> start()
{
    auto post = ApiClient::instance().postJson(QStringLiteral("/api/account/email-change/start"),
                                               QJsonValue(QJsonValue::Undefined), false);
    co_await post;
}

// The code is taken by value so the coroutine owns it while it waits.
QCoro::Task<> verifyCurrent(QString code)
{
    auto post = ApiClient::instance().postJson(QStringLiteral("/api/account/email-change/verify-current"),
                                               QJsonObject{{QStringLiteral("otp"), code}}, false);
    co_await post;
}

QCoro::Task<> requestNew(QString email)
{
    auto post = ApiClient::instance().postJson(QStringLiteral("/api/account/email-change/request-new"),
                                               QJsonObject{{QStringLiteral("email"), email}}, false);
    co_await post;
}

// An empty result means the post finished but its answer held no "email" string; it does not
// signal a failed request.
QCoro::Task<std::optional<QString>> confirm(QString code)
{
    auto post = ApiClient::instance().postJson(QStringLiteral("/api/account/email-change/confirm"),
                                               QJsonObject{{QStringLiteral("otp"), code}}, false);
    const QJsonValue answer = co_await post;
    if (answer.isObject()) {
        const QJsonValue email = answer.toObject().value(u"email");
        if (email.isString())
            co_return email.toString();
    }
    co_return std::nullopt;
}

QString mask(const QString &email)
{
    const qsizetype at = email.indexOf(u'@');
    // Covers both a missing @ (-1) and a leading one (0); such text is returned unmasked.
    if (at <= 0)
        return email;
    // Keeps at most two characters before the @: "anna@host" becomes "an•••@host", and "a@host"
    // becomes "a•••@host".
    return email.left(std::min<qsizetype>(at, 2)) + QStringLiteral("•••") + email.mid(at);
}

} // namespace qv::EmailChange
