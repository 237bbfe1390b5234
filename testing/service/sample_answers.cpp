/*
 * Rewrites sample JSON just before it is sent: picture paths gain the service's origin, and file
 * records get the byte sizes of the clips on disk. serveSampleAnswer parses a response body and
 * passes the value to servedSampleAnswer, which first builds a table of sizes and then walks the
 * value recursively. The table is read from disk again on each call, so a changed map or clip
 * shows in the next answer, at the price of file reads per response.
 */
#include "sample_answers.h"
#include "route_helpers.h"

#include "test_service.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qvtest {

namespace {

bool sampleAnswersPictureKey(QStringView key)
{
    static const QStringList keys = {QStringLiteral("poster"),   QStringLiteral("backdrop"),
                                     QStringLiteral("photo"),    QStringLiteral("image"),
                                     QStringLiteral("still"),    QStringLiteral("titleImageUrl"),
                                     QStringLiteral("ownerImage"), QStringLiteral("previewPosters")};
    return keys.contains(key);
}

QJsonValue sampleAnswersAddress(const QJsonValue &value, const QString &origin)
{
    if (value.isString()) {
        const QString path = value.toString();
        // Two leading slashes already name a host, so such text stays as written; a lone one marks
        // a path to prefix. Arrays go through the same rule item by item, which covers lists of
        // pictures.
        return path.startsWith(u'/') && !path.startsWith(u"//") ? QJsonValue(origin + path) : value;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(sampleAnswersAddress(v, origin));
        return out;
    }
    return value;
}

struct SampleAnswersFiles
{
    QHash<QString, qint64> sizes; // "<channel>:<message>" -> bytes served
};

SampleAnswersFiles sampleAnswersFiles(const QString &dataDir, const QString &mediaDir)
{
    SampleAnswersFiles out;
    const QJsonObject map = readJsonObject(dataDir + QStringLiteral("/stream-media.json")).value(u"files").toObject();
    // Several messages may map to one clip, so its size is looked up once and remembered. A
    // missing file counts as 0 bytes and is left out of the table, which leaves the sample's own
    // size standing.
    QHash<QString, qint64> clipSizes;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString clip = it.value().toString();
        auto known = clipSizes.constFind(clip);
        if (known == clipSizes.constEnd())
            known = clipSizes.insert(clip, QFileInfo(mediaDir + u'/' + clip).size());
        if (*known > 0)
            out.sizes.insert(it.key(), *known);
    }
    return out;
}

QJsonValue sampleAnswersWalk(const QJsonValue &value, const QString &origin, const SampleAnswersFiles &files)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(sampleAnswersWalk(v, origin, files));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A picture key wins over the walk, so an object stored under one is passed through
        // without a look inside.
        if (sampleAnswersPictureKey(it.key()))
            it.value() = sampleAnswersAddress(it.value(), origin);
        else if (it.value().isArray() || it.value().isObject())
            it.value() = sampleAnswersWalk(it.value(), origin, files);
    }
    // A file record lists the size of the bytes its links serve.
    const auto sizeOf = [&](QStringView channelKey, QStringView messageKey) -> qint64 {
        if (!object.contains(channelKey) || !object.contains(messageKey))
            return -1;
        const QString key = QString::number(object.value(channelKey).toInteger()) + u':'
                          + QString::number(object.value(messageKey).toInteger());
        return files.sizes.value(key, -1);
    };
    // A size replaces a member that is already there and is never added; -1 stands for a record
    // without both ids or one the map does not know.
    if (const qint64 size = sizeOf(u"channel_id", u"message_id"); size > 0 && object.contains(u"file_size_bytes"))
        object.insert(QStringLiteral("file_size_bytes"), size);
    if (const qint64 size = sizeOf(u"channelId", u"messageId"); size > 0 && object.contains(u"sizeBytes"))
        object.insert(QStringLiteral("sizeBytes"), size);
    return object;
}

} // namespace

QJsonValue servedSampleAnswer(const QJsonValue &answer, const QString &origin, const QString &dataDir,
                              const QString &mediaDir)
{
    return sampleAnswersWalk(answer, origin, sampleAnswersFiles(dataDir, mediaDir));
}

void serveSampleAnswer(ScriptedResponse &response, const QString &origin, const QString &dataDir,
                       const QString &mediaDir)
{
    if (!response.filePath.isEmpty() || !response.contentType.startsWith("application/json"))
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    // A body that does not parse goes out byte for byte; one that does is written back compact, so
    // its spacing may change.
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return;
    const QJsonValue served =
        servedSampleAnswer(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), origin, dataDir, mediaDir);
    response.body = served.isArray() ? QJsonDocument(served.toArray()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(served.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace qvtest
