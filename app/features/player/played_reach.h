#pragma once
// How far playback really got: positions reached by continuous playing count,
// jumps do not, so that the end of a title is told from a jump to its end.
#include "app_export.h"
#include "playback_time.h"

#include <optional>

namespace qv {

class QV_APP_EXPORT PlayedReach {
public:
    // Every position event of the player.
    void observe(PlaybackTime position);
    // A seek the user or the engine made.
    void seekedTo(PlaybackTime position);
    // Whether continuous playing came within the end tolerance of the duration.
    bool reachedEnd(PlaybackTime duration) const;
    void reset();

    std::optional<PlaybackTime> last() const { return m_last; }
    PlaybackTime furthest() const { return m_furthest; }
    PlaybackTime credible() const { return m_credible; }

private:
    std::optional<PlaybackTime> m_last;
    PlaybackTime m_furthest = PlaybackTime::zero();
    PlaybackTime m_credible = PlaybackTime::zero();
};

} // namespace qv
