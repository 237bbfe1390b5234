// The Qt Quick dialogs behind FilePicker, in a real window under Xvfb: with
// no native dialogs on this platform, Qt shows its own dialog inside the
// window, which the test finds and answers.
#include "app_theme.h"
#include "file_pick.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qv;

namespace {

bool dialogSpinUntil(const std::function<bool()> &cond, int capMs = 10000)
{
    QDeadlineTimer deadline(capMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Qt's own dialog object, wherever it hangs in the window's object tree.
QObject *findDialog(QQuickWindow &window, const char *className)
{
    const QList<QObject *> all = window.contentItem()->findChildren<QObject *>() + window.findChildren<QObject *>();
    for (QObject *o : all) {
        if (qstrcmp(o->metaObject()->className(), className) == 0)
            return o;
        // The dialog item itself hangs outside the tree; its attached
        // object is inside it.
        const QByteArray attached = QByteArray(className) + "Attached";
        if (qstrcmp(o->metaObject()->className(), attached.constData()) == 0 && o->parent())
            return o->parent();
    }
    return nullptr;
}

// Every item of the window (the dialogs stand in its overlay), in tree order.
QList<QQuickItem *> allItems(QQuickWindow &window)
{
    QQuickItem *root = window.contentItem();
    while (root->parentItem())
        root = root->parentItem();
    QList<QQuickItem *> out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        out.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

template<typename T>
struct DialogOutcome {
    bool done = false;
    std::optional<T> value;
};

template<typename T>
QCoro::Task<> collect(QCoro::Task<std::optional<T>> task, DialogOutcome<T> *out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

} // namespace

TEST(QuickFilePicker, AnswersWhatTheDialogReturns)
{
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    auto picker = makeQuickFilePicker(&engine, &window);

    // Cancelled: nothing.
    DialogOutcome<QString> cancelled;
    auto first = collect(picker->pickFile(QStringLiteral("Subtitle file"), {QStringLiteral("Subtitles (*.srt *.vtt)")}), &cancelled);
    QObject *dialog = nullptr;
    ASSERT_TRUE(dialogSpinUntil([&] { return (dialog = findDialog(window, "QQuickFileDialogImpl")) != nullptr; }));
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Subtitle file"));
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(dialogSpinUntil([&] { return cancelled.done; }));
    EXPECT_FALSE(cancelled.value.has_value());

    // A folder chosen: its local path. The dialog opens on the start folder;
    // the "user" picks a folder inside it.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Films")));
    const QString films = dir.filePath(QStringLiteral("Films"));
    DialogOutcome<QString> chosen;
    auto second = collect(picker->pickFolder(QStringLiteral("Download folder"), dir.path()), &chosen);
    ASSERT_TRUE(dialogSpinUntil([&] { return (dialog = findDialog(window, "QQuickFolderDialogImpl")) != nullptr; }));
    ASSERT_TRUE(dialogSpinUntil([&] { return dialog->property("currentFolder").toUrl() == QUrl::fromLocalFile(dir.path()); }));
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(films));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(dialogSpinUntil([&] { return chosen.done; }));
    ASSERT_TRUE(chosen.value.has_value());
    EXPECT_EQ(*chosen.value, films);
}

// Under the client's dark palette and style, the path bar of Qt's folder
// dialog is drawn on the palette's field colour, not on its default white
// under the palette's light text.
TEST(QuickFilePicker, ThePathBarIsDrawnOnTheFieldColourUnderTheDarkPalette)
{
    installAppTheme();
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    auto picker = makeQuickFilePicker(&engine, &window);
    QTemporaryDir dir;
    DialogOutcome<QString> outcome;
    auto run = collect(picker->pickFolder(QStringLiteral("Download folder"), dir.path()), &outcome);
    QObject *dialog = nullptr;
    ASSERT_TRUE(dialogSpinUntil([&] { return (dialog = findDialog(window, "QQuickFolderDialogImpl")) != nullptr; }));
    QQuickItem *bar = nullptr;
    ASSERT_TRUE(dialogSpinUntil([&] {
        for (QQuickItem *item : allItems(window))
            if (item->inherits("QQuickFolderBreadcrumbBar") && item->isVisible())
                bar = item;
        return bar != nullptr;
    }));
    auto *background = bar->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    const QColor text = QGuiApplication::palette().color(QPalette::ButtonText);
    const QColor field = QGuiApplication::palette().color(QPalette::Base);
    EXPECT_TRUE(dialogSpinUntil([&] { return background->property("color").value<QColor>() == field; }))
        << background->property("color").value<QColor>().name().toStdString();
    // The names on the bar stand out from it.
    EXPECT_GT(std::abs(text.lightnessF() - background->property("color").value<QColor>().lightnessF()), 0.4);

    dialogSpinUntil([] { return false; }, 400); // the dialog's opening transition
    const QString shots = QStringLiteral(QV_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir(shots).filePath(QStringLiteral("folder-dialog-dark.png"))));

    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(dialogSpinUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.value.has_value());
}
