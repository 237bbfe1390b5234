/*
 * Adds up the time played without a picture over successive ticks and, past a limit, answers the
 * next fallback. The flags passed in choose the step, so software rendering or decoding has to be
 * reported as on before the following step can come.
 */
#include "picture_monitor.h"

namespace qv {

namespace {
constexpr qint64 afterDecoderErrorMs = 3000;
constexpr qint64 withoutErrorMs = 8000;
// A larger step between two ticks is a seek, not time played.
constexpr qint64 maxCountedStepMs = 30000;
} // namespace

PictureAction PictureMonitor::tick(bool decoderErrorSeen, bool hasPicture, bool playing,
                                   qint64 positionMs, bool softwareDecode, bool softwareRender,
                                   bool userPaused, std::optional<int> videoWidth)
{
    if (m_pictureSeen || m_gaveUp)
        return PictureAction::none;
    if (hasPicture) {
        m_pictureSeen = true;
        return PictureAction::none;
    }
    if (!playing || userPaused) {
        // Moving the mark while paused keeps a position change made meanwhile out of the total.
        m_lastMs = positionMs;
        return PictureAction::none;
    }
    if (m_lastMs >= 0) {
        const qint64 step = positionMs - m_lastMs;
        if (step > 0 && step <= maxCountedStepMs)
            m_noPictureMs += step;
    }
    m_lastMs = positionMs;

    // With 4000 ms counted, the first tick that reports a decoder error is already past its limit.
    const qint64 limit = decoderErrorSeen ? afterDecoderErrorMs : withoutErrorMs;
    if (m_noPictureMs < limit)
        return PictureAction::none;

    const PictureAction decodeStep =
        softwareDecode ? PictureAction::giveUp : PictureAction::retrySoftwareDecode;
    const bool hasWidth = videoWidth && *videoWidth >= 1;
    PictureAction action = decodeStep;
    if (hasWidth && !softwareRender)
        action = PictureAction::retrySoftwareRender;

    // The total survives an action, so without this bit each later tick would repeat it.
    if (m_taken & bit(action))
        return PictureAction::none;
    m_taken |= bit(action);
    if (action == PictureAction::giveUp)
        m_gaveUp = true;
    return action;
}

void PictureMonitor::reset()
{
    *this = PictureMonitor();
}

} // namespace qv
