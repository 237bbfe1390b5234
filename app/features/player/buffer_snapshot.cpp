/*
 * Turns raw player times into a snapshot and derives from it the seconds ahead, the readiness and
 * the labels. Values that cannot be shown come back as no value, so callers can leave a part out.
 */
#include "buffer_snapshot.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr double bytesPerMiB = 1048576.0;
constexpr double bytesPerKiB = 1024.0;
constexpr double fullyReadySeconds = 10.0;
} // namespace

BufferSnapshot BufferSnapshot::fromSeconds(double position, double buffer, double duration,
                                           bool playing)
{
    return {playbackTime(position), playbackTime(buffer), playbackTime(duration), playing};
}

double BufferSnapshot::ahead() const
{
    // The cast drops fractions of a millisecond; a buffer end behind the position counts as 0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(buffer - position).count();
    return ms <= 0 ? 0.0 : static_cast<double>(ms) / 1000.0;
}

double BufferSnapshot::readiness() const
{
    return std::clamp(ahead() / fullyReadySeconds, 0.0, 1.0);
}

bool BufferSnapshot::measured() const
{
    return duration > PlaybackTime::zero() && buffer > PlaybackTime::zero();
}

std::optional<QString> bufferBytesLabel(const BufferSnapshot &snapshot,
                                        std::optional<qint64> totalBytes)
{
    if (!snapshot.measured() || !totalBytes || *totalBytes < 1)
        return std::nullopt;
    // measured() has ensured a duration above zero for this division. With 20 s ahead of 200 s and
    // 1048576000 bytes, the share is 0.1 and the label says 100.0 MB.
    const double share = std::clamp(snapshot.ahead() / playbackSeconds(snapshot.duration), 0.0, 1.0);
    const double mib = static_cast<double>(*totalBytes) * share / bytesPerMiB;
    return QStringLiteral("≈ %1 MB buffered").arg(QString::number(mib, 'f', 1));
}

std::optional<double> parseCacheSpeed(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QString> bufferSpeedLabel(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond) || *bytesPerSecond <= 0)
        return std::nullopt;
    const double value = *bytesPerSecond;
    // 1572864 gives "1.5 MB/s", 512000 gives "500 KB/s".
    if (value >= bytesPerMiB)
        return QString::number(value / bytesPerMiB, 'f', 1) + QStringLiteral(" MB/s");
    return QString::number(value / bytesPerKiB, 'f', 0) + QStringLiteral(" KB/s");
}

} // namespace qv
