#pragma once
// The subtitle calls of the test service:
//   GET "/svc/api/premium/stream/<id>/catalogue-subs": the catalogue tracks of
//     title 7001 (mixed order, a track ending long after the clips, keys
//     holding "+" and "/") and of 7002 (one row whose "key" is a number);
//     an empty list for other titles;
//   GET ".../catalogue-subs/file?path=<key>": the file of that exact key
//     (WebVTT after blank lines, or an SRT body), 404 for unknown keys;
//   GET and PUT "/svc/api/me/playback-prefs", per user (the "qv_session"
//     cookie; none is one user too). A PUT body's "subtitleLanguages" becomes
//     that user's "prefs"; before any PUT the answer has no "prefs" member.
// Delays and failures are scripted per test with TestService::script.
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

std::optional<ScriptedResponse> tracksRoute(TestService &service, const RecordedRequest &request);
// What GET playback-prefs answers for a user (session cookie value, "" when
// none): "prefs" set to `prefs`, or left out when `prefs` is undefined.
void setPlaybackPrefs(TestService &service, const QString &user, const QJsonValue &prefs);
// The last list a PUT stored for the user, or nothing.
std::optional<QString> storedSubtitleLanguages(TestService &service, const QString &user);
void resetTracksRoutes(TestService &service);

} // namespace qvtest
