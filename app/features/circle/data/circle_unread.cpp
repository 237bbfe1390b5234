#include "circle_unread.h"

#include "auth_service.h"
#include "circle_api.h"
#include "circle_cache.h"
#include "cookie_jar.h"

#include <QtQml/QQmlEngine>

namespace qv {

CircleUnread &CircleUnread::instance()
{
    static CircleUnread *unread = new CircleUnread;
    return *unread;
}

CircleUnread *CircleUnread::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QCoro::Task<> CircleUnread::refresh()
{
    if (!AuthService::instance().signedIn()) {
        setCount(0);
        co_return;
    }
    if (!m_inFlight) {
        m_inFlight = SharedResult<bool>();
        fetch(*m_inFlight);
    }
    SharedResult<bool> shared = *m_inFlight;
    co_await shared;
}

QCoro::Task<> CircleUnread::fetch(SharedResult<bool> done)
{
    try {
        setCount(co_await CircleApi::unread());
    } catch (...) {
        // A failed request keeps the count and is not reported.
    }
    m_inFlight.reset();
    done.resolve(true);
}

void CircleUnread::clear()
{
    setCount(0);
    if (!CookieJar::instance().hasSession())
        CircleCache::instance().clear();
}

void CircleUnread::followSignIn()
{
    if (m_following)
        return;
    m_following = true;
    connect(&AuthService::instance(), &AuthService::changed, this, [this] {
        if (AuthService::instance().signedIn())
            refresh();
        else
            clear();
    });
}

void CircleUnread::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

} // namespace qv
