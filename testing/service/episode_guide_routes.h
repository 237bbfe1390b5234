#pragma once
// Stand-ins for the title page's episode guides, on top of the sample data:
//   "/svc/api/premium/stream/2201": "Long Night Radio", season 1 of 30
//     episodes in 720p ("s1") and 1080p ("s1-1080"), season 2 ("s2") whose
//     labels read "S02E05" at its head and are not parsable after it, with
//     sizes of 0 and above, and an empty season 3 ("s3"); its episode guide
//     ("/contents/2201/episode-guide") has stills and running times for
//     seasons 1 and 2;
//   "/svc/api/premium/stream/2202": a film's catalogue;
//   "/svc/api/premium/stream/2203": a series without season variants;
//   "/svc/api/premium/stream/2204": season keys ".", "..", "../x" and "ok"
//     (only "ok" has episodes);
//   the TVmaze stand-in knows "The Quiet Orchard" (201), with every season
//     (the guide of 201 answers its second season empty).
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> episodeGuideRoute(const RecordedRequest &request, const QString &origin);

} // namespace qvtest
