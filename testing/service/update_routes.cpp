#include "update_routes.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

namespace qvtest {

QByteArray sampleUpdateBytes()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        out.reserve(256 * 1024);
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
    if (request.path == u"/app/version.json") {
        QFile file(dataDir + QStringLiteral("/app/update-feed.json"));
        if (!file.open(QIODevice::ReadOnly))
            return ScriptedResponse::error(404, QStringLiteral("Not found"));
        QByteArray feed = file.readAll();
        const QByteArray host = request.header("host");
        feed.replace("{origin}", "http://" + (host.isEmpty() ? QByteArray("127.0.0.1") : host));
        feed.replace("{sha256}", QCryptographicHash::hash(sampleUpdateBytes(), QCryptographicHash::Sha256).toHex());
        return ScriptedResponse::json(200, feed);
    }
    if (request.path.startsWith(u"/app/updates/quorvane-") && request.path.endsWith(u".AppImage"))
        return ScriptedResponse::text(200, sampleUpdateBytes(), "application/octet-stream");
    return std::nullopt;
}

} // namespace qvtest
