/*
 * Checks the sign-in, edits a caller's set of saved ids and sends the request, with the outcome
 * told in a snack bar. No state is shared here: the caller owns the set and can undo its early
 * change by calling markSaved again with the opposite value when sendSavedToggle answers false.
 */
#include "saved_toggle.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "content_api.h"

namespace qv {

bool savedToggleAllowed(SavedKind kind)
{
    if (AuthService::instance().signedIn())
        return true;
    showAppSnackBar(QStringLiteral("Sign in first"),
                    {.detail = kind == SavedKind::list ? QStringLiteral("Saved lists live with your account.")
                                                       : QStringLiteral("Saved franchises live with your account."),
                     .kind = AppSnackKind::info});
    return false;
}

void markSaved(std::optional<QSet<qint64>> &ids, qint64 id, bool saved)
{
    // No set yet counts as an empty one, so ids holds a set afterwards even when there was nothing
    // to remove.
    QSet<qint64> next = ids.value_or(QSet<qint64>{});
    if (saved)
        next.insert(id);
    else
        next.remove(id);
    ids = next;
}

QCoro::Task<bool> sendSavedToggle(SavedKind kind, qint64 id, bool wanted, QString name, QPointer<QObject> owner)
{
    bool ok = false;
    try {
        if (kind == SavedKind::list) {
            auto call = wanted ? SavedApi::saveList(id) : SavedApi::unsaveList(id);
            co_await call;
        } else {
            auto call = wanted ? SavedApi::saveFranchise(id) : SavedApi::unsaveFranchise(id);
            co_await call;
        }
        // Reached only when nothing threw; a failure becomes false instead of an exception.
        ok = true;
    } catch (...) {
    }
    // The owner may be gone after the wait; the answer still counts, but no message appears.
    if (!owner)
        co_return ok;
    if (ok) {
        const QString what = kind == SavedKind::list ? QStringLiteral("List") : QStringLiteral("Franchise");
        showAppSnackBar(what + (wanted ? QStringLiteral(" saved") : QStringLiteral(" removed")),
                        {.detail = name, .kind = AppSnackKind::success});
    } else {
        showAppSnackBar(QStringLiteral("That didn't save"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
    co_return ok;
}

} // namespace qv
