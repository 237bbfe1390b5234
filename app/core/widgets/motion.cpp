/*
 * Animates scale and progress values for QML from elapsed time instead of counted frames, so a
 * late tick skips ahead and does not lengthen the run. A setter or a reduced-motion change starts,
 * redirects or stops a run and notes its start time; each tick then calls sample, which computes
 * the value for the current moment and emits only real changes. Press and pop runs arm the tick
 * again for every frame until they end, while the shimmer repeats until it is switched off.
 * Whether a motion is running is read from its tick, so runningChanged accompanies the starts and
 * stops.
 */
#include "motion.h"

#include "app_motion.h"
#include "clock.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

ClockTimer *makeTick(QObject *owner)
{
    auto *tick = new ClockTimer(owner);
    tick->setInterval(kFrameMs);
    return tick;
}

qint64 nowMs()
{
    return Clock::instance().monotonicMs();
}

// The wait until the next frame: one frame, or less so that the last frame
// falls exactly on the end of the run.
qint64 nextFrameMs(qint64 endMs)
{
    // In a 130 ms run sampled at 128 ms the wait is 2 ms instead of 16. The lower bound of 1 keeps
    // an overdue end from giving a zero or negative wait.
    return std::clamp<qint64>(endMs - nowMs(), 1, kFrameMs);
}

bool reduced()
{
    return AppMotion::instance()->reducedMotion();
}

} // namespace

// The curve is parametric: t is an x coordinate, so the parameter s with x(s) = t is searched
// first and y(s) is the eased value. Both ends return exactly 0 and 1, which lets runs settle
// without rounding errors.
double CubicCurve::transform(double t) const
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * a * u * u * s + 3 * b * u * s * s + s * s * s;
    };
    // x(s) is monotone on [0, 1] for control x values within [0, 1]: bisect.
    double lo = 0, hi = 1, s = t;
    // The 60 halvings are only a cap; the search stops once x is within 1e-9 of t.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        const double x = bez(x1, x2, s);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? lo : hi) = s;
    }
    return bez(y1, y2, s);
}

// --- PressMotion ---------------------------------------------------------

PressMotion::PressMotion(QObject *parent)
    : QObject(parent)
    , m_tick(makeTick(this))
{
    connect(m_tick, &ClockTimer::timeout, this, &PressMotion::sample);
    // Switching reduced motion on during a press sends the scale back to 1, and switching it off
    // shrinks it again if still pressed.
    connect(AppMotion::instance(), &AppMotion::reducedMotionChanged, this, &PressMotion::retarget);
}

bool PressMotion::running() const
{
    return m_tick->isActive();
}

double PressMotion::target() const
{
    return m_pressed && !reduced() ? m_pressedScale : 1.0;
}

void PressMotion::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    Q_EMIT pressedChanged();
    retarget();
}

void PressMotion::setPressedScale(double s)
{
    if (m_pressedScale == s)
        return;
    m_pressedScale = s;
    Q_EMIT pressedScaleChanged();
    retarget();
}

void PressMotion::retarget()
{
    const double to = target();
    // Nothing to do when a run is already heading for this target or the scale rests on it;
    // restarting would only stretch the run.
    if (to == m_to && (running() || m_scale == to))
        return;
    // Starts from the scale last shown, so a release in mid-press turns round without a jump and
    // takes the full 130 ms.
    m_from = m_scale;
    m_to = to;
    m_startMs = nowMs();
    const bool wasRunning = running();
    // Happens when a press is released before its first tick: the scale is still 1 and the target
    // is 1 again, so there is nothing to animate.
    if (m_from == m_to) {
        m_tick->stop();
    } else {
        m_tick->start(std::min(kFrameMs, kDurationMs));
    }
    if (wasRunning != running())
        Q_EMIT runningChanged();
}

void PressMotion::sample()
{
    if (!running())
        return;
    const double f = std::clamp(double(nowMs() - m_startMs) / kDurationMs, 0.0, 1.0);
    // The last frame takes the target itself, so that the comparison with m_to in retarget holds
    // exactly at rest.
    const double s = f >= 1 ? m_to : m_from + (m_to - m_from) * kPressCurve.transform(f);
    if (s != m_scale) {
        m_scale = s;
        Q_EMIT scaleChanged();
    }
    if (f >= 1) {
        m_tick->stop();
        Q_EMIT runningChanged();
    } else {
        m_tick->start(nextFrameMs(m_startMs + kDurationMs));
    }
}

// --- PopMotion -----------------------------------------------------------

PopMotion::PopMotion(QObject *parent)
    : QObject(parent)
    , m_tick(makeTick(this))
{
    connect(m_tick, &ClockTimer::timeout, this, &PopMotion::sample);
}

bool PopMotion::running() const
{
    return m_tick->isActive();
}

void PopMotion::componentComplete()
{
    // classBegin clears this flag, so values set while QML builds the object are stored without
    // animating. An object created from C++ never gets that call and animates from its first
    // change.
    m_complete = true;
    // The starting value shows at rest, without a pop.
    m_t = m_value ? 1 : 0;
    m_lastProgress = 1;
    Q_EMIT tChanged();
}

void PopMotion::setAmount(double amount)
{
    if (m_amount == amount)
        return;
    m_amount = amount;
    Q_EMIT amountChanged();
}

void PopMotion::setDuration(int ms)
{
    if (m_duration == ms)
        return;
    // A negative duration becomes 0, which makes setValue jump straight to the end state.
    m_duration = std::max(0, ms);
    Q_EMIT durationChanged();
}

void PopMotion::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    if (!m_complete)
        return;

    const double target = value ? 1 : 0;
    // Jumps to the end state and drops any run in progress, including the scale carried over from
    // an earlier flip.
    if (reduced() || m_duration == 0) {
        const bool wasRunning = running();
        m_tick->stop();
        m_carriedScale.reset();
        m_t = target;
        m_lastProgress = 1;
        Q_EMIT tChanged();
        if (m_scale != 1.0) {
            m_scale = 1.0;
            Q_EMIT scaleChanged();
        }
        if (wasRunning)
            Q_EMIT runningChanged();
        return;
    }

    // A flip away from rest carries the scale and progress shown right now.
    if (std::abs(m_scale - 1.0) >= 0.0005) {
        m_carriedScale = m_scale;
        m_carriedProgress = m_lastProgress;
    } else {
        m_carriedScale.reset();
        m_carriedProgress = 0;
    }
    // The new run starts at the current t but lasts the full duration, however short the remaining
    // way is.
    m_runFrom = m_t;
    m_startMs = nowMs();
    const bool wasRunning = running();
    m_tick->start(nextFrameMs(m_startMs + m_duration));
    if (!wasRunning)
        Q_EMIT runningChanged();
}

// Derives the scale from t. p counts from the state being left to the one being entered, whichever
// way t moves.
void PopMotion::apply(double t)
{
    const double p = m_value ? t : 1 - t;
    const double e = kEaseOutCubic.transform(p);
    const double a = m_value ? m_amount : -m_amount / 2;
    // 4e(1 - e) is 0 at both ends and 1 at e = 0.5, so an amount of 0.09 peaks at 1.09 when
    // switching on and dips to 0.955 when switching off.
    double scale = 1 + 4 * e * (1 - e) * a;
    if (m_carriedScale) {
        // The weight of the carried scale falls from 1 to 0 over the rest of the run. Switching
        // off at t = 0.4 carries a progress of 0.4 and starts at p = 0.6: (1 - 0.6) / 0.4 = 1, so
        // the scale does not jump. At p = 0.8 the weight is 0.5.
        const double w = m_carriedProgress > 0.0005
            ? std::clamp((1 - p) / m_carriedProgress, 0.0, 1.0)
            : 0.0;
        scale = scale + (*m_carriedScale - scale) * w;
        if (w == 0)
            m_carriedScale.reset();
    }
    m_lastProgress = p;
    if (t != m_t) {
        m_t = t;
        Q_EMIT tChanged();
    }
    if (scale != m_scale) {
        m_scale = scale;
        Q_EMIT scaleChanged();
    }
}

void PopMotion::sample()
{
    if (!running())
        return;
    const double target = m_value ? 1 : 0;
    const double f = std::clamp(double(nowMs() - m_startMs) / m_duration, 0.0, 1.0);
    const double t = f >= 1 ? target : m_runFrom + (target - m_runFrom) * f;
    apply(t);
    if (f >= 1) {
        m_tick->stop();
        m_carriedScale.reset();
        Q_EMIT runningChanged();
    } else {
        m_tick->start(nextFrameMs(m_startMs + m_duration));
    }
}

// --- ShimmerMotion -------------------------------------------------------

ShimmerMotion::ShimmerMotion(QObject *parent)
    : QObject(parent)
    , m_tick(makeTick(this))
{
    connect(m_tick, &ClockTimer::timeout, this, &ShimmerMotion::sample);
    connect(AppMotion::instance(), &AppMotion::reducedMotionChanged, this, &ShimmerMotion::update);
    // m_active starts as true, so the sweep begins on construction unless motion is reduced.
    update();
}

bool ShimmerMotion::running() const
{
    return m_tick->isActive();
}

void ShimmerMotion::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    update();
}

void ShimmerMotion::setPeriod(int ms)
{
    // A period of 0 or less is ignored, because sample divides by it and takes a remainder.
    if (m_period == ms || ms <= 0)
        return;
    m_period = ms;
    Q_EMIT periodChanged();
}

void ShimmerMotion::update()
{
    const bool shouldRun = m_active && !reduced();
    if (shouldRun == running())
        return;
    if (shouldRun) {
        m_startMs = nowMs();
        m_tick->start();
    } else {
        m_tick->stop();
    }
    // Starting and stopping both rewind t, so a sweep never resumes halfway and an idle one rests
    // at 0.
    if (m_t != 0) {
        m_t = 0;
        Q_EMIT tChanged();
    }
    Q_EMIT runningChanged();
}

void ShimmerMotion::sample()
{
    if (!running())
        return;
    const qint64 elapsed = nowMs() - m_startMs;
    // The remainder makes the sweep repeat: 3500 ms with a period of 1400 leaves 700, so t is 0.5.
    // It wraps to 0 without ever reaching 1.
    const double t = double(elapsed % m_period) / m_period;
    if (t != m_t) {
        m_t = t;
        Q_EMIT tChanged();
    }
}

} // namespace qv
