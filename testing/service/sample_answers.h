#pragma once
// The sample data names pictures by their path on the image CDN
// ("/poster/101.jpg") and files by their channel and message; the service
// answers as the real one does: absolute image addresses on its own origin
// (which is its CDN), and the sizes of the files it actually serves for the
// files the media map knows.
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace qvtest {

struct ScriptedResponse;

// `answer` with every relative picture address made absolute on `origin` and
// the sizes of mapped files (see "stream-media.json" in `dataDir`) set to the
// sizes of their clips in `mediaDir`.
QJsonValue servedSampleAnswer(const QJsonValue &answer, const QString &origin, const QString &dataDir,
                              const QString &mediaDir);

// The same for a JSON response body; other responses are left as they are.
void serveSampleAnswer(ScriptedResponse &response, const QString &origin, const QString &dataDir,
                       const QString &mediaDir);

} // namespace qvtest
