/*
 * Leads through an email change in three steps: a code to the current address, the new address, a
 * code to that one. start() sends the first code; each submit() then makes the call of the current
 * step and moves on only if it succeeds, so a failure leaves the same step open for another try.
 * m_busy and m_startFailed together decide whether submitting is possible, and the last step ends
 * with emailChanged and then done.
 */
#include "email_change_sheet_state.h"

#include "app_snack_bar.h"
#include "email_change.h"
#include "error_box.h"

#include <QtCore/QPointer>

namespace qv {

EmailChangeSheetState::EmailChangeSheetState(QObject *parent) : QObject(parent) {}

void EmailChangeSheetState::setCurrentEmail(const QString &email)
{
    m_current = email;
    Q_EMIT changed();
}

void EmailChangeSheetState::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void EmailChangeSheetState::setNewEmail(const QString &email)
{
    if (m_newEmail == email)
        return;
    m_newEmail = email;
    Q_EMIT newEmailChanged();
    // line() contains the new address only in this step, so only then does typing affect the texts
    // behind changed.
    if (m_step == VerifyNew)
        Q_EMIT changed();
}

QString EmailChangeSheetState::heading() const
{
    switch (m_step) {
    case VerifyCurrent: return QStringLiteral("Confirm it is you");
    case NewEmail: return QStringLiteral("Your new address");
    case VerifyNew: return QStringLiteral("Confirm the new address");
    }
    return QString();
}

QString EmailChangeSheetState::line() const
{
    // Tested before the step, because a failed start leaves m_step where it was and its text would
    // claim that a code was sent.
    if (m_startFailed)
        return QStringLiteral("Couldn't send the code. Close and try again.");
    switch (m_step) {
    case VerifyCurrent:
        return QStringLiteral("We sent a code to ") + EmailChange::mask(m_current) + QStringLiteral(".");
    case NewEmail: return QStringLiteral("We will send a code there to make sure it reaches you.");
    case VerifyNew:
        return QStringLiteral("We sent a code to ") + EmailChange::mask(m_newEmail.trimmed()) + QStringLiteral(".");
    }
    return QString();
}

void EmailChangeSheetState::start()
{
    if (m_started)
        return;
    // Never cleared here, so a repeated call sends no second code, even after a failure.
    m_started = true;
    ErrorBox::guard(startNow());
}

QCoro::Task<> EmailChangeSheetState::startNow()
{
    QPointer<EmailChangeSheetState> self(this);
    try {
        auto starting = EmailChange::start();
        co_await starting;
        if (self) {
            // This opens submitNow(). The failure path leaves m_busy alone and sets m_startFailed,
            // which blocks submitting by itself.
            m_busy = false;
            Q_EMIT changed();
        }
    } catch (...) {
        if (self) {
            m_startFailed = true;
            Q_EMIT changed();
        }
    }
}

void EmailChangeSheetState::submit()
{
    ErrorBox::guard(submitNow());
}

QCoro::Task<> EmailChangeSheetState::submitNow()
{
    // Return in the field while a call runs, before the first code was sent,
    // or after it could not be sent, sends nothing.
    if (m_busy || m_startFailed)
        co_return;
    QPointer<EmailChangeSheetState> self(this);
    // Kept for the handler below, which words the error by the step the call began in.
    const Step step = m_step;
    m_busy = true;
    Q_EMIT changed();
    try {
        if (step == VerifyCurrent) {
            const QString code = m_code.trimmed();
            auto verifying = EmailChange::verifyCurrent(code);
            co_await verifying;
            if (self) {
                // The code belongs to the current address; the last step needs a different one.
                setCode(QString());
                m_step = NewEmail;
            }
        } else if (step == NewEmail) {
            auto requesting = EmailChange::requestNew(m_newEmail.trimmed());
            co_await requesting;
            if (self) {
                setCode(QString());
                m_step = VerifyNew;
            }
        } else {
            const QString code = m_code.trimmed();
            // Read before the wait, as the field can change meanwhile. It is used only if the
            // service returns no address.
            const QString typed = m_newEmail.trimmed();
            auto confirming = EmailChange::confirm(code);
            const std::optional<QString> confirmed = co_await confirming;
            if (!self)
                co_return;
            const QString address = confirmed.value_or(typed);
            setCode(QString());
            // This branch returns before the common ending, so it clears m_busy itself, and does
            // so before the signals. done() comes last because a receiver may close the sheet, and
            // no member is touched after it.
            m_busy = false;
            Q_EMIT changed();
            Q_EMIT emailChanged(address);
            showAppSnackBar(QStringLiteral("Email updated"), {.kind = AppSnackKind::success});
            Q_EMIT done();
            co_return;
        }
    } catch (...) {
        if (self) {
            // The code is emptied for a fresh entry, while the typed address stays.
            setCode(QString());
            showAppSnackBar(step == NewEmail ? QStringLiteral("Couldn't send the code") : QStringLiteral("Wrong code"),
                            {.kind = AppSnackKind::error});
        }
    }
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
}

} // namespace qv
