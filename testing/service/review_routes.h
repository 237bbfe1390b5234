#pragma once
// Reviews, replies, votes and the user's lists, kept in memory for the life
// of the process (and in a state file when one is set). The account is the session cookie "qv_session"; a request
// without one is a guest, whose writes answer 401.
//   GET    /svc/api/reviews/content/<id>        the sample page of contentRoute
//                                               with the stored reviews first
//   GET    /svc/api/reviews/content/<id>/me     the account's review and votes
//   PUT    /svc/api/reviews/content/<id>        "rating" (null clears), "body",
//                                               "hasSpoilers"; one per account
//   DELETE /svc/api/reviews/content/<id>
//   POST   /svc/api/reviews/<id>/vote           {"value"}; DELETE withdraws
//   GET    /svc/api/reviews/<id>/replies        sample replies (every third
//                                               review's second reply removed)
//                                               then posted ones, at most "limit"
//   POST   /svc/api/reviews/<id>/replies        {"body"}
//   POST   /svc/api/reviews/replies/<id>/vote   {"value"}; the same value again
//                                               withdraws the vote
//   GET    /svc/api/lists                       150 lists per account, paged
//   POST   /svc/api/lists                       a new list (ids from 1001)
//   POST   /svc/api/lists/<id>/items            {"contentId"}
//   DELETE /svc/api/lists/<id>/items/<contentId>
//   GET    /svc/api/lists/content/<id>          {"listIds"}: at first list 12
//                                               for ids divisible by 3, list
//                                               140 for ids ending in 7
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> reviewRoute(const RecordedRequest &request, const QString &dataDir,
                                            const QString &origin);

// What users wrote (reviews, votes, replies, lists and their titles) becomes
// what this file holds, and is kept in it from now on; empty: memory only.
void setReviewStateFile(const QString &path);

} // namespace qvtest
