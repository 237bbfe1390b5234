/*
 * Hands out the installed timers, or the Qt ones when none are set; an installed object must stay
 * alive until it is replaced.
 */
#include "host_timers.h"

#include <QtCore/QTimer>

namespace {

class QtHostTimers final : public HostTimers {
public:
    void after(int ms, QObject *context, std::function<void()> step) override
    {
        QTimer::singleShot(ms, context, std::move(step));
    }
};

QtHostTimers g_qtTimers;
HostTimers *g_current = nullptr;

} // namespace

HostTimers *HostTimers::instance()
{
    return g_current ? g_current : &g_qtTimers;
}

void HostTimers::setInstance(HostTimers *timers)
{
    g_current = timers;
}
