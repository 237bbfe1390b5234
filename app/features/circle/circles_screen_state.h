#pragma once
// CirclesScreenState: the circles inbox (CirclesScreen.qml). The user's
// circles and direct chats with the latest activity as an entry row; the
// device's saved inbox first, then the service's; a search that filters the
// circles by name while typing and, 300 ms after the last change, finds
// people to start a direct chat with (only the newest search's answer is
// used, and none once the query is empty again); opening a circle in the
// right pane of a wide window or as a pushed page; a direct chat with a found
// person; the signed-out empty state with its way to sign in.
#include "app_export.h"
#include "circle_records.h"
#include "value_rows_model.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class CirclePullRefresh;

class ClockTimer;

class QV_APP_EXPORT CirclesScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item pages are pushed from (the screen's root item).
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // "skeleton" (nothing known yet), "failed" (the load failed and nothing
    // is known) or "list".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // The list: "activity", "circle", "heading" and "person" rows.
    Q_PROPERTY(ValueRowsModel *rows READ rows CONSTANT)
    // A centred line under the rows: "No circle by that name.", "Nobody by
    // that name." or empty.
    Q_PROPERTY(QString emptyLine READ emptyLine NOTIFY changed)
    // The empty state (browsing, no circle, no found people) and its texts.
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY searchChanged)
    // A pull to refresh is running.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // The circle of the wide window's right pane.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedMemberCount READ selectedMemberCount NOTIFY selectionChanged)

public:
    static constexpr qint64 kDebounceMs = 300;
    // Single-line texts are laid out from at most this many UTF-16 units.
    static constexpr qsizetype kLineUnits = 300;

    explicit CirclesScreenState(QObject *parent = nullptr);
    ~CirclesScreenState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString phase() const;
    ValueRowsModel *rows() const { return m_rows; }
    QString emptyLine() const { return m_emptyLine; }
    bool showEmptyState() const { return m_showEmptyState; }
    bool signedIn() const;
    QString emptyTitle() const;
    QString emptyText() const;
    bool searchOpen() const { return m_searchOpen; }
    QString query() const { return m_query; }
    void setQuery(const QString &text);
    bool refreshing() const;
    bool hasSelection() const { return m_selected.has_value(); }
    qint64 selectedId() const { return m_selected ? m_selected->id : 0; }
    QString selectedName() const { return m_selected ? m_selected->name : QString(); }
    qint64 selectedMemberCount() const { return m_selected ? m_selected->memberCount : 0; }

    const std::optional<QList<CircleListItem>> &circles() const { return m_circles; }
    const std::optional<QList<SocialUser>> &foundPeople() const { return m_found; }
    const std::optional<ActivityItem> &latestActivity() const { return m_latest; }
    bool loadFailed() const { return m_loadError; }
    int searchCounter() const { return m_counter; }
    bool debouncing() const;
    // The circles the query lets through, in order.
    QList<CircleListItem> visibleCircles() const;

    // Starts the saved inbox and the load side by side (once).
    Q_INVOKABLE void start();
    // The load, awaitable.
    QCoro::Task<> load();
    Q_INVOKABLE void retry();
    // Pull to refresh (drag, F5, Ctrl+R): shows the indicator until the load
    // is over. Nothing while the skeleton shows.
    Q_INVOKABLE void pullRefresh();
    // Opens or closes the search field; closing clears the query and the
    // people found.
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void openCircle(qint64 circleId);
    Q_INVOKABLE void openDm(const QString &userId);
    Q_INVOKABLE void openActivity();
    Q_INVOKABLE void signIn();
    // The accent "+": the new-circle sheet, then, for a new circle, the inbox
    // loaded again and the new circle's chat pushed (in both layouts).
    Q_INVOKABLE void createCircle();
    // The chat of the right pane: the user left its circle (the selection
    // goes, the row with it, and the inbox loads again; the page stays), or
    // the service took its read mark (the unread total and the inbox are
    // read again, so the badges follow).
    Q_INVOKABLE void chatLeft(qint64 circleId);
    Q_INVOKABLE void chatReadMarked(qint64 circleId);

    // The steps behind the actions, awaitable.
    QCoro::Task<> createCircleTask();
    QCoro::Task<> openCircleTask(qint64 circleId);
    QCoro::Task<> openDmTask(QString userId);
    QCoro::Task<> signInTask();

    // The row values, for the views and tests.
    static QVariantMap circleRow(const CircleListItem &item);
    static QVariantMap activityRow(const std::optional<ActivityItem> &item);
    static QVariantMap personRow(const SocialUser &user);
    // "" for none, the count up to 99, else "99+".
    static QString badgeText(qint64 unread);
    // A single line as it is laid out: at most kLineUnits UTF-16 units.
    static QString line(const QString &text);

Q_SIGNALS:
    void viewChanged();
    void changed();
    void searchChanged();
    void refreshingChanged();
    void selectionChanged();

private:
    QCoro::Task<> hydrate();
    QCoro::Task<> search(QString text);
    void rebuild();
    void dropPeople();

    ValueRowsModel *m_rows = nullptr;
    CirclePullRefresh *m_refresh = nullptr;
    ClockTimer *m_debounce = nullptr;
    QPointer<QQuickItem> m_view;
    std::optional<QList<CircleListItem>> m_circles;
    std::optional<ActivityItem> m_latest;
    std::optional<QList<SocialUser>> m_found;
    std::optional<CircleListItem> m_selected;
    QString m_query;
    QString m_pending;
    QString m_emptyLine;
    bool m_showEmptyState = false;
    bool m_loadError = false;
    bool m_searchOpen = false;
    bool m_started = false;
    int m_counter = 0;
};

} // namespace qv
