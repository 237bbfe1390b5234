#include "app_context.h"

#include "binary_messenger.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {
struct State {
    QPointer<QQuickWindow> window;
    QPointer<QQmlEngine> qmlEngine;
    QPointer<BinaryMessenger> messenger;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

void AppContext::set(QQuickWindow *window, QQmlEngine *qmlEngine, BinaryMessenger *messenger)
{
    state().window = window;
    state().qmlEngine = qmlEngine;
    state().messenger = messenger;
}

void AppContext::setMessenger(BinaryMessenger *messenger)
{
    state().messenger = messenger;
}

void AppContext::reset()
{
    state() = State{};
}

BinaryMessenger *AppContext::messenger()
{
    return state().messenger.data();
}

QQuickWindow *AppContext::window()
{
    return state().window.data();
}

QQmlEngine *AppContext::qmlEngine()
{
    return state().qmlEngine.data();
}

} // namespace qv
