#pragma once
// The buffer readout of the player view: a sample of the player's position,
// buffer end, duration and playing flag, and the texts formed from it.
#include "app_export.h"
#include "playback_time.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

namespace qv {

struct QV_APP_EXPORT BufferSnapshot {
    PlaybackTime position = PlaybackTime::zero();
    PlaybackTime buffer = PlaybackTime::zero();
    PlaybackTime duration = PlaybackTime::zero();
    bool playing = false;

    // From the player's values in seconds.
    static BufferSnapshot fromSeconds(double position, double buffer, double duration,
                                      bool playing);

    // Seconds buffered ahead of the position, from whole milliseconds; never negative.
    double ahead() const;
    // How ready playback is: ten seconds ahead count as fully ready.
    double readiness() const;
    // Whether the player has reported both a duration and a buffer end.
    bool measured() const;
};

// "≈ <x.x> MB buffered" for the share of the file buffered ahead; none when
// not measured or the file's size is unknown.
QV_APP_EXPORT std::optional<QString> bufferBytesLabel(const BufferSnapshot &snapshot,
                                                      std::optional<qint64> totalBytes);
// The text of libmpv's "cache-speed" property as bytes per second; none when
// empty, not a number, not finite or not above zero.
QV_APP_EXPORT std::optional<double> parseCacheSpeed(const QString &text);
// "<x.x> MB/s" from one MiB per second up, else "<n> KB/s"; none when the
// speed is unknown, not finite or not above zero.
QV_APP_EXPORT std::optional<QString> bufferSpeedLabel(std::optional<double> bytesPerSecond);

} // namespace qv
