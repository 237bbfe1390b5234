/*
 * Formats playback times and rates as text and computes clamped seek targets. The functions hold
 * no state, and the signed text hands longer spans to the clock text.
 */
#include "seek_math.h"

#include <cmath>

namespace qv {

QString formatClock(double seconds)
{
    // The small nudge absorbs floating-point error: 64.99999995 reads as 1:05, not 1:04.
    const qint64 whole = seconds > 0 ? qint64(std::floor(seconds + 1e-7)) : 0;
    const qint64 h = whole / 3600;
    const qint64 m = (whole / 60) % 60;
    const qint64 s = whole % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString signedDelta(double seconds)
{
    const QString sign = seconds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const double magnitude = std::abs(seconds);
    // Uses the same nudge as formatClock, so both switch to minutes at the same moment.
    const qint64 whole = qint64(std::floor(magnitude + 1e-7));
    if (whole > 59)
        return sign + formatClock(magnitude);
    return sign + QString::number(whole) + QLatin1Char('s');
}

double chainedSeekTarget(std::optional<double> pending, double position, double seconds, double duration)
{
    const double sum = pending.value_or(position) + seconds;
    if (sum < 0)
        return 0;
    if (sum > duration)
        return duration;
    return sum;
}

double roundToMicros(double seconds)
{
    return std::round(seconds * 1e6) / 1e6;
}

QString rateLabel(double rate)
{
    QString text = QString::number(rate, 'f', 2);
    // Two decimals are trimmed: "2.00" loses the point and both zeros, "1.50" loses one zero, and
    // "1.25" stays.
    if (text.endsWith(QLatin1String("00")))
        text.chop(3);
    else if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text + QLatin1Char('x');
}

bool isNormalRate(double rate)
{
    return std::abs(rate - 1.0) < 0.01;
}

} // namespace qv
