#pragma once
// Which layers the player screen draws over its black page.
#include "app_export.h"

namespace qv {

struct PlayerScreenLayers {
    bool spinner = false;
    bool errorPanel = false;
    bool retry = false;
    bool picture = false;
    bool bufferReadout = false;
    bool controls = false;
    bool prompt = false;
    bool pipControls = false;

    bool operator==(const PlayerScreenLayers &) const = default;
};

// started: the session opened its first file; error: a failure is shown;
// floating: the window is in the picture-in-picture mode; prompt: the
// next-episode prompt is up; local: a downloaded file plays.
QV_APP_EXPORT PlayerScreenLayers playerScreenLayers(bool started, bool error, bool retryable, bool floating,
                                                    bool prompt, bool local);

} // namespace qv
