/*
 * Builds the sheet from QML in the window of the given item, opens it and suspends the caller
 * until it is closed or destroyed. Both endings resolve one shared result, after which the sheet
 * is scheduled for deletion.
 */
#include "download_sheet.h"

#include "log.h"
#include "shared_result.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

QCoro::Task<> showDownloadSheet(QQuickItem *context, qint64 contentId, bool isSeries, QString imageUrl,
                                std::optional<int> runtimeMinutes, QString title)
{
    Q_UNUSED(runtimeMinutes)
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window())
        co_return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/download/DownloadSheet.qml")));
    QObject *sheet = component.createWithInitialProperties(
        {{QStringLiteral("contentId"), contentId},
         {QStringLiteral("isSeries"), isSeries},
         {QStringLiteral("posterUrl"), imageUrl},
         {QStringLiteral("title"), title},
         {QStringLiteral("parent"), QVariant::fromValue(context->window()->contentItem())}},
        qmlContext(context));
    if (!sheet) {
        log(u"download", QStringLiteral("download sheet failed to load: ") + component.errorString());
        co_return;
    }
    SharedResult<bool> closed;
    // Closing leads to the deleteLater below, which fires destroyed after the result is already
    // set; the isDone check lets only the first ending resolve it.
    QObject::connect(sheet, &QObject::destroyed, sheet, [closed]() mutable {
        if (!closed.isDone())
            closed.resolve(true);
    });
    // The signal is looked up by name because it may be declared in QML, where no C++ member
    // pointer exists. A string-based connection cannot call a lambda, so closed() deletes the
    // relay and the relay's own destroyed signal runs it.
    const int index = sheet->metaObject()->indexOfSignal("closed()");
    if (index >= 0) {
        QObject *relay = new QObject(sheet);
        auto resolve = [closed]() mutable {
            if (!closed.isDone())
                closed.resolve(true);
        };
        QObject::connect(sheet, SIGNAL(closed()), relay, SLOT(deleteLater()));
        QObject::connect(relay, &QObject::destroyed, relay, resolve);
    }
    QMetaObject::invokeMethod(sheet, "open");
    co_await closed;
    sheet->deleteLater();
}

} // namespace qv
