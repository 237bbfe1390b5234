/*
 * Runs the loader on three paths that hold no usable app and checks that each failure comes back
 * as false with a matching error text, while the process carries on.
 */
#include "app_loader.h"
#include "binary_messenger.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppLoader, MissingLibraryOrEntryIsReportedNotFatal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString garbage = dir.filePath(QStringLiteral("libApp.so"));
    {
        // The file closes at the end of this block, so its text is on disk before the loader opens
        // it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared library");
    }
    qv::MessengerLink link;
    // The first field is the structure's own size; the last is the app's end of the link.
    const QuorvaneAppContext context{sizeof(QuorvaneAppContext), nullptr, nullptr, link.app()};

    const struct {
        const char *name;
        QString path;
        const char *expected;
    } cases[] = {
        {"no file", dir.filePath(QStringLiteral("missing/libApp.so")), "not found"},
        {"not a library", garbage, "cannot load"},
        // The engine library itself is a real library without App's entry.
        {"no entry", QStringLiteral(QV_BIN_DIR "/libQvEngine.so"), "no entry quorvane_app_main"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qv::AppLoader loader(c.path);
        EXPECT_FALSE(loader.run(context));
        EXPECT_TRUE(loader.errorString().contains(QLatin1String(c.expected))) << loader.errorString().toStdString();
    }
}
