#pragma once
// Turns vertical scroll distance into whole volume steps: a wheel notch (30
// logical pixels or more in one event) is exactly one step; small trackpad
// deltas add up, one step per 50 pixels in one direction, and a change of
// direction drops the distance not yet used.
#include "app_export.h"

namespace qv {

class QV_APP_EXPORT ScrollVolumeSteps {
public:
    // dy: the event's vertical delta, positive when scrolling down. Answers
    // the signed number of steps, positive for louder.
    int add(double dy);
    double pending() const { return m_acc; }

private:
    double m_acc = 0;
};

// The vertical delta of a wheel event in logical pixels, positive when
// scrolling down: the pixel delta when the device gives one, else one notch
// (120 in angle units) as 30 pixels.
QV_APP_EXPORT double wheelDeltaY(double pixelDy, double angleDy);

} // namespace qv
