#pragma once
// The subtitle catalogue of the download sheet, as the test service answers
// it by default:
//   GET "/svc/api/subtitles/9101": a film with two library tracks;
//   GET "/svc/api/subtitles/9102": a series, seasons 1 (two episodes) and 2;
//     other titles: an empty listing;
//   GET ".../<id>/file?path=<key>": WebVTT after a blank line, its cue naming
//     the key (so every key has bytes of its own);
//   GET ".../<id>/releases" and ".../<id>/opensubtitles": extra rows for 9101
//     (two English OpenSubtitles rows, French, Arabic, unknown); none elsewhere;
// Extraction states, limits and failures are scripted per test.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace qvtest {

struct RecordedRequest;
struct ScriptedResponse;

std::optional<ScriptedResponse> subtitleRoute(const RecordedRequest &request);
// The WebVTT text the file route serves for a key.
QByteArray subtitleRouteVtt(const QString &key);

} // namespace qvtest
