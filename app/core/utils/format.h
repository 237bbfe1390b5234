#pragma once
// Short texts for numbers shown on cards, title pages, stats and ratings, and
// the check that decides whether a link may be handed to the system to open.
// Pure functions: no state, never fail, English regardless of the locale.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

// "1,234,567"; "-9,876" for negative numbers.
QV_APP_EXPORT QString formatThousands(qint64 n);

// "45m", "1h", "1h 35m"; empty for none, zero and negative values.
QV_APP_EXPORT QString formatRuntime(std::optional<qint64> minutes);

// "999", "2k", "1000k", "1.1M"; none counts as 0.
QV_APP_EXPORT QString formatVotes(std::optional<qint64> n);

// "999", "1.2k", "1.23M", "10M".
QV_APP_EXPORT QString formatCompact(qint64 n);

// A size in binary units: "1023 B", "1.5 KB", "256 MB". With `decimals`
// below 0, one decimal below 100 of a unit and none from there (none for
// bytes); else that many decimals for every unit. Negative sizes count as 0.
QV_APP_EXPORT QString formatBytes(qint64 bytes, int decimals = -1);

// True when the text parses as a URL whose scheme is "https" or "tg" (any case).
QV_APP_EXPORT bool isLaunchableUrl(const QString &text);

} // namespace qv
