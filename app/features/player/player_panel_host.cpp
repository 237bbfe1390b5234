/*
 * Opens a QML panel over the window and lets the caller await its answer. showPlayerPanel creates
 * the host, has it load the panel, runs the caller's prepare step, opens the host and then waits
 * until the host's finished signal reaches a PlayerPanelWatch. Afterwards it deletes the host and
 * gives the keyboard back to the player's key scope.
 */
#include "player_panel_host.h"

#include "app_context.h"
#include "log.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

namespace qv {

namespace {

// Turns the host's finished signal, known only by its text signature, into a typed signal that
// qCoro can await. The values are stored before settled is emitted, because the waiting coroutine
// reads them once it resumes.
class PlayerPanelWatch : public QObject {
    Q_OBJECT
public:
    QVariant answer;
    bool answered = false;
public Q_SLOTS:
    void take(const QVariant &value, bool given)
    {
        answer = value;
        answered = given;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();
};

} // namespace

// Searches depth first, so the first match in child order wins; null when there is none.
QQuickItem *playerKeysBelow(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (item->objectName() == u"playerKeys")
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = playerKeysBelow(child))
            return found;
    return nullptr;
}

QUrl playerQmlUrl(const QString &fileName)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/") + fileName);
}

QCoro::Task<std::optional<QVariant>> showPlayerPanel(QQuickItem *context, QUrl panel, QVariantMap properties,
                                                     double maxWidth, std::function<void(QQuickItem *)> prepare,
                                                     QObject *owner)
{
    // The page can be destroyed while the panel is open; the search for the key scope then gets
    // null and the focus is left alone.
    QPointer<QQuickItem> page = context;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        engine = AppContext::qmlEngine();
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window)
        window = AppContext::window();
    if (!engine || !window)
        co_return std::nullopt;
    QQmlComponent component(engine, playerQmlUrl(QStringLiteral("PlayerPanelHost.qml")));
    QPointer<QObject> host = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())},
         {QStringLiteral("maxWidth"), maxWidth}});
    if (!host) {
        log(u"player", QStringLiteral("panel failed: ") + component.errorString());
        co_return std::nullopt;
    }
    // Keeps the QML garbage collector from deleting the host, which is removed by deleteLater
    // below.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    PlayerPanelWatch watch;
    QObject::connect(host, SIGNAL(finished(QVariant,bool)), &watch, SLOT(take(QVariant,bool)));
    QVariant content;
    QMetaObject::invokeMethod(host, "load", Q_RETURN_ARG(QVariant, content), Q_ARG(QVariant, panel),
                              Q_ARG(QVariant, properties));
    auto *item = content.value<QQuickItem *>();
    if (!item) {
        log(u"player", QStringLiteral("panel failed: ") + panel.toString());
        host->deleteLater();
        co_return std::nullopt;
    }
    // Runs between load and open, so the caller can still set up the panel's item before the host
    // is opened.
    if (prepare)
        prepare(item);
    // Parented to the window, the panel would outlive the screen it acts on.
    // It goes at once, with no fade: a relaunched player shows right away,
    // and the old screen's panel must not stand over it meanwhile.
    const auto closeHost = [host] {
        if (host)
            QMetaObject::invokeMethod(host, "dismiss");
    };
    if (context)
        QObject::connect(context, &QObject::destroyed, host, closeHost);
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, host, closeHost);
        // Looked up by name because the owner is a plain QObject and need not have this signal.
        if (owner->metaObject()->indexOfSignal("closeRequested()") >= 0)
            QObject::connect(owner, SIGNAL(closeRequested()), host, SLOT(dismiss()));
    }
    QMetaObject::invokeMethod(host, "open");
    auto settled = qCoro(&watch, &PlayerPanelWatch::settled);
    co_await settled;
    if (host)
        host->deleteLater();
    if (QQuickItem *keys = playerKeysBelow(page))
        keys->forceActiveFocus();
    // A panel that finishes without an answer gives nullopt, while an answer that is itself an
    // invalid QVariant still gives a filled optional.
    if (!watch.answered)
        co_return std::nullopt;
    const QVariant answer = watch.answer;
    co_return answer;
}

} // namespace qv

#include "player_panel_host.moc"
