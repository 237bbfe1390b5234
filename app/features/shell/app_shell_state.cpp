#include "app_shell_state.h"

#include "app_storage.h"
#include "auth_service.h"
#include "clock.h"
#include "content_detail.h"
#include "deep_links.h"
#include "desktop_actions.h"
#include "desktop_shell.h"
#include "desktop_sidebar.h"
#include "downloads_tab_opener.h"
#include "log.h"
#include "mac_window.h"
#include "search_overlay.h"
#include "stack_navigation.h"
#include "subtitle_prefs.h"

#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

namespace qv {

namespace {

const QString kHome = QStringLiteral("home");
const QString kDownloads = QStringLiteral("downloads");
const QString kCollection = QStringLiteral("collection");
const QString kMe = QStringLiteral("me");

QVariantMap entry(const QString &label, const QString &mark, const QString &tab, const QString &action, bool selected)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("mark"), mark},
            {QStringLiteral("tab"), tab},
            {QStringLiteral("action"), action},
            {QStringLiteral("selected"), selected}};
}

// Runs a task started from a handler or timer: nothing it throws reaches the
// event loop.
QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        log(u"shell", QStringLiteral("action failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(u"shell", QStringLiteral("action failed"));
    }
}

bool isEditableText(const QQuickItem *item)
{
    if (!item)
        return false;
    if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit"))
        return false;
    return !item->property("readOnly").toBool();
}

// A popup open over the window (a bottom sheet, a dialog) is the topmost
// layer: Escape is its own. The topmost one that closes on Escape closes; a
// modal one that does not keeps the key from the page behind it. True when a
// popup took the key. (Popups live in the window's overlay item; a popup's
// item is a child of the popup object itself.)
bool closeTopPopup(QQuickWindow *window)
{
    if (!window)
        return false;
    constexpr int kCloseOnEscape = 0x10; // Popup.CloseOnEscape
    const QList<QQuickItem *> layers = window->contentItem()->childItems();
    for (QQuickItem *overlay : layers) {
        if (!overlay->inherits("QQuickOverlay"))
            continue;
        QList<QQuickItem *> open = overlay->childItems();
        // Topmost first: higher z, then the later of equals.
        std::stable_sort(open.begin(), open.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        for (auto it = open.crbegin(); it != open.crend(); ++it) {
            QObject *popup = (*it)->parent();
            if (!(*it)->isVisible() || !popup || !popup->inherits("QQuickPopup") || popup->inherits("QQuickToolTip"))
                continue;
            if (popup->property("closePolicy").toInt() & kCloseOnEscape) {
                QMetaObject::invokeMethod(popup, "close");
                return true;
            }
            // One that does not close on Escape may still take it as a step
            // of its own (a sheet that saves before it closes).
            if (popup->metaObject()->indexOfMethod("escapePressed()") >= 0) {
                QMetaObject::invokeMethod(popup, "escapePressed");
                return true;
            }
            if (popup->property("modal").toBool())
                return true;
        }
    }
    return false;
}

} // namespace

const QStringList &AppShellState::tabs()
{
    static const QStringList all{kHome, kDownloads, kCollection, kMe};
    return all;
}

AppShellState::AppShellState(QObject *parent) : QObject(parent) {}

AppShellState::~AppShellState()
{
    *m_alive = false;
    DownloadsTabOpener::clear(this);
    DesktopActions::instance().clearHandlers(this);
    if (DeepLinks::linkHandlerOwner() == this)
        DeepLinks::stop();
}

void AppShellState::componentComplete()
{
    m_started = true;
    DownloadsTabOpener::set(this, [this] { openDownloadsTab(); });
    DeepLinks::setLinkHandler(this, [this](qint64 contentId) { openLinkedTitle(contentId); });
    startTask(DeepLinks::start());
    // Subtitle languages follow the account from the start.
    startTask(SubtitleLanguagePrefs::syncFromServer());
    restoreRail();
    connect(MacWindow::instance(), &MacWindow::playerOpenChanged, this, &AppShellState::applyDesktopHandlers);
    applyDesktopHandlers();
}

void AppShellState::startTask(QCoro::Task<> task)
{
    // Started eagerly; the coroutine frees itself when it ends.
    guarded(std::move(task));
}

QQuickItem *AppShellState::context() const { return m_view; }

void AppShellState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void AppShellState::setRootNavigator(QQuickItem *navigator)
{
    if (m_rootNavigator == navigator)
        return;
    m_rootNavigator = navigator;
    Q_EMIT rootNavigatorChanged();
}

void AppShellState::setNestedNavigator(QQuickItem *navigator)
{
    if (m_nestedNavigator == navigator)
        return;
    if (m_nestedNavigator)
        disconnect(m_nestedNavigator, nullptr, this, nullptr);
    m_nestedNavigator = navigator;
    if (navigator) {
        connect(navigator, SIGNAL(depthChanged()), this, SLOT(onNestedDepth()));
        connect(navigator, &QObject::destroyed, this, [this] {
            bumpDepth(-m_lastNestedCount);
            m_lastNestedCount = 0;
            Q_EMIT nestedNavigatorChanged();
        });
    }
    onNestedDepth();
    Q_EMIT nestedNavigatorChanged();
}

void AppShellState::onNestedDepth()
{
    const int count = nav::depth(m_nestedNavigator);
    const int change = count - m_lastNestedCount;
    m_lastNestedCount = count;
    if (change != 0)
        bumpDepth(change);
}

void AppShellState::bumpDepth(int change)
{
    // Route changes within one turn of the event loop reach the depth as one
    // update, after the navigator has finished changing.
    m_pendingDepth += change;
    if (m_depthScheduled)
        return;
    m_depthScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_depthScheduled = false;
            const int change = m_pendingDepth;
            m_pendingDepth = 0;
            if (change == 0)
                return;
            m_nestedDepth += change;
            Q_EMIT nestedDepthChanged();
        },
        Qt::QueuedConnection);
}

void AppShellState::setWindowWidth(double width)
{
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    Q_EMIT windowWidthChanged();
    applyWidth();
}

void AppShellState::setLayoutHeld(bool held)
{
    if (held == m_layoutHeld)
        return;
    m_layoutHeld = held;
    Q_EMIT layoutHeldChanged();
    applyWidth();
}

void AppShellState::applyWidth()
{
    if (m_layoutHeld)
        return;
    const bool wide = DesktopSidebar::wideFor(m_windowWidth);
    if (wide == m_wide)
        return;
    m_wide = wide;
    applyDesktopHandlers();
    Q_EMIT wideChanged();
}

void AppShellState::applyDesktopHandlers()
{
    if (!m_started)
        return;
    if (m_wide) {
        // Ctrl+F opens the search everywhere but over a player: there the
        // search (and a Stream from it) would open over the film.
        DesktopActions::Handler search;
        if (!MacWindow::instance()->playerOpen())
            search = [this] { startTask(desktopSearch()); };
        DesktopActions::instance().setHandlers(this, [this] { desktopEscape(); }, std::move(search));
    } else {
        DesktopActions::instance().clearHandlers(this);
    }
}

void AppShellState::restoreRail()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs || !prefs->value(kRailKey, false).toBool())
        return;
    m_railCollapsed = true;
    Q_EMIT railCollapsedChanged();
}

void AppShellState::toggleRail()
{
    m_railCollapsed = !m_railCollapsed;
    Q_EMIT railCollapsedChanged();
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        prefs->setValue(kRailKey, m_railCollapsed);
        prefs->sync();
    }
}

void AppShellState::setLibraryKey(const QString &key)
{
    if (m_libraryKey == key)
        return;
    m_libraryKey = key;
    Q_EMIT libraryKeyChanged();
    Q_EMIT selectionChanged();
}

QVariantList AppShellState::dockEntries() const
{
    return {entry(QStringLiteral("Home"), QStringLiteral("home"), kHome, QStringLiteral("tab:home"), false),
            entry(QStringLiteral("Search"), QStringLiteral("search"), {}, QStringLiteral("search"), false),
            entry(QStringLiteral("Downloads"), QStringLiteral("download"), kDownloads,
                  QStringLiteral("tab:downloads"), false),
            entry(QStringLiteral("Collections"), QStringLiteral("collection"), kCollection,
                  QStringLiteral("tab:collection"), false),
            entry(QStringLiteral("Me"), QStringLiteral("account"), kMe, QStringLiteral("tab:me"), false)};
}

QVariantList AppShellState::primaryEntries() const
{
    // The navigation table without the tabs that the library group and the
    // account footer stand for.
    QVariantList out;
    for (const QVariant &v : dockEntries()) {
        QVariantMap e = v.toMap();
        const QString tab = e.value(QStringLiteral("tab")).toString();
        if (tab == kCollection || tab == kDownloads || tab == kMe)
            continue;
        e.insert(QStringLiteral("selected"), !tab.isEmpty() && tab == m_currentTab && m_libraryKey.isEmpty());
        out.append(e);
    }
    return out;
}

QVariantList AppShellState::libraryEntries() const
{
    const bool noPage = m_libraryKey.isEmpty();
    return {entry(QStringLiteral("Collections"), QStringLiteral("collection"), kCollection,
                  QStringLiteral("tab:collection"), m_currentTab == kCollection && noPage),
            entry(QStringLiteral("Browse"), QStringLiteral("browse"), {}, QStringLiteral("library:browse"),
                  m_libraryKey == u"browse"),
            entry(QStringLiteral("Circles"), QStringLiteral("collection"), {}, QStringLiteral("library:circles"),
                  m_libraryKey == u"circles"),
            entry(QStringLiteral("Downloads"), QStringLiteral("download"), {}, QStringLiteral("library:downloads"),
                  m_libraryKey == u"downloads")};
}

bool AppShellState::accountSelected() const { return m_currentTab == kMe && m_libraryKey.isEmpty(); }

void AppShellState::go(const QString &tab)
{
    if (!tabs().contains(tab))
        return;
    nav::popToFirst(m_nestedNavigator);
    if (!m_visited.contains(tab)) {
        m_visited.append(tab);
        Q_EMIT visitedTabsChanged();
    }
    setLibraryKey({});
    if (m_currentTab != tab) {
        m_currentTab = tab;
        Q_EMIT currentTabChanged();
    }
    Q_EMIT selectionChanged();
}

QCoro::Task<> AppShellState::openLibrary(QString key)
{
    const std::shared_ptr<bool> alive = m_alive;
    setLibraryKey(key);
    if (m_nestedNavigator) {
        QQuickItem *page =
            nav::pushUrl(m_nestedNavigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/LibraryPage.qml")),
                         {{QStringLiteral("pageKey"), key}});
        co_await nav::untilGone(page);
        if (!*alive)
            co_return;
    }
    setLibraryKey({});
}

void AppShellState::activate(const QString &action)
{
    if (action.startsWith(u"tab:"))
        go(action.mid(4));
    else if (action.startsWith(u"library:"))
        startTask(openLibrary(action.mid(8)));
    else if (action == u"search")
        openSearch();
    else if (action == u"account")
        accountAction();
}

void AppShellState::accountAction()
{
    if (AuthService::instance().signedIn())
        go(kMe);
    else
        startTask(openLibrary(QStringLiteral("signin")));
}

void AppShellState::openSearch() { startTask(showSearchOverlay(context())); }

void AppShellState::closeLayersOverShell()
{
    // Modal layers (the search overlay) close first, then every page over
    // the shell.
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    while (closeTopSearchOverlay(window)) {
    }
    nav::popToFirst(m_rootNavigator);
}

void AppShellState::openDownloadsTab()
{
    closeLayersOverShell();
    if (!m_nestedNavigator)
        go(kDownloads);
    else
        startTask(openLibrary(kDownloads));
}

void AppShellState::openLinkedTitle(qint64 contentId)
{
    if (!m_started || !m_view)
        return;
    QQuickWindow *window = m_view->window();
    while (closeTopSearchOverlay(window)) {
    }
    const bool landscape = window && window->width() > window->height();
    if (nav::canPop(m_rootNavigator) && landscape) {
        startTask(openLinkedTitlePastPlayer(contentId));
        return;
    }
    openContentDetail(m_view, contentId);
}

QCoro::Task<> AppShellState::openLinkedTitlePastPlayer(qint64 contentId)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Closes the player (and any page) over the shell, then gives the window
    // up to 600 ms to leave its landscape full-screen form.
    closeLayersOverShell();
    for (int step = 0; step < 12; ++step) {
        if (!*alive || !m_view || !m_view->window())
            break;
        const QQuickWindow *window = m_view->window();
        if (window->width() <= window->height())
            break;
        co_await sleepFor(50);
    }
    if (*alive && m_view)
        openContentDetail(m_view, contentId);
}

void AppShellState::desktopEscape()
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    // Layers first, topmost first: a popup over everything, then the search
    // overlay over the shell (whose field has the focus while it is open).
    if (closeTopPopup(window))
        return;
    if (closeTopSearchOverlay(window))
        return;
    if (window && isEditableText(window->activeFocusItem())) {
        // The shell's own item takes the focus (it is no focus scope, so
        // the field cannot keep it).
        m_view->forceActiveFocus();
        return;
    }
    if (nav::canPop(m_rootNavigator)) {
        nav::pop(m_rootNavigator);
        return;
    }
    if (nav::canPop(m_nestedNavigator))
        nav::pop(m_nestedNavigator);
}

QCoro::Task<> AppShellState::desktopSearch()
{
    if (m_searchOpen)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_searchOpen = true;
    Q_EMIT searchOpenChanged();
    try {
        co_await showSearchOverlay(context());
    } catch (...) {
        if (*alive) {
            m_searchOpen = false;
            Q_EMIT searchOpenChanged();
        }
        throw;
    }
    if (*alive) {
        m_searchOpen = false;
        Q_EMIT searchOpenChanged();
    }
}

bool AppShellState::handleBack()
{
    if (m_nestedDepth < 2)
        return false;
    nav::pop(m_nestedNavigator);
    return true;
}

DockMetrics::DockMetrics(QObject *parent) : QObject(parent)
{
    connect(&DesktopShell::instance(), &DesktopShell::wideChanged, this, &DockMetrics::clearanceChanged);
}

double DockMetrics::clearance() const { return clearanceFor(DesktopShell::instance().wide()); }

} // namespace qv
