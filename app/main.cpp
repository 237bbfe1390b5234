// App's entry: the host's engine loads this library and calls
// quorvane_app_main with the window, the QML engine and App's messenger end.
#include "app_context.h"
#include "app_export.h"
#include "app_loader.h"
#include "core/utils/log.h"
#include "method_channel.h"
#include "qml_module.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace {

const QUrl kRootViewUrl(QStringLiteral("qrc:/qt/qml/Quorvane/RootView.qml"));

// The area of the window that belongs to App: below the host's menu bar when
// the window is an ApplicationWindow, else the whole window.
QQuickItem *contentAreaOf(QQuickWindow &window)
{
    if (auto *area = window.property("contentItem").value<QQuickItem *>())
        return area;
    return window.contentItem();
}

bool showRootView(QQuickWindow &window, QQmlEngine &engine)
{
    QQmlComponent component(&engine, kRootViewUrl);
    QObject *object = component.create();
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        delete object;
        qv::log(u"startup", QStringLiteral("root view failed: %1").arg(component.errorString()));
        return false;
    }
    QQuickItem *area = contentAreaOf(window);
    root->setParent(area);
    root->setParentItem(area);
    QQmlProperty(root, QStringLiteral("anchors.fill")).write(QVariant::fromValue(area));

    window.setTitle(root->property("title").toString());
    window.setColor(root->property("color").value<QColor>());
    return true;
}

// Proof that the window channel works both ways from the first moment.
void askWindowState()
{
    qv::MethodChannel window(QStringLiteral("quorvane/window"), qv::AppContext::messenger());
    window.invokeMethod(QStringLiteral("isFullscreen"), {}, [](const qv::MethodResponse &answer) {
        // Anything but a true answer counts as not full screen.
        const bool fullscreen = answer.isSuccess() && answer.result.toBool();
        qv::log(u"startup", QStringLiteral("isFullscreen: %1").arg(fullscreen ? "true" : "false"));
    });
}

int start(const QuorvaneAppContext &context)
{
    qv::registerQmlModule(*context.qmlEngine);
    qv::AppContext::set(context.window, context.qmlEngine, context.messenger);
    if (!showRootView(*context.window, *context.qmlEngine))
        return 1;
    askWindowState();
    return 0;
}

} // namespace

extern "C" QV_APP_EXPORT int quorvane_app_main(const QuorvaneAppContext *context)
{
    if (!context || context->size < sizeof(QuorvaneAppContext) || !context->window || !context->qmlEngine
        || !context->messenger) {
        qv::log(u"startup", QStringLiteral("incomplete start-up context"));
        return 2;
    }
    return start(*context);
}
