/*
 * Reads optional members in layers: a shared lookup folds null into absent, text() and number()
 * check the kind, and integer() narrows what number() returns. A caller therefore gets a value,
 * none or an exception.
 */
#include "episode_json.h"

#include <cmath>
#include <limits>

namespace qv::episode_json {

namespace {

QJsonValue episodeJsonMember(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // A missing key already reads as Undefined, so after this one isUndefined() test covers both
    // cases.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

} // namespace

std::optional<QString> text(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = episodeJsonMember(object, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw OutsideFetchError(QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

std::optional<double> number(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = episodeJsonMember(object, key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isDouble())
        throw OutsideFetchError(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

std::optional<qint64> integer(const QJsonObject &object, QStringView key)
{
    const std::optional<double> value = number(object, key);
    if (!value)
        return std::nullopt;
    // 2.9 becomes 2 and -2.9 becomes -2. The bound, 2147483647 * 1024 or about 2.2e12, lies well
    // inside qint64, where the cast below is defined; infinity and NaN are stopped by the same
    // test.
    const double whole = std::trunc(*value);
    if (!std::isfinite(whole) || std::abs(whole) > double(std::numeric_limits<qint32>::max()) * 1024.0)
        throw OutsideFetchError(QStringLiteral("\"%1\" is out of range").arg(key));
    return qint64(whole);
}

} // namespace qv::episode_json
