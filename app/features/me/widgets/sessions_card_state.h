#pragma once
// The sessions card: the account's signed-in devices (this one first), ending
// one or all others, and Log out. Session tokens stay in this object: the
// rows the view reads carry no token.
#include "app_export.h"
#include "settings_api.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT SessionsCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // No list yet (loading).
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool othersRevokedNotReloaded READ othersRevokedNotReloaded NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    // One map a session: label, device, lastActive, ipAddress, current.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit SessionsCardState(QObject *parent = nullptr);

    bool loaded() const { return m_sessions.has_value(); }
    bool loadFailed() const { return m_loadFailed; }
    bool othersRevokedNotReloaded() const { return m_othersRevoked; }
    bool loggingOut() const { return m_loggingOut; }
    QVariantList rows() const;
    const std::optional<QList<AuthSession>> &sessions() const { return m_sessions; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    // Ends the session of that row (never offered for the current one).
    Q_INVOKABLE void revoke(int row);
    Q_INVOKABLE void revokeOthers();
    Q_INVOKABLE void logOut();

    QCoro::Task<bool> load();
    QCoro::Task<> revokeNow(AuthSession session, bool anyCurrent);
    QCoro::Task<> revokeOthersNow();
    QCoro::Task<> logOutNow();

Q_SIGNALS:
    void changed();

private:
    std::optional<QList<AuthSession>> m_sessions;
    bool m_loadFailed = false;
    bool m_othersRevoked = false;
    bool m_loggingOut = false;
};

} // namespace qv
