#pragma once
// A stand-in of the embedded trailer player, so that the title page's web
// view plays offline against the service: "/iframe_api" defines YT.Player
// (an iframe on "/embed/<id>?<player parameters>" spoken to by postMessage)
// and "/embed/<id>" plays a generated clip in a <video>. Ids starting with
// "qvplay" play "/media/clip-nosubs.mp4", "qvbuff" buffer for ever and
// "qverr" report error 150; any other id reports error 100.
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> trailerRoute(const RecordedRequest &request, const QString &origin);

} // namespace qvtest
