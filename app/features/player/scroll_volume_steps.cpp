/*
 * Keeps scroll distance between calls and pays it out as whole volume steps.
 */
#include "scroll_volume_steps.h"

#include <cmath>

namespace qv {

int ScrollVolumeSteps::add(double dy)
{
    if (dy == 0)
        return 0;
    if (m_acc != 0 && (m_acc < 0) != (dy < 0))
        m_acc = 0;
    if (std::abs(dy) >= 30) {
        m_acc = 0;
        return dy > 0 ? -1 : 1;
    }
    m_acc += dy;
    // Truncation works toward zero in both directions: 45 pending plus 20 gives one step and
    // leaves 15.
    const double q = std::trunc(m_acc / 50.0);
    m_acc -= q * 50.0;
    return -int(q);
}

double wheelDeltaY(double pixelDy, double angleDy)
{
    // Qt reports scrolling down as a negative delta.
    if (pixelDy != 0)
        return -pixelDy;
    return -angleDy / 120.0 * 30.0;
}

} // namespace qv
