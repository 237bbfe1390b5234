#pragma once
// The sign-in methods card: a first password (asked in a dialog of its own,
// checked here) and unlinking Google. One busy flag guards both buttons. The
// password lives only in this object while a call runs; it is never logged,
// shown or stored.
#include "app_export.h"
#include "shared_result.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class MeSettingsTabState;

class QV_APP_EXPORT SignInMethodsCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MeSettingsTabState *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The password dialog is open, with its error line.
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)

public:
    explicit SignInMethodsCardState(QObject *parent = nullptr);
    ~SignInMethodsCardState() override;

    MeSettingsTabState *tab() const { return m_tab; }
    void setTab(MeSettingsTabState *tab);
    bool busy() const { return m_busy; }
    bool asking() const { return m_answer.has_value(); }
    QString passwordError() const { return m_error; }

    Q_INVOKABLE void startPasswordSetup();
    Q_INVOKABLE void unlinkGoogle();
    // The dialog's "Set password": checks and, when the fields pass, closes
    // the dialog with the first one.
    Q_INVOKABLE void submitPassword(const QString &first, const QString &second);
    // "Cancel", Escape or a tap outside.
    Q_INVOKABLE void cancelPassword();

    QCoro::Task<> startPasswordSetupNow();
    QCoro::Task<> unlinkGoogleNow();

    // The dialog's check: the error line, or empty when the fields pass.
    static QString passwordProblem(const QString &first, const QString &second);

Q_SIGNALS:
    void tabChanged();
    void changed();

private:
    QCoro::Task<std::optional<QString>> askNewPassword();
    QCoro::Task<> requestSetupByEmail();
    void setBusy(bool busy);
    void reload();

    QPointer<MeSettingsTabState> m_tab;
    bool m_busy = false;
    std::optional<SharedResult<std::optional<QString>>> m_answer;
    QString m_error;
};

} // namespace qv
