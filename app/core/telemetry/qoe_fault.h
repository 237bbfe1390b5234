#pragma once
// Playback-quality (and start-up) problems, reported to the error box as
// warnings. A fault recurring every few seconds gives one report per two
// minutes; links and long tokens are scrubbed out of the detail first.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

class QV_APP_EXPORT QoeFault {
public:
    // Reports fault `code` of `area` ("player", "download", "startup"). An
    // empty detail counts as none. Never fails, never waits.
    static void record(const QString &code, const QString &area, const QString &detail = {});

    // "retry_after=none|short|medium|long" for a retry-after duration in ms.
    static QString retryAfterClass(std::optional<qint64> retryAfterMs);

    // The text sent for a fault: the code, or "<code> (<detail>)".
    static QString describe(const QString &code, const QString &detail);

    // Forgets the throttle (tests that simulate a fresh process).
    static void resetForTest();

    static constexpr qint64 kThrottleMs = 120000;
};

} // namespace qv
