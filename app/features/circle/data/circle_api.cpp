#include "circle_api.h"

#include "api_client.h"
#include "json_read.h"

#include <QtCore/QJsonObject>

#include <cmath>

namespace qv {

QCoro::Task<int> CircleApi::unread()
{
    const QJsonValue reply = co_await ApiClient::instance().getJson(QStringLiteral("/api/social/unread"));
    co_return unreadFrom(reply);
}

int CircleApi::unreadFrom(const QJsonValue &reply)
{
    if (!reply.isObject())
        return 0;
    const std::optional<double> value = apiDouble(reply.toObject().value(QStringLiteral("unread")));
    return value ? int(std::trunc(*value)) : 0;
}

} // namespace qv
