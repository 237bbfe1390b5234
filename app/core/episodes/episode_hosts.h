#pragma once
// The two outside hosts of episode metadata: the service's episode-guide
// host and the TVmaze API. Both are build settings (QV_GUIDE_HOST,
// QV_TVMAZE_HOST); the environment variables QUORVANE_GUIDE and
// QUORVANE_TVMAZE hold an origin such as "http://127.0.0.1:8787" that
// replaces them at run time (tests, trying the client locally).
#include "app_export.h"

#include <QtCore/QString>

#ifndef QV_GUIDE_HOST
#define QV_GUIDE_HOST "guide.quorvane.app"
#endif
#ifndef QV_TVMAZE_HOST
#define QV_TVMAZE_HOST "api.tvmaze.com"
#endif

namespace qv::episode_hosts {

// The host TVmaze serves its images from.
inline constexpr const char *kTvMazeImageHost = "static.tvmaze.com";

// "https://" + the guide host, or the QUORVANE_GUIDE origin when set and valid.
QV_APP_EXPORT QString guideOrigin();
// "https://" + the TVmaze API host, or the QUORVANE_TVMAZE origin when set and valid.
QV_APP_EXPORT QString tvMazeOrigin();

} // namespace qv::episode_hosts
