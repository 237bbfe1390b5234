#pragma once
// The picture-fit modes of the player, in the order the fit button cycles
// them, and the picture's rectangle on the page for each.
#include "app_export.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace qv {

enum class VideoFit { best, fit, fill, stretch, wide, classic, cinema };
enum class VideoBoxFit { contain, cover, fill };

QV_APP_EXPORT QString videoFitLabel(VideoFit fit);
// The mode after `fit`; after cinema best again.
QV_APP_EXPORT VideoFit nextVideoFit(VideoFit fit);
// A fixed picture aspect of the mode, none when it keeps the video's own.
QV_APP_EXPORT std::optional<double> videoFitAspect(VideoFit fit);
// Every mode but best answers its own; best covers when the page and the
// picture differ by at most 5 %, else contains (and contains while either
// ratio is unknown).
QV_APP_EXPORT VideoBoxFit videoBoxFitFor(VideoFit fit, std::optional<double> viewAspect,
                                         std::optional<double> videoAspect);
// Where the picture lies on a page of that size (centred; it may reach past
// the page when it covers it). Without a known aspect it fills the page.
QV_APP_EXPORT QRectF videoFitRect(VideoFit fit, double pageWidth, double pageHeight,
                                  std::optional<double> videoAspect);

} // namespace qv
