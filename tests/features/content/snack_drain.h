#pragma once
// Lets every snack bar on screen or queued show and leave. The bars' timers
// run on the system clock, so the event loop runs until the last has left.
#include "app_snack_bar.h"
#include "test_support.h"

namespace qvtest {

inline void drainSnacks()
{
    qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
    spinUntil([m] {
        if (m->active() && !m->leaving())
            m->hideCurrent();
        return !m->active() && m->queued() == 0;
    });
}

} // namespace qvtest
