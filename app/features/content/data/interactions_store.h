#pragma once
// InteractionsStore: the signed-in user's watchlist, watched and liked sets.
// A flip changes the set and is announced at once, then written to the
// service and announced again as settled or rolled back. Marking a title
// watched also takes it off the watchlist.
//
// The sets belong to one account: a change of the signed-in user empties
// them, and a load or a rollback that finishes after such a change is dropped.
#include "app_export.h"
#include "content_records.h"
#include "interaction_events.h"

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <map>
#include <optional>

namespace qv {

class QV_APP_EXPORT InteractionsStore : public QObject {
    Q_OBJECT
public:
    static InteractionsStore &instance();
    static void resetInstance();

    bool has(Interaction kind, qint64 contentId) const;
    const QSet<qint64> &set(Interaction kind) const;
    bool isLoaded() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    // Writes started and not yet finished, per kind; a kind with none is absent.
    const std::map<Interaction, int> &pendingWrites() const { return m_pending; }

    // Answers the new state, or fails with the write's failure after rolling back.
    QCoro::Task<bool> toggle(Interaction kind, qint64 contentId);
    QCoro::Task<> load();
    // Reads the sets again from the service, past the client's answer reuse,
    // and replaces them (announced wholesale); a load that has finished is
    // not repeated by load(). Failures are silent: the sets stay.
    QCoro::Task<> reload();
    void clear();
    void clearKind(Interaction kind);

Q_SIGNALS:
    void changed();

private:
    InteractionsStore();
    void authChanged();
    // Follows a change of the signed-in account; true when it changed.
    bool followUser();
    void retireWrite(Interaction kind);
    QCoro::Task<> write(Interaction kind, qint64 contentId, bool active);

    QCoro::Task<> settleWatchlistRemoval(qint64 contentId, quint64 generation);

    std::map<Interaction, QSet<qint64>> m_sets;
    bool m_loaded = false;
    bool m_loading = false;
    std::map<Interaction, int> m_pending;
    std::optional<QString> m_userId;
    quint64 m_generation = 0;
};

} // namespace qv
