#pragma once
// The series context of a playback and the values the player route is opened
// and reopened with.
#include "local_episode_run.h"
#include "stream_option.h"
#include "stream_records.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qv {

// The playing series: its catalogue, the season key, that season's episodes
// and the index of the episode to play.
struct SeriesPlayback {
    SeriesCatalogue catalogue;
    QString seasonKey;
    QList<StreamEpisode> episodes;
    int episodeIndex = 0;

    bool operator==(const SeriesPlayback &) const = default;
};

// What the player route is opened with.
struct PlayerOpenArgs {
    std::optional<qint64> contentId;
    QString imageUrl;
    QString title;
    QList<StreamOption> options;
    std::optional<SeriesPlayback> series;
    bool startOver = false;
    std::optional<QString> localPath;
    bool localIsSeries = false;
    std::optional<LocalEpisodeRun> localRun;
    std::optional<qint64> localExpectedBytes;
    // Set when the route is reopened after a relaunch: where to start.
    std::optional<double> startAtSeconds;
};

// The value the player route finishes with when it must be opened afresh.
struct PlayerRelaunch {
    std::optional<double> startAtSeconds;
    std::optional<SeriesPlayback> series;
    // The file that was playing (a film's option) and the downloaded episode
    // that was playing, so that the fresh route plays the same one.
    std::optional<QString> fileKey;
    std::optional<LocalEpisodeRun> localRun;
};

} // namespace qv
