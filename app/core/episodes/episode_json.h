#pragma once
// Strict readers of the outside guides' members: absent or null is none, a
// value of another kind throws OutsideFetchError.
#include "outside_json_client.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>

namespace qv::episode_json {

QV_APP_EXPORT std::optional<QString> text(const QJsonObject &object, QStringView key);
// A number truncated towards zero.
QV_APP_EXPORT std::optional<qint64> integer(const QJsonObject &object, QStringView key);
QV_APP_EXPORT std::optional<double> number(const QJsonObject &object, QStringView key);

} // namespace qv::episode_json
