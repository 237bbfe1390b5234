#pragma once
// Helpers of the widget tests: load QML of the Quorvane module into a window
// under Xvfb, pump the event loop, and read pixels.
#include "qml_module.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_support.h"

namespace qvtest {

// Spins the event loop until cond holds or capMs of real time went by.

// A window with one QML scene; `root` is the created root item.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> object;
    QQuickItem *root = nullptr;

    bool load(const QByteArray &qml, QSize size = {400, 300})
    {
        qv::registerQmlModule(engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/widget_probe.qml")));
        object.reset(component.create());
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        root = qobject_cast<QQuickItem *>(object.get());
        if (!root) {
            ADD_FAILURE() << "root is not an item";
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(size);
        window->setColor(Qt::black);
        root->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        // Keys reach the scene only once its window is active; both take
        // long on a busy machine (the ceilings are far above what they need).
        if (!spinUntil([&] { return window->isExposed(); }, 60000))
            return false;
        spinUntil([&] { return window->isActive(); }, 30000);
        return true;
    }

    QQuickItem *item(const char *name) const
    {
        return root ? root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }

    QImage grab()
    {
        return window->grabWindow();
    }
};

// Every item below `root` in the visual tree (delegates included) with the name.
inline QList<QQuickItem *> findVisual(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << findVisual(child, name);
    }
    return found;
}

// Sum of alpha (0..1) along a row of an image between x0 and x1: the width
// in pixels of the strokes that cross that row.
inline double rowCoverage(const QImage &img, int y, int x0 = 0, int x1 = -1)
{
    if (x1 < 0)
        x1 = img.width();
    double sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += qAlpha(img.pixel(x, y)) / 255.0;
    return sum;
}

inline double columnCoverage(const QImage &img, int x, int y0 = 0, int y1 = -1)
{
    if (y1 < 0)
        y1 = img.height();
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        sum += qAlpha(img.pixel(x, y)) / 255.0;
    return sum;
}

} // namespace qvtest
