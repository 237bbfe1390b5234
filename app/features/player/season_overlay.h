#pragma once
// The season overlay: a full-screen list of a series' seasons over the
// episode browser on compact windows. A tap on a row answers that season; a
// tap anywhere else, or on the close button, answers none.
#include "app_export.h"
#include "stream_records.h"

#include <QtCore/QVariantList>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

inline constexpr double kSeasonOverlayRowPixels = 62.4;

// "Season <n>", or the variant's label when it has no number.
QV_APP_EXPORT QString seasonRowLabel(const SeasonVariant &variant);
// One map per variant: label, current (matched by season number only, so
// with no current number every row without one is current).
QV_APP_EXPORT QVariantList seasonOverlayRows(std::optional<qint64> currentSeason,
                                             const QList<SeasonVariant> &seasons);
// Where the list opens: the first current row's index times the row height.
QV_APP_EXPORT double seasonOverlayOffset(std::optional<qint64> currentSeason, const QList<SeasonVariant> &seasons);

// Keeps the navigator's current page drawing under a layer about to be
// pushed over it (a navigator hides the pages below its top one).
QV_APP_EXPORT void keepCurrentPageDrawing(QQuickItem *navigator);

// Pushes the overlay on the root navigator of the context's window.
QV_APP_EXPORT QCoro::Task<std::optional<SeasonVariant>> showSeasonOverlay(QQuickItem *context,
                                                                          std::optional<qint64> currentSeason,
                                                                          QList<SeasonVariant> seasons);

} // namespace qv
