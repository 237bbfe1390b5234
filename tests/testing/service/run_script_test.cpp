// scripts/run --help prints its options and starts nothing.
#include "test_support.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

TEST(RunScript, HelpPrintsTheOptionsAndStartsNothing)
{
    for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Were it to build or start anything, it would do so here and fail.
        env.insert(QStringLiteral("QV_BUILD_DIR"), QStringLiteral("/nonexistent/quorvane-build"));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(QV_TESTS_SOURCE_DIR "/../scripts/run"), {flag});
        ASSERT_TRUE(run.waitForFinished(20000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        for (const char *text : {"Usage: scripts/run", "--fault <kind>", "stall, cut, throttle, 403 or lapse", "--fresh",
                                 "--help"})
            EXPECT_TRUE(out.contains(QLatin1String(text))) << text << "\n" << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("test service at")));
    }
}

TEST(RunScript, AFaultWithoutItsKindIsRefusedBeforeAnythingStarts)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_BUILD_DIR"), QStringLiteral("/nonexistent/quorvane-build"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(QV_TESTS_SOURCE_DIR "/../scripts/run"), {QStringLiteral("--fault")});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(run.readAllStandardError()).contains(QStringLiteral("--fault needs a kind")));
}
