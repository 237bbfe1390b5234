#include "av_sync_decision.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr double ignoredBelow = 0.08;
constexpr double reseekFrom = 1.0;
constexpr double maxStep = 0.25;
constexpr double maxCorrection = 1.0;
constexpr double smallestStep = 0.01;
} // namespace

AvSyncDecision decideAvSync(bool buffering, bool playing, double currentCorrection, double avsync)
{
    if (!playing || buffering)
        return {};
    // A reading that is not a number says nothing about drift, and must never
    // reach the player as an audio delay.
    if (std::isnan(avsync) || std::isnan(currentCorrection))
        return {};
    if (std::abs(avsync) < ignoredBelow)
        return {};
    if (std::abs(avsync) >= reseekFrom)
        return {AvSyncAction::reseek, 0.0};
    const double target = std::clamp(std::clamp(avsync, -maxStep, maxStep) + currentCorrection,
                                     -maxCorrection, maxCorrection);
    const double step = target - currentCorrection;
    if (step == 0.0 || std::abs(step) < smallestStep)
        return {};
    return {AvSyncAction::nudge, target};
}

} // namespace qv
