#include "root_view.h"

#include "startup_watchdog.h"

#include <QtGui/QColor>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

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

} // namespace

bool showRootView(QQuickWindow &window, QQmlEngine &engine, const QUrl &url)
{
    QQmlComponent component(&engine, url);
    QObject *object = component.create();
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        delete object;
        const QString why = component.isError() ? component.errorString().trimmed()
                                                : QStringLiteral("%1 is not a visual item").arg(url.toString());
        StartupWatchdog::noteRootViewFailed(why);
        showRootViewFailedNotice(window, engine);
        return false;
    }
    rootViewFill(root, rootViewAreaOf(window));
    window.setTitle(root->property("title").toString());
    window.setColor(root->property("color").value<QColor>());
    StartupWatchdog::noteRootViewShown(&window);
    return true;
}

} // namespace qv
