#pragma once
// Downloaded episodes of one series played one after another, and the
// identity under which a downloaded episode's progress is kept.
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace qv {

// One finished episode download: its label as the download's metadata writes
// it ("S01E03"), the full path of the file and the file name.
struct QV_APP_EXPORT LocalEpisode {
    QString label;
    QString path;
    QString fileName;

    bool operator==(const LocalEpisode &) const = default;
};

// Episodes ordered by season and episode number, and the one to play.
struct QV_APP_EXPORT LocalEpisodeRun {
    QList<LocalEpisode> episodes;
    int index = 0;

    // The run moved by `delta` episodes (-1 previous, +1 next); nothing past
    // either end.
    std::optional<LocalEpisodeRun> step(int delta) const;

    bool operator==(const LocalEpisodeRun &) const = default;
};

// Progress of a downloaded episode is kept under ("local:S<season digits>",
// episode number).
struct QV_APP_EXPORT LocalEpisodeIdentity {
    QString seasonKey;
    qint64 episode = 0;

    bool operator==(const LocalEpisodeIdentity &) const = default;
};

// The identity of a label written exactly "S<1-3 digits>E<1-4 digits>";
// nothing for any other label.
QV_APP_EXPORT std::optional<LocalEpisodeIdentity> localEpisodeIdentity(const std::optional<QString> &label);

} // namespace qv
