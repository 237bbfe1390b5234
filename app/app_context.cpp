/*
 * Keeps three QPointers, to the window, the QML engine and the messenger, in one function-local
 * object that the static methods share. A QPointer turns null when its object is destroyed, so a
 * getter then yields nullptr instead of a dangling pointer. Nothing here owns or deletes what it
 * was given.
 */
#include "app_context.h"

#include "binary_messenger.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {
struct AppContextState {
    QPointer<QQuickWindow> window;
    QPointer<QQmlEngine> qmlEngine;
    QPointer<BinaryMessenger> messenger;
};

AppContextState &appContextState()
{
    static AppContextState s;
    return s;
}
} // namespace

void AppContext::set(QQuickWindow *window, QQmlEngine *qmlEngine, BinaryMessenger *messenger)
{
    appContextState().window = window;
    appContextState().qmlEngine = qmlEngine;
    appContextState().messenger = messenger;
}

void AppContext::setMessenger(BinaryMessenger *messenger)
{
    appContextState().messenger = messenger;
}

void AppContext::reset()
{
    appContextState() = AppContextState{};
}

BinaryMessenger *AppContext::messenger()
{
    return appContextState().messenger.data();
}

QQuickWindow *AppContext::window()
{
    return appContextState().window.data();
}

QQmlEngine *AppContext::qmlEngine()
{
    return appContextState().qmlEngine.data();
}

} // namespace qv
