#pragma once
// The user's problem reports from the player's panels ("This file won't
// play", subtitles out of sync), sent as playback-quality faults.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

enum class PlaybackProblem {
    unplayable,    // "reported_unplayable"
    subtitleDrift, // "reported_sub_drift"
};

class QV_APP_EXPORT PlaybackReport {
public:
    PlaybackReport() = delete;

    // The fault code of a problem.
    static QString codeOf(PlaybackProblem problem);

    // Records the report as a fault of the area "player" (one per key every
    // two minutes). `fileKey` is none for a downloaded file.
    static void send(PlaybackProblem problem, std::optional<qint64> contentId,
                     const std::optional<QString> &episodeLabel, const std::optional<QString> &fileKey);

    // "file=<key>|local[ content=<id>][ ep=<label without white space>]".
    static QString detailFor(std::optional<qint64> contentId, const std::optional<QString> &episodeLabel,
                             const std::optional<QString> &fileKey);
};

} // namespace qv
