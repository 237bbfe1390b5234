#pragma once
// What the outside episode guides know of one episode, and the answer of a
// lookup: a map from "<season>:<number>" to the episode.
#include "app_export.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace qv {

struct QV_APP_EXPORT EpisodeMeta {
    qint64 season = 0;
    qint64 number = 0;
    QString title;    // trimmed; may be empty
    QString overview; // trimmed plain text; may be empty
    std::optional<QString> still; // full-size still
    std::optional<QString> thumb; // smaller still
    std::optional<qint64> durationSeconds;

    // The still to show: the thumb, else the full-size still.
    std::optional<QString> stillUrl() const { return thumb ? thumb : still; }
    // Whether stillUrl() is a web address ("http://" or "https://").
    bool hasStill() const;
    // "45m", "1h", "1h 32m" from the running time rounded to whole minutes;
    // none when it is unknown or not positive.
    std::optional<QString> runtimeLabel() const;

    bool operator==(const EpisodeMeta &) const = default;
};

// Episodes by episodeMetaKey(season, number); empty when nothing is known.
using EpisodeMetaMap = QHash<QString, EpisodeMeta>;

// "<season>:<episode>", the key of an episode in an EpisodeMetaMap.
QV_APP_EXPORT QString episodeMetaKey(qint64 season, qint64 episode);

// The metadata of the episode at `index` (from 0) of a season's list: the
// entry of the season and episode its label names, else, in a season with a
// number, the entry of its place (index + 1); none otherwise.
QV_APP_EXPORT std::optional<EpisodeMeta> episodeMetaFor(const EpisodeMetaMap &meta, const QString &label, int index,
                                                        std::optional<qint64> season);

} // namespace qv
