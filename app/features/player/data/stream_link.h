#pragma once
// Small rules about a stream link used by the session engine.
#include "app_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <chrono>

namespace qv {

// Wait before the next renewal attempt after `failures` failed renewals in a
// row: 20, 40, 80, 160, then 300 seconds.
QV_APP_EXPORT std::chrono::seconds renewRetryDelay(int failures);
// A link that expires within two minutes (or already has) is lapsing.
QV_APP_EXPORT bool streamLinkLapsing(const QDateTime &expiresAt, const QDateTime &now);
// Whether the media engine's error says the link was refused (HTTP 403).
QV_APP_EXPORT bool mpvErrorIsForbidden(const QString &message);

} // namespace qv
