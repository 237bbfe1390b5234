#pragma once
// The Me screen's state: the user's statistics, the first page of their lists
// and their recently watched titles, and the six counts of the stat strip,
// kept current between two reads of the statistics by a CountReconciler.
//
// It loads when created with a user signed in, after every announcement of
// AuthService (each one first clears what is held) and on a refresh the
// user asks for, whose three reads skip every earlier answer. Each load is
// numbered: an answer of an older load (another account's, say) is dropped.
#include "app_export.h"
#include "content_api.h"
#include "count_reconciler.h"
#include "me_stats_api.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT MeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool statsLoaded READ statsLoaded NOTIFY countsChanged)
    Q_PROPERTY(qint64 watchedCount READ watchedCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 thisYearCount READ thisYearCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 watchlistCount READ watchlistCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 likedCount READ likedCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 listsCount READ listsCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 reviewsCount READ reviewsCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 savedListsCount READ savedListsCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 savedFranchisesCount READ savedFranchisesCount NOTIFY countsChanged)
    Q_PROPERTY(bool listsLoaded READ listsLoaded NOTIFY listsChanged)
    Q_PROPERTY(bool recentLoaded READ recentLoaded NOTIFY recentChanged)

public:
    explicit MeScreenState(QObject *parent = nullptr);

    const std::optional<MeStats> &stats() const { return m_stats; }
    const std::optional<MyListsPage> &lists() const { return m_lists; }
    const std::optional<QList<ApiContent>> &recent() const { return m_recent; }
    const CountReconciler &reconciler() const { return m_counts; }

    bool statsLoaded() const { return m_stats.has_value(); }
    qint64 watchedCount() const;
    qint64 thisYearCount() const;
    qint64 watchlistCount() const;
    qint64 likedCount() const;
    qint64 listsCount() const;
    qint64 reviewsCount() const;
    qint64 savedListsCount() const;
    qint64 savedFranchisesCount() const;
    bool listsLoaded() const { return m_lists.has_value(); }
    bool recentLoaded() const { return m_recent.has_value(); }
    // The number of the latest load (tests).
    quint64 loadNumber() const { return m_load; }

    // A pull or F5: the three reads again, past every earlier answer.
    Q_INVOKABLE void refresh();
    // The statistics again, past earlier answers and reads in flight (a
    // settled or wholesale interaction change).
    Q_INVOKABLE void reloadStats();

Q_SIGNALS:
    void countsChanged();
    void statsChanged();
    void listsChanged();
    void recentChanged();

private:
    void load(bool fresh);
    void authChanged();
    void interactionChanged();
    QCoro::Task<> runStats(bool fresh);
    QCoro::Task<> runLists(quint64 load, bool fresh);
    QCoro::Task<> runRecent(quint64 load, bool fresh);

    std::optional<MeStats> m_stats;
    std::optional<MyListsPage> m_lists;
    std::optional<QList<ApiContent>> m_recent;
    CountReconciler m_counts;
    quint64 m_load = 0;
};

} // namespace qv
