// Shared main of every test program: one Qt application object for the
// whole run, created after GoogleTest has read its flags.
#include <QtGui/QGuiApplication>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Preferences, caches and support folders go to a throw-away home of this
    // process's own: test processes run in parallel. Fonts installed for the
    // user stay reachable.
    const QByteArray realHome = qgetenv("HOME");
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && !realHome.isEmpty())
        qputenv("XDG_DATA_HOME", realHome + "/.local/share");
    // A test that runs this program again as a child shares its parent's home.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QV_TEST_HOME") && home.isValid()) {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("QV_TEST_HOME", QFile::encodeName(home.path()));
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // As in the host: web views (the trailer) share the window's OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // libmpv needs the C numeric locale; Qt may have changed it.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
