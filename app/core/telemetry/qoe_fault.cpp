#include "qoe_fault.h"

#include "clock.h"
#include "error_box.h"
#include "scrub.h"

#include <QtCore/QHash>

namespace qv {

namespace {
// Fault key -> monotonic time of its last report. Entries are never removed:
// the set of keys is small (area, code and a scrubbed detail).
QHash<QString, qint64> &lastByKey()
{
    static QHash<QString, qint64> map;
    return map;
}
} // namespace

QString QoeFault::describe(const QString &code, const QString &detail)
{
    if (detail.isEmpty())
        return code;
    return code + QLatin1String(" (") + detail + QLatin1Char(')');
}

void QoeFault::record(const QString &code, const QString &area, const QString &detail)
{
    try {
        const QString scrubbed = detail.isEmpty() ? QString() : scrubSecrets(detail);
        QString key = area + QLatin1Char('/') + code;
        if (!scrubbed.isEmpty())
            key += QLatin1Char('/') + scrubbed;

        const qint64 now = Clock::instance().monotonicMs();
        auto &map = lastByKey();
        const auto it = map.constFind(key);
        if (it != map.constEnd() && now - it.value() < kThrottleMs)
            return;
        map.insert(key, now);
        ErrorBox::record(describe(code, scrubbed), QLatin1String("qoe/") + area, ErrorBox::Warning);
    } catch (...) {
        // Telemetry never disturbs its caller.
    }
}

QString QoeFault::retryAfterClass(std::optional<qint64> retryAfterMs)
{
    if (!retryAfterMs)
        return QStringLiteral("retry_after=none");
    const qint64 seconds = *retryAfterMs / 1000;
    if (seconds <= 30)
        return QStringLiteral("retry_after=short");
    if (seconds <= 300)
        return QStringLiteral("retry_after=medium");
    return QStringLiteral("retry_after=long");
}

void QoeFault::resetForTest() { lastByKey().clear(); }

} // namespace qv
