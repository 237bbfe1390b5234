#pragma once
// AuthService: the observable sign-in state. It restores the session from
// the cookie jar at launch, asks the service who is signed in, signs in with
// e-mail and password, signs out and takes local edits of the user record.
//
// Every answer about the session belongs to the generation in which it was
// asked; signIn, signOut and applyLocal move the generation on, so an answer
// that was asked for before them never changes the user afterwards.
#include "app_export.h"
#include "auth_user.h"

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT AuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString image READ image NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)

public:
    static AuthService &instance();
    static AuthService *create(QQmlEngine *, QJSEngine *);
    // Drops the process-wide instance (tests).
    static void resetInstance();

    // The launch update check that restore() starts; set by the start-up code.
    static void setLaunchCheck(std::function<void()> check);

    const std::optional<AuthUser> &user() const { return m_user; }
    bool loading() const { return m_loading; }
    bool signedIn() const { return m_user.has_value(); }
    QString userId() const { return m_user ? m_user->id : QString(); }
    QString displayName() const { return m_user ? m_user->name : QString(); }
    QString handle() const { return m_user ? m_user->handle() : QString(); }
    QString initial() const { return m_user ? m_user->initial() : QString(); }
    QString email() const { return m_user ? m_user->email.value_or(QString()) : QString(); }
    QString image() const { return m_user ? m_user->image.value_or(QString()) : QString(); }
    bool isAdmin() const { return m_user && m_user->isAdmin(); }
    quint64 generation() const { return m_generation; }

    // The launch task: starts the update check and the catalogue-cache load,
    // awaits the cookie jar, then refreshes without waiting when cookies exist.
    QCoro::Task<> restore();
    // Asks the service for the current session; never fails.
    QCoro::Task<> refresh(bool fresh = false);
    // Fails with the service's ApiException, or "Signed in, but no session came back".
    QCoro::Task<> signIn(QString email, QString password);
    // Never fails: the local sign-out always completes.
    QCoro::Task<> signOut();
    void applyLocal(const AuthUser &user);

    // The user out of a session or sign-in answer; nothing when it holds none.
    // Throws JsonTypeError for a user object with a mistyped member.
    static std::optional<AuthUser> userFrom(const QJsonValue &answer);

Q_SIGNALS:
    // Every transition and every refresh, also when nothing changed.
    void changed();

private:
    AuthService() = default;
    void setUser(std::optional<AuthUser> user);

    std::optional<AuthUser> m_user;
    bool m_loading = true;
    quint64 m_generation = 0;
};

} // namespace qv
