/*
 * Reads the account and the path segments out of a recorded request. sessionAccount takes the
 * cookie value from sessionToken and looks it up among the service's signed-in sessions.
 * requestSegments works on the raw target and does not depend on the account.
 */
#include "session_account.h"

#include "test_service.h"

#include <QtCore/QUrl>

namespace qvtest {

QByteArray sessionToken(const RecordedRequest &request)
{
    static const QByteArray name = "qv_session=";
    for (const auto &header : request.headerValues("cookie")) {
        for (const auto &pair : header.split(';')) {
            const QByteArray item = pair.trimmed();
            if (item.startsWith(name))
                return item.mid(name.size());
        }
    }
    return {};
}

QString sessionAccount(const TestService &service, const RecordedRequest &request)
{
    const QByteArray token = sessionToken(request);
    if (token.isEmpty())
        return {};
    for (const auto &[cookie, user] : service.signedInSessions()) {
        if (cookie == token)
            return user.value(u"id").toString();
    }
    return QStringLiteral("session:") + QString::fromLatin1(token);
}

QStringList requestSegments(const RecordedRequest &request)
{
    QByteArray path = request.target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    QStringList out;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty())
            out.append(QUrl::fromPercentEncoding(part));
    }
    // Only the first "svc" goes, so "/svc/api/social/circles" yields "api", "social", "circles",
    // and "api" sits at index 0.
    if (!out.isEmpty() && out.first() == u"svc")
        out.removeFirst();
    return out;
}

} // namespace qvtest
