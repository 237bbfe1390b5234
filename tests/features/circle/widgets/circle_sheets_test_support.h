#pragma once
// The circle sheets in the client's own window (under Xvfb) against the test
// service: opening them through their openers, finding, tapping and typing
// into their items, reading what assistive technology is told, and
// screenshots.
#include "../../auth/auth_test_support.h"
#include "../../shell/shell_test_support.h"

#include "app_colors.h"
#include "app_dialog.h"
#include "app_image_cache.h"
#include "app_snack_bar.h"

#include <QtGui/QAccessible>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>

#include <iostream>

namespace qvtest {

// Whether the part of the window under `item` holds a patch of strongly
// coloured pixels, 3 by 3 at least: a colour emoji. Grey glyphs have none;
// the coloured fringes that subpixel smoothing leaves along a grey glyph's
// stems are a pixel or two wide, never a patch.
inline bool windowDrawsInColour(ShellWindow &w, QQuickItem *item)
{
    const QImage image = w.window.grabWindow();
    const qreal dpr = w.window.devicePixelRatio();
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect px = QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toRect() & image.rect();
    const auto coloured = [&](int x, int y) {
        if (!px.contains(x, y))
            return false;
        const QColor c = image.pixelColor(x, y);
        return c.hsvSaturationF() > 0.5 && c.valueF() > 0.45;
    };
    for (int y = px.top() + 1; y < px.bottom(); ++y)
        for (int x = px.left() + 1; x < px.right(); ++x) {
            bool patch = true;
            for (int dy = -1; dy <= 1 && patch; ++dy)
                for (int dx = -1; dx <= 1 && patch; ++dx)
                    patch = coloured(x + dx, y + dy);
            if (patch)
                return true;
        }
    return false;
}

class CircleSheetsFixture : public ServiceFixture {
protected:
    void TearDown() override
    {
        qv::AppSnackMessenger::instance()->hideCurrent();
        if (qv::AppDialogs::instance()->active())
            qv::AppDialogs::instance()->dismiss(true);
        ServiceFixture::TearDown();
    }
    static std::unique_ptr<ShellWindow> window(int width = 1100, int height = 900)
    {
        return std::make_unique<ShellWindow>(width, height,
                                             [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
    }
    static QPoint centreOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    static void tap(ShellWindow &w, QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, centreOf(item));
        w.settle();
    }
    // A tap on the barrier above a bottom sheet.
    static void tapOutside(ShellWindow &w)
    {
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(20, 20));
        w.settle();
    }
    // Drags the sheet's grab handle down by 160 pixels.
    static void dragHandleDown(ShellWindow &w)
    {
        QQuickItem *handle = w.visibleItem(QStringLiteral("sheetHandleArea"));
        ASSERT_TRUE(handle);
        const QPoint from = centreOf(handle);
        QTest::mousePress(&w.window, Qt::LeftButton, {}, from);
        for (int dy = 10; dy <= 160; dy += 10)
            QTest::mouseMove(&w.window, from + QPoint(0, dy), 5);
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, from + QPoint(0, 160));
        w.settle(300);
    }
    static QString text(ShellWindow &w, const QString &name)
    {
        QQuickItem *i = w.visibleItem(name);
        return i ? i->property("text").toString() : QStringLiteral("<hidden>");
    }
    // Replaces a field's text by typing; letters beyond ASCII come as an
    // input method commits them.
    static void retype(ShellWindow &w, QQuickItem *input, const QString &value)
    {
        ASSERT_TRUE(input);
        input->forceActiveFocus();
        QTest::keyClick(&w.window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&w.window, Qt::Key_Backspace);
        bool ascii = true;
        for (const QChar c : value)
            ascii = ascii && c.unicode() < 128 && c.unicode() >= 32;
        if (ascii) {
            for (const QChar c : value)
                QTest::keyClick(&w.window, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(value);
            QCoreApplication::sendEvent(input, &commit);
        }
        w.settle();
    }
    // The text input inside a CircleSheetField of that name.
    static QQuickItem *input(ShellWindow &w, const QString &field)
    {
        QQuickItem *f = w.visibleItem(field);
        return f ? f->property("input").value<QQuickItem *>() : nullptr;
    }
    static QAccessibleInterface *accessible(QQuickItem *item)
    {
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
    static QString accessibleName(QQuickItem *item)
    {
        QAccessibleInterface *a = accessible(item);
        return a ? a->text(QAccessible::Name) : QString();
    }
    static QAccessible::Role accessibleRole(QQuickItem *item)
    {
        QAccessibleInterface *a = accessible(item);
        return a ? a->role() : QAccessible::NoRole;
    }
    // "kind|message|detail" of the snack bar on screen.
    static QString snack()
    {
        qv::AppSnackMessenger *m = qv::AppSnackMessenger::instance();
        return m->active() ? m->kindName() + u'|' + m->message() + u'|' + m->detail() : QString();
    }
    static bool waitSnack(ShellWindow &w, const QString &expected)
    {
        const bool seen = w.waitFor([&] { return snack() == expected; });
        if (!seen)
            ADD_FAILURE() << "snack: " << snack().toStdString() << " expected: " << expected.toStdString();
        qv::AppSnackMessenger::instance()->hideCurrent();
        w.settle();
        return seen;
    }
    static void shot(ShellWindow &w, const char *name)
    {
        w.settle(300);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    static bool drawsInColour(ShellWindow &w, QQuickItem *item) { return windowDrawsInColour(w, item); }
};

} // namespace qvtest
