#include "session_account.h"

#include "test_service.h"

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

} // namespace qvtest
