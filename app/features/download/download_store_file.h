#pragma once
// Where the transfer list and the download queue are kept: each a JSON text
// in a file of its own in the support folder, written whole (never in part)
// on the disk worker, in order with the downloads' bytes. Earlier versions
// kept them in the preferences; they move over on first load.
#include "app_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qv {

class QV_APP_EXPORT DownloadStoreFile {
public:
    DownloadStoreFile() = delete;

    // "<support>/<fileName>", or nothing without a support folder.
    static std::optional<QString> path(const QString &fileName);
    // Waits for what was posted before, sweeps the temporary files a killed
    // writer left, and answers the file's text; nothing when it is missing.
    static std::optional<QByteArray> read(const QString &path);
    // Writes the text whole on the disk worker; a failure is logged.
    static void write(const QString &path, const QByteArray &text);
    // The same with the text made on the disk worker as well: a store of
    // hundreds of entries is turned into JSON there, not on the UI thread.
    // `make` gets its own copies of what it reads.
    static void writeMade(const QString &path, std::function<QByteArray()> make);
    // Keeps an unreadable file aside as "<path>.unreadable".
    static void keepAside(const QString &path);
};

// The side stores of downloads (what the engine does not know about a
// file: its metadata, listed size, poster, file key), each a JSON object
// under its own name, kept together in "download-details.json" in the
// support folder and written whole on the disk worker: a claim or a resume
// never waits for the disk. Earlier versions kept each under a preference
// key of that name; one found there (an earlier build run since wrote it)
// is moved over when it holds an object, and left where it is when not.
class QV_APP_EXPORT DownloadSideStore {
public:
    static constexpr const char *kFileName = "download-details.json";

    DownloadSideStore() = delete;

    // The object under `name`: empty when there is none; nothing when the
    // stored text is not a JSON object.
    static std::optional<QJsonObject> read(const QString &name);
    static void write(const QString &name, const QJsonObject &object);
};

} // namespace qv
