#pragma once
// Readings of libmpv's texts and the waits of the recovery paths, free of
// any player state.
#include "app_export.h"

#include <QtCore/QString>

#include <chrono>
#include <optional>

namespace qv {

// The "avsync" property as a number of seconds; none when empty, unreadable,
// not a number or infinite.
QV_APP_EXPORT std::optional<double> parseAvSync(const QString &text);
// libmpv could not decode the video.
QV_APP_EXPORT bool mpvErrorLooksLikeVideoDecoderFailure(const QString &text);
// libmpv could not reach the host.
QV_APP_EXPORT bool mpvErrorIsNetwork(const QString &text);
// libmpv will not play the media at all.
QV_APP_EXPORT bool mpvErrorLooksFatal(const QString &text);

// The wait before one more claim of a quality switch: only for a 429 whose
// retry-after is absent or at most 3 s; the larger of 600 ms plus up to
// 250 ms (random in [0, 1)) and the retry-after.
QV_APP_EXPORT std::optional<std::chrono::milliseconds>
claimRetryDelay(int status, std::optional<std::chrono::milliseconds> retryAfter, double random);

} // namespace qv
