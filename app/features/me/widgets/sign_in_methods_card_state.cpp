/*
 * Runs the two actions of the card: setting a first password and unlinking Google. The password
 * flow suspends on a shared result held in m_answer, which the dialog's submit or cancel resolves,
 * and then calls the service, falling back to a code by e-mail if that call answers 404. m_busy is
 * set only once a request starts; while the dialog is open, m_answer itself blocks a second one.
 * After a success the methods are read again through the tab, which is held weakly and may be
 * absent.
 */
#include "sign_in_methods_card_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "error_box.h"
#include "me_settings_tab_state.h"
#include "settings_api.h"
#include "site.h"

namespace qv {

SignInMethodsCardState::SignInMethodsCardState(QObject *parent) : QObject(parent) {}

SignInMethodsCardState::~SignInMethodsCardState()
{
    // Wakes a password flow still waiting on the dialog, which would otherwise stay suspended for
    // good. It receives no password and ends there without using this object.
    if (m_answer && !m_answer->isDone())
        m_answer->resolve(std::nullopt);
}

void SignInMethodsCardState::setTab(MeSettingsTabState *tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void SignInMethodsCardState::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void SignInMethodsCardState::reload()
{
    if (m_tab)
        m_tab->loadMethods();
}

QString SignInMethodsCardState::passwordProblem(const QString &first, const QString &second)
{
    // Length is tested before equality, so "abc" with "abd" reports the length, while "abcdefgh"
    // with "abcdefgi" passes that test and reports the mismatch.
    if (first.size() < 8)
        return QStringLiteral("At least 8 characters.");
    if (first != second)
        return QStringLiteral("Those passwords don't match.");
    return QString();
}

void SignInMethodsCardState::submitPassword(const QString &first, const QString &second)
{
    if (!m_answer)
        return;
    const QString problem = passwordProblem(first, second);
    if (!problem.isEmpty()) {
        // m_answer stays set, so the dialog remains open with the error line and the user can try
        // again.
        m_error = problem;
        Q_EMIT changed();
        return;
    }
    // The copy refers to the same result as the waiting coroutine. It is resolved last, after
    // m_answer is cleared and the view told, because resolving may resume the flow, which must
    // find the dialog already closed.
    SharedResult<std::optional<QString>> answer = *m_answer;
    m_answer.reset();
    m_error.clear();
    Q_EMIT changed();
    answer.resolve(first);
}

void SignInMethodsCardState::cancelPassword()
{
    if (!m_answer)
        return;
    SharedResult<std::optional<QString>> answer = *m_answer;
    m_answer.reset();
    m_error.clear();
    Q_EMIT changed();
    answer.resolve(std::nullopt);
}

QCoro::Task<std::optional<QString>> SignInMethodsCardState::askNewPassword()
{
    // A dialog is already open: the second caller gets the same empty answer as a cancel, and the
    // first one's result is left alone.
    if (m_answer)
        co_return std::nullopt;
    // The local handle keeps the result alive through the wait, although submitPassword() and
    // cancelPassword() clear the member before resolving it.
    SharedResult<std::optional<QString>> answer;
    m_answer = answer;
    m_error.clear();
    Q_EMIT changed();
    auto waiting = answer.operator co_await();
    const std::optional<QString> password = co_await waiting;
    co_return password;
}

void SignInMethodsCardState::startPasswordSetup()
{
    ErrorBox::guard(startPasswordSetupNow());
}

QCoro::Task<> SignInMethodsCardState::startPasswordSetupNow()
{
    if (m_busy)
        co_return;
    QPointer<SignInMethodsCardState> self(this);
    auto asking = askNewPassword();
    const std::optional<QString> password = co_await asking;
    // Covers cancel, a second request and the destroyed card. Busy has not been set yet, so there
    // is nothing to undo.
    if (!password || !self)
        co_return;
    setBusy(true);
    bool setupByEmail = false;
    try {
        auto setting = setInitialPassword(*password);
        co_await setting;
        if (!self)
            co_return;
        showAppSnackBar(QStringLiteral("Password set"),
                        {.detail = QStringLiteral("You can now sign in with your email too."),
                         .kind = AppSnackKind::success});
        reload();
    } catch (const ApiException &e) {
        if (!self) {
            // The card went away: nothing to tell.
        } else if (e.status == 409) {
            // A conflict means the password exists already, so the aim is met: it is reported as a
            // success and the methods are reloaded to show it.
            showAppSnackBar(QStringLiteral("You already have a password"), {.kind = AppSnackKind::success});
            reload();
        } else if (e.status == 404) {
            // Only noted here, since C++ doesn't allow co_await inside a catch handler; the e-mail
            // request follows after the try block.
            setupByEmail = true;
        } else {
            showAppSnackBar(QStringLiteral("Couldn't set the password"),
                            {.detail = QStringLiteral("Try again in a moment."), .kind = AppSnackKind::error});
        }
    } catch (...) {
        if (self)
            showAppSnackBar(QStringLiteral("Couldn't set the password"),
                            {.detail = QStringLiteral("Try again in a moment."), .kind = AppSnackKind::error});
    }
    // The service has no first-password call: the setup code goes by e-mail
    // (the busy flag stays set meanwhile).
    if (setupByEmail && self) {
        auto byEmail = requestSetupByEmail();
        co_await byEmail;
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> SignInMethodsCardState::requestSetupByEmail()
{
    // Read before the first suspension, as the tab can go away independently of this card. A
    // missing tab counts as a missing address.
    const QString email = m_tab ? m_tab->email() : QString();
    const auto failed = [] {
        showAppSnackBar(QStringLiteral("Couldn't start password setup"),
                        {.detail = QStringLiteral("Try again in a moment."), .kind = AppSnackKind::error});
    };
    // Without an address there is nowhere to send the code.
    if (email.trimmed().isEmpty()) {
        failed();
        co_return;
    }
    QPointer<SignInMethodsCardState> self(this);
    try {
        auto requesting = requestPasswordSetup(email);
        co_await requesting;
        if (!self)
            co_return;
        showAppSnackBar(QStringLiteral("Code sent"),
                        {.detail = QStringLiteral("Finish creating your password at ") + site::siteHost()
                                   + QStringLiteral("."),
                         .kind = AppSnackKind::success});
    } catch (...) {
        // Failures are handled here and not passed on, so the caller always gets to clear its busy
        // flag.
        if (self)
            failed();
    }
}

void SignInMethodsCardState::unlinkGoogle()
{
    ErrorBox::guard(unlinkGoogleNow());
}

QCoro::Task<> SignInMethodsCardState::unlinkGoogleNow()
{
    if (m_busy)
        co_return;
    QPointer<SignInMethodsCardState> self(this);
    // Set before the request and cleared after success and failure alike, which keeps both actions
    // blocked for its whole duration.
    setBusy(true);
    try {
        auto unlinking = unlinkAccount();
        co_await unlinking;
        if (!self)
            co_return;
        showAppSnackBar(QStringLiteral("Google unlinked"), {.kind = AppSnackKind::success});
        reload();
    } catch (...) {
        if (self)
            showAppSnackBar(QStringLiteral("Failed to unlink Google"), {.kind = AppSnackKind::error});
    }
    if (self)
        setBusy(false);
}

} // namespace qv
