#pragma once
// Frozen playback and a dead stream buffer, judged from the player's state on
// each four-second watchdog tick. Holds a few counters, reads only its
// arguments and never fails; the session engine carries out what it answers.
#include "app_export.h"
#include "playback_time.h"

namespace qv {

enum class StallAction { none, retrySoftware, giveUp, reconnect, lostConnection };

class QV_APP_EXPORT StallMonitor {
public:
    // Seconds each tick stands for.
    static constexpr int tickSeconds = 4;

    StallAction tick(PlaybackTime buffer, PlaybackTime duration, bool playing,
                     PlaybackTime position, bool isStream);
    // The stream ended before its duration: reconnect once, then give the
    // connection up as lost.
    StallAction deadEnd(PlaybackTime position);
    void reset();
    void markSoftwareTried();

    PlaybackTime lastPosition() const { return m_lastPosition; }
    int frozenSeconds() const { return m_frozenSeconds; }
    bool softwareTried() const { return m_softwareTried; }
    bool gaveUp() const { return m_gaveUp; }
    int deadBufferSeconds() const { return m_deadBufferSeconds; }
    PlaybackTime lastBufferEnd() const { return m_lastBufferEnd; }
    bool reconnected() const { return m_reconnected; }
    PlaybackTime reconnectedAt() const { return m_reconnectedAt; }

private:
    StallAction reconnectOrLost(PlaybackTime position);

    PlaybackTime m_lastPosition = std::chrono::seconds(-1);
    int m_frozenSeconds = 0;
    bool m_softwareTried = false;
    bool m_gaveUp = false;
    int m_deadBufferSeconds = 0;
    PlaybackTime m_lastBufferEnd = std::chrono::seconds(-1);
    bool m_reconnected = false;
    PlaybackTime m_reconnectedAt = PlaybackTime::zero();
};

} // namespace qv
