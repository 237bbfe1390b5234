/*
 * Turns the service's JSON answers about a title's files and the user's interactions into records.
 * Both readFilesAnswer overloads end in one walk over groups, labels and file lists: each file
 * goes through ApiFile::fromJson, repeated ids are dropped, and the rest is sorted at the end.
 * ApiInteractions::fromJson fills its three sets through idSet. A JsonTypeError from the reading
 * helpers is not caught here, so a caller gets a complete result or none.
 */
#include "content_records.h"

#include "json_read.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace qv {

ApiFile ApiFile::fromJson(const QJsonObject &o, const QString &listedLabel)
{
    ApiFile f;
    f.id = json::integer(o, u"id");
    f.fileName = json::text(o, u"file_name");
    f.resolutionLabel = json::text(o, u"resolution_label", listedLabel);
    f.fileSizeBytes = json::integer(o, u"file_size_bytes");
    f.channelId = json::optInt(o, u"channel_id");
    f.messageId = json::optInt(o, u"message_id");
    f.source = json::optText(o, u"source");
    f.encoderName = json::optText(o, u"encoder_name");
    f.isHdr = json::flag(o, u"is_hdr");
    f.engSubtitle = json::flag(o, u"eng_subtitle");
    f.forTv = json::flag(o, u"for_tv");
    f.languages = json::textList(o, u"languages");
    f.downloadUrl = json::optText(o, u"download_url");
    f.duration = json::optInt(o, u"duration");
    if (f.duration && *f.duration < 1)
        f.duration.reset();
    f.position = json::integer(o, u"position");
    return f;
}

QString ApiFile::fileKey() const
{
    // This test must come first, because reading an empty optional below is undefined. Channel 12
    // with message 34 gives "12:34".
    if (!streamable())
        return QString();
    return QString::number(*channelId) + QLatin1Char(':') + QString::number(*messageId);
}

QList<ApiFile> readFilesAnswer(const QJsonValue &answer) { return readFilesAnswer(OrderedJson{answer, nullptr}); }

QList<ApiFile> readFilesAnswer(const OrderedJson &answer)
{
    if (!answer.value.isObject())
        return {};
    const QJsonObject groups = answer.value.toObject();
    QList<ApiFile> files;
    QSet<qint64> seen;
    const QString top;
    for (const QString &group : answer.keysOf(groups, top)) {
        const QJsonValue groupValue = groups.value(group);
        if (!groupValue.isObject())
            continue;
        const QJsonObject labels = groupValue.toObject();
        // The pointer tells keysOf which nested object's member order is wanted, here that of this
        // group.
        for (const QString &label : answer.keysOf(labels, jsonPointerChild(top, group))) {
            const QJsonArray list = json::list(labels, label);
            for (const QJsonValue &element : list) {
                ApiFile file = ApiFile::fromJson(json::object(element, u"a file"), label);
                // Files without an id cannot be told apart, so each is kept.
                if (file.id != 0) {
                    // Duplicates go before the sort, so reading order decides: if id 7 comes first
                    // with position 5 and again with position 2, the entry with position 5 stays.
                    if (seen.contains(file.id))
                        continue;
                    seen.insert(file.id);
                }
                files.append(std::move(file));
            }
        }
    }
    // The sort must be stable, or files with equal positions would lose their reading order.
    std::stable_sort(files.begin(), files.end(),
                     [](const ApiFile &a, const ApiFile &b) { return a.position < b.position; });
    return files;
}

namespace {

// Accepts both element forms in one list: [5, {"content_id": 7}, "9", 0] gives {5, 7}, as the
// string is passed over and 0 is dropped.
QSet<qint64> idSet(const QJsonObject &answer, QStringView key)
{
    QSet<qint64> ids;
    for (const QJsonValue &element : json::list(answer, key)) {
        qint64 id = 0;
        if (element.isDouble())
            id = jsonNumberToInt64(element);
        else if (element.isObject())
            id = json::integer(element.toObject(), u"content_id");
        else
            continue;
        if (id != 0)
            ids.insert(id);
    }
    return ids;
}

} // namespace

ApiInteractions ApiInteractions::fromJson(const QJsonValue &answer)
{
    ApiInteractions out;
    if (!answer.isObject())
        return out;
    const QJsonObject o = answer.toObject();
    out.watched = idSet(o, u"watched");
    out.watchlist = idSet(o, u"watchlist");
    out.liked = idSet(o, u"liked");
    return out;
}

} // namespace qv
