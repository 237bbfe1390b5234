#pragma once
// Driving a Qt Quick Controls StackView from C++: the navigators of the root
// view and of the shell are StackViews, whose push and pop are script
// functions; these helpers call them through the item's QML engine.
#include "app_export.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QCoro/QCoroTask>

class QQmlComponent;
class QQuickItem;

namespace qv::nav {

// Number of pages on the navigator; 0 for none.
QV_APP_EXPORT int depth(const QQuickItem *navigator);
QV_APP_EXPORT bool canPop(const QQuickItem *navigator);
// Pushes a page made from the component with the given properties; the
// navigator owns it and destroys it when it is popped. Nothing on failure.
QV_APP_EXPORT QQuickItem *push(QQuickItem *navigator, QQmlComponent *component,
                               const QVariantMap &properties = {}, bool immediate = false);
// Pushes a page made from the QML file at `url` (components are kept per
// navigator and file).
QV_APP_EXPORT QQuickItem *pushUrl(QQuickItem *navigator, const QUrl &url, const QVariantMap &properties = {},
                                  bool immediate = false);
// Replaces the top page by a page made from the QML file at `url`.
QV_APP_EXPORT QQuickItem *replaceUrl(QQuickItem *navigator, const QUrl &url, const QVariantMap &properties = {});
// The StackView nearest above `item` (the item itself included), else the
// root view's navigator (objectName "appNavigator") of the item's window.
QV_APP_EXPORT QQuickItem *nearestNavigator(QQuickItem *item);
// The root view's navigator of the item's window, or nothing.
QV_APP_EXPORT QQuickItem *rootNavigator(QQuickItem *item);
// Pops the top page when there is one above the first.
QV_APP_EXPORT void pop(QQuickItem *navigator);
// Pops every page above the first.
QV_APP_EXPORT void popToFirst(QQuickItem *navigator);
// Completes when the page is gone (popped and destroyed), at once when it
// is none.
QV_APP_EXPORT QCoro::Task<> untilGone(QQuickItem *page);

} // namespace qv::nav
