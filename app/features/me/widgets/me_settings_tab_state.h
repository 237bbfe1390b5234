#pragma once
// The account half of the Settings tab: the sign-in methods (kept while a
// reload runs), whether their load failed, and the e-mail address the tab
// shows (a new address from the e-mail change sheet at once, else the
// signed-in user's).
#include "app_export.h"
#include "settings_api.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT MeSettingsTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool methodsKnown READ methodsKnown NOTIFY changed)
    Q_PROPERTY(bool methodsFailed READ methodsFailed NOTIFY changed)
    Q_PROPERTY(bool hasGoogle READ hasGoogle NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    // The Google account's address, or "Connected" when the service gave none.
    Q_PROPERTY(QString googleLabel READ googleLabel NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY changed)
    // "Member since March 2025", or empty.
    Q_PROPERTY(QString memberSince READ memberSince NOTIFY changed)
    // The host name of the service's web site.
    Q_PROPERTY(QString siteHost READ siteHost CONSTANT)

public:
    explicit MeSettingsTabState(QObject *parent = nullptr);

    QString email() const;
    bool methodsKnown() const { return m_methods.has_value(); }
    bool methodsFailed() const { return m_methodsFailed; }
    bool hasGoogle() const { return m_methods && m_methods->hasGoogle(); }
    bool hasPassword() const { return m_methods && m_methods->hasPassword(); }
    QString googleLabel() const;
    bool emailVerified() const;
    QString memberSince() const;
    QString siteHost() const;
    const std::optional<SignInMethods> &methods() const { return m_methods; }

    // (Re)loads the sign-in methods; those shown stay until the answer.
    Q_INVOKABLE void loadMethods();
    QCoro::Task<> loadMethodsNow();
    // The e-mail change sheet reported a new address.
    Q_INVOKABLE void setEmailOverride(const QString &email);
    // Opens the e-mail change sheet with the address shown.
    Q_INVOKABLE void openEmailChange(QQuickItem *context);

Q_SIGNALS:
    void changed();

private:
    std::optional<SignInMethods> m_methods;
    bool m_methodsFailed = false;
    std::optional<QString> m_emailOverride;
};

} // namespace qv
