#pragma once
// A clock that only moves when told to. Tests install it with
// Clock::setInstance and call advance(); timers started meanwhile fire in
// deadline order, each at its own instant, with posted events delivered
// after each one so that coroutines waiting on them resume.
#include "clock.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

namespace qv {

class QV_APP_EXPORT VirtualClock : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~VirtualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_elapsedMs; }
    VirtualClock *asVirtual() override { return this; }

    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Sets the wall clock without moving monotonic time or firing timers.
    void setNow(const QDateTime &now);
    int pendingTimers() const { return int(m_entries.size()); }
    // How long until the earliest pending timer falls due; -1 when none is.
    qint64 msToNextTimer() const;

private:
    friend class ClockTimer;
    struct Entry {
        QPointer<ClockTimer> timer;
        qint64 deadline;
        quint64 seq;
    };
    void schedule(ClockTimer *timer, qint64 deadline);
    void unschedule(ClockTimer *timer);

    QDateTime m_wallStart;
    qint64 m_elapsedMs = 0;
    quint64 m_seq = 0;
    QList<Entry> m_entries;
};

// Installs a VirtualClock for the life of this object.
class QV_APP_EXPORT ScopedVirtualClock {
public:
    ScopedVirtualClock() { Clock::setInstance(&clock); }
    ~ScopedVirtualClock() { Clock::setInstance(nullptr); }
    VirtualClock *operator->() { return &clock; }
    VirtualClock clock;
};

} // namespace qv
