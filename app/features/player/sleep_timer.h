#pragma once
// The player's sleep timer: the choices the sleep panel lists and the
// remaining time it prints.
#include "app_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <chrono>
#include <optional>

namespace qv {

// In the order the sleep panel lists them. endOfItem stops at the end of the
// playing film or episode; the others after 15, 30, 45 and 60 minutes.
enum class SleepTimerChoice { endOfItem, minutes15, minutes30, minutes45, minutes60 };

// How long a choice runs; none for endOfItem.
QV_APP_EXPORT std::optional<std::chrono::milliseconds> sleepTimerDuration(SleepTimerChoice choice);

// The armed sleep choice and, for a timed choice, when it fires.
struct QV_APP_EXPORT SleepState {
    SleepTimerChoice choice = SleepTimerChoice::endOfItem;
    std::optional<QDateTime> endsAt;

    bool operator==(const SleepState &) const = default;
};

// The time left until `endsAt`; none when nothing is armed, for endOfItem, or
// when the moment has passed.
QV_APP_EXPORT std::optional<std::chrono::milliseconds> sleepTimerRemaining(const std::optional<SleepState> &sleep,
                                                                         const QDateTime &now);
// "<whole minutes>m" with at least a minute left, else "<whole seconds>s".
QV_APP_EXPORT QString formatSleepRemaining(std::chrono::milliseconds remaining);

} // namespace qv
