#pragma once
// The e-mail change sheet: a code mailed to the current address (asked for as
// the sheet opens), the new address, a code mailed there. The codes pass
// through this object only while a call runs; they are never logged or kept.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT EmailChangeSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentEmail READ currentEmail WRITE setCurrentEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString newEmail READ newEmail WRITE setNewEmail NOTIFY newEmailChanged)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool startFailed READ startFailed NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)

public:
    enum Step { VerifyCurrent, NewEmail, VerifyNew };
    Q_ENUM(Step)

    explicit EmailChangeSheetState(QObject *parent = nullptr);

    QString currentEmail() const { return m_current; }
    void setCurrentEmail(const QString &email);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString newEmail() const { return m_newEmail; }
    void setNewEmail(const QString &email);
    int step() const { return m_step; }
    bool busy() const { return m_busy; }
    bool startFailed() const { return m_startFailed; }
    QString heading() const;
    QString line() const;
    QString buttonLabel() const { return m_step == VerifyNew ? QStringLiteral("Change email") : QStringLiteral("Continue"); }

    // Asks for the first code; called once as the sheet opens.
    Q_INVOKABLE void start();
    // The button and Return in the field.
    Q_INVOKABLE void submit();

    QCoro::Task<> startNow();
    QCoro::Task<> submitNow();

Q_SIGNALS:
    void changed();
    void codeChanged();
    void newEmailChanged();
    // The account moved to this address; the sheet closes.
    void emailChanged(const QString &email);
    void done();

private:
    QString m_current;
    QString m_code;
    QString m_newEmail;
    Step m_step = VerifyCurrent;
    bool m_busy = true;
    bool m_startFailed = false;
    bool m_started = false;
};

} // namespace qv
