#pragma once
// How the home feed is put together from the service's home answer: which
// rows show under the type filter, in which order, under which identity keys,
// and which face the personal next-watch row shows. Pure functions: the
// screen's state object calls them on every change.
#include "app_export.h"
#include "home_calls.h"
#include "next_watch_api.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qv {

// The type keys of the feed, in the filter's order.
QV_APP_EXPORT const QStringList &homeTypeKeys();
// The list under a type key, or nothing when the key is absent.
QV_APP_EXPORT std::optional<QList<ApiContent>> homeSliceIfPresent(const ContentBySlice &slices, const QString &key);
// The labels of the type filter ("All", "Movie", "TV Show", "Anime", "Asian").
QV_APP_EXPORT QString homeTypeLabel(const QString &key);

enum class HomeRowKind { continueWatching, nextWatch, trending, latest, topRated, bucket, tailRail, franchises, emptyNote };

QV_APP_EXPORT QString homeRowKindName(HomeRowKind kind);

// One row of the composed feed.
struct QV_APP_EXPORT HomeFeedRow {
    // "row-trending", "row-latest", "row-top-rated", "row-best-of",
    // "row-franchises", "row-continue", "row-next-watch",
    // "row-tail-<j>-<slug or key>", "row-note".
    QString key;
    HomeRowKind kind = HomeRowKind::emptyNote;
    double gapBefore = 0;
    double gapAfter = 0;
    // The home row shown (none for the personal rows and the note).
    std::optional<ApiHomeRow> row;
    // Bucket and tail rails: their hero scope and their first titles.
    QString heroScope;
    QList<ApiContent> startTitles;
    // Bucket rails: the bucket selected at first.
    QString selectedSlug;
};

// Whether a row with buckets shows under the filter key (rows not listed:
// only under "all").
QV_APP_EXPORT bool homeBucketRowShownUnder(const QString &rowKey, const QString &filterKey);
// The first titles of a tail row: its plain list, else its first slice.
QV_APP_EXPORT QList<ApiContent> homeTailStart(const ApiHomeRow &row);
// The titles a tail row without buckets shows under the filter key.
QV_APP_EXPORT QList<ApiContent> homeTailVisible(const ApiHomeRow &row, const QString &filterKey);
// Whether a tail (or best-of) row shows under the filter key.
QV_APP_EXPORT bool homeTailKeeps(const ApiHomeRow &row, const QString &filterKey);
// How many rows of the tail show under the filter key.
QV_APP_EXPORT int homeKeptTailCount(const HomeData &data, const QString &filterKey);
// A tail or best-of row's view (nothing when it is not kept), `position`
// naming its hero scope.
QV_APP_EXPORT std::optional<HomeFeedRow> homeTailRow(const ApiHomeRow &row, int position, const QString &filterKey,
                                                     const QString &key);

// The rows of the feed in their order, at most `tailCount` tail rows.
QV_APP_EXPORT QList<HomeFeedRow> composeHomeRows(const HomeData &data, const QString &filterKey, int tailCount);

// The titles of a list under "all" and under each type key that match it.
QV_APP_EXPORT ContentBySlice homeSliceByType(const QList<ApiContent> &titles);

// The posters behind the locked next-watch card: the first ten trending
// titles under "all", else the first ten of Latest's films then series.
QV_APP_EXPORT QList<ApiContent> homeTeaserPosters(const HomeData &data);

enum class NextWatchView { loading, ready, lockedOut, lockedBelow };

QV_APP_EXPORT QString nextWatchViewName(NextWatchView view);
QV_APP_EXPORT NextWatchView nextWatchViewFor(const std::optional<NextWatchData> &next, bool failed, bool authLoading,
                                             bool signedIn);

} // namespace qv
