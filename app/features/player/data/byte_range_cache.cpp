/*
 * Converts cache entries and their byte runs between structs and JSON. Reading is lenient: a
 * member that is missing or of the wrong type gets a default instead of failing the entry. Writing
 * exists twice, as a QJsonObject and as hand-built text, because QJsonObject sorts its keys and
 * cannot keep the manifest's member order. A member added to one writer has to be added to the
 * other and to fromJson() as well.
 */
#include "byte_range_cache.h"

#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <limits>

namespace qv {

namespace {

// No value means missing or not a number, which leaves the choice of default to the caller.
std::optional<qint64> rangeNumber(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return jsonNumberToInt64(v);
}

QString string(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? v.toString() : QString();
}

// A JSON string literal.
QByteArray quoted(const QString &text)
{
    // QJsonDocument takes only an array or object at the top level, so the text is wrapped in a
    // one-element array to get Qt's escaping, and the two brackets are cut off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells the
    // direction: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

QString cachedRunKindName(CachedRunKind kind)
{
    // These names are what the JSON stores, and cachedRunKindFromName() must know the same ones; a
    // renamed kind would be read back as a head.
    switch (kind) {
    case CachedRunKind::head:
        return QStringLiteral("head");
    case CachedRunKind::seekIndex:
        return QStringLiteral("seekIndex");
    case CachedRunKind::window:
        return QStringLiteral("window");
    }
    return QStringLiteral("head");
}

CachedRunKind cachedRunKindFromName(const QString &name)
{
    if (name == QLatin1String("seekIndex"))
        return CachedRunKind::seekIndex;
    if (name == QLatin1String("window"))
        return CachedRunKind::window;
    return CachedRunKind::head;
}

// ---- CachedRun ----

CachedRun CachedRun::fromJson(const QJsonObject &object)
{
    CachedRun run;
    run.kind = cachedRunKindFromName(string(object, u"kind"));
    // -1 marks a start or length that could not be read, as 0 is a valid start.
    run.start = rangeNumber(object, u"start").value_or(-1);
    run.length = rangeNumber(object, u"length").value_or(-1);
    run.fileName = string(object, u"fileName");
    return run;
}

QJsonObject CachedRun::toJson() const
{
    return QJsonObject{
        {QStringLiteral("kind"), cachedRunKindName(kind)},
        {QStringLiteral("start"), start},
        {QStringLiteral("length"), length},
        {QStringLiteral("fileName"), fileName},
    };
}

QByteArray CachedRun::toJsonText() const
{
    return "{\"kind\":" + quoted(cachedRunKindName(kind)) + ",\"start\":" + QByteArray::number(start)
        + ",\"length\":" + QByteArray::number(length) + ",\"fileName\":" + quoted(fileName) + '}';
}

// ---- CacheEntry ----

qint64 CacheEntry::bytesOnDisk() const
{
    qint64 total = 0;
    // Saturating at each step keeps very large lengths from wrapping around to a negative total.
    for (const CachedRun &run : runs)
        total = saturatingAdd(total, run.length);
    return total;
}

CacheEntry CacheEntry::fromJson(const QJsonObject &object)
{
    CacheEntry entry;
    entry.fileKey = string(object, u"fileKey");
    entry.totalBytes = rangeNumber(object, u"totalBytes").value_or(0);
    const QJsonValue runs = object.value(u"runs");
    if (runs.isArray()) {
        for (const QJsonValue &run : runs.toArray()) {
            if (run.isObject())
                entry.runs.append(CachedRun::fromJson(run.toObject()));
        }
    }
    entry.createdAtMs = rangeNumber(object, u"createdAtMs").value_or(0);
    entry.touchedAtMs = rangeNumber(object, u"touchedAtMs").value_or(0);
    // Stays optional, unlike the times above, so an entry without the member remains distinct from
    // one that holds 0.
    entry.servingSinceMs = rangeNumber(object, u"servingSinceMs");
    return entry;
}

QJsonObject CacheEntry::toJson() const
{
    QJsonArray runList;
    for (const CachedRun &run : runs)
        runList.append(run.toJson());
    QJsonObject object{
        {QStringLiteral("fileKey"), fileKey},
        {QStringLiteral("totalBytes"), totalBytes},
        {QStringLiteral("runs"), runList},
        {QStringLiteral("createdAtMs"), createdAtMs},
        {QStringLiteral("touchedAtMs"), touchedAtMs},
    };
    // Left out when unset, so that reading the object back gives an unset value again.
    if (servingSinceMs)
        object.insert(QStringLiteral("servingSinceMs"), *servingSinceMs);
    return object;
}

QByteArray CacheEntry::toJsonText() const
{
    QByteArray out = "{\"fileKey\":" + quoted(fileKey) + ",\"totalBytes\":" + QByteArray::number(totalBytes)
        + ",\"runs\":[";
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i > 0)
            out += ',';
        out += runs.at(i).toJsonText();
    }
    out += "],\"createdAtMs\":" + QByteArray::number(createdAtMs) + ",\"touchedAtMs\":"
        + QByteArray::number(touchedAtMs);
    // The optional member comes last and brings its own leading comma, so the text is valid JSON
    // with or without it.
    if (servingSinceMs)
        out += ",\"servingSinceMs\":" + QByteArray::number(*servingSinceMs);
    out += '}';
    return out;
}

} // namespace qv
