#pragma once
// The circles' calls of the service's API ("/api/social/...").
#include "app_export.h"

#include <QtCore/QJsonValue>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT CircleApi {
public:
    CircleApi() = delete;

    // The signed-in user's total of unread circle messages.
    static QCoro::Task<int> unread();
    // "unread" of a reply, truncated; 0 when missing, null or not an object.
    static int unreadFrom(const QJsonValue &reply);
};

} // namespace qv
