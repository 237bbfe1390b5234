/*
 * Keeps one process-wide state for the window and moves it between the app and the host over a
 * method channel. Host calls arrive in handleCall, which updates that state, emits signals or runs
 * the stored callbacks. App requests first go through attach, which installs the handler once a
 * messenger exists, and then through send, which drops the answer.
 */
#include "mac_window.h"

#include "app_context.h"
#include "log.h"
#include "method_channel.h"

#include <QtQml/QJSEngine>

namespace qv {

namespace {

struct Listener {
    MacWindow::ListenerId id;
    std::function<void()> callback;
};

struct MacWindowState {
    bool attached = false;
    bool fullscreen = false;
    QList<Listener> willClose;
    MacWindow::ListenerId nextId = 0;
    MacWindow::CommandHandler playerHandler;
    // Serves only as an identity to compare with; it is never dereferenced here.
    const QObject *player = nullptr;
};

MacWindowState &macWindowState()
{
    static MacWindowState s;
    return s;
}

MethodChannel macWindowChannel() { return MethodChannel(MacWindow::kChannel, AppContext::messenger()); }

void handleCall(const MethodCall &call, const MethodChannel::Result &reply)
{
    MacWindowState &s = macWindowState();
    const QString &method = call.method;
    if (method == QLatin1String("fullscreen")) {
        // An absent or non-bool argument counts as false.
        const bool value = call.arguments.typeId() == QMetaType::Bool && call.arguments.toBool();
        reply(MethodResponse::success());
        if (value != s.fullscreen) {
            s.fullscreen = value;
            Q_EMIT MacWindow::instance()->fullscreenChanged(value);
        }
        return;
    }
    if (method == QLatin1String("player")) {
        reply(MethodResponse::success());
        if (call.arguments.typeId() == QMetaType::QString && s.playerHandler)
            s.playerHandler(call.arguments.toString());
        return;
    }
    if (method == QLatin1String("willClose")) {
        reply(MethodResponse::success());
        // Listeners added or removed meanwhile do not change this run.
        const QList<Listener> listeners = s.willClose;
        for (const Listener &l : listeners) {
            // Each listener is guarded on its own, so one that throws does not keep the later ones
            // from running.
            try {
                l.callback();
            } catch (const std::exception &e) {
                log(u"window", QStringLiteral("will-close listener failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                log(u"window", QStringLiteral("will-close listener failed"));
            }
        }
        return;
    }
    // Unknown methods are answered with success too.
    reply(MethodResponse::success());
}

} // namespace

MacWindow *MacWindow::instance()
{
    static MacWindow *window = new MacWindow();
    return window;
}

MacWindow *MacWindow::create(QQmlEngine *, QJSEngine *)
{
    // The instance outlives any engine, so QML must not take ownership and delete it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void MacWindow::attach()
{
    MacWindowState &s = macWindowState();
    // Without a messenger `attached` stays false, so a later call tries again.
    if (s.attached || !AppContext::messenger())
        return;
    // Must be set before isFullscreen below, which calls attach itself and would otherwise recurse
    // without end.
    s.attached = true;
    macWindowChannel().setMethodCallHandler(handleCall);
    // Start from the host's real macWindowState.
    isFullscreen();
}

bool MacWindow::fullscreen()
{
    // The read does not wait for the host: it returns the stored value, and a differing answer
    // that comes later is announced by fullscreenChanged.
    attach();
    return macWindowState().fullscreen;
}

void MacWindow::setFullscreenState(bool value)
{
    MacWindowState &s = macWindowState();
    // Host notices and query answers can report the same value; only a real change emits the
    // signal.
    if (value == s.fullscreen)
        return;
    s.fullscreen = value;
    Q_EMIT instance()->fullscreenChanged(value);
}

QCoro::Task<bool> MacWindow::isFullscreen()
{
    attach();
    const MethodResponse answer = co_await macWindowChannel().invoke(QStringLiteral("isFullscreen"));
    if (!answer.isSuccess())
        co_return false;
    // A successful answer that is not a bool counts as false and is stored, unlike a failed one,
    // which leaves the state alone.
    const bool value = answer.result.typeId() == QMetaType::Bool && answer.result.toBool();
    setFullscreenState(value);
    co_return value;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<> MacWindow::send(QString method, QVariant argument)
{
    // The answer is awaited only to keep the order; a failure counts as done.
    co_await macWindowChannel().invoke(method, argument);
}

QCoro::Task<> MacWindow::setFullscreen(bool enter)
{
    // The stored state is not touched here; it changes when the host reports the new mode or
    // answers a query.
    attach();
    co_await send(QStringLiteral("setFullscreen"), enter);
}

QCoro::Task<> MacWindow::enterPip()
{
    attach();
    co_await send(QStringLiteral("enterPip"));
}

QCoro::Task<> MacWindow::exitPip()
{
    attach();
    co_await send(QStringLiteral("exitPip"));
}

QCoro::Task<> MacWindow::dragMove()
{
    attach();
    co_await send(QStringLiteral("dragMove"));
}

QCoro::Task<> MacWindow::activate()
{
    attach();
    co_await send(QStringLiteral("activate"));
}

void MacWindow::attachPlayer(CommandHandler handler, const QObject *player)
{
    MacWindowState &s = macWindowState();
    // Replacing one player with another keeps playerOpen true, so the signal is emitted only when
    // none was attached before.
    const bool was = s.player != nullptr;
    s.playerHandler = std::move(handler);
    s.player = player;
    attach();
    send(QStringLiteral("setPlayerOpen"), true);
    if (!was && player)
        Q_EMIT instance()->playerOpenChanged();
}

void MacWindow::detachPlayer(const QObject *player)
{
    MacWindowState &s = macWindowState();
    // A player that was already replaced cannot detach its successor: after A and then B attach,
    // detaching A does nothing.
    if (!player || player != s.player)
        return;
    s.player = nullptr;
    s.playerHandler = nullptr;
    send(QStringLiteral("setPlayerOpen"), false);
    Q_EMIT instance()->playerOpenChanged();
}

bool MacWindow::playerOpen() const { return macWindowState().player != nullptr; }

MacWindow::ListenerId MacWindow::addWillCloseListener(std::function<void()> listener)
{
    attach();
    MacWindowState &s = macWindowState();
    // Ids start at 1, so 0 can stand for no listener in a caller.
    const ListenerId id = ++s.nextId;
    s.willClose.append(Listener{id, std::move(listener)});
    return id;
}

void MacWindow::removeWillCloseListener(ListenerId id)
{
    QList<Listener> &listeners = macWindowState().willClose;
    for (qsizetype i = 0; i < listeners.size(); ++i) {
        if (listeners.at(i).id == id) {
            listeners.removeAt(i);
            return;
        }
    }
}

void MacWindow::resetForTest()
{
    MacWindowState &s = macWindowState();
    // The handler is removed while `attached` still tells that one was installed; the next attach
    // then installs it afresh.
    if (s.attached && AppContext::messenger())
        macWindowChannel().setMethodCallHandler(nullptr);
    s = MacWindowState{};
}

} // namespace qv
