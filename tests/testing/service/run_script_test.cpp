// scripts/run --help prints its options and starts nothing; the client it
// starts loads the fonts installed for the caller; the sample data
// it serves is what its generator writes: running make_sample_data.py into an
// empty folder gives every JSON file of the data folder, byte for byte, and
// no other (the README and the app folder's update files are written by hand).
#include "test_support.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every file below `root` but the hand-written ones, as paths relative to it.
QSet<QString> sampleDataFiles(const QString &root)
{
    QSet<QString> out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString rel = base.relativeFilePath(it.next());
        if (rel == u"README.md" || rel.startsWith(u"app/"))
            continue;
        out.insert(rel);
    }
    return out;
}

QByteArray sampleDataBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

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

TEST(SampleDataGenerator, WritesTheCommittedDataAgain)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty()) << "python3 is needed to run the generator";
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess run;
    run.start(python, {QStringLiteral(QV_TESTS_SOURCE_DIR "/../testing/service/tools/make_sample_data.py"), out.path()});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const QString committed = QStringLiteral(QV_TEST_DATA_DIR);
    const QSet<QString> written = sampleDataFiles(out.path());
    const QSet<QString> kept = sampleDataFiles(committed);
    ASSERT_FALSE(written.isEmpty());
    for (const QString &rel : kept)
        EXPECT_TRUE(written.contains(rel)) << rel.toStdString() << " is committed but not generated";
    for (const QString &rel : written) {
        EXPECT_TRUE(kept.contains(rel)) << rel.toStdString() << " is generated but not committed";
        if (kept.contains(rel))
            EXPECT_EQ(sampleDataBytes(out.path() + u'/' + rel), sampleDataBytes(committed + u'/' + rel))
                << rel.toStdString() << " differs from what the generator writes";
    }
}

namespace {

bool writeRunStub(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/usr/bin/env bash\n" + body);
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// The client's data folder moves into the run's state folder, but the fonts
// that scripts/fonts installed into the caller's data folder are still the
// ones the client loads. A stand-in build folder (a service that prints its
// origin, a client that writes down its font folder, a cmake that builds
// nothing) keeps this from building or starting anything real.
TEST(RunScript, TheClientFindsTheFontsInstalledForTheCaller)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString build = dir.path() + QStringLiteral("/build");
    const QString tools = dir.path() + QStringLiteral("/tools");
    const QString data = dir.path() + QStringLiteral("/data");
    const QString seen = dir.path() + QStringLiteral("/font-dir");
    ASSERT_TRUE(QDir().mkpath(build + QStringLiteral("/bin")) && QDir().mkpath(tools));
    // Every family scripts/fonts wants is there, so it fetches nothing.
    const QString fonts = data + QStringLiteral("/quorvane/fonts");
    ASSERT_TRUE(QDir().mkpath(fonts));
    for (const char *family : {"urbanist", "geist-mono", "fraunces", "plus-jakarta-sans", "roboto-mono", "jetbrains-mono"}) {
        QFile f(fonts + u'/' + QLatin1String(family) + QStringLiteral("-latin-400-normal.woff2"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile ninja(build + QStringLiteral("/build.ninja"));
    ASSERT_TRUE(ninja.open(QIODevice::WriteOnly));
    ninja.close();
    ASSERT_TRUE(writeRunStub(tools + QStringLiteral("/cmake"), "exit 0\n"));
    ASSERT_TRUE(writeRunStub(build + QStringLiteral("/bin/quorvane-test-service"),
                             "echo http://127.0.0.1:1\nexec sleep 30\n"));
    ASSERT_TRUE(writeRunStub(build + QStringLiteral("/bin/quorvane"),
                             "printf '%s' \"${QUORVANE_FONT_DIR:-}\" >\"" + seen.toUtf8() + "\"\n"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), tools + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QV_BUILD_DIR"), build);
    env.insert(QStringLiteral("QV_RUN_STATE"), dir.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.remove(QStringLiteral("QUORVANE_FONT_DIR"));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(QV_TESTS_SOURCE_DIR "/../scripts/run"), {});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile written(seen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the client was not started";
    EXPECT_EQ(QString::fromUtf8(written.readAll()), fonts);
}
