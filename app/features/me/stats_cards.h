#pragma once
// The numbers of the Stats tab, worked out without drawing: the rows of the
// bar and column charts each card shows, the share of a track or a column a
// value fills, a ring's sweep, and the little texts beside them. The views
// (app/features/me/widgets/Stat*.qml) draw what these give.
#include "app_export.h"
#include "me_stats_api.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <optional>

namespace qv {

// The series colours of the charts.
namespace statColours {
inline constexpr const char *amber = "#E8A13A";
inline constexpr const char *terracotta = "#D2714E";
inline constexpr const char *sage = "#9BAA82";
inline constexpr const char *lavender = "#B49CC9";
inline constexpr const char *sand = "#E4CFA6";
} // namespace statColours

struct QV_APP_EXPORT StatBar {
    QString label;
    // The share of the largest value (0..1 for counts).
    double fraction = 0;
    QString valueText;
    // The bar's own colour ("#RRGGBB"); empty: the list's colour.
    QString colour;
    bool operator==(const StatBar &) const = default;
};

struct QV_APP_EXPORT StatColumn {
    QString label;
    qint64 value = 0;
    bool highlight = false;
    bool operator==(const StatColumn &) const = default;
};

// One bar per pair, its fraction the count over the largest count (at least 1).
QV_APP_EXPORT QList<StatBar> statBars(const QList<StatPair> &pairs);
// One column per pair; without pairs twelve zero columns, the months ending
// with `today`'s, oldest first, labelled "Jan" ... "Dec".
QV_APP_EXPORT QList<StatColumn> statMonths(const QList<StatPair> &pairs, const QDate &today);
// One column per pair, as given.
QV_APP_EXPORT QList<StatColumn> statColumns(const QList<StatPair> &pairs);
// The ten score columns "½" ... "5" of the distribution (missing entries 0).
QV_APP_EXPORT QList<StatColumn> ratingColumns(const QList<qint64> &distribution);
// The ratings card's trailing line: the average with one decimal ("0.0"
// without one) and "avg · <n> rating(s)"; none when there are no ratings.
struct QV_APP_EXPORT RatingsSummary {
    QString average;
    QString line;
    bool operator==(const RatingsSummary &) const = default;
};
QV_APP_EXPORT std::optional<RatingsSummary> ratingsSummary(const MeStats &stats);
// Movies, TV Shows, Anime and Asian Drama with their shares of all types.
QV_APP_EXPORT QList<StatBar> contentTypeBars(const QList<StatPair> &byType);
// Mon ... Sun, the largest day(s) highlighted (days of other labels count for the largest).
QV_APP_EXPORT QList<StatColumn> weekColumns(const QList<StatPair> &byWeekday);

// Drawing numbers.
// The share of a track a bar fills: 0 for 0 or below, else clamped to 0.06 .. 1.
QV_APP_EXPORT double trackFill(double fraction);
// The largest value of the columns, at least 1.
QV_APP_EXPORT qint64 columnScale(const QList<StatColumn> &columns);
// The share of its area a column's bar fills: 0 for 0 or below, else value / scale × 0.85, at least 0.06.
QV_APP_EXPORT double columnShare(qint64 value, qint64 scale);
// A column's label as shown: the first character with `initials`.
QV_APP_EXPORT QString columnLabel(const QString &label, bool initials);
// The ring's sweep in degrees: 0 for 0 % or below, a full turn from 100 % up.
QV_APP_EXPORT double ringSweep(qint64 percent);
// "1 film", "<n> films".
QV_APP_EXPORT QString filmsLabel(qint64 count);
// Whether a picture address may be loaded: http and https only.
QV_APP_EXPORT bool loadablePicture(const QString &url);
// How many people a folded or open card shows, and its button label (empty: no button).
QV_APP_EXPORT int peopleShown(int people, bool expanded);
QV_APP_EXPORT QString peopleButton(int people, bool expanded);
// The milestones card's button under `shown` of `count` rings (empty: none).
QV_APP_EXPORT QString milestonesButton(int shown, int count);

// For the views: lists of {label, fraction, valueText, colour} and {label, value, highlight}.
QV_APP_EXPORT QVariantList barsToVariant(const QList<StatBar> &bars);
QV_APP_EXPORT QVariantList columnsToVariant(const QList<StatColumn> &columns);

} // namespace qv
