// The first frame that shows App's root view, as the host starts it: where
// the view stood and whether the menu bar showed, read while that frame was
// synchronised, and the window's pictures then and once it is full screen.
#include "catalogue_routes.h"
#include "mac_window.h"
#include "main_window.h"
#include "test_service.h"

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <gtest/gtest.h>

#include "test_support.h"

#include <atomic>
#include <mutex>

namespace {

// An item of that name in the item tree below `item` (a list's header and
// footer have no QObject parent there).
QQuickItem *itemNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The scene rectangles of the visible items of that name below `item`.
void visibleItemsNamed(QQuickItem *item, const QString &name, QList<QRectF> &found)
{
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        found.append(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    for (QQuickItem *child : item->childItems())
        visibleItemsNamed(child, name, found);
}

// The first frame synchronised with App's root view in the scene: where its
// view stood in the window and whether the menu bar showed, read while the
// scene was synchronised for that frame (the window's thread is held then),
// and the picture of the scene as it was then.
class FirstRootViewFrame {
public:
    explicit FirstRootViewFrame(QQuickWindow *window)
    {
        m_synced = QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [this, window] {
            QQuickItem *root = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("quorvaneApp"));
            if (!root)
                return;
            // The headings of Home's placeholder rails drawn in this frame
            // (every frame: its later rails come in the frames after the first).
            QList<QRectF> headings;
            if (QQuickItem *skeleton = itemNamed(root, QStringLiteral("homeSkeleton")))
                visibleItemsNamed(skeleton, QStringLiteral("railHeadingText"), headings);
            int overlaps = 0;
            for (qsizetype i = 0; i < headings.size(); ++i) {
                for (qsizetype j = i + 1; j < headings.size(); ++j)
                    overlaps += headings[i].intersects(headings[j]) ? 1 : 0;
            }
            m_overlaps += overlaps;
            m_mostHeadings = std::max<int>(m_mostHeadings, int(headings.size()));
            if (m_taken)
                return;
            auto *menuBar = window->findChild<QQuickItem *>(QStringLiteral("menuBar"));
            std::lock_guard lock(m_mutex);
            m_headings = headings;
            m_rootTop = root->mapToScene(QPointF(0, 0)).y();
            m_menuBarShown = menuBar && menuBar->isVisible();
            m_taken = true;
        }, Qt::DirectConnection);
    }
    ~FirstRootViewFrame() { QObject::disconnect(m_synced); }
    FirstRootViewFrame(const FirstRootViewFrame &) = delete;
    FirstRootViewFrame &operator=(const FirstRootViewFrame &) = delete;

    bool taken() const { return m_taken; }
    // Rail headings drawn over one another, summed over the frames so far.
    int overlaps() const { return m_overlaps; }
    int mostHeadings() const { return m_mostHeadings; }
    qreal rootTop() const
    {
        std::lock_guard lock(m_mutex);
        return m_rootTop;
    }
    QList<QRectF> headings() const
    {
        std::lock_guard lock(m_mutex);
        return m_headings;
    }
    bool menuBarShown() const
    {
        std::lock_guard lock(m_mutex);
        return m_menuBarShown;
    }

private:
    QMetaObject::Connection m_synced;
    std::atomic_bool m_taken{false};
    std::atomic_int m_overlaps{0};
    std::atomic_int m_mostHeadings{0};
    mutable std::mutex m_mutex;
    qreal m_rootTop = -1;
    bool m_menuBarShown = true;
    QList<QRectF> m_headings;
};

// The pixel rows of `image` within x0..x1 holding any pixel that differs
// from the background by more than a small margin (text, icons), as runs
// [first, last].
QList<std::pair<int, int>> inkRuns(const QImage &image, int x0, int x1, int y0, int y1)
{
    // The background: the strip's commonest colour.
    QHash<QRgb, int> counts;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const auto inked = [&](int y) {
        for (int x = x0; x < x1; ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 24)
                return true;
        }
        return false;
    };
    QList<std::pair<int, int>> runs;
    for (int y = y0; y < y1; ++y) {
        if (!inked(y))
            continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

} // namespace

// A first launch goes full screen. Its first frame of the shell is already
// laid out for that window, without the menu bar: the layout the user then
// sees, never a layout drawn once under the menu bar and again without it
// (which showed two sets of section titles, one above the other, while the
// window changed).
TEST(FirstFrame, TheShellsFirstFrameHoldsTheOneLayoutItKeeps)
{
    qvtest::PrivateHome home;
    qvtest::TestService service;
    ASSERT_TRUE(service.start());
    qvtest::installSampleCatalogueRoutes(service);
    // The home feed's answer is held: the first frame is the loading one.
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home"),
                   qvtest::ScriptedResponse::json(200, QByteArray("{}")).withDelay(120000));
    for (const char *name : {"QUORVANE_SITE", "QUORVANE_CDN"})
        qputenv(name, service.origin().toUtf8());
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    MainWindow host;
    ASSERT_TRUE(host.start(QStringLiteral(QV_BIN_DIR "/libApp.so"))) << host.errorString().toStdString();
    QQuickWindow *window = host.window();
    FirstRootViewFrame frame(window);
    ASSERT_TRUE(qvtest::spinUntil([&] { return frame.taken(); }, 60000));
    const QImage first = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(first.save(dir + QStringLiteral("/shell-first-frame.png")));
    // The first frame of the view: at the window's top, no menu bar above it.
    EXPECT_FALSE(frame.menuBarShown());
    EXPECT_EQ(frame.rootTop(), 0);
    // One placeholder layout: its rail headings one under another, none
    // drawn over another.
    const QList<QRectF> headings = frame.headings();
    EXPECT_GE(headings.size(), 2);
    for (qsizetype i = 0; i < headings.size(); ++i) {
        for (qsizetype j = i + 1; j < headings.size(); ++j)
            EXPECT_FALSE(headings[i].intersects(headings[j])) << "headings " << i << " and " << j << " overlap";
    }

    // The launch's full screen has come: the layout stays where it was.
    ASSERT_TRUE(qvtest::spinUntil([&] { return bool(window->windowStates() & Qt::WindowFullScreen); }, 60000));
    auto *root = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("quorvaneApp"));
    ASSERT_TRUE(root);
    auto *menuBar = window->findChild<QQuickItem *>(QStringLiteral("menuBar"));
    ASSERT_TRUE(menuBar);
    EXPECT_FALSE(menuBar->isVisible());
    EXPECT_EQ(root->mapToScene(QPointF(0, 0)).y(), 0);
    const QImage later = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(later.save(dir + QStringLiteral("/shell-after-full-screen.png")));
    ASSERT_EQ(first.size(), later.size());

    // The placeholder's later rails come in the frames after: every frame
    // until all its headings are in shows them one under another.
    EXPECT_TRUE(qvtest::spinUntil([&] {
        window->update();
        return frame.mostHeadings() >= 5;
    }, 60000)) << frame.mostHeadings() << " headings";
    EXPECT_EQ(frame.overlaps(), 0);

    // One layout in the item tree, and in the picture the same one as later:
    // the sidebar's rows (its icons and labels) stand on the same pixel rows.
    EXPECT_EQ(root->findChildren<QQuickItem *>(QStringLiteral("wideLayout")).size()
                  + root->findChildren<QQuickItem *>(QStringLiteral("compactLayout")).size(),
              1);
    QQuickItem *sidebar = itemNamed(root, QStringLiteral("desktopSidebar"));
    ASSERT_TRUE(sidebar);
    const QRectF side = sidebar->mapRectToScene(QRectF(0, 0, sidebar->width(), sidebar->height()));
    const int x0 = int(side.x()) + 8, x1 = int(side.right()) - 8, y1 = std::min(first.height(), 420);
    const auto firstRuns = inkRuns(first, x0, x1, 0, y1);
    ASSERT_GE(firstRuns.size(), 3) << "the first frame shows no sidebar";
    EXPECT_EQ(firstRuns, inkRuns(later, x0, x1, 0, y1));
    // Home's loading placeholder is in that frame too.
    QQuickItem *homeView = itemNamed(root, QStringLiteral("homeScreen"));
    ASSERT_TRUE(homeView);
    EXPECT_TRUE(itemNamed(homeView, QStringLiteral("homeSkeleton")));
    qv::MacWindow::resetForTest();
}
