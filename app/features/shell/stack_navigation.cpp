/*
 * Turns C++ navigation calls into calls of script functions on one helper object per QML engine,
 * passing the navigator along as an argument. Pages given by URL first go through a component
 * cache held by the navigator itself, then through the same helper. Missing navigators, engines,
 * helpers or components end in a null result or no action, not in an error for the caller.
 * Coroutines can also wait here for a page's destruction.
 */
#include "stack_navigation.h"

#include "log.h"

#include <QtQml/QJSValue>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtCore/QCoreApplication>

#include <coroutine>

namespace qv::nav {

namespace {

// Finds the helper object among the engine's direct children by its object name, and makes it on
// the first call. Null when there is no navigator, when the item has no QML engine, or when the
// helper file fails to load; a failed load leaves nothing behind, so the next call tries again.
QObject *ops(QQuickItem *navigator)
{
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine)
        return nullptr;
    const QString name = QStringLiteral("qvNavigatorOps");
    if (auto *existing = engine->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/NavigatorOps.qml")));
    QObject *made = component.create();
    if (!made) {
        log(u"shell", QStringLiteral("navigator helpers cannot load: ") + component.errorString());
        return nullptr;
    }
    // The name is what the lookup above finds next time. The engine as parent ends the helper's
    // life with the engine's, and C++ ownership keeps the script garbage collector from deleting
    // it earlier.
    made->setObjectName(name);
    made->setParent(engine);
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

} // namespace

int depth(const QQuickItem *navigator)
{
    return navigator ? navigator->property("depth").toInt() : 0;
}

// The first page does not count: depth 1 gives false, depth 2 gives true.
bool canPop(const QQuickItem *navigator) { return depth(navigator) > 1; }

QQuickItem *push(QQuickItem *navigator, QQmlComponent *component, const QVariantMap &properties, bool immediate)
{
    QObject *helpers = ops(navigator);
    if (!helpers || !component)
        return nullptr;
    QVariant result;
    // Functions written in QML without type annotations take and return QVariant, so each argument
    // is wrapped in one, and the objects travel as QObject pointers. If the call fails, result
    // stays empty and the cast below gives null.
    QMetaObject::invokeMethod(helpers, "push", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(navigator))),
                              Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(component))),
                              Q_ARG(QVariant, properties), Q_ARG(QVariant, immediate));
    return qobject_cast<QQuickItem *>(result.value<QObject *>());
}

namespace {

QQmlComponent *pageComponent(QQuickItem *navigator, const QUrl &url)
{
    if (!navigator)
        return nullptr;
    QQmlEngine *engine = qmlEngine(navigator);
    if (!engine)
        return nullptr;
    const QString name = QStringLiteral("page:") + url.toString();
    auto *component = navigator->findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly);
    if (!component) {
        // As a child of the navigator the component is deleted with it, and the name set next lets
        // a second push of the same URL reuse the compiled file.
        component = new QQmlComponent(engine, url, navigator);
        component->setObjectName(name);
    }
    if (component->isError()) {
        log(u"shell", QStringLiteral("page %1 cannot load: %2").arg(url.toString(), component->errorString()));
        return nullptr;
    }
    return component;
}

} // namespace

QQuickItem *pushUrl(QQuickItem *navigator, const QUrl &url, const QVariantMap &properties, bool immediate)
{
    QQmlComponent *component = pageComponent(navigator, url);
    return component ? push(navigator, component, properties, immediate) : nullptr;
}

QQuickItem *replaceUrl(QQuickItem *navigator, const QUrl &url, const QVariantMap &properties)
{
    QQmlComponent *component = pageComponent(navigator, url);
    QObject *helpers = ops(navigator);
    if (!component || !helpers)
        return nullptr;
    QVariant result;
    QMetaObject::invokeMethod(helpers, "replace", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(navigator))),
                              Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(component))),
                              Q_ARG(QVariant, properties));
    return qobject_cast<QQuickItem *>(result.value<QObject *>());
}

namespace {
bool isStackView(const QObject *o)
{
    // The check goes by class name because StackView's C++ class is private to Qt; inherits() also
    // accepts types derived from it.
    return o && o->inherits("QQuickStackView");
}
} // namespace

QQuickItem *rootNavigator(QQuickItem *item)
{
    if (!item || !item->window())
        return nullptr;
    return item->window()->contentItem()->findChild<QQuickItem *>(QStringLiteral("appNavigator"));
}

QQuickItem *nearestNavigator(QQuickItem *item)
{
    // The walk follows visual parents, which may differ from QObject parents.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (isStackView(i))
            return i;
    return rootNavigator(item);
}

void pop(QQuickItem *navigator)
{
    if (QObject *helpers = canPop(navigator) ? ops(navigator) : nullptr)
        QMetaObject::invokeMethod(helpers, "pop", Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(navigator))));
}

void popToFirst(QQuickItem *navigator)
{
    if (QObject *helpers = canPop(navigator) ? ops(navigator) : nullptr)
        QMetaObject::invokeMethod(helpers, "popToFirst",
                                  Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject *>(navigator))));
}

namespace {

// Resumes the waiting coroutine from the event loop after the page's
// destruction, never from inside its destructor. Holds only trivially
// destructible members: the awaiter is a temporary of the co_await.
struct GoneAwaiter {
    QObject *page;
    bool await_ready() const noexcept { return page == nullptr; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // destroyed is emitted while the page's destructor is still running. Resuming right there
        // would run the waiting code in the middle of the deletion, so the resumption is queued to
        // the application object and happens in a later turn of its event loop.
        QObject::connect(page, &QObject::destroyed, [waiter] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); },
                                      Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> untilGone(QQuickItem *page)
{
    // The page is held as a plain pointer, so it must still be alive when the wait begins.
    co_await GoneAwaiter{page};
}

} // namespace qv::nav
