#pragma once
// The version feed and a sample update for trying the client by hand:
//   GET /app/version.json    the feed of data/app/update-feed.json, with
//                            "{origin}" replaced by this service's origin and
//                            "{sha256}" by the digest of the sample update;
//   GET /app/updates/quorvane-<code>.AppImage  the sample update (generated
//                            bytes; it is not a real AppImage, so a client
//                            that can update itself refuses it).
// The beta feed "/app/version-beta.json" has no default (404). Tests script
// their own feeds and update files.
// With an offered update (setOfferedUpdate, the service's --update), the feed
// names that file instead, with its digest, behind a redirect:
//   GET /app/updates/latest  302 to /app/updates/quorvane-<code>.AppImage,
//                            which then serves the offered file's bytes.
#include "test_service.h"

#include <optional>

namespace qvtest {

std::optional<ScriptedResponse> updateRoute(const RecordedRequest &request, const QString &dataDir);

// The bytes of the sample update.
QByteArray sampleUpdateBytes();

// Offers a file as the update (empty: the sample again). For the service
// started by hand; tests script their own.
void setOfferedUpdate(const QString &filePath);

} // namespace qvtest
