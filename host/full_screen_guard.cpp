/*
 * Gates full-screen toggles with two flags: a granted request sets m_asked, which the timer or
 * either transition callback clears again.
 */
#include "full_screen_guard.h"

#include "host_timers.h"

bool FullScreenGuard::request()
{
    if (m_inFlight || m_asked)
        return false;
    m_asked = true;
    HostTimers::instance()->after(kDebounceMs, this, [this] { m_asked = false; });
    return true;
}

void FullScreenGuard::transitionBegan()
{
    m_inFlight = true;
    m_asked = false;
}

void FullScreenGuard::transitionEnded()
{
    m_inFlight = false;
    m_asked = false;
}
