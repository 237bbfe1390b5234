#pragma once
// Delayed steps of the host. Production runs them on Qt timers; tests install
// a virtual clock (setInstance) and move time on themselves.
#include <QtCore/QObject>

#include <functional>

class HostTimers {
public:
    virtual ~HostTimers() = default;

    // Runs `step` after `ms` on the UI thread, unless `context` is gone by then.
    virtual void after(int ms, QObject *context, std::function<void()> step) = 0;

    static HostTimers *instance();
    // Replaces the timers (not owned); nullptr restores Qt's timers.
    static void setInstance(HostTimers *timers);
};
