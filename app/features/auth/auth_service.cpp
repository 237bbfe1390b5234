/*
 * Holds the one sign-in state of the process and changes it as the service answers. At launch the
 * cookies are loaded and refresh() asks whose they are; signIn() takes the user from its own
 * answer or falls back on refresh(); signOut() empties the local stores whatever the service says.
 * Other calls can run while one of these coroutines waits, so refresh() and signIn() note the
 * generation before waiting and compare it afterwards. User changes go through setUser(), which
 * keeps the cached answers tied to the account.
 */
#include "auth_service.h"

#include "api_client.h"
#include "api_exception.h"
#include "catalogue_cache.h"
#include "continue_watching.h"
#include "cookie_jar.h"
#include "json_read.h"
#include "log.h"

#include <QtCore/QJsonObject>
#include <QtQml/QJSEngine>

#include <memory>

namespace qv {

namespace {

std::unique_ptr<AuthService> &authServiceSlot()
{
    static std::unique_ptr<AuthService> s;
    return s;
}

std::function<void()> &launchCheck()
{
    static std::function<void()> check;
    return check;
}

// The stored exception is thrown again because only a handler can tell its type. The pointer must
// not be null; the callers here pass the exception they are just handling.
QString describeAuthError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void authLog(const QString &text)
{
    log(u"auth", text);
}

} // namespace

AuthService &AuthService::instance()
{
    auto &s = authServiceSlot();
    if (!s)
        s.reset(new AuthService());
    return *s;
}

// The slot's unique_ptr owns the object. Without CppOwnership the QML engine could delete it as
// well.
AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    AuthService *a = &instance();
    QJSEngine::setObjectOwnership(a, QJSEngine::CppOwnership);
    return a;
}

void AuthService::resetInstance()
{
    authServiceSlot().reset();
}

void AuthService::setLaunchCheck(std::function<void()> check)
{
    launchCheck() = std::move(check);
}

void AuthService::setUser(std::optional<AuthUser> user)
{
    // Only ids are compared, so an edit of the same account's record keeps its answers. The old id
    // must be read before m_user is overwritten.
    const std::optional<QString> before = m_user ? std::optional<QString>(m_user->id) : std::nullopt;
    const std::optional<QString> after = user ? std::optional<QString>(user->id) : std::nullopt;
    m_user = std::move(user);
    // Answers kept for one account must never be served to another. The
    // catalogue cache knows whose its stored answers are: a launch that
    // restores that same account keeps them.
    if (before != after)
        api().forgetAnswers();
    // Told on each call, also when the id stays the same: a launch that finds nobody signed in
    // goes from nothing to nothing, and the cache still has to learn that.
    CatalogueCache::instance().setAccount(after);
}

QCoro::Task<> AuthService::restore()
{
    // A check that throws is only logged, so it cannot keep the session from being restored.
    if (auto check = launchCheck()) {
        try {
            check();
        } catch (...) {
            authLog(QStringLiteral("launch update check could not start"));
        }
    }
    CatalogueCache::instance().startLoad();
    co_await CookieJar::instance().load();
    // No refresh follows on this path, so the loading state has to end here.
    if (!CookieJar::instance().hasSession()) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // The task is dropped, not awaited. A QCoro task starts at once and runs on without its
    // handle, and refresh() catches its own errors, so none is lost.
    auto pending = refresh();
    Q_UNUSED(pending);
}

// Takes {"user": {...}} as well as a bare user object, which is recognised by its "email" key. An
// explicit "user": null means nobody, even with an "email" beside it.
std::optional<AuthUser> AuthService::userFrom(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject o = answer.toObject();
    QJsonValue taken = o.value(u"user");
    if (taken.isUndefined() && o.contains(u"email"))
        taken = answer;
    if (!taken.isObject())
        return std::nullopt;
    return AuthUser::fromJson(taken);
}

QCoro::Task<> AuthService::refresh(bool fresh)
{
    // Must be read before the request is sent; read afterwards it would match any sign-in change
    // made during the wait.
    const quint64 asked = m_generation;
    ApiQuery query;
    if (fresh)
        query.append({QStringLiteral("disableCookieCache"), QStringLiteral("true")});
    try {
        const QJsonValue answer = co_await api().getJson(QStringLiteral("/api/auth/get-session"), query);
        std::optional<AuthUser> user = userFrom(answer);
        if (asked != m_generation) {
            authLog(QStringLiteral("get-session answer from before a sign-in change ignored"));
        } else {
            if (!user) {
                QString keys;
                // Only the key names are logged, not the values of the answer.
                if (answer.isObject())
                    keys = QLatin1Char('[') + answer.toObject().keys().join(QStringLiteral(", ")) + QLatin1Char(']');
                else
                    keys = jsonTypeName(answer);
                authLog(QStringLiteral("get-session had no user; keys: ") + keys);
            }
            // An answer without a user signs the account out here, while a failed request goes to
            // the handler below and leaves the user as it was.
            setUser(std::move(user));
        }
    } catch (...) {
        authLog(QStringLiteral("get-session failed: ") + describeAuthError(std::current_exception()));
    }
    m_loading = false;
    Q_EMIT changed();
}

// The texts are taken by value because the coroutine still needs them after the caller's own may
// be gone. A failed request throws to the caller with the generation already moved on.
QCoro::Task<> AuthService::signIn(QString email, QString password)
{
    const quint64 mine = ++m_generation;
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    const QJsonValue answer = co_await api().postJson(QStringLiteral("/api/auth/sign-in/email"), body);
    std::optional<AuthUser> user;
    try {
        // An answer that cannot be read is not yet a failure: user stays empty and the refresh
        // below asks for the session instead.
        user = userFrom(answer);
    } catch (const JsonTypeError &e) {
        authLog(QStringLiteral("sign-in answer unreadable: ") + e.message());
    }
    if (mine != m_generation)
        co_return; // a later sign-in or sign-out took over
    if (user) {
        setUser(std::move(user));
    } else {
        // This refresh runs under the generation set above, so its answer counts unless another
        // change comes in between.
        co_await refresh();
        if (mine != m_generation)
            co_return;
    }
    if (!m_user)
        throw ApiException(QStringLiteral("Signed in, but no session came back"));
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> AuthService::signOut()
{
    // Discards answers asked for before the sign-out. The request is sent before the jar is
    // cleared, while the session cookies are still there.
    ++m_generation;
    try {
        co_await api().postJson(QStringLiteral("/api/auth/sign-out"));
    } catch (...) {
        authLog(QStringLiteral("sign-out request failed: ") + describeAuthError(std::current_exception()));
    }
    co_await CookieJar::instance().clear();
    co_await ContinueWatching::instance().clearLocal();
    co_await CatalogueCache::instance().clear();
    // Moved on a second time for a refresh started during the waits above, which would otherwise
    // bring the user back.
    ++m_generation;
    setUser(std::nullopt);
    Q_EMIT changed();
}

// Without a new generation, a session answer already on its way could overwrite the edit with the
// older record.
void AuthService::applyLocal(const AuthUser &user)
{
    ++m_generation;
    setUser(user);
    Q_EMIT changed();
}

} // namespace qv
