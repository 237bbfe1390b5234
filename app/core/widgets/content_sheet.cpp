#include "content_sheet.h"

#include "log.h"
#include "shared_result.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

QCoro::Task<QVariant> runContentSheet(QQuickItem *context, QString qmlName, QVariantMap properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window())
        co_return QVariant();
    // A bare name is a sheet of the title page's widgets; a name with a
    // folder is a path below the module's root.
    const QString folder = qmlName.contains(u'/') ? QStringLiteral("qrc:/qt/qml/Quorvane/")
                                                  : QStringLiteral("qrc:/qt/qml/Quorvane/features/content/widgets/");
    QQmlComponent component(engine, QUrl(folder + qmlName + QStringLiteral(".qml")));
    // Qt 6.4 crashes creating a component that failed to load, so a broken
    // sheet is reported here and answers nothing.
    if (component.isError()) {
        const QString why = qmlName + QStringLiteral(" failed to load: ") + component.errorString();
        log(u"detail", why);
        qWarning("%s", qPrintable(why));
        co_return QVariant();
    }
    properties.insert(QStringLiteral("parent"), QVariant::fromValue(context->window()->contentItem()));
    QPointer<QObject> sheet = component.createWithInitialProperties(properties, qmlContext(context));
    if (!sheet) {
        log(u"detail", qmlName + QStringLiteral(" failed to load: ") + component.errorString());
        co_return QVariant();
    }
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    SharedResult<QVariant> closed;
    QObject::connect(sheet, &QObject::destroyed, [closed]() mutable {
        if (!closed.isDone())
            closed.resolve(QVariant());
    });
    QObject *relay = new QObject(sheet);
    QObject::connect(sheet, SIGNAL(closed()), relay, SLOT(deleteLater()));
    QObject::connect(relay, &QObject::destroyed, [closed, sheet]() mutable {
        if (!closed.isDone())
            closed.resolve(sheet ? sheet->property("answer") : QVariant());
    });
    QMetaObject::invokeMethod(sheet, "open");
    auto waiting = closed.operator co_await();
    const QVariant answer = co_await waiting;
    if (sheet)
        sheet->deleteLater();
    co_return answer;
}

} // namespace qv
