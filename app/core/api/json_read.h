#pragma once
// Reading the service's JSON into records.
//
// Conventions shared by every record of the service:
// - text, flag and list keys must hold the right JSON type, or be absent or
//   null (then they take their default); any other type fails the read of the
//   record with a JsonTypeError;
// - strict numbers must be JSON numbers (a real is truncated toward zero where
//   an integer is kept); text, even numeric text, fails the read;
// - lenient numbers (apiInt, apiDouble) never fail: numeric text is accepted
//   and anything unreadable is "none".
// Absent keys never fail a read.
#include "app_export.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>
#include <stdexcept>

namespace qv {

// A JSON value of the wrong type where a record needs another one. Not an
// ApiException: it means the answer is malformed, not that the call failed.
class QV_APP_EXPORT JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Lenient integer: a number (truncated toward zero) or decimal integer text
// with an optional sign and surrounding blanks; anything else is none.
QV_APP_EXPORT std::optional<qint64> apiInt(const QJsonValue &value);
// Lenient real: a number, or decimal text with surrounding blanks; anything
// else (blank or unreadable text, flags, lists, objects) is none.
QV_APP_EXPORT std::optional<double> apiDouble(const QJsonValue &value);

// A real truncated toward zero and clamped to the 64-bit range.
QV_APP_EXPORT qint64 truncToInt64(double value);
// The integer value of a JSON number, exact for integers beyond 2^53.
QV_APP_EXPORT qint64 jsonNumberToInt64(const QJsonValue &number);

// The JSON text form of a value: a string as it is, a number in decimal
// (integral numbers without decimals), true/false, null, lists and objects as
// compact JSON.
QV_APP_EXPORT QString jsonTextForm(const QJsonValue &value);

// Name of the JSON type of a value, for error texts.
QV_APP_EXPORT QString jsonTypeName(const QJsonValue &value);

namespace json {

// Text key: a string, or absent/null (none).
QV_APP_EXPORT std::optional<QString> optText(const QJsonObject &object, QStringView key);
// Text key with a default for absent/null.
QV_APP_EXPORT QString text(const QJsonObject &object, QStringView key,
                           const QString &fallback = QString());
// Flag key: true/false, or absent/null (the default).
QV_APP_EXPORT bool flag(const QJsonObject &object, QStringView key, bool fallback = false);
// Strict number key kept as an integer (reals truncated toward zero).
QV_APP_EXPORT std::optional<qint64> optInt(const QJsonObject &object, QStringView key);
QV_APP_EXPORT qint64 integer(const QJsonObject &object, QStringView key, qint64 fallback = 0);
// Strict number key kept as a real.
QV_APP_EXPORT std::optional<double> optNumber(const QJsonObject &object, QStringView key);
// List key: an array, or absent/null (empty).
QV_APP_EXPORT QJsonArray list(const QJsonObject &object, QStringView key);
// Lenient keys (never fail).
inline std::optional<qint64> lenientInt(const QJsonObject &object, QStringView key)
{
    return apiInt(object.value(key));
}
inline std::optional<double> lenientDouble(const QJsonObject &object, QStringView key)
{
    return apiDouble(object.value(key));
}
// A value that must be an object; `what` names it in the error.
QV_APP_EXPORT QJsonObject object(const QJsonValue &value, QStringView what);
// A list of texts where every element must be a string.
QV_APP_EXPORT QStringList textList(const QJsonObject &object, QStringView key);

} // namespace json

} // namespace qv
