#pragma once
// LoginScreenState: the behaviour of the login screen (LoginScreen.qml):
// e-mail and password sign-in through AuthService, the Google sign-in through
// the browser, the shared busy flag and the error text. A successful sign-in
// closes the page (it pops the navigator the page is on) with the result true.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QQuickItem;

namespace qv {

// How a Google sign-in ended, as the login screen needs it.
struct LoginGoogleOutcome {
    bool ok = false;
    bool cancelled = false;
    // The text to show for a failure; empty: a general retry message.
    QString message;
};

class QV_APP_EXPORT LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool obscure READ obscure NOTIFY obscureChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // True once a sign-in succeeded (the page's result).
    Q_PROPERTY(bool result READ result NOTIFY resultChanged)
    // The closing note: "No account yet? Sign up on <site host> — ...".
    Q_PROPERTY(QString signUpNote READ signUpNote CONSTANT)

public:
    static inline const QString kEmpty = QStringLiteral("Enter your email and password.");
    static inline const QString kMismatch = QStringLiteral("That email and password do not match.");
    static inline const QString kUnreachable = QStringLiteral("Could not reach the server.");
    static inline const QString kGoogleFailed = QStringLiteral("That didn't work. Try again.");

    // Replaces the Google sign-in that the button runs (GoogleSignIn::run);
    // nullptr restores it.
    using GoogleRunner = std::function<QCoro::Task<LoginGoogleOutcome>()>;
    static void setGoogleRunner(GoogleRunner runner);

    explicit LoginScreenState(QObject *parent = nullptr);
    ~LoginScreenState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool obscure() const { return m_obscure; }
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool result() const { return m_result; }
    QString signUpNote() const;

    Q_INVOKABLE void toggleObscure();
    // Leaves the page without a result.
    Q_INVOKABLE void back();
    // The buttons: each does nothing while a sign-in runs.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void google();

    QCoro::Task<> submitTask();
    QCoro::Task<> googleTask();

Q_SIGNALS:
    void viewChanged();
    void emailChanged();
    void passwordChanged();
    void obscureChanged();
    void busyChanged();
    void errorTextChanged();
    void resultChanged();

private:
    void setBusy(bool busy);
    void setErrorText(const QString &text);
    void closeWithResult();

    QPointer<QQuickItem> m_view;
    QString m_email;
    QString m_password;
    bool m_obscure = true;
    bool m_busy = false;
    QString m_errorText;
    bool m_result = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The Google "G" of the Google button: four arcs and a bar, 18 x 18.
class QV_APP_EXPORT GoogleMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit GoogleMark(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace qv
