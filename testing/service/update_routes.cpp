/*
 * Answers the version feed and the update downloads, from generated sample bytes or from a file
 * offered at run time. setOfferedUpdate stores a path and its digest in one shared record behind a
 * mutex, and updateRoute copies both under the lock before it builds an answer, so one answer
 * never mixes two offers. The digest in the feed has to match the bytes a client downloads
 * afterwards, which is why both come from the same source.
 */
#include "update_routes.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <mutex>

namespace qvtest {

namespace {

struct OfferedUpdate {
    std::mutex mutex;
    QString path;
    QByteArray sha256;
};

OfferedUpdate &offeredUpdate()
{
    static OfferedUpdate offered;
    return offered;
}

} // namespace

void setOfferedUpdate(const QString &filePath)
{
    QByteArray digest;
    if (!filePath.isEmpty()) {
        QFile file(filePath);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The digest is taken once, while each download reads the file again, so the file has to
        // stay unchanged while offered. One that cannot be read leaves the digest empty, which
        // withdraws the offer below.
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            digest = hash.result().toHex();
    }
    OfferedUpdate &offered = offeredUpdate();
    std::lock_guard lock(offered.mutex);
    offered.path = digest.isEmpty() ? QString() : filePath;
    offered.sha256 = digest;
}

QByteArray sampleUpdateBytes()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        out.reserve(256 * 1024);
        // Fixed bytes give a fixed digest: 7, 138, 13 and so on, repeating after 256.
        for (int i = 0; i < 256 * 1024; ++i)
            out.append(char((i * 131 + 7) & 0xff));
        return out;
    }();
    return bytes;
}

std::optional<ScriptedResponse> updateRoute(const RecordedRequest &request, const QString &dataDir)
{
    if (request.method != u"GET" && request.method != u"HEAD")
        return std::nullopt;
    QString offeredPath;
    QByteArray offeredSha;
    {
        OfferedUpdate &offered = offeredUpdate();
        std::lock_guard lock(offered.mutex);
        offeredPath = offered.path;
        offeredSha = offered.sha256;
    }
    // Links in the feed use the host the client asked for, so they lead back here under whichever
    // name and port it used.
    const QByteArray host = request.header("host");
    const QByteArray origin = "http://" + (host.isEmpty() ? QByteArray("127.0.0.1") : host);
    if (request.path == u"/app/version.json") {
        QFile file(dataDir + QStringLiteral("/app/update-feed.json"));
        if (!file.open(QIODevice::ReadOnly))
            return ScriptedResponse::error(404, QStringLiteral("Not found"));
        QByteArray feed = file.readAll();
        feed.replace("{origin}", origin);
        feed.replace("{sha256}", QCryptographicHash::hash(sampleUpdateBytes(), QCryptographicHash::Sha256).toHex());
        // Of the linux block only url and sha256 change; the version code still comes from the
        // feed file.
        if (!offeredPath.isEmpty()) {
            QJsonObject document = QJsonDocument::fromJson(feed).object();
            QJsonObject block = document.value(u"linux").toObject();
            block.insert(QStringLiteral("url"), QString::fromLatin1(origin + "/app/updates/latest"));
            block.insert(QStringLiteral("sha256"), QString::fromLatin1(offeredSha));
            document.insert(QStringLiteral("linux"), block);
            feed = QJsonDocument(document).toJson(QJsonDocument::Compact);
        }
        return ScriptedResponse::json(200, feed);
    }
    if (request.path == u"/app/updates/latest" && !offeredPath.isEmpty()) {
        QFile file(dataDir + QStringLiteral("/app/update-feed.json"));
        // An unreadable feed gives code 0, so the redirect still leads to a name the branch below
        // accepts.
        const qint64 code = file.open(QIODevice::ReadOnly)
                              ? QJsonDocument::fromJson(file.readAll()).object().value(u"linux").toObject()
                                    .value(u"latestVersionCode").toInteger()
                              : 0;
        return ScriptedResponse::text(302, {}).withHeader(
            "Location", origin + "/app/updates/quorvane-" + QByteArray::number(code) + ".AppImage");
    }
    if (request.path.startsWith(u"/app/updates/quorvane-") && request.path.endsWith(u".AppImage")) {
        if (!offeredPath.isEmpty()) {
            QFile file(offeredPath);
            if (!file.open(QIODevice::ReadOnly))
                return ScriptedResponse::error(404, QStringLiteral("Not found"));
            return ScriptedResponse::text(200, file.readAll(), "application/octet-stream");
        }
        return ScriptedResponse::text(200, sampleUpdateBytes(), "application/octet-stream");
    }
    return std::nullopt;
}

} // namespace qvtest
