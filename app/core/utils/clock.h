#pragma once
// The clock seam: wall time, monotonic time and timers. Production code asks
// Clock::instance() for the time and uses ClockTimer / qv::singleShot /
// qv::sleepFor for waits, so that tests can install a VirtualClock and
// advance time instead of sleeping.
#include "app_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>

class QTimer;

namespace qv {

class VirtualClock;

class QV_APP_EXPORT Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, UTC.
    virtual QDateTime now() const;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds on a monotonic clock (only differences are meaningful).
    virtual qint64 monotonicMs() const;

    virtual VirtualClock *asVirtual() { return nullptr; }

    static Clock &instance();
    // Installs a clock for the whole process; nullptr restores the system clock.
    // The caller keeps ownership.
    static void setInstance(Clock *clock);
};

// A timer that follows Clock::instance(): a QTimer on the system clock, a
// scheduled entry on a VirtualClock. Which one is decided at start().
class QV_APP_EXPORT ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(qint64 ms) { m_intervalMs = ms; }
    qint64 interval() const { return m_intervalMs; }

    void start(qint64 ms);
    void start() { start(m_intervalMs); }
    void stop();
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void timeout();

private:
    friend class VirtualClock;
    void fireFromVirtual();

    qint64 m_intervalMs = 0;
    bool m_singleShot = false;
    bool m_active = false;
    QTimer *m_real = nullptr;
    VirtualClock *m_virtual = nullptr;
};

// Runs fn once after ms on the current clock; nothing runs when context is
// destroyed first. Returns the timer (a child of context) so callers may stop it.
QV_APP_EXPORT ClockTimer *singleShot(qint64 ms, QObject *context, std::function<void()> fn);

// Completes after ms on the current clock (at once for ms <= 0).
QV_APP_EXPORT QCoro::Task<> sleepFor(qint64 ms);

} // namespace qv
