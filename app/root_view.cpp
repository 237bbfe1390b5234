#include "root_view.h"

#include "qml_module.h"
#include "startup_watchdog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QResizeEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <atomic>
#include <cstdio>
#include <memory>

namespace qv {

namespace {

// For the start-up benchmark (QV_BENCH_FIRST_FRAME=1): one line,
// "qv-shell-frame", on standard output when the first frame that holds the
// root view has been swapped to the screen. Only a frame synchronised after
// the root view entered the scene counts (one already under way when it did
// shows the empty window).
void reportRootViewFrameForBench(QQuickWindow &window)
{
    if (qEnvironmentVariableIntValue("QV_BENCH_FIRST_FRAME") != 1)
        return;
    struct Marks {
        std::atomic_bool synced{false};
        std::atomic_bool reported{false};
    };
    auto marks = std::make_shared<Marks>();
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [marks] { marks->synced = true; },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [marks] {
        if (!marks->synced || marks->reported.exchange(true))
            return;
        std::fputs("qv-shell-frame\n", stdout);
        std::fflush(stdout);
    }, Qt::DirectConnection);
    window.update();
}

// The area of the window that belongs to App: below the host's menu bar when
// the window is an ApplicationWindow, else the whole window.
QQuickItem *rootViewAreaOf(QQuickWindow &window)
{
    if (auto *area = window.property("contentItem").value<QQuickItem *>())
        return area;
    return window.contentItem();
}

void rootViewFill(QQuickItem *item, QQuickItem *area)
{
    item->setParent(area);
    item->setParentItem(area);
    QQmlProperty(item, QStringLiteral("anchors.fill")).write(QVariant::fromValue(area));
}

// A notice made of the plainest parts, in case App's own module is what failed.
void showRootViewFailedNotice(QQuickWindow &window, QQmlEngine &engine)
{
    QQmlComponent notice(&engine);
    notice.setData(QByteArrayLiteral("import QtQuick\n"
                                     "Rectangle {\n"
                                     "    objectName: \"rootViewFailed\"\n"
                                     "    color: \"#0b0b0f\"\n"
                                     "    property alias text: label.text\n"
                                     "    Text {\n"
                                     "        id: label\n"
                                     "        anchors.centerIn: parent\n"
                                     "        width: Math.min(parent.width - 48, 520)\n"
                                     "        horizontalAlignment: Text.AlignHCenter\n"
                                     "        wrapMode: Text.WordWrap\n"
                                     "        textFormat: Text.PlainText\n"
                                     "        color: \"#f2f2f5\"\n"
                                     "        font.pixelSize: 18\n"
                                     "    }\n"
                                     "}\n"),
                   QUrl(QStringLiteral("qrc:/qv/RootViewFailed.qml")));
    auto *item = qobject_cast<QQuickItem *>(notice.create());
    window.setTitle(QStringLiteral("Quorvane"));
    if (!item)
        return;
    item->setProperty("text", QString::fromUtf8(kRootViewFailedNotice));
    rootViewFill(item, rootViewAreaOf(window));
}

// The compile beginRootView() started, until the view is made.
QPointer<QQmlComponent> &rootViewInAdvance()
{
    static QPointer<QQmlComponent> component;
    return component;
}

} // namespace

void beginRootView(QQmlEngine &engine, const QUrl &url)
{
    if (rootViewInAdvance())
        return;
    registerQmlModule(engine);
    // A module with a plugin is opened on the engine's own thread: the loader
    // thread asks this thread to do it and waits until it has. Opened here
    // first, the modules of App's view that have one leave the loader thread
    // nothing to wait for while this thread is busy making the window. (A
    // module missing here only has the compile wait until the view is made.)
    QQmlComponent modules(&engine);
    modules.setData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Controls\n"
                                      "import QtQuick.Templates\n"
                                      "import QtQuick.Layouts\n"
                                      "import QtQuick.Shapes\n"
                                      "QtObject {}\n"),
                    QUrl(QStringLiteral("qrc:/qv/RootViewModules.qml")));
    rootViewInAdvance() = new QQmlComponent(&engine, url, QQmlComponent::Asynchronous, &engine);
}

bool showRootView(QQuickWindow &window, QQmlEngine &engine, const QUrl &url)
{
    QQmlComponent component(&engine, url);
    // This component holds the compiled view from here on.
    if (QQmlComponent *inAdvance = rootViewInAdvance())
        inAdvance->deleteLater();
    // The view takes the window's size before its bindings first run and
    // its children complete: the shell chooses its layout (sidebar or dock)
    // from its width, and a view made at width 0 would build the narrow
    // layout, Home included, only to replace it with the wide one. A window
    // not yet shown has not laid its content out for its size: it does so
    // here, as it would when it opens.
    if (window.contentItem()->size() != QSizeF(window.size())) {
        QResizeEvent laidOut(window.size(), window.contentItem()->size().toSize());
        QCoreApplication::sendEvent(&window, &laidOut);
    }
    QQuickItem *area = rootViewAreaOf(window);
    QObject *object = component.beginCreate(engine.rootContext());
    auto *root = qobject_cast<QQuickItem *>(object);
    if (root) {
        root->setParentItem(area);
        root->setSize(area->size());
    }
    if (object)
        component.completeCreate();
    if (!root) {
        delete object;
        const QString why = component.isError() ? component.errorString().trimmed()
                                                : QStringLiteral("%1 is not a visual item").arg(url.toString());
        StartupWatchdog::noteRootViewFailed(why);
        showRootViewFailedNotice(window, engine);
        return false;
    }
    rootViewFill(root, area);
    window.setTitle(root->property("title").toString());
    window.setColor(root->property("color").value<QColor>());
    StartupWatchdog::noteRootViewShown(&window);
    reportRootViewFrameForBench(window);
    return true;
}

} // namespace qv
