#pragma once
// Playback that runs without a picture, judged on each watchdog tick: first
// software rendering, then software decoding, then giving up. Each action is
// answered at most once between two resets.
#include "app_export.h"

#include <QtCore/QtGlobal>

#include <optional>

namespace qv {

enum class PictureAction { none, retrySoftwareDecode, retrySoftwareRender, giveUp };

class QV_APP_EXPORT PictureMonitor {
public:
    PictureAction tick(bool decoderErrorSeen, bool hasPicture, bool playing, qint64 positionMs,
                       bool softwareDecode, bool softwareRender, bool userPaused,
                       std::optional<int> videoWidth);
    void reset();

    qint64 lastMs() const { return m_lastMs; }
    qint64 noPictureMs() const { return m_noPictureMs; }
    bool pictureSeen() const { return m_pictureSeen; }
    bool gaveUp() const { return m_gaveUp; }
    bool taken(PictureAction action) const { return m_taken & bit(action); }

private:
    static unsigned bit(PictureAction action) { return 1u << static_cast<unsigned>(action); }

    qint64 m_lastMs = -1;
    qint64 m_noPictureMs = 0;
    bool m_pictureSeen = false;
    bool m_gaveUp = false;
    unsigned m_taken = 0;
};

} // namespace qv
