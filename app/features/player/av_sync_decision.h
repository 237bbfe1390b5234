#pragma once
// Audio drifting from video: small drift is corrected by nudging the audio
// delay a bounded step at a time, large drift by seeking again.
#include "app_export.h"

namespace qv {

enum class AvSyncAction { none, nudge, reseek };

struct AvSyncDecision {
    AvSyncAction action = AvSyncAction::none;
    // The audio delay to set, in seconds; 0.0 except for a nudge.
    double audioDelay = 0.0;
};

// currentCorrection: the audio delay set so far; avsync: the player's measured
// audio-video difference, both in seconds.
QV_APP_EXPORT AvSyncDecision decideAvSync(bool buffering, bool playing, double currentCorrection,
                                          double avsync);

} // namespace qv
