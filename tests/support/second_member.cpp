/*
 * Drives the service over HTTP as one signed-in account. Sign-in and the message calls all go
 * through request(), which sends one call, waits for it in a local event loop and returns the
 * status and parsed JSON. The session cookie is the state they share: request() stores it from a
 * reply and sends it with later calls, so signIn() comes before calls that need a session.
 */
#include "second_member.h"

#include "test_service.h"
#include "test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace qvtest {

SecondMember::SecondMember(const TestService &service, QString email, QString password)
    : m_origin(service.origin()), m_email(std::move(email)), m_password(std::move(password)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here, where QNetworkAccessManager is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
SecondMember::~SecondMember() = default;

bool SecondMember::signIn()
{
    const Reply reply = request("POST", QStringLiteral("/api/auth/sign-in/email"),
                                QJsonObject{{QStringLiteral("email"), m_email}, {QStringLiteral("password"), m_password}},
                                true);
    // A 200 is not enough: without a stored cookie the later calls would go out with no session.
    return reply.status == 200 && !m_cookie.isEmpty();
}

SecondMember::Reply SecondMember::request(const QByteArray &method, const QString &apiPath, const QJsonObject &body,
                                          bool withBody)
{
    QNetworkRequest request(QUrl(m_origin + QStringLiteral("/svc") + apiPath));
    // A redirect comes back as its own 3xx status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The session cookie is carried by hand, apart from any jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!m_cookie.isEmpty())
        request.setRawHeader("Cookie", "qv_session=" + m_cookie);
    QByteArray payload;
    // A separate flag, since an empty object would still be sent as "{}".
    if (withBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    // The pointer turns null if the reply is deleted while the loop below spins.
    QPointer<QNetworkReply> reply = m_network->sendCustomRequest(request, method, payload);
    Reply out;
    if (!spinUntil([&] { return !reply || reply->isFinished(); }, 20000) || !reply) {
        if (reply)
            reply->abort();
        return out;
    }
    // With no HTTP response, as on a refused connection, the attribute is unset and the status
    // stays 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The brackets let a bare value parse too: true becomes [true]. An empty or malformed body
    // gives an empty array, leaving json null.
    const QJsonArray wrapped = QJsonDocument::fromJson("[" + reply->readAll() + "]").array();
    if (!wrapped.isEmpty())
        out.json = wrapped.first();
    for (const QByteArray &header : reply->rawHeaderList()) {
        if (header.compare("set-cookie", Qt::CaseInsensitive) != 0)
            continue;
        // A qv_session cookie with an empty value clears the stored one, so the next request
        // carries no Cookie header.
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(reply->rawHeader(header)))
            if (cookie.name() == "qv_session")
                m_cookie = cookie.value();
    }
    reply->deleteLater();
    return out;
}

SecondMember::Reply SecondMember::post(qint64 circleId, const QString &text)
{
    return request("POST", QStringLiteral("/api/social/circles/%1/messages").arg(circleId),
                   QJsonObject{{QStringLiteral("body"), text}}, true);
}

SecondMember::Reply SecondMember::react(qint64 messageId, const QString &emoji, bool on)
{
    return request("POST", QStringLiteral("/api/social/messages/%1/react").arg(messageId),
                   QJsonObject{{QStringLiteral("emoji"), emoji}, {QStringLiteral("on"), on}}, true);
}

SecondMember::Reply SecondMember::edit(qint64 messageId, const QString &text)
{
    return request("PATCH", QStringLiteral("/api/social/messages/%1").arg(messageId),
                   QJsonObject{{QStringLiteral("body"), text}}, true);
}

SecondMember::Reply SecondMember::deleteMessage(qint64 messageId)
{
    return request("DELETE", QStringLiteral("/api/social/messages/%1").arg(messageId));
}

} // namespace qvtest
