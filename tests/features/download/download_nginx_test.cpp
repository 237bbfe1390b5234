// The engine against a real nginx: ranges, limited rates, lapsed links on
// reload, a copy truncated mid-send, and kill -9 of a child process that
// transfers, resumed anew each time.
#include "download_test_support.h"
#include "nginx_fixture.h"

#include "api_client.h"
#include "app_storage.h"
#include "desktop_download_engine.h"
#include "download_files.h"
#include "download_location.h"
#include "download_manager.h"
#include "download_queue.h"
#include "test_service.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>

using namespace qv;
using dltest::EventLog;

namespace {

struct NginxEngineFixture : ::testing::Test {
    qvtest::PrivateHome home;
    qvtest::NginxFixture nginx{1024 * 1024};
    QTemporaryDir dir;
    QString folder;
    dltest::EngineFolder files{folder};
    QByteArray source = dltest::randomBytes(3 * 1024 * 1024 + 123, 11);

    void SetUp() override
    {
        if (!qvtest::NginxFixture::available())
            GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
        DesktopDownloadEngine::resetForTest();
        dltest::writeFile(nginx.root() + QStringLiteral("/files/a.bin"), source);
        ASSERT_TRUE(nginx.start()) << nginx.output().toStdString();
        folder = dir.path() + QStringLiteral("/Quorvane");
        QDir().mkpath(folder);
    }
    void TearDown() override { DesktopDownloadEngine::resetForTest(); }
    DesktopDownloadEngine &engine() { return DesktopDownloadEngine::instance(); }
    QString enqueue(const QString &name, const QString &url) { return files.enqueue(name, url); }
    QString part(const QString &name) const { return files.part(name); }
    QString target(const QString &name) const { return files.target(name); }
};

} // namespace

TEST_F(NginxEngineFixture, RangesTable)
{
    struct Case {
        const char *name;
        qint64 partBytes; // -1: none
        QString token;
        bool lapsed;
        DownloadStatus status;
        QString logged; // status and range nginx logged
    };
    const QList<Case> cases = {
        {"fresh", -1, QStringLiteral("t1"), false, DownloadStatus::complete, QStringLiteral("200 \"-\"")},
        {"resumed by range", 400 * 1024, QStringLiteral("t2"), false, DownloadStatus::complete,
         QStringLiteral("206 \"bytes=409600-\"")},
        {"whole partial file", source.size(), QStringLiteral("t3"), false, DownloadStatus::complete,
         QStringLiteral("416 \"bytes=%1-\"").arg(source.size())},
        {"lapsed link", 1000, QStringLiteral("t4"), true, DownloadStatus::failed, QStringLiteral("403 \"bytes=1000-\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("%1.bin").arg(c.token);
        if (c.partBytes >= 0)
            dltest::writeFile(part(name), source.left(c.partBytes));
        if (c.lapsed) {
            nginx.writeLapsed({c.token});
            ASSERT_TRUE(nginx.reload());
        }
        EventLog log(engine());
        const QString id = enqueue(name, nginx.url(QStringLiteral("/files/a.bin?t=") + c.token));
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
        EXPECT_EQ(log.last(id)->status, c.status);
        if (c.status == DownloadStatus::complete) {
            EXPECT_EQ(dltest::fileSha256(target(name)), dltest::sha256(source));
            EXPECT_FALSE(QFile::exists(part(name)));
            EXPECT_LE(log.progressEvents(id), 101);
        } else {
            EXPECT_EQ(log.last(id)->refused, 403);
            EXPECT_EQ(DownloadFiles::sizeOf(part(name)), c.partBytes) << "nothing received is lost";
        }
        const QStringList lines = nginx.accessLines().filter(u' ' + c.token + u' ');
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains(c.logged)) << lines.first().toStdString();
    }
}

TEST_F(NginxEngineFixture, PauseAndResumeAtPointsEndByteIdentical)
{
    for (int point : {5, 40, 75}) {
        SCOPED_TRACE(point);
        const QString name = QStringLiteral("p%1.bin").arg(point);
        EventLog log(engine());
        QString id = enqueue(name, nginx.url(QStringLiteral("/slow/a.bin?t=p%1").arg(point)));
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->progress >= point; }, 20000));
        auto p = engine().pause(id);
        dltest::finish(p);
        ASSERT_EQ(engine().record(id)->status, DownloadStatus::paused);
        // The engine is rebuilt, as after a restart, before the resume.
        DesktopDownloadEngine::resetForTest();
        EventLog again(engine());
        auto r = engine().resume(id);
        const std::optional<QString> next = dltest::finish(r);
        ASSERT_TRUE(next);
        id = *next;
        ASSERT_TRUE(qvtest::spinUntil([&] { return again.ended(id); }, 20000));
        EXPECT_EQ(again.last(id)->status, DownloadStatus::complete);
        EXPECT_EQ(dltest::fileSha256(target(name)), dltest::sha256(source));
    }
}

TEST_F(NginxEngineFixture, CopyTruncatedMidSendIsACutThenResumes)
{
    const QString served = nginx.root() + QStringLiteral("/files/cut.bin");
    dltest::writeFile(served, source);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("cut.bin"), nginx.url(QStringLiteral("/slow/cut.bin?t=c1")));
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->progress >= 20; }, 20000));
    QFile::resize(served, source.size() / 2);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }, 40000));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("cut.bin"))));
    const qint64 kept = DownloadFiles::sizeOf(part(QStringLiteral("cut.bin")));
    EXPECT_GT(kept, 0);
    // Bytes past the point where the copy was cut are the server's to garble;
    // everything before it is kept exactly.
    const qint64 sound = std::min<qint64>(kept, source.size() / 2);
    EXPECT_EQ(dltest::readAll(part(QStringLiteral("cut.bin"))).left(sound), source.left(sound)) << "no corrupt byte";
}

TEST(DownloadNginxManager, LapsedLinkContinuesByRangeThroughOneClaim)
{
    if (!qvtest::NginxFixture::available())
        GTEST_SKIP() << "nginx is not installed";
    qvtest::PrivateHome home;
    qvtest::NginxFixture nginx(1024 * 1024);
    const QByteArray source = dltest::randomBytes(3 * 1024 * 1024, 5);
    dltest::writeFile(nginx.root() + QStringLiteral("/files/film.bin"), source);
    ASSERT_TRUE(nginx.start());
    qvtest::TestService service;
    ASSERT_TRUE(service.start());
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    ApiClient::resetInstance();
    QTemporaryDir dir;
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), dir.path());
    std::atomic<int> claims{0};
    service.route(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"), [&](const qvtest::RecordedRequest &) {
        const int n = ++claims;
        return qvtest::ScriptedResponse::json(200, QJsonValue(QJsonObject{{"url", nginx.url(QStringLiteral("/slow/film.bin?t=k%1").arg(n))}}));
    });
    DownloadRequest request;
    request.channelId = 3;
    request.messageId = 4;
    request.fileName = QStringLiteral("film.bin");
    request.expectedBytes = source.size();
    auto s = DownloadManager::start(request);
    dltest::finish(s);
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto all = engine.records();
        return !all.isEmpty() && all.first().progress >= 20;
    }, 20000));
    const QString first = engine.records().first().id;
    auto p = DownloadManager::pause(first);
    dltest::finish(p);
    nginx.writeLapsed({QStringLiteral("k1")});
    ASSERT_TRUE(nginx.reload());
    auto r = DownloadManager::resume(first);
    dltest::finish(r);
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto all = engine.records();
        return all.size() == 1 && all.first().status == DownloadStatus::complete;
    }, 30000));
    EXPECT_EQ(claims.load(), 2);
    EXPECT_EQ(dltest::fileSha256(dir.path() + QStringLiteral("/film.bin")), dltest::sha256(source));
    const QStringList lines = nginx.accessLines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" k1 403 \"bytes="))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" k2 206 \"bytes="))) << lines[2].toStdString();
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    qunsetenv("QUORVANE_SITE");
}

// The child of the kill trials: loads the engine from the shared home, checks
// that nothing came back running, resumes (or starts) the one transfer and
// waits for its end. Does nothing unless the parent set QV_DL_CHILD_URL.
TEST(DownloadKillTrial, Child)
{
    const QString url = qEnvironmentVariable("QV_DL_CHILD_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "only as a child of the kill trials";
    const QString folder = qEnvironmentVariable("QV_DL_CHILD_DIR");
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    auto loading = engine.loadTasks();
    QList<DownloadRecord> tasks = dltest::finish(loading);
    for (const DownloadRecord &t : tasks) {
        if (t.status == DownloadStatus::running || t.status == DownloadStatus::enqueued)
            std::_Exit(3); // something came back as if it were still going
        if (engine.isTransferring(t.id))
            std::_Exit(4);
    }
    QString id;
    if (tasks.isEmpty()) {
        auto e = engine.enqueue(QStringLiteral("killed.bin"), folder, url);
        id = dltest::finish(e);
    } else if (tasks.first().status == DownloadStatus::complete) {
        std::_Exit(0);
    } else {
        auto r = tasks.first().status == DownloadStatus::paused ? engine.resume(tasks.first().id)
                                                                : engine.relink(tasks.first().id, url);
        const std::optional<QString> next = dltest::finish(r);
        if (!next) {
            auto again = engine.retry(tasks.first().id);
            id = dltest::finish(again).value_or(QString());
        } else {
            id = *next;
        }
    }
    qvtest::spinUntil([&] {
        const auto rec = engine.record(id);
        return rec && (rec->status == DownloadStatus::complete || rec->status == DownloadStatus::failed);
    }, 60000);
    std::_Exit(engine.record(id) && engine.record(id)->status == DownloadStatus::complete ? 0 : 5);
}

TEST(DownloadKillTrial, TwentyKillsAtSeededPointsEndByteIdentical)
{
    if (!qvtest::NginxFixture::available())
        GTEST_SKIP() << "nginx is not installed";
    qvtest::PrivateHome home;
    qvtest::NginxFixture nginx(1024 * 1024);
    const QByteArray source = dltest::randomBytes(12 * 1024 * 1024, 23);
    dltest::writeFile(nginx.root() + QStringLiteral("/files/k.bin"), source);
    ASSERT_TRUE(nginx.start());
    QTemporaryDir dir;
    const quint32 seed = qEnvironmentVariableIsSet("QV_DL_KILL_SEED") ? qEnvironmentVariable("QV_DL_KILL_SEED").toUInt()
                                                                      : QRandomGenerator::system()->generate();
    std::printf("kill trials: seed %u (QV_DL_KILL_SEED=%u repeats them)\n", seed, seed);
    QRandomGenerator gen(seed);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_DL_CHILD_URL"), nginx.url(QStringLiteral("/slow/k.bin")));
    env.insert(QStringLiteral("QV_DL_CHILD_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), home.path());
    const auto runChild = [&](int killAfterMs) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DownloadKillTrial.Child")});
        EXPECT_TRUE(child.waitForStarted(10000));
        if (killAfterMs > 0 && !child.waitForFinished(killAfterMs)) {
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished(10000);
            return -1;
        }
        child.waitForFinished(90000);
        if (child.exitCode() != 0)
            std::printf("child ended with %d:\n%s\n", child.exitCode(), child.readAll().constData());
        return child.exitCode();
    };
    int killed = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const int after = 300 + int(gen.bounded(700));
        const int code = runChild(after);
        if (code == -1)
            ++killed;
        else
            ASSERT_EQ(code, 0) << "trial " << trial << " (seed " << seed << ")";
    }
    EXPECT_GT(killed, 10) << "most trials end mid-transfer";
    ASSERT_EQ(runChild(0), 0) << "seed " << seed;
    EXPECT_EQ(dltest::fileSha256(dir.path() + QStringLiteral("/killed.bin")), dltest::sha256(source)) << "seed " << seed;
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/killed.bin.part")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
