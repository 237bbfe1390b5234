/*
 * Counts unmoved watchdog ticks and answers which recovery to try. Each tick first rules out
 * pauses, unknown durations and movement, then sorts a standstill into waiting for data or a stuck
 * decoder, with a separate counter for each. A dead buffer leads to reconnecting, a stuck decoder
 * to software decoding and then to giving up, which silences the monitor until reset.
 */
#include "stall_monitor.h"

namespace qv {

using namespace std::chrono_literals;

namespace {
// Reached on the third unmoved tick (4, 8, 12).
constexpr int frozenLimitSeconds = 12;
// Not a multiple of four, so it trips on the eighth tick, at 32 seconds.
constexpr int deadBufferLimitSeconds = 30;
// A reconnect is remembered until playback has moved this far past it.
constexpr PlaybackTime reconnectMemory = 60s;
} // namespace

StallAction StallMonitor::tick(PlaybackTime buffer, PlaybackTime duration, bool playing,
                               PlaybackTime position, bool isStream)
{
    if (m_gaveUp)
        return StallAction::none;
    if (!playing) {
        m_frozenSeconds = 0;
        m_deadBufferSeconds = 0;
        m_lastPosition = position;
        return StallAction::none;
    }
    if (duration <= PlaybackTime::zero()) {
        m_frozenSeconds = 0;
        m_lastPosition = position;
        return StallAction::none;
    }
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_frozenSeconds = 0;
        m_deadBufferSeconds = 0;
        if (m_reconnected && position - m_reconnectedAt >= reconnectMemory)
            m_reconnected = false;
        return StallAction::none;
    }

    // The position stands still. A stream that has played up to its buffer end,
    // short of the end of the file, waits for data rather than for a decoder.
    const auto aheadMs = std::chrono::duration_cast<std::chrono::milliseconds>(buffer - position);
    if (isStream && buffer < duration - 1s && aheadMs.count() < 2000) {
        m_frozenSeconds = 0;
        // A buffer end that still moves means data is arriving, so the count starts again.
        if (buffer == m_lastBufferEnd) {
            m_deadBufferSeconds += tickSeconds;
            if (m_deadBufferSeconds >= deadBufferLimitSeconds) {
                m_deadBufferSeconds = 0;
                return reconnectOrLost(position);
            }
        } else {
            m_lastBufferEnd = buffer;
            m_deadBufferSeconds = 0;
        }
        return StallAction::none;
    }

    m_deadBufferSeconds = 0;
    m_frozenSeconds += tickSeconds;
    if (m_frozenSeconds < frozenLimitSeconds)
        return StallAction::none;
    m_frozenSeconds = 0;
    // The flag is set by markSoftwareTried, not here; until that call each further 12 frozen
    // seconds answers retrySoftware again.
    if (!m_softwareTried)
        return StallAction::retrySoftware;
    m_gaveUp = true;
    return StallAction::giveUp;
}

StallAction StallMonitor::deadEnd(PlaybackTime position)
{
    if (m_gaveUp)
        return StallAction::none;
    m_frozenSeconds = 0;
    m_deadBufferSeconds = 0;
    return reconnectOrLost(position);
}

StallAction StallMonitor::reconnectOrLost(PlaybackTime position)
{
    // A second failure before the first reconnect is forgotten counts as a lost connection.
    if (m_reconnected)
        return StallAction::lostConnection;
    m_reconnected = true;
    m_reconnectedAt = position;
    return StallAction::reconnect;
}

void StallMonitor::reset()
{
    *this = StallMonitor();
}

void StallMonitor::markSoftwareTried()
{
    m_softwareTried = true;
    m_frozenSeconds = 0;
    // A position of zero or more differs from this, so the next playing tick counts as movement.
    m_lastPosition = -1s;
}

} // namespace qv
