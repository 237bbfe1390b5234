#pragma once
// The signed-in user's total of unread circle messages (CircleUnread.count in
// QML). Start-up and every sign-in change refresh or clear it.
#include "app_export.h"
#include "shared_result.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT CircleUnread : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static CircleUnread &instance();
    static CircleUnread *create(QQmlEngine *, QJSEngine *);

    int count() const { return m_count; }

    // Asks the service for the total; callers while a request is in flight
    // share it. Signed out: 0 at once. Never fails: a failure keeps the count.
    QCoro::Task<> refresh();
    // Sets 0; when no session cookie remains, also empties the circle cache.
    void clear();

    // Refreshes on every change to a signed-in user and clears on every
    // change to signed out.
    void followSignIn();

Q_SIGNALS:
    void countChanged();

private:
    CircleUnread() = default;
    QCoro::Task<> fetch(SharedResult<bool> done);
    void setCount(int count);

    int m_count = 0;
    std::optional<SharedResult<bool>> m_inFlight;
    bool m_following = false;
};

} // namespace qv
