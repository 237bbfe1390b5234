#pragma once
// Choosing the release of another season that best continues the playing one.
#include "app_export.h"
#include "stream_records.h"

#include <QtCore/QString>

namespace qv {

// The key of the variant of `season` with the same resolution and codec as the
// current variant; else the one of the best rank (720p H.264, 720p HEVC, other
// H.264, other HEVC, the rest; catalogue order among equals); the current key
// when the season has no variant.
QV_APP_EXPORT QString seasonVariantKeyFor(const SeriesCatalogue &catalogue, qint64 season,
                                          const QString &currentKey);

} // namespace qv
