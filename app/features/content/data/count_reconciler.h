#pragma once
// Keeps a screen's interaction counts (watched, watchlist, liked, watched
// this year) right between two reads of the service's totals.
//
// A local change that is not settled yet moves its kind's delta by one at
// once (a roll-back moves it back); a watched mark also records the title as
// watched since the totals were read. A settled or wholesale change asks the
// owner to read the totals again. Each read begins with a snapshot that
// numbers it and holds the deltas of the kinds without writes in flight:
// when its answer comes, a newer read having begun drops it; otherwise the
// snapshot's deltas (the answer holds them now) are taken off, while the
// changes made during the read, and the whole delta of a kind whose write
// was still in flight, stay. Counts are 64-bit and never shown below 0.
#include "app_export.h"
#include "interaction_events.h"

#include <QtCore/QSet>

#include <map>
#include <optional>

namespace qv {

class QV_APP_EXPORT CountReconciler {
public:
    struct Snapshot {
        quint64 request = 0;
        std::map<Interaction, qint64> deltas;
        QSet<qint64> watchedIds;
    };

    // An announced change (none: a wholesale one). Answers whether the
    // totals should be read again.
    bool observe(const std::optional<InteractionChange> &change);
    // The start of a read of the totals; `pendingWrites` counts the writes in
    // flight by kind (InteractionsStore::pendingWrites).
    Snapshot begin(const std::map<Interaction, int> &pendingWrites);
    // The answer of the read `snapshot` began came: false (and nothing
    // changes) when a newer read began since; else its deltas are taken off.
    bool settle(const Snapshot &snapshot);
    // Drops every delta and watched id; reads begun before answer nothing.
    void reset();

    qint64 delta(Interaction kind) const;
    qint64 newlyWatched() const { return m_watchedIds.size(); }
    bool isEmpty() const { return m_deltas.empty() && m_watchedIds.isEmpty(); }
    quint64 request() const { return m_request; }

    // base + the kind's delta, at least 0.
    qint64 count(Interaction kind, qint64 base) const;
    // base + the titles watched since the read, at least 0.
    qint64 thisYear(qint64 base) const;
    // base + delta without overflow, at least 0.
    static qint64 shown(qint64 base, qint64 delta);

private:
    std::map<Interaction, qint64> m_deltas;
    QSet<qint64> m_watchedIds;
    quint64 m_request = 0;
};

} // namespace qv
