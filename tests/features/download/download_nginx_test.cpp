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

#include <QtCore/QDateTime>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <limits>

using namespace qv;
using dltest::EventLog;

namespace {

// Members are built in declaration order, so the private home stands before nginx and the engine
// are touched, and folder exists before files is built from it. folder is still empty at that
// point and gets its path in SetUp.
struct NginxEngineFixture : ::testing::Test {
    qvtest::PrivateHome home;
    qvtest::NginxFixture nginx{1024 * 1024};
    QTemporaryDir dir;
    QString folder;
    dltest::EngineFolder files{folder};
    // 3 * 1,048,576 + 123 = 3,145,851 bytes. The odd size means the end of the file falls on no
    // even block boundary.
    QByteArray source = dltest::randomBytes(3 * 1024 * 1024 + 123, 11);

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs. It only
        // resets the engine, so it does not depend on nginx having started.
        if (!qvtest::NginxFixture::available())
            GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
        DesktopDownloadEngine::resetForTest();
        dltest::writeFile(nginx.root() + QStringLiteral("/files/a.bin"), source);
        ASSERT_TRUE(nginx.start()) << nginx.output().toStdString();
        // The folder is set before any test body runs, since the enqueue, part and target helpers
        // work through files, which was built from it.
        folder = dir.path() + QStringLiteral("/Quorvane");
        QDir().mkpath(folder);
    }
    void TearDown() override { DesktopDownloadEngine::resetForTest(); }
    DesktopDownloadEngine &engine() { return DesktopDownloadEngine::instance(); }
    QString enqueue(const QString &name, const QString &url) { return files.enqueue(name, url); }
    QString part(const QString &name) const { return files.part(name); }
    QString target(const QString &name) const { return files.target(name); }
};

// Runs one child of the kill trials; -1 when it was killed once its partial
// file `part` had grown by `killAfterBytes` (0: never killed), else its exit
// code. Measured in bytes, the kill lands mid-transfer however slowly the
// child starts.
int runKillTrialChild(const QProcessEnvironment &env, const QString &child, const QString &part, qint64 killAfterBytes)
{
    // The child is this same test binary, started again with a filter for one test. As a new
    // process it begins with empty singletons, so whatever it knows of the transfer has to come
    // from disk.
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The partial file may not exist yet, and a negative size counts as 0. The threshold is
    // relative to this start: with 300 KiB kept and killAfterBytes at 100 KiB, the kill comes once
    // the file reaches 400 KiB.
    const qint64 from = std::max<qint64>(0, DownloadFiles::sizeOf(part));
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DownloadKillTrial.") + child});
    EXPECT_TRUE(process.waitForStarted(10000));
    if (killAfterBytes > 0) {
        // A wait of 10 ms serves as the polling interval. It returns true when the child ends by
        // itself before reaching the threshold, and the function then reports the child's exit
        // code instead of -1.
        while (!process.waitForFinished(10)) {
            if (DownloadFiles::sizeOf(part) >= from + killAfterBytes) {
                ::kill(pid_t(process.processId()), SIGKILL);
                // Waiting here lets the killed child be gone before the next one starts on the
                // same home and partial file.
                process.waitForFinished(10000);
                return -1;
            }
        }
    }
    // The child ends on its own (complete or failed); ctest's time-out bounds a hang.
    process.waitForFinished(-1);
    // A child that crashed by itself has no usable exit code, so it is reported as 128 + 9 = 137.
    // That is neither 0 nor the -1 of a deliberate kill, so the trials fail on it.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + SIGKILL;
    if (code != 0)
        std::printf("child ended with %d:\n%s\n", code, process.readAll().constData());
    return code;
}

// Every request after the first continued by range from a kept size: what
// was fetched after a kill is the remainder, never the whole file again.
void expectEveryResumeFetchedOnlyTheRemainder(const qvtest::NginxFixture &nginx, qint64 size)
{
    // One line is expected per request, in the order nginx logged them. With fewer than two lines
    // nothing was resumed and the loop below would pass without checking anything.
    const QStringList lines = nginx.accessLines();
    ASSERT_GT(lines.size(), 1) << "the trials resumed";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        // Split at spaces, field 2 is the status, field 3 the quoted Range header and field 4 the
        // count of bytes sent. The Range value holds no space, so it stays in one field.
        const QStringList fields = lines[i].split(u' ');
        ASSERT_EQ(fields.size(), 5);
        // 206 is a continued transfer. 416 is the answer when the range starts at the very end of
        // the file, as when a kill lands after the last byte arrived but before the transfer was
        // completed.
        EXPECT_TRUE(fields[2] == u"206" || fields[2] == u"416");
        ASSERT_TRUE(fields[3].startsWith(QStringLiteral("\"bytes=")));
        // mid(7) drops the opening quote and "bytes=", chopped(2) drops the dash and the closing
        // quote: "bytes=102400-" in quotes becomes 102400.
        const qint64 from = fields[3].mid(7).chopped(2).toLongLong();
        EXPECT_GT(from, 0);
        // This is an upper bound because a killed child cuts its response short. For a file of
        // 12,582,912 bytes resumed at 102,400, at most 12,480,512 may be sent; a 416 carries just
        // a small error page.
        EXPECT_LE(fields[4].toLongLong(), fields[2] == u"206" ? size - from : 1024);
    }
}

} // namespace

// A transfer paused at 20 %, then what happened on the server before it was
// resumed: bytes are continued only onto the same file (nginx's own ETag and
// If-Range), a changed file is fetched again from zero, a lapsed link keeps
// the bytes. A partial file the engine has no record of starts from zero.
TEST_F(NginxEngineFixture, RangesTable)
{
    struct Case {
        const char *name;
        // Called after the pause has finished and before the resume, so the transfer meets the
        // changed server state only on its second request.
        std::function<void(const QString &served, const QString &token)> change; // while paused
        DownloadStatus status;
        QString logged; // status nginx logged for the resumed request ("%1": the kept size)
    };
    const QByteArray other = dltest::randomBytes(source.size(), 12);
    const QByteArray longer = dltest::randomBytes(source.size() + 70000, 13);
    const auto replace = [](const QString &served, const QByteArray &bytes) {
        dltest::writeFile(served, bytes);
        QFile f(served);
        f.open(QIODevice::ReadWrite);
        // nginx builds its ETag from modification time and length. A rewrite of equal length
        // within the same second would keep the old ETag, and the range would be continued onto
        // other bytes; a time 60 seconds ahead rules that out. setFileTime needs the file to be
        // open.
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
    };
    // The expected log text holds the range that was asked for, even where the answer is 200: the
    // engine still asks to continue, and it is the failed If-Range comparison that makes nginx
    // send the whole file.
    const QList<Case> cases = {
        {"the same file continues by range", [](const QString &, const QString &) {}, DownloadStatus::complete,
         QStringLiteral("206 \"bytes=%1-\"")},
        {"same length, other bytes: from zero", [&](const QString &served, const QString &) { replace(served, other); },
         DownloadStatus::complete, QStringLiteral("200 \"bytes=%1-\"")},
        {"another length: from zero", [&](const QString &served, const QString &) { replace(served, longer); },
         DownloadStatus::complete, QStringLiteral("200 \"bytes=%1-\"")},
        {"lapsed link keeps the bytes",
         [&](const QString &, const QString &token) {
             // Only this case's own token lapses, and the list takes effect with the reload. The
             // served file stays as it was, so the refusal is due to the link alone.
             nginx.writeLapsed({token});
             ASSERT_TRUE(nginx.reload());
         },
         DownloadStatus::failed, QStringLiteral("403 \"bytes=%1-\"")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A token of its own gives each case a separate served file, target and set of log lines,
        // so one case's change cannot reach another.
        const QString token = QStringLiteral("r%1").arg(++n);
        const QString name = token + QStringLiteral(".bin");
        const QString served = nginx.root() + QStringLiteral("/files/") + name;
        dltest::writeFile(served, source);
        // The log is attached before the enqueue so that early events are not missed.
        EventLog log(engine());
        const QString id = enqueue(name, nginx.url(QStringLiteral("/slow/%1?t=%2").arg(name, token)));
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->progress >= 20; }, 20000));
        auto p = engine().pause(id);
        dltest::finish(p);
        // Measured after the pause has finished, when the partial file no longer grows. This
        // number is later compared with the offset in the resumed request.
        const qint64 kept = DownloadFiles::sizeOf(part(name));
        ASSERT_GT(kept, 0);
        c.change(served, token);
        // Read after the change, because a completed download must match what the server holds
        // now, which in the two replaced cases is no longer source.
        const QByteArray now = dltest::readAll(served);
        auto r = engine().resume(id);
        // The resume hands back an id of its own, and the events that follow are looked up under
        // that one. An empty result means that nothing was resumed.
        const std::optional<QString> next = dltest::finish(r);
        ASSERT_TRUE(next);
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(*next); }, 20000));
        EXPECT_EQ(log.last(*next)->status, c.status);
        if (c.status == DownloadStatus::complete) {
            EXPECT_EQ(dltest::fileSha256(target(name)), dltest::sha256(now)) << "byte-identical to the server's file";
            EXPECT_FALSE(QFile::exists(part(name)));
        } else {
            EXPECT_EQ(log.last(*next)->refused, 403);
            EXPECT_EQ(DownloadFiles::sizeOf(part(name)), kept) << "nothing received is lost";
        }
        // The spaces around the token make it match as a whole field, so r1 would not also pick up
        // r10.
        const QStringList lines = nginx.accessLines().filter(u' ' + token + u' ');
        // Exactly two requests: the first transfer and one resume. A refused link must not be
        // tried again by the engine itself.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("200 \"-\""))) << lines[0].toStdString();
        // The offset must equal the size on disk to the byte: a lower one would fetch bytes twice,
        // a higher one would leave a gap.
        EXPECT_TRUE(lines[1].contains(c.logged.arg(kept))) << lines[1].toStdString();
    }

    // A partial file without a record of the file it came from: from zero.
    dltest::writeFile(part(QStringLiteral("stray.bin")), other.left(5000));
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("stray.bin"), nginx.url(QStringLiteral("/files/a.bin?t=stray")));
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    // The stray partial file holds 5000 bytes of other content, so had the engine appended to it,
    // the hash would differ even with a correct remainder.
    EXPECT_EQ(dltest::fileSha256(target(QStringLiteral("stray.bin"))), dltest::sha256(source));
    const QStringList lines = nginx.accessLines().filter(QStringLiteral(" stray "));
    ASSERT_EQ(lines.size(), 1);
    // nginx logs a missing header as a dash, so this shows that the request carried no Range at
    // all.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("200 \"-\""))) << lines.first().toStdString();
}

TEST_F(NginxEngineFixture, PauseAndResumeAtPointsEndByteIdentical)
{
    for (int point : {5, 40, 75}) {
        SCOPED_TRACE(point);
        const QString name = QStringLiteral("p%1.bin").arg(point);
        EventLog log(engine());
        QString id = enqueue(name, nginx.url(QStringLiteral("/slow/a.bin?t=p%1").arg(point)));
        // The point is a lower bound: progress may already be past it when the pause is asked for.
        // An id without events yet counts as not there.
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->progress >= point; }, 20000));
        auto p = engine().pause(id);
        dltest::finish(p);
        ASSERT_EQ(engine().record(id)->status, DownloadStatus::paused);
        // The engine is rebuilt, as after a restart, before the resume.
        DesktopDownloadEngine::resetForTest();
        // The first log was attached to the engine before the reset, so the rebuilt one needs its
        // own. The resume below uses the old id, which the new engine can know only from what was
        // stored.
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
    // Half of the file is 1,572,925 bytes, well ahead of the 20 % mark at about 629,170. The
    // response has already announced the full length, so the body ending early shows up as a cut
    // and not as a shorter file.
    QFile::resize(served, source.size() / 2);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }, 40000));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    // A cut transfer must not be published under its final name; what arrived stays in the partial
    // file.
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
    // The site address is set before the singletons are reset, so those built afterwards find the
    // test service in place.
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    DownloadManager::resetForTest();
    DesktopDownloadEngine::resetForTest();
    DownloadQueue::resetForTest();
    DownloadLocation::resetForTest();
    ApiClient::resetInstance();
    QTemporaryDir dir;
    // The chosen root is the temporary folder itself, which is why the finished file is looked for
    // directly in it.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), dir.path());
    std::atomic<int> claims{0};
    service.route(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"), [&](const qvtest::RecordedRequest &) {
        const int n = ++claims;
        // The claim's number goes into the link, so the first link carries k1 and the second k2.
        // This lets the access log tell which claim a request came from.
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
    // The row is found by polling the records, because the test takes no id from the start and the
    // row may not exist yet when that returns.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto all = engine.records();
        return !all.isEmpty() && all.first().progress >= 20;
    }, 20000));
    const QString first = engine.records().first().id;
    auto p = DownloadManager::pause(first);
    dltest::finish(p);
    // Only k1 lapses, after the pause has finished. The resume is therefore refused on its stored
    // link and gets through only with a newly claimed one.
    nginx.writeLapsed({QStringLiteral("k1")});
    ASSERT_TRUE(nginx.reload());
    auto r = DownloadManager::resume(first);
    dltest::finish(r);
    // Requiring one row as well as completion catches a resume that leaves the old row beside a
    // new one.
    ASSERT_TRUE(qvtest::spinUntil([&] {
        const auto all = engine.records();
        return all.size() == 1 && all.first().status == DownloadStatus::complete;
    }, 30000));
    // One claim for the start and one for the resume. More would mean that the refusal was
    // answered with repeated claims.
    EXPECT_EQ(claims.load(), 2);
    EXPECT_EQ(dltest::fileSha256(dir.path() + QStringLiteral("/film.bin")), dltest::sha256(source));
    const QStringList lines = nginx.accessLines();
    // The three requests are the first transfer on k1, the refused resume on k1 with 403, and the
    // continuation on k2 with 206. The last still asks for a range, so the new link did not cost
    // the bytes already kept.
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
    // Checks on the loaded records come before anything is started, since afterwards a running
    // transfer would be legitimate. The child leaves by _Exit with a distinct code for each
    // failure, which the parent prints.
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
    // No records means a first run. A complete record means an earlier child finished the file,
    // and leaving with 0 lets the remaining trials pass without a kill.
    if (tasks.isEmpty()) {
        auto e = engine.enqueue(QStringLiteral("killed.bin"), folder, url);
        id = dltest::finish(e);
    } else if (tasks.first().status == DownloadStatus::complete) {
        std::_Exit(0);
    } else {
        // A paused record is resumed on its stored link; one in another unfinished state is given
        // the link again. If neither yields an id, a retry is the last way on, and an empty id
        // after that ends the child with 7.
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
    if (id.isEmpty())
        std::_Exit(7); // nothing could be started
    // Waits for the end, however slowly a loaded machine gets there.
    qvtest::spinUntil([&] {
        // A vanished record also ends the wait, as it could reach no final state; it is then
        // reported as a failure below.
        const auto rec = engine.record(id);
        return !rec || rec->status == DownloadStatus::complete || rec->status == DownloadStatus::failed;
    }, std::numeric_limits<int>::max());
    const auto rec = engine.record(id);
    if (rec && rec->status == DownloadStatus::complete)
        std::_Exit(0);
    std::fprintf(stderr, "the transfer ended %s at %d %%\n", rec ? "failed" : "without its record",
                 rec ? rec->progress : -1);
    // _Exit need not flush open streams, so the message is flushed by hand for the parent to read.
    std::fflush(stderr);
    std::_Exit(5);
}

// The child of the manager's kill trials: the whole product path (queue,
// claim from its own test service, engine) from the shared home; starts the
// file or resumes its row, and waits for its end.
TEST(DownloadKillTrial, ManagerChild)
{
    const QString url = qEnvironmentVariable("QV_DL_MANAGER_CHILD_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "only as a child of the manager's kill trials";
    // Each child runs its own claim service, which ends with it. Every claim returns the same
    // nginx link, so the children all fetch the same file.
    qvtest::TestService service;
    if (!service.start())
        std::_Exit(6);
    service.route(QStringLiteral("POST"), QStringLiteral("/svc/api/premium/download/claim"), [url](const qvtest::RecordedRequest &) {
        return qvtest::ScriptedResponse::json(200, QJsonValue(QJsonObject{{"url", url}}));
    });
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), qEnvironmentVariable("QV_DL_CHILD_DIR"));
    // The site and the download root are set before this call, because it brings up the manager on
    // whatever the previous child left in the shared home.
    auto ready = DownloadManager::ensureReady();
    dltest::finish(ready);
    DesktopDownloadEngine &engine = DesktopDownloadEngine::instance();
    const auto rows = [&] { return engine.records(); };
    if (rows().size() > 1)
        std::_Exit(8); // one file, one row
    // A new start is made only if neither a row nor a queued request is left, otherwise the file
    // would be asked for twice. With a queued request but no row, no branch acts and the wait
    // below watches for the row.
    if (rows().isEmpty() && DownloadQueue::instance().pending().isEmpty()) {
        DownloadRequest request;
        request.channelId = 9;
        request.messageId = 9;
        request.fileName = QStringLiteral("managed.bin");
        request.expectedBytes = qEnvironmentVariable("QV_DL_CHILD_BYTES").toLongLong();
        auto s = DownloadManager::start(request);
        dltest::finish(s);
    } else if (!rows().isEmpty() && rows().first().status == DownloadStatus::complete) {
        std::_Exit(0);
    } else if (!rows().isEmpty()) {
        if (rows().first().status == DownloadStatus::running || rows().first().status == DownloadStatus::enqueued)
            std::_Exit(3);
        auto r = DownloadManager::resume(rows().first().id);
        if (!dltest::finish(r))
            std::_Exit(4);
    }
    // Waits for the end, however slowly a loaded machine gets there.
    qvtest::spinUntil([&] {
        // A second row ends the wait at once: it breaks the rule of one row for one file, and the
        // check after the wait turns it into exit code 5.
        const auto all = rows();
        // The row appears once the claim has been answered.
        return all.size() > 1
            || (all.size() == 1
                && (all.first().status == DownloadStatus::complete || all.first().status == DownloadStatus::failed));
    }, std::numeric_limits<int>::max());
    const auto all = rows();
    if (all.size() == 1 && all.first().status == DownloadStatus::complete)
        std::_Exit(0);
    std::fprintf(stderr, "the transfer ended with %d rows, the first %s at %d %%\n", int(all.size()),
                 all.isEmpty() ? "absent" : "not complete", all.isEmpty() ? -1 : all.first().progress);
    std::fflush(stderr);
    std::_Exit(5);
}

// The manager's path under real kills: each start resumes the row by range;
// the file ends byte-identical with one row and nothing left beside it.
TEST(DownloadKillTrial, ManagerUnderKillsContinuesByRange)
{
    if (!qvtest::NginxFixture::available())
        GTEST_SKIP() << "nginx is not installed";
    qvtest::PrivateHome home;
    qvtest::NginxFixture nginx(1024 * 1024);
    const QByteArray source = dltest::randomBytes(8 * 1024 * 1024, 29);
    dltest::writeFile(nginx.root() + QStringLiteral("/files/m.bin"), source);
    ASSERT_TRUE(nginx.start());
    QTemporaryDir dir;
    // A given seed repeats the same kill thresholds, though the exact byte of each kill still
    // varies with timing. The seed is printed before the trials so that a failed run can be
    // repeated.
    const quint32 seed = qEnvironmentVariableIsSet("QV_DL_KILL_SEED") ? qEnvironmentVariable("QV_DL_KILL_SEED").toUInt()
                                                                      : QRandomGenerator::system()->generate();
    std::printf("manager kill trials: seed %u (QV_DL_KILL_SEED=%u repeats them)\n", seed, seed);
    QRandomGenerator gen(seed);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_DL_MANAGER_CHILD_URL"), nginx.url(QStringLiteral("/slow/m.bin")));
    env.insert(QStringLiteral("QV_DL_CHILD_DIR"), dir.path());
    env.insert(QStringLiteral("QV_DL_CHILD_BYTES"), QString::number(source.size()));
    // All children share this home, so the records written by a killed child are there for the
    // next one.
    env.insert(QStringLiteral("HOME"), home.path());
    // This path has to match the file name used in the child. With another name no growth would be
    // seen, no child would be killed, and the count of kills below would fail.
    const QString part = dir.path() + QStringLiteral("/managed.bin.part");
    const auto runChild = [&](qint64 killAfterBytes) {
        return runKillTrialChild(env, QStringLiteral("ManagerChild"), part, killAfterBytes);
    };
    int killed = 0;
    for (int trial = 0; trial < 10; ++trial) {
        // Each threshold lies between 102,400 and 511,999 bytes of new data. Ten of the largest
        // make 5,119,990, below the 8,388,608 of the file, so even the last trials usually have
        // something left to interrupt.
        const int code = runChild(100 * 1024 + qint64(gen.bounded(400 * 1024)));
        if (code == -1)
            ++killed;
        else
            ASSERT_EQ(code, 0) << "trial " << trial << " (seed " << seed << ")";
    }
    // At least 6 of the 10 must be kills. A few children may end with 0 instead, but if most did,
    // the test would show little about resuming.
    EXPECT_GT(killed, 5) << "most trials end mid-transfer";
    // The last child runs without a kill and finishes what is left, or finds the file already
    // complete.
    ASSERT_EQ(runChild(0), 0) << "seed " << seed;
    EXPECT_EQ(dltest::fileSha256(dir.path() + QStringLiteral("/managed.bin")), dltest::sha256(source)) << "seed " << seed;
    // Hidden files are listed too, so a leftover partial file, a dot file or a second copy under
    // another name would all show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("managed.bin")});
    expectEveryResumeFetchedOnlyTheRemainder(nginx, source.size());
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
    // Without this variable the child test skips itself, which is what happens when the whole
    // suite is run normally.
    env.insert(QStringLiteral("QV_DL_CHILD_URL"), nginx.url(QStringLiteral("/slow/k.bin")));
    env.insert(QStringLiteral("QV_DL_CHILD_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), home.path());
    const QString part = dir.path() + QStringLiteral("/killed.bin.part");
    const auto runChild = [&](qint64 killAfterBytes) {
        return runKillTrialChild(env, QStringLiteral("Child"), part, killAfterBytes);
    };
    int killed = 0;
    for (int trial = 0; trial < 20; ++trial) {
        // Thresholds run from 30,720 to 133,119 bytes. Twenty of the largest come to 2,662,380 of
        // 12,582,912 bytes, which leaves ample room for what arrives between two polls.
        const int code = runChild(30 * 1024 + qint64(gen.bounded(100 * 1024)));
        if (code == -1)
            ++killed;
        else
            ASSERT_EQ(code, 0) << "trial " << trial << " (seed " << seed << ")";
    }
    // At least 11 of the 20 trials must have been killed; the others are allowed only if the child
    // ended with 0.
    EXPECT_GT(killed, 10) << "most trials end mid-transfer";
    ASSERT_EQ(runChild(0), 0) << "seed " << seed;
    expectEveryResumeFetchedOnlyTheRemainder(nginx, source.size());
    // One wrong offset in any of the resumes would shift or repeat bytes, so the hash of the whole
    // file checks all the joins together.
    EXPECT_EQ(dltest::fileSha256(dir.path() + QStringLiteral("/killed.bin")), dltest::sha256(source)) << "seed " << seed;
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/killed.bin.part")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
