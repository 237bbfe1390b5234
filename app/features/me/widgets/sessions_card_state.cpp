/*
 * Loads the account's sessions, turns them into maps for the view, and ends one session, all
 * others or the one on this device. The public slots start coroutines under ErrorBox::guard, and
 * these share one optional list: unset means nothing is loaded, while set but empty means a load
 * found no sessions. Each coroutine takes a QPointer to the object before it first suspends and
 * tests it before touching members afterwards, since the card can be destroyed while a dialog or
 * request is pending. Changes to the list or flags are followed by changed(), which makes the view
 * read rows() again.
 */
#include "sessions_card_state.h"

#include "app_dialog.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "clock.h"
#include "error_box.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace qv {

SessionsCardState::SessionsCardState(QObject *parent) : QObject(parent) {}

// Gives an empty list both before a load and for an account without sessions, so the view needs
// loaded() to tell the two apart.
QVariantList SessionsCardState::rows() const
{
    QVariantList out;
    if (!m_sessions)
        return out;
    // One clock reading serves all rows, so their last-active labels are measured from the same
    // instant.
    const QDateTime now = Clock::instance().now();
    for (const AuthSession &s : *m_sessions) {
        out.append(QVariantMap{{QStringLiteral("label"), s.label()},
                               {QStringLiteral("device"), s.device()},
                               {QStringLiteral("lastActive"), s.lastActiveLabel(now)},
                               {QStringLiteral("ipAddress"), s.ipAddress.value_or(QString())},
                               {QStringLiteral("current"), s.current}});
    }
    return out;
}

void SessionsCardState::start()
{
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // kept in the coroutine's frame while captures would die with the temporary lambda at the
    // first suspension.
    ErrorBox::guard([](QPointer<SessionsCardState> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->load();
        co_await loading;
    }(QPointer<SessionsCardState>(this)));
}

// Reports failure through its result and m_loadFailed, not by throwing, so callers can branch on
// the bool. A failed load leaves an earlier list in place.
QCoro::Task<bool> SessionsCardState::load()
{
    QPointer<SessionsCardState> self(this);
    try {
        auto fetching = fetchSessions();
        QList<AuthSession> sessions = co_await fetching;
        if (self) {
            m_sessions = std::move(sessions);
            m_loadFailed = false;
            m_othersRevoked = false;
            Q_EMIT changed();
        }
        co_return true;
    } catch (...) {
        if (self) {
            m_loadFailed = true;
            Q_EMIT changed();
        }
        co_return false;
    }
}

void SessionsCardState::retry()
{
    // Dropping the list first puts the card back into its loading state, with loaded() false and
    // both flags clear, until start() brings an answer.
    m_sessions.reset();
    m_loadFailed = false;
    m_othersRevoked = false;
    Q_EMIT changed();
    start();
}

void SessionsCardState::revoke(int row)
{
    // The row comes from the view and may no longer fit the list, so it is checked against the
    // present size.
    if (!m_sessions || row < 0 || row >= m_sessions->size())
        return;
    // A copy, because the list may be replaced or shortened while the confirmation and the request
    // are pending.
    const AuthSession session = m_sessions->at(row);
    if (session.current)
        return;
    const bool anyCurrent = std::any_of(m_sessions->begin(), m_sessions->end(),
                                        [](const AuthSession &s) { return s.current; });
    ErrorBox::guard(revokeNow(session, anyCurrent));
}

QCoro::Task<> SessionsCardState::revokeNow(AuthSession session, bool anyCurrent)
{
    QPointer<SessionsCardState> self(this);
    const QString label = session.label();
    QString body = label + QStringLiteral(" will be signed out immediately.");
    bool unidentified = false;
    // Without a session marked current, the list can't show whether this row is the device in use,
    // so its token is fetched and compared. Three outcomes follow: a match stops with a hint,
    // another token goes on with the plain question, and no token goes on with a warning in the
    // question.
    if (!anyCurrent) {
        auto asking = fetchCurrentSessionToken();
        const std::optional<QString> mine = co_await asking;
        if (!self)
            co_return;
        if (mine && *mine == session.token) {
            showAppSnackBar(QStringLiteral("That's the device you're on"),
                            {.detail = QStringLiteral("Use Log out below to end this session."),
                             .kind = AppSnackKind::info});
            co_return;
        }
        if (!mine) {
            unidentified = true;
            body = label + QStringLiteral(" will be signed out immediately. This device could not be identified, "
                                          "so if you're reading this on ")
                   + label + QStringLiteral(", it will be signed out too.");
        }
    }
    auto confirming = confirmDestructive(QStringLiteral("Terminate"), body, QStringLiteral("Terminate this session?"));
    const bool confirmed = co_await confirming;
    // The card may have gone while the dialog was open; then nothing is revoked, even if the user
    // confirmed.
    if (!confirmed || !self)
        co_return;
    try {
        auto revoking = revokeSession(session.token);
        co_await revoking;
    } catch (...) {
        if (self)
            showAppSnackBar(QStringLiteral("Failed to revoke session"), {.kind = AppSnackKind::error});
        co_return;
    }
    if (self && m_sessions) {
        // Removal goes by token and not by row number, since a reload during the wait may have
        // reordered the list. If the token is already gone, nothing is erased.
        m_sessions->erase(std::remove_if(m_sessions->begin(), m_sessions->end(),
                                         [&](const AuthSession &s) { return s.token == session.token; }),
                          m_sessions->end());
        Q_EMIT changed();
        showAppSnackBar(QStringLiteral("Session revoked"), {.kind = AppSnackKind::success});
    }
    // This device could not be told apart: the session just ended may have
    // been this one. Ask the service afresh; without a user, sign out here
    // too rather than stay on a dead session.
    if (unidentified) {
        // This part uses only locals and the AuthService singleton, so it also runs when the card
        // was destroyed during the request.
        auto asking = AuthService::instance().refresh(true);
        co_await asking;
        if (!AuthService::instance().signedIn()) {
            auto leaving = AuthService::instance().signOut();
            co_await leaving;
        }
    }
}

void SessionsCardState::revokeOthers()
{
    ErrorBox::guard(revokeOthersNow());
}

QCoro::Task<> SessionsCardState::revokeOthersNow()
{
    QPointer<SessionsCardState> self(this);
    auto confirming = confirmDestructive(QStringLiteral("Terminate all"),
                                         QStringLiteral("Every device except this one will be signed out immediately."),
                                         QStringLiteral("Terminate all other sessions?"));
    const bool confirmed = co_await confirming;
    if (!confirmed || !self)
        co_return;
    try {
        auto revoking = revokeOtherSessions();
        co_await revoking;
        if (!self)
            co_return;
        // Keeps only the sessions marked current. With three sessions and one marked, one stays
        // and no reload is needed; with none marked, the result is empty and the list must be
        // fetched again.
        QList<AuthSession> left;
        if (m_sessions) {
            for (const AuthSession &s : *m_sessions) {
                if (s.current)
                    left.append(s);
            }
        }
        if (left.isEmpty()) {
            auto reloading = load();
            const bool reloaded = co_await reloading;
            if (!reloaded && self) {
                // The others were revoked but the new list didn't arrive. load() has just set
                // m_loadFailed; it is cleared in favour of m_othersRevoked, so the view can report
                // the success instead of a load error, and the outdated list is dropped.
                m_sessions.reset();
                m_loadFailed = false;
                m_othersRevoked = true;
                Q_EMIT changed();
            }
        } else {
            m_sessions = std::move(left);
            Q_EMIT changed();
        }
        if (self)
            showAppSnackBar(QStringLiteral("All other sessions revoked"), {.kind = AppSnackKind::success});
    } catch (...) {
        if (self)
            showAppSnackBar(QStringLiteral("Failed to revoke sessions"), {.kind = AppSnackKind::error});
    }
}

void SessionsCardState::logOut()
{
    ErrorBox::guard(logOutNow());
}

QCoro::Task<> SessionsCardState::logOutNow()
{
    QPointer<SessionsCardState> self(this);
    m_loggingOut = true;
    Q_EMIT changed();
    auto leaving = AuthService::instance().signOut();
    co_await leaving;
    // Signing out may remove the card from the screen, so the flag is reset only if the object
    // still exists.
    if (self) {
        m_loggingOut = false;
        Q_EMIT changed();
    }
}

} // namespace qv
