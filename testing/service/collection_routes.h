#pragma once
// Public lists, their pages, votes, saved lists and franchises, watched
// progress and the franchise index, kept in memory for the life of the
// process. The lists start from the sample data ("svc/api/lists/public@type=
// <TYPE>.json" and "svc/api/lists/<id>.json") with a few more: the sample
// account's own list (owner "DemoViewer", the account's username in other
// letter case) and one whose texts look like markup. The account is the
// session cookie; the owner test compares the session's username.
//   GET    /svc/api/lists/public?type&sort      the type's public lists; "total"
//                                               as the sample file says (SERIES
//                                               1,234, ANIME 1), else the count
//   GET    /svc/api/lists/<id>?limit            the list with its first titles
//   PUT    /svc/api/lists/<id>                  "name", "description" (null
//                                               clears), "visibility"; owner only
//   DELETE /svc/api/lists/<id>                  owner only
//   POST   /svc/api/lists                       as the review routes, and kept
//                                               here with its description
//   POST   /svc/api/lists/<id>/items            owner only for a list kept here
//   DELETE /svc/api/lists/<id>/items/<contentId>
//   POST   /svc/api/lists/<id>/vote             {"value"}: +1 or -1; DELETE
//                                               withdraws; the score follows
//   GET    /svc/api/saved/lists, /franchises    {"ids"}; POST and DELETE
//                                               /svc/api/saved/<kind>/<id>
//   POST   /svc/api/interactions/collection-progress
//                                               watched titles ("watched" of
//                                               interactions.json) per list and
//                                               franchise
//   GET    /svc/api/franchise/cards             the sample cards and more (an
//                                               id of 0, an unrated one,
//                                               "Zorro", "alien", a "Lone Star"
//                                               preview, a long description)
//   GET    /svc/api/franchise/<slug>            those added ones too
// Writes without a session answer 401; another user's list 403.
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> collectionRoute(const TestService &service, const RecordedRequest &request,
                                                const QString &dataDir, const QString &origin);

} // namespace qvtest
