#pragma once
// The player's clock texts and seek arithmetic, shared by the overlay
// controls, the keyboard layer and the picture-in-picture controls. Times are
// seconds with microsecond resolution, as the player reports them.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

// m:ss below one hour, h:mm:ss from one hour (0:00, 1:05, 59:59, 1:02:05).
// Whole seconds count; a negative time reads as 0:00.
QV_APP_EXPORT QString formatClock(double seconds);

// "+" or "-", then the magnitude: "12s" up to 59 s, else formatClock
// ("+0s", "-59s", "+1:00", "-2:30").
QV_APP_EXPORT QString signedDelta(double seconds);

// The target of a relative seek: pending (or the position when nothing is
// pending) plus seconds, kept within 0 and the duration.
QV_APP_EXPORT double chainedSeekTarget(std::optional<double> pending, double position, double seconds,
                                       double duration);

// A time rounded to the nearest microsecond.
QV_APP_EXPORT double roundToMicros(double seconds);

// The speed as the controls write it: 2x, 1.5x, 1.25x, 0.75x.
QV_APP_EXPORT QString rateLabel(double rate);
// Within 0.01 of 1.0.
QV_APP_EXPORT bool isNormalRate(double rate);

} // namespace qv
