#pragma once
// Public profiles, follows and the profile edit calls of the test service.
// The sample users live in "profiles.json" of the data folder (see
// make_sample_data.py); the signed-in accounts of "accounts.json" are users
// too, with the names they were last given (update-user), and every
// "reviewer<n>" of the titles' sample reviews has a small generated profile.
//   GET    "/svc/api/profile/<handle>": {"user", "lists"}; a handle is the
//          username (any case) or the user id; 404 for nobody;
//   GET    ".../profile/<handle>/stats": the counts and recently watched
//          titles; a signed-in account's own watched, watchlist and liked
//          counts are its interaction sets (me_routes.h), so they follow marks;
//   GET    "/svc/api/reviews/user/<handle>" with "limit": {"items"}; an
//          account's imported reviews (import_routes.h) come first;
//   GET    "/svc/api/social/relationship/<userId>": {"following"} for the
//          session's account;
//   POST and DELETE "/svc/api/social/follow/<userId>": follow and unfollow,
//          kept per account; 401 without a session, 400 for oneself, 404 for
//          nobody;
//   POST   "/svc/api/auth/is-username-available" {"username"}: {"data":
//          {"available"}}, taken for every known username and kTakenUsername;
//          answered after kUsernameCheckDelayMs unless told otherwise;
//   POST   "/svc/api/profile/avatar": a multipart upload with a "file" part:
//          413 over 5 MiB, 415 for a part that is not an image, else {"url"}
//          of a picture on the service (see setAvatarAnswerWithoutUrl).
// Path segments are read from the request as sent, one segment each, so a
// handle holding "/" (encoded) stays one handle. Scripts win over all of it.
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

inline constexpr const char *kTakenUsername = "taken";
inline constexpr int kUsernameCheckDelayMs = 250;
inline constexpr qint64 kAvatarLimitBytes = 5242880;

std::optional<ScriptedResponse> profileRoute(TestService &service, const RecordedRequest &request,
                                             const QString &dataDir, const QString &origin);

// Every answer of that path (under "/svc/api", e.g. "/api/social/follow")
// and the paths below it waits this long first.
void setProfileDelay(TestService &service, const QString &apiPath, int ms);
// Every answer of that path and the paths below it fails with this status (0: no longer).
void setProfileFailure(TestService &service, const QString &apiPath, int status);
// The avatar upload answers {"ok": true} without a "url".
void setAvatarAnswerWithoutUrl(TestService &service, bool without);
// Whether the account follows the user now. Accounts start with the follows
// listed under "follows" in "accounts.json".
bool accountFollows(TestService &service, const QString &account, const QString &userId);
// Every user the account follows now.
QSet<QString> accountFollowing(TestService &service, const QString &account);

} // namespace qvtest
