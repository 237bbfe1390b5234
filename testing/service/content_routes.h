#pragma once
// The title page's default answers: full title records (credits, studios,
// outside ratings, trailer links), season buttons, list membership, review
// pages and the user's own review, and a stand-in of the trailer player
// ("/iframe_api", "/embed/<id>") that plays generated clips.
#include "test_service.h"

#include <QtCore/QJsonObject>

#include <optional>

namespace qvtest {

// The full record of a title of the sample catalogue: its data file with the
// credits, studios, outside ratings and trailer link it lacks; none for an id
// the catalogue does not have.
std::optional<QJsonObject> contentTitleRecord(const QString &dataDir, qint64 id);

// Answers the request when it is one of the title page's paths; `dataDir` is
// the sample data folder, `origin` the service's own origin.
std::optional<ScriptedResponse> contentRoute(const RecordedRequest &request, const QString &dataDir,
                                             const QString &origin);

} // namespace qvtest
