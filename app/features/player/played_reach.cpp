#include "played_reach.h"

#include <algorithm>

namespace qv {

using namespace std::chrono_literals;

namespace {
// Two position events further apart than this are a jump, not playing.
constexpr PlaybackTime maxContinuousStep = 2s;
} // namespace

void PlayedReach::observe(PlaybackTime position)
{
    const std::optional<PlaybackTime> previous = m_last;
    m_last = position;
    if (!previous)
        return;
    const PlaybackTime step = position - *previous;
    if (step > PlaybackTime::zero() && step <= maxContinuousStep) {
        m_credible = position;
        m_furthest = std::max(m_furthest, position);
    }
}

void PlayedReach::seekedTo(PlaybackTime position)
{
    if (position > PlaybackTime::zero())
        m_credible = position;
}

bool PlayedReach::reachedEnd(PlaybackTime duration) const
{
    if (duration <= PlaybackTime::zero() || m_furthest == PlaybackTime::zero())
        return false;
    // A tenth of the duration, in whole seconds, kept within 5 s and 90 s.
    const long long tenth = std::chrono::duration_cast<std::chrono::seconds>(duration).count() / 10;
    const std::chrono::seconds tolerance(std::max<long long>(5, std::min<long long>(90, tenth)));
    return duration - m_furthest <= tolerance;
}

void PlayedReach::reset()
{
    *this = PlayedReach();
}

} // namespace qv
