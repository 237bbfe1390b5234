#pragma once
// The download file tree of the sample series, for the download sheet:
//   GET "/svc/api/premium/download/<id>?type=SERIES": the top-level nodes of a
//     series of the catalogue: "Season 1" and "Season 2" (buttons "<id>-s1",
//     "<id>-s2", tokens "c<id>_s1", "c<id>_s2", matching the season links of
//     "/api/content/<id>/buttons"); films answer an empty node list. Title 202
//     also lists the test folders "Big", "Empty", "Broken", "Deep", "Slow";
//   GET "/svc/api/premium/download/node/<buttonId>?contentId&offset&limit"
//     in pages of 50:
//     "<id>-s1": three episode files S01E01..S01E03 (256 KiB each, or the
//       size of the clip "stream-media.json" serves the file key as);
//     "<id>-s2": the nodes "720p" ("<id>-s2-720": S02E01, S02E02) and
//       "Extras" (a menu, "<id>-s2-extras": no nodes);
//     "big": 120 files, the first file of the second page repeats the last of
//       the first; "empty": no files; "broken": 500; "deep": 45 pages of 50;
//       "slow": the files of "<id>-s1" after 1.5 s;
//   GET "/svc/api/content/202/buttons": a link with a start token, one whose
//     start token is a malformed escape (label "Big (2024)"), and one that
//     matches no node ("Specials");
//   POST "/svc/api/premium/download/claim" for channel 7999: an answer
//     without "url"; channel 7998: 429.
// Episode files live on channel 7000 + id, message id * 100 + episode.
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> downloadListingRoute(const RecordedRequest &request, const QString &dataDir,
                                                     const QString &mediaDir);

} // namespace qvtest
