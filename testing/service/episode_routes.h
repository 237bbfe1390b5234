#pragma once
// Stand-ins for the two outside hosts of episode metadata, on the service's
// own origin (their paths differ):
//   the episode guide: GET "/contents/<id>/episode-guide" (optionally
//     "?season=<n>"): 201 has a filled guide for seasons 1 and 2 with stills
//     and running times, 202 an empty one, 203 "episodes" that is not a list,
//     204 a "still" that is not text; any other id answers 404;
//   TVmaze: GET "/search/shows?q=<title>": "Signal Lost" (an exact name and a
//     longer one), "Office" ("The Office" and "Office Ladies"), "Twin Peaks"
//     (two exact names of equal weight), "Nothing" (null), "Big List" (a show
//     whose episode list is over 8 MiB), "Bad Bytes" (malformed UTF-8); any
//     other title answers an empty list;
//   GET "/shows/<id>/episodes": HTML summaries with entities, images and
//     running times (0, 45 and 90 minutes, and none);
//   GET "/stills/<name>.png": a 16:9 still whose colour depends on the name
//     ("?w=<width>", 320 when absent).
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> episodeRoute(const RecordedRequest &request, const QString &origin);

} // namespace qvtest
