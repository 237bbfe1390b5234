/*
 * Pure rules that pace link renewals, judge expiry and spot a refusal in error text.
 */
#include "stream_link.h"

#include <algorithm>

namespace qv {

std::chrono::seconds renewRetryDelay(int failures)
{
    if (failures <= 1)
        return std::chrono::seconds(20);
    // Capping the exponent bounds the shift; 5 failures give 20 << 4 = 320, cut to 300.
    const int exponent = std::clamp(failures - 1, 0, 10);
    const qint64 seconds = qint64(20) << exponent;
    return std::chrono::seconds(seconds >= 300 ? 300 : seconds);
}

bool streamLinkLapsing(const QDateTime &expiresAt, const QDateTime &now)
{
    // msecsTo gives 0 for an invalid date, which counts as lapsing.
    return !(now.msecsTo(expiresAt) > 120'000);
}

bool mpvErrorIsForbidden(const QString &message)
{
    const QString t = message.toLower();
    return t.contains(QLatin1String("403"))
        && (t.contains(QLatin1String("forbidden")) || t.contains(QLatin1String("http error")));
}

} // namespace qv
