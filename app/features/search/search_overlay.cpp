/*
 * Creates the search overlay from QML on top of a window's content and waits until it is gone, and
 * closes the topmost open one on request. The two share no variable: the closing side finds
 * overlays by object name among the content item's children.
 */
#include "search_overlay.h"

#include "log.h"
#include "stack_navigation.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

QCoro::Task<> showSearchOverlay(QQuickItem *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window())
        co_return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/search/SearchOverlay.qml")));
    QObject *made = component.create();
    auto *overlay = qobject_cast<QQuickItem *>(made);
    if (!overlay) {
        log(u"search", QStringLiteral("search overlay cannot load: ") + component.errorString());
        delete made;
        co_return;
    }
    // setParentItem() sets only the visual parent, so ownership is stated here: the QML garbage
    // collector must leave the overlay alone, and its dismissed() signal deletes it.
    QQmlEngine::setObjectOwnership(overlay, QQmlEngine::CppOwnership);
    overlay->setParentItem(context->window()->contentItem());
    if (QQuickItem *root = nav::rootNavigator(context)) {
        overlay->setProperty("depthUnder", nav::depth(root));
        overlay->setProperty("rootNavigator", QVariant::fromValue(root));
    }
    QMetaObject::invokeMethod(overlay, "open");
    QObject::connect(overlay, SIGNAL(dismissed()), overlay, SLOT(deleteLater()));
    co_await nav::untilGone(overlay);
}

bool closeTopSearchOverlay(QQuickWindow *window)
{
    if (!window)
        return false;
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    // Later children are drawn above earlier ones of equal z, so the search runs backwards. An
    // overlay already closing is passed over, and the call reaches the one beneath it.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QQuickItem *item = *it;
        if (item->objectName() == u"searchOverlay" && !item->property("closing").toBool()) {
            QMetaObject::invokeMethod(item, "close");
            return true;
        }
    }
    return false;
}

} // namespace qv
