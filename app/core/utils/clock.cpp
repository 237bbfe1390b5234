/*
 * Supplies wall time, monotonic time and timers that run either on a QTimer or on a VirtualClock's
 * list of entries. ClockTimer::start() picks between them by the clock installed at that moment,
 * and installing another clock later does not move a running timer. Virtual entries fire from
 * VirtualClock::advance(), which steps from deadline to deadline and calls fireFromVirtual().
 */
#include "clock.h"
#include "virtual_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qv {

namespace {
Clock *g_override = nullptr;

Clock &systemClock()
{
    static Clock clock;
    return clock;
}

QElapsedTimer &monotonicBase()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTimeUtc(); }

qint64 Clock::monotonicMs() const { return monotonicBase().elapsed(); }

Clock &Clock::instance() { return g_override ? *g_override : systemClock(); }

void Clock::setInstance(Clock *clock) { g_override = clock; }

ClockTimer::ClockTimer(QObject *parent) : QObject(parent) {}

ClockTimer::~ClockTimer() { stop(); }

void ClockTimer::start(qint64 ms)
{
    // Drops any earlier schedule first, so a restart leaves one pending fire even when the
    // installed clock has changed since.
    stop();
    m_intervalMs = std::max<qint64>(0, ms);
    m_active = true;
    if (VirtualClock *v = Clock::instance().asVirtual()) {
        m_virtual = v;
        v->schedule(this, v->monotonicMs() + m_intervalMs);
        return;
    }
    if (!m_real) {
        m_real = new QTimer(this);
        m_real->setTimerType(Qt::PreciseTimer);
        connect(m_real, &QTimer::timeout, this, [this] {
            // Cleared before the signal, so a slot sees a finished single shot and can start it
            // again without the flag being overwritten afterwards.
            if (m_singleShot)
                m_active = false;
            Q_EMIT timeout();
        });
    }
    m_real->setSingleShot(m_singleShot);
    // QTimer takes an int here, so longer waits are capped at its maximum, about 24.8 days.
    m_real->start(int(std::min<qint64>(m_intervalMs, std::numeric_limits<int>::max())));
}

void ClockTimer::stop()
{
    m_active = false;
    if (m_real)
        m_real->stop();
    if (m_virtual) {
        m_virtual->unschedule(this);
        m_virtual = nullptr;
    }
}

void ClockTimer::fireFromVirtual()
{
    if (m_singleShot) {
        m_active = false;
        m_virtual = nullptr;
    } else if (m_virtual) {
        // Scheduled again before the signal, so a slot can still cancel the repeat with stop().
        // The minimum of 1 ms keeps a zero interval from falling due at the same instant for ever,
        // which would trap advance() in its loop.
        m_virtual->schedule(this, m_virtual->monotonicMs() + std::max<qint64>(1, m_intervalMs));
    }
    Q_EMIT timeout();
}

ClockTimer *singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    auto *timer = new ClockTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, context, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
    return timer;
}

QCoro::Task<> sleepFor(qint64 ms)
{
    if (ms <= 0)
        co_return;
    ClockTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &ClockTimer::timeout);
}

// ---- VirtualClock ----

VirtualClock::VirtualClock(QDateTime start) : m_wallStart(std::move(start)) {}

VirtualClock::~VirtualClock()
{
    const auto entries = m_entries;
    m_entries.clear();
    // Timers may outlive this clock; clearing their back pointer keeps a later stop() from calling
    // into it.
    for (const Entry &e : entries) {
        if (e.timer) {
            e.timer->m_virtual = nullptr;
            e.timer->m_active = false;
        }
    }
    if (Clock::instance().asVirtual() == this)
        Clock::setInstance(nullptr);
}

QDateTime VirtualClock::now() const { return m_wallStart.addMSecs(m_elapsedMs); }

// Shifts the start, not the elapsed time, so wall time jumps while monotonic time and pending
// deadlines stay put.
void VirtualClock::setNow(const QDateTime &now) { m_wallStart = now.addMSecs(-m_elapsedMs); }

qint64 VirtualClock::msToNextTimer() const
{
    qint64 next = -1;
    for (const Entry &e : m_entries) {
        if (e.timer && (next < 0 || e.deadline - m_elapsedMs < next))
            next = e.deadline - m_elapsedMs;
    }
    return next;
}

void VirtualClock::schedule(ClockTimer *timer, qint64 deadline)
{
    // Keeps one entry per timer; the new sequence number puts it behind others with the same
    // deadline.
    unschedule(timer);
    m_entries.append(Entry{timer, deadline, ++m_seq});
}

void VirtualClock::unschedule(ClockTimer *timer)
{
    m_entries.removeIf([timer](const Entry &e) { return e.timer == timer || e.timer.isNull(); });
}

// Queued continuations may post further events; deliver those too, a few
// rounds deep, so that a chain of resumed coroutines settles at this instant.
static void deliverPostedEvents()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + std::max<qint64>(0, ms);
    deliverPostedEvents();
    for (;;) {
        m_entries.removeIf([](const Entry &e) { return e.timer.isNull(); });
        auto due = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.seq < b.seq;
        });
        if (due == m_entries.end() || due->deadline > target)
            break;
        QPointer<ClockTimer> timer = due->timer;
        // Time reaches the deadline before the timer fires, so repeats count from there: a 100 ms
        // timer started at 0 fires at 100, 200 and 300 during advance(350), and time ends at 350.
        m_elapsedMs = std::max(m_elapsedMs, due->deadline);
        // Erased before firing, because slots may schedule timers and so invalidate the iterator.
        m_entries.erase(due);
        if (timer)
            timer->fireFromVirtual();
        deliverPostedEvents();
    }
    m_elapsedMs = target;
}

} // namespace qv
