/*
 * Reads typed values out of decoded JSON with two degrees of strictness. apiInt and apiDouble also
 * accept numbers written as strings and answer nothing for what they can't read. The functions in
 * the json namespace treat a missing member and an explicit null alike, but throw JsonTypeError
 * when a value has another type. Integer reads of JSON numbers from both groups go through
 * jsonNumberToInt64, so they truncate and saturate in the same way.
 */
#include "json_read.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>

#include <cmath>
#include <limits>

namespace qv {

JsonTypeError::JsonTypeError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// Cuts toward zero, so -2.9 gives -2. The range tests come before the cast because casting a
// double that does not fit is undefined behaviour; 1e19 and infinity give the largest qint64, and
// NaN gives 0.
qint64 truncToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (t <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(t);
}

qint64 jsonNumberToInt64(const QJsonValue &number)
{
    const double d = number.toDouble();
    const qint64 truncated = truncToInt64(d);
    // Integers read from JSON keep all their digits in toInteger(); reals with
    // a fraction answer the fallback, which is the truncated value.
    if (std::trunc(d) == d)
        return number.toInteger(truncated);
    return truncated;
}

std::optional<qint64> apiInt(const QJsonValue &value)
{
    if (value.isDouble())
        return jsonNumberToInt64(value);
    if (value.isString()) {
        bool ok = false;
        // Only a whole decimal string passes: " 42 " gives 42, but "4.5" gives nothing, although
        // the number 4.5 gives 4. A string too large for qint64 also gives nothing instead of
        // saturating.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<double> apiDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        const QString trimmed = value.toString().trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double parsed = trimmed.toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

QString jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without exponent or fraction, so 3.0 becomes "3". The bound stays
        // below 2^63, about 9.22e18, so the conversion can't saturate here; 1e20 takes the branch
        // below and becomes "1e+20".
        if (std::trunc(d) == d && std::abs(d) < 1e18)
            return QString::number(jsonNumberToInt64(value));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("jsonReadAbsent");
}

namespace json {

namespace {

bool jsonReadAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// The message names the key and the types but leaves out the value, for example: "count" is
// string, expected number. The one arg() call fills all places in a single pass, so a "%2" inside
// a key is not replaced.
[[noreturn]] void wrongType(QStringView key, const QJsonValue &v, const char *expected)
{
    throw JsonTypeError(QStringLiteral("\"%1\" is %2, expected %3")
                            .arg(key, jsonTypeName(v), QLatin1String(expected)));
}

} // namespace

std::optional<QString> optText(const QJsonObject &object, QStringView key)
{
    // value() answers undefined for a missing key, which the absence test catches before the type
    // test can throw.
    const QJsonValue v = object.value(key);
    if (jsonReadAbsent(v))
        return std::nullopt;
    if (!v.isString())
        wrongType(key, v, "string");
    return v.toString();
}

QString text(const QJsonObject &object, QStringView key, const QString &fallback)
{
    // The fallback stands in only for a missing or null member; an empty string is returned as it
    // is.
    return optText(object, key).value_or(fallback);
}

bool flag(const QJsonObject &object, QStringView key, bool fallback)
{
    const QJsonValue v = object.value(key);
    if (jsonReadAbsent(v))
        return fallback;
    // No conversion from other types: 0, 1 and "true" throw.
    if (!v.isBool())
        wrongType(key, v, "bool");
    return v.toBool();
}

std::optional<qint64> optInt(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (jsonReadAbsent(v))
        return std::nullopt;
    // Stricter than apiInt: the string "5" throws here.
    if (!v.isDouble())
        wrongType(key, v, "number");
    return jsonNumberToInt64(v);
}

qint64 integer(const QJsonObject &object, QStringView key, qint64 fallback)
{
    return optInt(object, key).value_or(fallback);
}

std::optional<double> optNumber(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (jsonReadAbsent(v))
        return std::nullopt;
    if (!v.isDouble())
        wrongType(key, v, "number");
    return v.toDouble();
}

QJsonArray list(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    // A missing list and an empty one look the same to the caller.
    if (jsonReadAbsent(v))
        return {};
    if (!v.isArray())
        wrongType(key, v, "list");
    return v.toArray();
}

QJsonObject object(const QJsonValue &value, QStringView what)
{
    // Unlike the readers by key, this one throws on null and undefined too, so the caller needs no
    // check for absence.
    if (!value.isObject())
        throw JsonTypeError(QStringLiteral("%1 is %2, expected object").arg(what, jsonTypeName(value)));
    return value.toObject();
}

QStringList textList(const QJsonObject &object, QStringView key)
{
    QStringList out;
    const QJsonArray items = list(object, key);
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        // One element of another type, null included, fails the whole read; no shortened list is
        // returned.
        if (!item.isString())
            throw JsonTypeError(QStringLiteral("an element of \"%1\" is %2, expected string")
                                    .arg(key, jsonTypeName(item)));
        out.append(item.toString());
    }
    return out;
}

} // namespace json

} // namespace qv
