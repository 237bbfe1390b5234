/*
 * Tracks local count changes as signed deltas per kind and takes off those a fresh read already
 * contains. observe() feeds the deltas, begin() and settle() bracket a read, and count() and
 * thisYear() add the rest to a base. The map holds no zero entries, which isEmpty() relies on.
 */
#include "count_reconciler.h"

#include <limits>

namespace qv {

bool CountReconciler::observe(const std::optional<InteractionChange> &change)
{
    if (!change || change->settled)
        return true;
    const qint64 step = change->active ? 1 : -1;
    const qint64 next = delta(change->kind) + step;
    if (next == 0)
        m_deltas.erase(change->kind);
    else
        m_deltas[change->kind] = next;
    if (change->kind == Interaction::watched) {
        if (change->active)
            m_watchedIds.insert(change->contentId);
        else
            m_watchedIds.remove(change->contentId);
    }
    return false;
}

CountReconciler::Snapshot CountReconciler::begin(const std::map<Interaction, int> &pendingWrites)
{
    Snapshot s;
    s.request = ++m_request;
    for (const auto &[kind, value] : m_deltas) {
        const auto pending = pendingWrites.find(kind);
        if (pending == pendingWrites.end() || pending->second == 0)
            s.deltas[kind] = value;
    }
    s.watchedIds = m_watchedIds;
    return s;
}

bool CountReconciler::settle(const Snapshot &snapshot)
{
    if (snapshot.request != m_request)
        return false;
    for (const auto &[kind, value] : snapshot.deltas) {
        // Subtracts instead of clearing: with 2 at begin() and one more mark during the read, 3 -
        // 2 leaves 1 for the next read.
        const qint64 next = delta(kind) - value;
        if (next == 0)
            m_deltas.erase(kind);
        else
            m_deltas[kind] = next;
    }
    for (qint64 id : snapshot.watchedIds)
        m_watchedIds.remove(id);
    return true;
}

void CountReconciler::reset()
{
    m_deltas.clear();
    m_watchedIds.clear();
    ++m_request;
}

qint64 CountReconciler::delta(Interaction kind) const
{
    const auto it = m_deltas.find(kind);
    return it == m_deltas.end() ? 0 : it->second;
}

qint64 CountReconciler::shown(qint64 base, qint64 delta)
{
    qint64 sum = 0;
    // A positive delta can only overflow upwards, so the sum is pinned to the maximum; a negative
    // one overflows downwards, which shows as 0.
    if (__builtin_add_overflow(base, delta, &sum))
        sum = delta > 0 ? std::numeric_limits<qint64>::max() : 0;
    return sum < 0 ? 0 : sum;
}

qint64 CountReconciler::count(Interaction kind, qint64 base) const { return shown(base, delta(kind)); }

qint64 CountReconciler::thisYear(qint64 base) const { return shown(base, newlyWatched()); }

} // namespace qv
