#pragma once
// AppShellState: the behaviour of the application shell, the root view's
// home. It holds the four tabs (home, downloads, collection, me), which tab
// shows, which were visited (a tab view is built on its first visit and then
// kept), the library page the sidebar shows as selected, the sidebar's
// collapsed form (stored under "qv:shell:railCollapsed:v1") and the depth of
// the nested navigator of the wide layout.
//
// While it exists it is the downloads-tab opener, the deep-link handler and,
// while the wide layout shows, the desktop Escape and search handler; on
// destruction it clears each hook that still points at it.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT AppShellState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The shell's own item: its window and engine.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QQuickItem *rootNavigator READ rootNavigator WRITE setRootNavigator NOTIFY rootNavigatorChanged)
    // The wide layout's navigator; none in the compact layout.
    Q_PROPERTY(QQuickItem *nestedNavigator READ nestedNavigator WRITE setNestedNavigator NOTIFY nestedNavigatorChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    // Held: the layout stays as it is whatever the width (while a player is
    // open over the shell, the small floating window must not rebuild it and
    // lose the pages under the player); the width applies once released.
    Q_PROPERTY(bool layoutHeld READ layoutHeld WRITE setLayoutHeld NOTIFY layoutHeldChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(QString currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList visitedTabs READ visitedTabs NOTIFY visitedTabsChanged)
    Q_PROPERTY(QString libraryKey READ libraryKey NOTIFY libraryKeyChanged)
    Q_PROPERTY(bool railCollapsed READ railCollapsed NOTIFY railCollapsedChanged)
    Q_PROPERTY(int nestedDepth READ nestedDepth NOTIFY nestedDepthChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(QVariantList dockEntries READ dockEntries CONSTANT)
    Q_PROPERTY(QVariantList primaryEntries READ primaryEntries NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList libraryEntries READ libraryEntries NOTIFY selectionChanged)
    Q_PROPERTY(bool accountSelected READ accountSelected NOTIFY selectionChanged)

public:
    static inline const QString kRailKey = QStringLiteral("qv:shell:railCollapsed:v1");
    // The tabs in order.
    static const QStringList &tabs();

    explicit AppShellState(QObject *parent = nullptr);
    ~AppShellState() override;

    void classBegin() override {}
    void componentComplete() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QQuickItem *rootNavigator() const { return m_rootNavigator; }
    void setRootNavigator(QQuickItem *navigator);
    QQuickItem *nestedNavigator() const { return m_nestedNavigator; }
    void setNestedNavigator(QQuickItem *navigator);
    double windowWidth() const { return m_windowWidth; }
    bool layoutHeld() const { return m_layoutHeld; }
    void setLayoutHeld(bool held);
    void setWindowWidth(double width);

    bool wide() const { return m_wide; }
    QString currentTab() const { return m_currentTab; }
    int currentIndex() const { return int(tabs().indexOf(m_currentTab)); }
    QStringList visitedTabs() const { return m_visited; }
    QString libraryKey() const { return m_libraryKey; }
    bool railCollapsed() const { return m_railCollapsed; }
    int nestedDepth() const { return m_nestedDepth; }
    bool searchOpen() const { return m_searchOpen; }

    // The dock's five entries: {label, mark, tab} ("" for Search).
    QVariantList dockEntries() const;
    // The sidebar's rows: {label, mark, tab, action, selected}; `action` is
    // what activate() takes.
    QVariantList primaryEntries() const;
    QVariantList libraryEntries() const;
    bool accountSelected() const;

    Q_INVOKABLE bool isVisited(const QString &tab) const { return m_visited.contains(tab); }

    // Selects a tab: closes the nested navigator's pages, clears the library
    // selection.
    Q_INVOKABLE void go(const QString &tab);
    // Shows a library page ("browse", "circles", "downloads", "signin") in the
    // nested navigator; completes when that page has closed.
    QCoro::Task<> openLibrary(QString key);
    // Runs a sidebar action: "tab:<tab>", "library:<key>", "search", "account".
    Q_INVOKABLE void activate(const QString &action);
    // The sidebar footer: the login page when signed out, else the Me tab.
    Q_INVOKABLE void accountAction();
    // The Search entries of the sidebar and dock: the overlay, unguarded.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void toggleRail();

    // Brings Downloads to the front from anywhere.
    void openDownloadsTab();
    // Opens a title that arrived as a link.
    void openLinkedTitle(qint64 contentId);
    // The desktop keyboard handlers.
    void desktopEscape();
    QCoro::Task<> desktopSearch();
    // A pop request that reached the shell's page: true when it was taken
    // (the nested navigator went back one page), false when it may pass.
    Q_INVOKABLE bool handleBack();

Q_SIGNALS:
    void viewChanged();
    void rootNavigatorChanged();
    void nestedNavigatorChanged();
    void windowWidthChanged();
    void layoutHeldChanged();
    void wideChanged();
    void currentTabChanged();
    void visitedTabsChanged();
    void libraryKeyChanged();
    void railCollapsedChanged();
    void nestedDepthChanged();
    void searchOpenChanged();
    void selectionChanged();

private Q_SLOTS:
    void onNestedDepth();

private:
    void setLibraryKey(const QString &key);
    void applyDesktopHandlers();
    void applyWidth();
    void closeLayersOverShell();
    void restoreRail();
    void bumpDepth(int change);
    QCoro::Task<> openLinkedTitlePastPlayer(qint64 contentId);
    void startTask(QCoro::Task<> task);
    QQuickItem *context() const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_rootNavigator;
    QPointer<QQuickItem> m_nestedNavigator;
    double m_windowWidth = 0;
    bool m_layoutHeld = false;
    bool m_wide = false;
    bool m_started = false;
    bool m_handlersSet = false;
    QString m_currentTab = QStringLiteral("home");
    QStringList m_visited{QStringLiteral("home")};
    QString m_libraryKey;
    bool m_railCollapsed = false;
    int m_nestedDepth = 0;
    int m_lastNestedCount = 0;
    int m_pendingDepth = 0;
    bool m_depthScheduled = false;
    bool m_searchOpen = false;
    // Raised on destruction; tasks compare it after every wait.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The space a scrolling screen keeps free at the bottom for the floating dock.
class QV_APP_EXPORT DockMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double clearance READ clearance NOTIFY clearanceChanged)

public:
    static double clearanceFor(bool wide) { return wide ? 0.0 : 92.0; }
    explicit DockMetrics(QObject *parent = nullptr);
    // Follows DesktopShell.wide.
    double clearance() const;

Q_SIGNALS:
    void clearanceChanged();
};

} // namespace qv
