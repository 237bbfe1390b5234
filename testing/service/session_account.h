#pragma once
// Which account a request acts for, by its sign-in cookie "qv_session":
// the one reader the route files share.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace qvtest {

class TestService;
struct RecordedRequest;

// The value of the request's "qv_session" cookie; empty without one.
QByteArray sessionToken(const RecordedRequest &request);
// The user id of the request's signed-in session, "session:<token>" for a
// cookie the service does not know, "" without a cookie.
QString sessionAccount(const TestService &service, const RecordedRequest &request);

} // namespace qvtest
