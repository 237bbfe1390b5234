/*
 * Sends the add or remove of one key and records the service's answer. toggle marks the key busy
 * and starts run, which awaits the content call, frees the key and flips m_held only on success.
 * An answer that arrives while open emits settled, then changed.
 */
#include "pending_membership.h"

#include "app_snack_bar.h"
#include "content_api.h"

#include <QtCore/QPointer>

namespace qv {

PendingMembership::PendingMembership(QObject *parent) : QObject(parent) {}

void PendingMembership::reset(const QSet<qint64> &held)
{
    m_held = held;
    Q_EMIT changed();
}

bool PendingMembership::toggle(qint64 key, qint64 listId, qint64 contentId, const QString &name)
{
    if (m_busy.contains(key) || m_closed)
        return false;
    // The direction is fixed here and handed to run, so a reset while the request is in flight
    // cannot turn an add into a remove.
    const bool wasIn = m_held.contains(key);
    m_busy.insert(key);
    Q_EMIT changed();
    run(key, listId, contentId, wasIn, name);
    return true;
}

QCoro::Task<> PendingMembership::run(qint64 key, qint64 listId, qint64 contentId, bool wasIn, QString name)
{
    // The object may be destroyed during the wait, so members are touched afterwards only if this
    // pointer still holds.
    QPointer<PendingMembership> self(this);
    bool ok = false;
    try {
        if (wasIn) {
            auto call = removeListItem(listId, contentId);
            co_await call;
        } else {
            auto call = addListItem(listId, contentId);
            co_await call;
        }
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self || m_closed)
        co_return;
    m_busy.remove(key);
    if (ok) {
        if (wasIn)
            m_held.remove(key);
        else
            m_held.insert(key);
    }
    Q_EMIT settled(key, wasIn, ok);
    Q_EMIT changed();
    if (!ok) {
        showAppSnackBar(wasIn ? QStringLiteral("Couldn't remove that") : QStringLiteral("Couldn't add that"),
                        {.detail = name, .kind = AppSnackKind::error});
    }
}

} // namespace qv
