#pragma once
// The root view with the application shell in a real window (under Xvfb),
// and small helpers to find, click and type into its items.
#include "../../core/api/api_test_support.h"

#include "app_shell_state.h"
#include "qml_module.h"
#include "stack_navigation.h"

#include <QtCore/QDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

struct ShellWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    // `prepare` runs on the engine before the root view is made.
    explicit ShellWindow(int width, int height = 700, const std::function<void(QQmlEngine &)> &prepare = {})
    {
        qv::registerQmlModule(engine);
        if (prepare)
            prepare(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/QuorvaneApp.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        // As the client's root view does: the window's content item is the
        // root's parent in both trees (the root navigator is found by name
        // among the content item's children).
        root->setParent(window.contentItem());
        root->setParentItem(window.contentItem());
        resize(width, height);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    ~ShellWindow()
    {
        root.reset();
        settle();
    }

    void resize(int width, int height = 700)
    {
        window.resize(width, height);
        if (root)
            root->setSize(QSizeF(width, height));
        settle();
    }
    // Lets queued work, deferred deletions and transitions run.
    void settle(int ms = 60)
    {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Every item of the window with that object name, in tree order (pages
    // that a StackView made have no QObject parent, so the item tree is walked).
    QList<QQuickItem *> findAll(const QString &name) const
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name)
                out.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window.contentItem());
        return out;
    }
    QQuickItem *find(const QString &name) const
    {
        const QList<QQuickItem *> all = findAll(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QQuickItem *shell() const { return find(QStringLiteral("appShell")); }
    qv::AppShellState *state() const
    {
        QQuickItem *s = shell();
        return s ? s->property("shellState").value<qv::AppShellState *>() : nullptr;
    }
    QQuickItem *rootNavigator() const { return find(QStringLiteral("appNavigator")); }
    QQuickItem *nested() const { return find(QStringLiteral("shellNavigator")); }
    // A visible item of that name (hidden copies, e.g. in other tab slots, are skipped).
    QQuickItem *visibleItem(const QString &name) const
    {
        for (QQuickItem *i : findAll(name))
            if (i->isVisible())
                return i;
        return nullptr;
    }

    // Waits until no navigator is in a page transition.
    bool idle(int capMs = 10000)
    {
        return spinUntil(
            [this] {
                for (QQuickItem *nav : {rootNavigator(), nested()})
                    if (nav && nav->property("busy").toBool())
                        return false;
                return true;
            },
            capMs);
    }

    bool click(const QString &name)
    {
        idle();
        QQuickItem *item = visibleItem(name);
        if (!item)
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        settle();
        return true;
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(&window, key, modifiers);
        settle();
    }
    bool waitFor(const std::function<bool()> &cond, int capMs = 10000)
    {
        return spinUntil(cond, capMs);
    }

    // Saves the window as a PNG under <build>/screenshots; returns the path.
    QString screenshot(const QString &name)
    {
        settle(300);
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
        const QImage image = window.grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(path));
        return QDir::cleanPath(path);
    }
};

} // namespace qvtest
