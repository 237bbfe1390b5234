// Shared main of every test program: one Qt application object for the
// whole run, created after GoogleTest has read its flags.
#include <QtGui/QGuiApplication>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // Preferences, caches and support folders go to a throw-away home.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // libmpv needs the C numeric locale; Qt may have changed it.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
