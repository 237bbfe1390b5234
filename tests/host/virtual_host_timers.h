/*
 * Puts a hand-driven queue in place of the host's timers: constructing it installs it as the
 * HostTimers instance, after() stores steps, and advance() moves the clock and runs the due ones
 * before returning.
 */
#pragma once
// Virtual time for the host's delayed steps in tests.
#include "host_timers.h"

#include <QtCore/QPointer>

#include <functional>
#include <vector>

class VirtualHostTimers final : public HostTimers {
public:
    VirtualHostTimers() { HostTimers::setInstance(this); }
    ~VirtualHostTimers() override { HostTimers::setInstance(nullptr); }

    void after(int ms, QObject *context, std::function<void()> step) override
    {
        m_due.push_back({m_now + ms, context, std::move(step)});
    }
    void advance(qint64 ms)
    {
        m_now += ms;
        for (std::size_t i = 0; i < m_due.size();) {
            if (m_due[i].at <= m_now) {
                // Taken out before it runs, because a step may call after() and grow the vector.
                // Steps run in queue order, not by due time.
                Due due = std::move(m_due[i]);
                m_due.erase(m_due.begin() + qsizetype(i));
                if (due.context)
                    due.step();
            } else {
                ++i;
            }
        }
    }

private:
    struct Due {
        qint64 at;
        QPointer<QObject> context;
        std::function<void()> step;
    };
    qint64 m_now = 0;
    std::vector<Due> m_due;
};

