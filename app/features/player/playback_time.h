#pragma once
// Playback positions, buffer ends and durations as exact whole microseconds,
// read from the player's seconds.
#include <chrono>
#include <cmath>

namespace qv {

using PlaybackTime = std::chrono::microseconds;

// Seconds as the player reports them; anything not finite reads as zero.
inline PlaybackTime playbackTime(double seconds)
{
    if (!std::isfinite(seconds))
        return PlaybackTime::zero();
    return PlaybackTime(std::llround(seconds * 1e6));
}

inline double playbackSeconds(PlaybackTime t)
{
    return static_cast<double>(t.count()) / 1e6;
}

} // namespace qv
