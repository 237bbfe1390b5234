/*
 * Stateless readings of libmpv's texts and one retry wait. The three message tests look for fixed
 * fragments in a lower-cased copy and do not exclude each other: a text with both "failed to open"
 * and "connection refused" passes as network and as fatal, so the order in which a caller asks
 * matters.
 */
#include "playback_recovery_rules.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::optional<double> parseAvSync(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool mpvErrorLooksLikeVideoDecoderFailure(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(QLatin1String("could not open codec")) || t.contains(QLatin1String("failed to initialize a decoder"))
        || t.contains(QLatin1String("could not initialize video decoder"));
}

bool mpvErrorIsNetwork(const QString &text)
{
    const QString t = text.toLower();
    // The "tcp:" prefix counts only at the start of the text, the other fragments anywhere.
    return t.startsWith(QLatin1String("tcp:")) || t.contains(QLatin1String("failed to resolve hostname"))
        || t.contains(QLatin1String("connection timed out")) || t.contains(QLatin1String("connection refused"))
        || t.contains(QLatin1String("network is unreachable"));
}

bool mpvErrorLooksFatal(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(QLatin1String("failed to open")) || t.contains(QLatin1String("cannot open file"))
        || t.contains(QLatin1String("failed to recognize file format"))
        || t.contains(QLatin1String("no video or audio streams selected"))
        || t.contains(QLatin1String("not on whitelist"));
}

std::optional<std::chrono::milliseconds>
claimRetryDelay(int status, std::optional<std::chrono::milliseconds> retryAfter, double random)
{
    if (status != 429)
        return std::nullopt;
    // A longer wait is refused, not shortened; exactly 3 s still passes.
    if (retryAfter && *retryAfter > std::chrono::seconds(3))
        return std::nullopt;
    // A random of 0.5 gives 725 ms, which a retry-after of 2 s overrides.
    const auto jitter = std::chrono::milliseconds(600 + qint64(std::llround(250.0 * std::clamp(random, 0.0, 1.0))));
    return std::max(jitter, retryAfter.value_or(std::chrono::milliseconds(0)));
}

} // namespace qv
