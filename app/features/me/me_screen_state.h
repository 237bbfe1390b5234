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
#include "collection_screen_state.h"
#include "content_api.h"
#include "count_reconciler.h"
#include "me_stats_api.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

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
    // The recently watched rail: {id, name, poster} (poster "" unless http(s)).
    Q_PROPERTY(QVariantList recentItems READ recentItems NOTIFY recentChanged)
    // "Mar 2024" from the stats' "memberSince"; "" without a readable one.
    Q_PROPERTY(QString memberSinceLabel READ memberSinceLabel NOTIFY statsChanged)
    // A refresh the user asked for is running.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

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
    QVariantList recentItems() const;
    QString memberSinceLabel() const;
    bool refreshing() const { return m_refreshing > 0; }
    // The number of the latest load (tests).
    quint64 loadNumber() const { return m_load; }

    // A pull or F5: the three reads again, past every earlier answer.
    Q_INVOKABLE void refresh();
    // The statistics again, past earlier answers and reads in flight (a
    // settled or wholesale interaction change).
    Q_INVOKABLE void reloadStats();

    // Whether a picture address may be loaded (http or https only).
    Q_INVOKABLE bool loadablePicture(const QString &url) const;
    // The hero's share button: the profile link in the share sheet.
    Q_INVOKABLE void shareProfile(QQuickItem *context) const;
    // The hero's pen button: the profile edit sheet.
    Q_INVOKABLE void openProfileEdit(QQuickItem *context) const;
    // The signed-out view's button: the login page.
    Q_INVOKABLE void openLogin(QQuickItem *context) const;
    // The Library tab's openings: one interaction set ("watchlist",
    // "watched", "liked") as a title list, the public lists page, a title.
    Q_INVOKABLE void openSet(QQuickItem *context, const QString &kind) const;
    Q_INVOKABLE void openSavedLists(QQuickItem *context) const;
    Q_INVOKABLE void openTitle(QQuickItem *context, qint64 contentId, const QString &name) const;

Q_SIGNALS:
    void countsChanged();
    void statsChanged();
    void listsChanged();
    void recentChanged();
    void refreshingChanged();

private:
    void load(bool fresh);
    void authChanged();
    void interactionChanged();
    QCoro::Task<> runStats(bool fresh, bool refresh = false);
    QCoro::Task<> runLists(quint64 load, bool fresh);
    QCoro::Task<> runRecent(quint64 load, bool fresh);
    void refreshStep(int delta);

    std::optional<MeStats> m_stats;
    std::optional<MyListsPage> m_lists;
    std::optional<QList<ApiContent>> m_recent;
    CountReconciler m_counts;
    quint64 m_load = 0;
    int m_refreshing = 0;
};

// "Mar 2024": the month and year of a readable date-time; none otherwise.
QV_APP_EXPORT std::optional<QString> memberSinceLabel(const std::optional<QString> &memberSince);
// The web link of a user's profile: the site, "/@" and the username (the
// display name without one) as one encoded segment; none for an empty name.
QV_APP_EXPORT std::optional<QString> profileShareLink(const std::optional<QString> &username, const QString &name);
// How the Library tab opens an interaction set: filters, watch status and
// count shown, no numbering, no removal; the grid/list switch for all but
// the watchlist.
QV_APP_EXPORT CollectionScreenOptions interactionSetOptions(const QString &kind);

} // namespace qv
