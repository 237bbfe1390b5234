/*
 * Maps a sleep choice to its length, and an armed end time to the time left and its text. The
 * caller passes the current time in, so nothing here reads a clock.
 */
#include "sleep_timer.h"

#include <algorithm>

namespace qv {

std::optional<std::chrono::milliseconds> sleepTimerDuration(SleepTimerChoice choice)
{
    switch (choice) {
    case SleepTimerChoice::endOfItem:
        return std::nullopt;
    case SleepTimerChoice::minutes15:
        return std::chrono::minutes(15);
    case SleepTimerChoice::minutes30:
        return std::chrono::minutes(30);
    case SleepTimerChoice::minutes45:
        return std::chrono::minutes(45);
    case SleepTimerChoice::minutes60:
        return std::chrono::minutes(60);
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> sleepTimerRemaining(const std::optional<SleepState> &sleep,
                                                           const QDateTime &now)
{
    if (!sleep || !sleep->endsAt)
        return std::nullopt;
    const qint64 left = now.msecsTo(*sleep->endsAt);
    // The exact end moment already counts as passed, so a returned value is at least 1 ms.
    if (left <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(left);
}

QString formatSleepRemaining(std::chrono::milliseconds remaining)
{
    // Both divisions drop the remainder: 119,999 ms is 119 s and prints "1m", while 59,999 ms
    // prints "59s".
    const qint64 seconds = std::max<qint64>(0, remaining.count() / 1000);
    if (seconds >= 60)
        return QStringLiteral("%1m").arg(seconds / 60);
    return QStringLiteral("%1s").arg(seconds);
}

} // namespace qv
