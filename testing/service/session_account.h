#pragma once
// Which account a request acts for, by its sign-in cookie "qv_session":
// the one reader the route files share.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;

// The value of the request's "qv_session" cookie; empty without one.
QByteArray sessionToken(const RecordedRequest &request);
// The user id of the request's signed-in session, "session:<token>" for a
// cookie the service does not know, "" without a cookie.
QString sessionAccount(const TestService &service, const RecordedRequest &request);
// Whether that account is a known signed-in user (not a guest, not an unknown cookie).
inline bool isSignedInAccount(const QString &account)
{
    return !account.isEmpty() && !account.startsWith(u"session:");
}

// The path's segments after "/svc", read from the request as sent and each
// percent-decoded on its own, so an encoded "/" stays inside its segment.
QStringList requestSegments(const RecordedRequest &request);

// The value of the longest key that is the path or a folder above it
// ("/api/x" holds for "/api/x" and "/api/x/y", not for "/api/xy").
template <typename T>
std::optional<T> longestPrefix(const QHash<QString, T> &map, const QString &path)
{
    std::optional<T> out;
    qsizetype longest = -1;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if ((path == it.key() || path.startsWith(it.key() + u'/')) && it.key().size() > longest) {
            longest = it.key().size();
            out = it.value();
        }
    }
    return out;
}

// The state a route file keeps for one service: made on first use, kept for
// the life of the process.
template <typename State>
std::shared_ptr<State> serviceState(const TestService &service)
{
    static std::mutex mutex;
    static QHash<const TestService *, std::shared_ptr<State>> states;
    std::lock_guard lock(mutex);
    std::shared_ptr<State> &slot = states[&service];
    if (!slot)
        slot = std::make_shared<State>();
    return slot;
}

} // namespace qvtest
