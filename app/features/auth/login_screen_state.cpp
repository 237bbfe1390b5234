/*
 * Drives sign-in by password or Google, and paints the mark for the Google button. Both buttons
 * start a coroutine that raises the shared m_busy flag, waits for the sign-in and then either
 * closes the page with m_result set or fills m_errorText. The page can be destroyed during that
 * wait, so each coroutine holds its own copy of the m_alive pointer and reads it before touching a
 * member again. Googles's route can be swapped through one process-wide runner.
 */
#include "login_screen_state.h"

#include "api_exception.h"
#include "auth_service.h"
#include "google_sign_in.h"
#include "log.h"
#include "site.h"
#include "stack_navigation.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// Built on first use and returned by reference, so the setter replaces the one stored function. An
// empty function means googleTask() takes GoogleSignIn::run().
LoginScreenState::GoogleRunner &googleRunner()
{
    static LoginScreenState::GoogleRunner runner;
    return runner;
}

// Time-outs, TLS failures and a service that cannot be reached say nothing
// useful in their raw form.
bool unreachable(const ApiException &e)
{
    // A status means the server did answer, so its own message is shown instead.
    return !e.status
           && (e.failure == ApiFailure::timeout || e.failure == ApiFailure::tls || e.failure == ApiFailure::offline);
}

} // namespace

void LoginScreenState::setGoogleRunner(GoogleRunner runner) { googleRunner() = std::move(runner); }

LoginScreenState::LoginScreenState(QObject *parent) : QObject(parent) {}

// The flag outlives this object because running coroutines share it; after this they stop at their
// next check.
LoginScreenState::~LoginScreenState() { *m_alive = false; }

void LoginScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void LoginScreenState::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void LoginScreenState::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

QString LoginScreenState::signUpNote() const
{
    const QString host = site::siteHost();
    return QStringLiteral("No account yet? Sign up on ") + host + QStringLiteral(" — the app uses the same login.");
}

void LoginScreenState::toggleObscure()
{
    m_obscure = !m_obscure;
    Q_EMIT obscureChanged();
}

// Leaves m_result false, which tells this way out from a successful sign-in.
void LoginScreenState::back() { nav::pop(nav::nearestNavigator(m_view)); }

void LoginScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void LoginScreenState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void LoginScreenState::closeWithResult()
{
    // Set before the pop, so the result is already in place when the page goes.
    m_result = true;
    Q_EMIT resultChanged();
    nav::pop(nav::nearestNavigator(m_view));
}

void LoginScreenState::submit()
{
    if (m_busy)
        return;
    // The task runs at once up to its first wait and has set m_busy by then, so a second press
    // returns above.
    submitTask(); // catches everything itself
}

void LoginScreenState::google()
{
    if (m_busy)
        return;
    googleTask(); // catches everything itself
}

QCoro::Task<> LoginScreenState::submitTask()
{
    // Copies, because the fields can be edited while the request runs. Only the email is trimmed;
    // spaces in a password count.
    const QString email = m_email.trimmed();
    const QString password = m_password;
    if (email.isEmpty() || password.isEmpty()) {
        setErrorText(kEmpty);
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    setBusy(true);
    setErrorText({});
    QString failure;
    bool ok = false;
    try {
        // The task is made in a statement of its own: no temporaries with
        // destructors inside the co_await expression.
        QCoro::Task<> signIn = AuthService::instance().signIn(email, password);
        co_await std::move(signIn);
        ok = true;
    } catch (const ApiException &e) {
        if (e.status == 401)
            failure = kMismatch;
        else if (unreachable(e))
            failure = kUnreachable;
        else
            failure = e.message;
    } catch (...) {
        failure = kUnreachable;
    }
    if (!*alive)
        co_return;
    // Closing the page may destroy this object, hence the second look at the flag before m_busy is
    // cleared.
    if (ok)
        closeWithResult();
    else
        setErrorText(failure);
    if (*alive)
        setBusy(false);
}

QCoro::Task<> LoginScreenState::googleTask()
{
    const std::shared_ptr<bool> alive = m_alive;
    setErrorText({});
    setBusy(true);
    LoginGoogleOutcome outcome;
    try {
        if (googleRunner()) {
            QCoro::Task<LoginGoogleOutcome> run = googleRunner()();
            outcome = co_await std::move(run);
        } else {
            QCoro::Task<GoogleSignInResult> run = GoogleSignIn::run();
            const GoogleSignInResult result = co_await std::move(run);
            outcome.ok = result.succeeded();
            // On success the optional is empty and compares unequal, so this is false.
            outcome.cancelled = result.failure == GoogleSignInFailure::cancelled;
            outcome.message = result.message.value_or(QString());
        }
    } catch (...) {
        // Drops a half-filled outcome; the empty message then selects kGoogleFailed below.
        outcome = {};
    }
    if (!*alive)
        co_return;
    if (outcome.ok) {
        closeWithResult(); // busy stays set while the page closes
        co_return;
    }
    setBusy(false);
    // Cancelling is the user's own choice and shows no error.
    if (!outcome.cancelled)
        setErrorText(outcome.message.isEmpty() ? kGoogleFailed : outcome.message);
}

GoogleMark::GoogleMark(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(18, 18);
    setAntialiasing(true);
}

void GoogleMark::paint(QPainter *painter)
{
    // The radius is cut by half the pen width so the stroke's outer edge meets the item's edge. At
    // 18 x 18: c = 9, w = 4.32, r = 6.84.
    const qreal s = qMin(width(), height());
    const qreal c = s / 2;
    const qreal w = 0.24 * s;
    const qreal r = c - w / 2;
    const QRectF circle(c - r, c - r, 2 * r, 2 * r);
    painter->setRenderHint(QPainter::Antialiasing);
    // Start and sweep in radians, clockwise on screen; QPainter counts
    // sixteenths of a degree counter-clockwise.
    const struct {
        QRgb colour;
        qreal start, sweep;
    } arcs[] = {{0xFF4285F4, -0.35, -1.2}, {0xFFEA4335, -1.55, -1.5}, {0xFFFBBC05, -3.05, -1.5},
                {0xFF34A853, 1.75, -1.4}};
    for (const auto &a : arcs) {
        QPen pen{QColor::fromRgba(a.colour)};
        pen.setWidthF(w);
        // Flat ends keep each colour from running past its arc into the next one.
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        // Negated for the opposite direction: a start of -0.35 rad becomes 321, about 20 degrees
        // above three o'clock, and a sweep of -1.2 becomes 1100.
        const auto sixteenths = [](qreal rad) { return qRound(-rad * 180.0 / M_PI * 16.0); };
        painter->drawArc(circle, sixteenths(a.start), sixteenths(a.sweep));
    }
    // Runs from the centre into the opening that the arcs leave on the right.
    painter->fillRect(QRectF(QPointF(c, c - w / 2), QPointF(s - 0.2 * w, c + w / 2)), QColor::fromRgba(0xFF4285F4));
}

} // namespace qv
