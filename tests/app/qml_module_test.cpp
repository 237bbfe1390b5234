/*
 * Checks that registerQmlModule alone lets a bare engine resolve the Quorvane import, by creating
 * an empty Item from inline source that imports it.
 */
#include "qml_module.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>

TEST(QmlModule, ImportsFromTheSharedLibrary)
{
    QQmlEngine engine;
    qv::registerQmlModule(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane\nItem {}", QUrl(QStringLiteral("qrc:/probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
}
