/*
 * Runs the desktop download engine against a local HTTP service and checks what it leaves in
 * files, events, the stored list and the log. A test usually enqueues a link, turns the event loop
 * until the EventLog has seen the task end, and compares the files with the bytes served. Bytes
 * gather under a partial name and take the final name when the file is whole. Disk work runs on a
 * worker, so tests drain it before they read the stored list. Resuming or relinking returns a new
 * id, which later checks must use. The engine is a shared instance and is reset after each test.
 */
#include "download_test_support.h"

#include "app_storage.h"
#include "disk_worker.h"
#include "desktop_download_engine.h"
#include "download_files.h"
#include "log.h"
#include "test_service.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

#include <atomic>
#include <future>

using namespace qv;
using dltest::EventLog;

namespace {

struct EngineFixture : ::testing::Test {
    // Declared first, so it is in place before the service and the engine exist and goes after
    // them.
    qvtest::PrivateHome home;
    qvtest::TestService service;
    QTemporaryDir dir;
    QString folder;
    // Made while `folder` is still empty, yet it follows later assignments, as in SetUp and in the
    // full disk test. `folder` must therefore stay declared before it.
    dltest::EngineFolder files{folder};
    // That is 307217 bytes; the odd 17 keep the size from being a multiple of a round block, so a
    // lost or padded tail would show.
    QByteArray source = dltest::randomBytes(300 * 1024 + 17);
    QStringList logLines;
    LogSink oldSink;

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        folder = dir.path() + QStringLiteral("/Quorvane");
        service.serveBytes(QStringLiteral("/blob/a"), source);
        // The sink writes into this fixture, so TearDown has to put the old one back before the
        // fixture goes.
        oldSink = setLogSink([this](const QString &line) { logLines << line; });
    }
    void TearDown() override
    {
        // The engine is reset while the sink, the service and the folder still exist, since
        // running transfers may use them until then.
        DesktopDownloadEngine::resetForTest();
        setLogSink(oldSink);
    }
    // Asked for anew on each call and not kept, because resetForTest drops the state between
    // tests.
    DesktopDownloadEngine &engine() { return DesktopDownloadEngine::instance(); }
    QString enqueue(const QString &name, const QString &url) { return files.enqueue(name, url); }
    QString part(const QString &name) const { return files.part(name); }
    QString target(const QString &name) const { return files.target(name); }
};

// Takes a reference to a named task, which stays alive in the caller while the loop turns; this is
// why the tests store each task before waiting.
template <typename T>
T awaitTask(QCoro::Task<T> &task)
{
    return dltest::finish(task);
}

} // namespace

TEST_F(EngineFixture, FreshFileArrivesWholeWithAtMostOneEventPerPercent)
{
    // The log has to listen before the enqueue, or it would miss the first events of the task.
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("a.mkv"), service.url(QStringLiteral("/blob/a")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(log.last(id)->progress, 100);
    EXPECT_EQ(dltest::fileSha256(target(QStringLiteral("a.mkv"))), dltest::sha256(source));
    EXPECT_FALSE(QFile::exists(part(QStringLiteral("a.mkv"))));
    // One event for each of the values 0 to 100 makes at most 101.
    EXPECT_LE(log.progressEvents(id), 101);
    const auto req = service.requests(QStringLiteral("GET"), QStringLiteral("/blob/a"));
    ASSERT_EQ(req.size(), 1);
    // Sizes and ranges are counted in the file's own bytes, so the engine asks for a body that is
    // not compressed.
    EXPECT_EQ(req[0].header("accept-encoding"), "identity");
    // No partial file was there, so there is nothing to continue from.
    EXPECT_FALSE(req[0].hasHeader("range"));
    // The stored list holds the task as complete.
    DiskWorker::instance().drain();
    QFile list(*DesktopDownloadEngine::storePath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QJsonArray stored = QJsonDocument::fromJson(list.readAll()).array();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject().value(u"status").toInt(), 3);
}

// The disk is someone else's for a while (a job holds the disk worker)
// mid-transfer: the transfer reads on to the end without writing a byte on
// the UI thread, and the file lands whole once the disk is free.
TEST_F(EngineFixture, DiskHeldUpLeavesTheUiThreadFree)
{
    const QByteArray big = dltest::randomBytes(3 * 1024 * 1024 + 5, 41);
    qvtest::ScriptedResponse slow = qvtest::ScriptedResponse::text(200, big, "application/octet-stream");
    // At 1,000,000 bytes a second the 3145733 bytes take about three seconds, which leaves time to
    // take the disk away in the middle.
    slow.bytesPerSecond = 1000 * 1000;
    service.script(QStringLiteral("GET"), QStringLiteral("/blob/big"), slow);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("big.mkv"), service.url(QStringLiteral("/blob/big")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->status == DownloadStatus::running; }));
    // Held until released below (or the test ends early).
    auto release = std::make_shared<std::promise<void>>();
    auto reached = std::make_shared<std::atomic<bool>>(false);
    // A shared future can be copied, so the job carries its own copy and does not depend on this
    // scope.
    const std::shared_future<void> freed = release->get_future().share();
    // If an assertion ends the test early, this lets the worker go on; otherwise it would wait for
    // ever. After the normal release below, the second set_value throws, and the catch swallows
    // that.
    const auto freeTheDisk = qScopeGuard([release] {
        try {
            release->set_value();
        } catch (...) {
        }
    });
    DiskWorker::instance().post([freed, reached] {
        reached->store(true);
        freed.wait();
    });
    // Once the job runs, the writes queued before it are done and later ones cannot start, so the
    // size read next stays fixed until the release.
    ASSERT_TRUE(qvtest::spinUntil([&] { return reached->load(); }));
    const qint64 before = DownloadFiles::sizeOf(part(QStringLiteral("big.mkv")));
    // Progress counts the bytes received, not those written, so it reaches 100 while the partial
    // file stands still.
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id)->progress == 100; }, 20000))
        << "the body is read while the disk is held";
    EXPECT_EQ(DownloadFiles::sizeOf(part(QStringLiteral("big.mkv"))), before) << "nothing is written on the UI thread";
    // Shows that the disk was really taken mid-transfer, with part of the file still unwritten.
    EXPECT_LT(before, big.size());
    EXPECT_EQ(engine().record(id)->status, DownloadStatus::running) << "done only once the file is on the disk";
    release->set_value();
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::fileSha256(target(QStringLiteral("big.mkv"))), dltest::sha256(big));
    DiskWorker::instance().drain();
    QFile list(*DesktopDownloadEngine::storePath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(list.readAll()).array().first().toObject().value(u"status").toInt(), 3);
}

// Removing waits for no disk on the UI thread: with the disk held
// mid-transfer, the row goes at once and its partial file goes on the disk
// worker, behind the writes queued before it; the removal is done then.
TEST_F(EngineFixture, RemovalLeavesTheDiskToTheWorker)
{
    // At 100 KiB a second the file takes about three seconds, so the removal meets a running
    // transfer.
    service.setThrottle(QStringLiteral("/blob/"), 100 * 1024);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("r.mkv"), service.url(QStringLiteral("/blob/a")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadFiles::sizeOf(part(QStringLiteral("r.mkv"))) > 0; }));
    dltest::DiskHold hold;
    ASSERT_TRUE(hold.held);
    bool removed = false;
    // Named: the coroutine reads its captures after this line.
    const auto removal = [&]() -> QCoro::Task<> {
        auto removing = engine().remove(id, true);
        co_await removing;
        removed = true;
    };
    // The task runs at once up to its first suspension, so the row can be expected gone on the
    // next line, before the event loop has turned.
    auto rm = removal();
    EXPECT_FALSE(engine().record(id)) << "the row goes at once";
    // The event loop runs on meanwhile.
    bool ticked = false;
    // Once this timer has fired the loop has turned at least once, so a removal that did not wait
    // for the disk would have had its chance to finish.
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return ticked; }));
    EXPECT_FALSE(removed) << "done once the files are gone";
    EXPECT_TRUE(QFile::exists(part(QStringLiteral("r.mkv")))) << "the disk is not touched on the UI thread";
    hold.release();
    ASSERT_TRUE(qvtest::spinUntil([&] { return removed; }));
    EXPECT_FALSE(QFile::exists(part(QStringLiteral("r.mkv"))));
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("r.mkv"))));
}

// A first attempt cut after 400 bytes of a file with validators, then what
// the server answers to the range that continues it. Bytes are continued only
// onto the same file; anything else starts again from zero and ends
// byte-identical to what the server has now.
TEST_F(EngineFixture, ResumeTable)
{
    // Each case first gets the same cut attempt, which leaves 400 bytes and a recorded ETag and
    // total. The cases differ only in how the service answers the range request that follows.
    struct Case {
        const char *name;
        std::function<void(const QByteArray &now)> script; // the answer to the range
        QByteArray now;     // the server's file when the range is asked
        bool restarts;      // a third request, from zero, fetches it
    };
    // The first attempt's link and the continuation's, new for each case. Qt's
    // HTTP layer may send a GET that was cut short once more on its own, after
    // its reply has ended: it never takes an answer meant for another request.
    QString path;
    // The scripts in the table capture this by reference and read it when they are called, so the
    // loop assigns it before it runs a case's script.
    QString renewed;
    const QByteArray whole = source;
    // Other bytes at the same length: the size cannot tell this file from the first one, only the
    // ETag can.
    const QByteArray sameSize = dltest::randomBytes(whole.size(), 99);
    const QByteArray longer = dltest::randomBytes(whole.size() + 5000, 98);
    const QByteArray etag = "\"v1\"";
    const QByteArray size = QByteArray::number(whole.size());
    // The body, the Content-Range and the ETag are given separately, so a case can make one of
    // them disagree with what the engine recorded.
    const auto partial = [&](const QByteArray &bytes, qint64 from, const QByteArray &contentRange, const QByteArray &tag) {
        qvtest::ScriptedResponse r = qvtest::ScriptedResponse::text(206, bytes.mid(from), "application/octet-stream");
        r.withHeader("Content-Range", contentRange).withHeader("ETag", tag);
        return r;
    };
    const auto answer = [&](qvtest::ScriptedResponse r, const QString &on) { service.script(QStringLiteral("GET"), on, r); };
    // The recorded total is 307217, so the first case answers 400-307216/307217. Offset 300 would
    // repeat 100 bytes if appended at 400, and the longer file names 312217 as its total. A 200
    // already brings the whole new file, so it needs no further request. The 416 names 400, which
    // equals the partial file's size but not the recorded total, so the partial file is not taken
    // as complete.
    const QList<Case> cases = {
        {"206 of the same file appends",
         [&](const QByteArray &) { answer(partial(whole, 400, "bytes 400-" + QByteArray::number(whole.size() - 1) + "/" + size, etag), renewed); },
         whole, false},
        {"200 to the range is the new file from zero",
         [&](const QByteArray &now) { answer(qvtest::ScriptedResponse::text(200, now, "application/octet-stream").withHeader("ETag", "\"v2\""), renewed); },
         sameSize, false},
        {"206 from another offset starts again",
         [&](const QByteArray &now) { answer(partial(now, 300, "bytes 300-" + QByteArray::number(now.size() - 1) + "/" + size, etag), renewed); },
         whole, true},
        {"206 of another total starts again",
         [&](const QByteArray &now) { answer(partial(now, 400, "bytes 400-" + QByteArray::number(now.size() - 1) + "/" + QByteArray::number(now.size()), etag), renewed); },
         longer, true},
        {"206 of another ETag, same length, starts again",
         [&](const QByteArray &now) { answer(partial(now, 400, "bytes 400-" + QByteArray::number(now.size() - 1) + "/" + size, "\"v2\""), renewed); },
         sameSize, true},
        {"416 naming the partial file's size as the whole starts again",
         [&](const QByteArray &) { answer(qvtest::ScriptedResponse::text(416, {}).withHeader("Content-Range", "bytes */400"), renewed); },
         sameSize, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, which needs the loop to go by reference; the
        // paths run from /blob/r0 to /blob/r5.
        path = QStringLiteral("/blob/r%1").arg(&c - cases.data());
        renewed = path + QStringLiteral("-renewed");
        service.clearScripts();
        service.clearRequests();
        const QString name = QStringLiteral("r.mkv");
        // With the former case's file still there, this download would be given another name, such
        // as `r (2).mkv`.
        QFile::remove(target(name));
        qvtest::ScriptedResponse first = qvtest::ScriptedResponse::text(200, whole, "application/octet-stream");
        first.withHeader("ETag", etag);
        // The headers announce the whole length, but the body ends after 400 bytes, which the
        // engine has to see as a network failure.
        first.stallAfterBytes = 400;
        answer(first, path);
        EventLog log(engine());
        const QString id = enqueue(name, service.url(path).toString());
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
        ASSERT_EQ(log.last(id)->status, DownloadStatus::failed);
        EXPECT_EQ(log.last(id)->failure, TransferFailure::network);
        // The exact size matters: the range expected below, bytes=400-, is derived from it.
        ASSERT_EQ(dltest::readAll(part(name)), whole.left(400));

        // The script answers the first request to the renewed link, and the bytes set next answer
        // the one after it, if there is one.
        c.script(c.now);
        service.serveBytes(renewed, c.now); // what a fresh request from zero gets
        // A relink keeps the partial file and its recorded validator but goes on with the new
        // address, under the id it returns.
        auto again = engine().relink(id, service.url(renewed).toString());
        const std::optional<QString> next = awaitTask(again);
        ASSERT_TRUE(next);
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(*next); }));
        EXPECT_EQ(log.last(*next)->status, DownloadStatus::complete);
        EXPECT_EQ(dltest::readAll(target(name)), c.now) << "byte-identical to the server's file";
        // What the continuation asked: the range with its validator, then,
        // when the answer was for another file, the whole file from zero.
        const auto req = service.requests(QStringLiteral("GET"), renewed);
        std::string seen;
        for (const qvtest::RecordedRequest &r : req)
            seen += r.target.toStdString() + " range=" + r.header("range").toStdString() + "\n";
        ASSERT_EQ(req.size(), c.restarts ? 2 : 1) << seen;
        EXPECT_EQ(req[0].header("range"), "bytes=400-") << seen;
        // If-Range makes a server send the range only if its file still has this ETag, and the
        // whole file otherwise.
        EXPECT_EQ(req[0].header("if-range"), etag) << seen;
        if (c.restarts)
            EXPECT_FALSE(req[1].hasHeader("range")) << "the new file is fetched from zero";
        // The next case uses the same file name, so this task and its files have to be gone first.
        auto r = engine().remove(*next, true);
        awaitTask(r);
    }
}

// The partial file is whole (the process ended before its rename): a 416
// naming the recorded total completes it.
TEST_F(EngineFixture, WholePartialFileAnswered416Completes)
{
    const QString path = QStringLiteral("/blob/w");
    const QByteArray modified = "Tue, 15 Dec 2026 10:00:00 GMT";
    QDir().mkpath(folder);
    // The partial file already holds the complete 307217 bytes; just the rename is still to be
    // done.
    dltest::writeFile(part(QStringLiteral("w.mkv")), source);
    // Status 2 is a task that was running when the process ended. The entry records the total and
    // a modification time but no ETag, so the time has to serve as the validator. The size is cast
    // to double, the number type of JSON, which holds it exactly.
    const QJsonArray stored = {QJsonObject{{"id", "dt_1_0"}, {"url", service.url(path).toString()}, {"dir", folder},
                                           {"name", "w.mkv"}, {"status", 2}, {"progress", 99}, {"t", 1},
                                           {"total", double(source.size())}, {"lm", QString::fromLatin1(modified)}}};
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    service.script(QStringLiteral("GET"), path,
                   qvtest::ScriptedResponse::text(416, {}).withHeader("Content-Range", "bytes */" + QByteArray::number(source.size())));
    // The stored tasks have to be loaded before one can be resumed by its id.
    auto loading = engine().loadTasks();
    awaitTask(loading);
    EventLog log(engine());
    auto r = engine().resume(QStringLiteral("dt_1_0"));
    const std::optional<QString> next = awaitTask(r);
    ASSERT_TRUE(next);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(*next); }));
    EXPECT_EQ(log.last(*next)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("w.mkv"))), source);
    EXPECT_FALSE(QFile::exists(part(QStringLiteral("w.mkv"))));
    const auto req = service.requests(QStringLiteral("GET"), path);
    ASSERT_EQ(req.size(), 1);
    // The range begins at 307217, one past the last byte, so 416 is the answer to expect. Its
    // total matches the recorded one, which shows that nothing is missing.
    EXPECT_EQ(req[0].header("range"), "bytes=" + QByteArray::number(source.size()) + "-");
    EXPECT_EQ(req[0].header("if-range"), modified);
    EXPECT_EQ(engine().verifiedTotal(*next), source.size());
}

// A file listed at one size and served whole at another is never finished;
// nor is one whose answer gave no length and was cut short.
TEST_F(EngineFixture, SizeOtherThanListedFails)
{
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray body;
    };
    // In the first case the answer is consistent in itself, 1200 bytes announced and sent, and
    // only the listed size speaks against it. In the second the closed connection is the normal
    // end of a body without a length, so again the listing alone shows that bytes are missing.
    const QList<Case> cases = {
        {"served whole, smaller than listed", "HTTP/1.1 200 OK\r\nContent-Length: 1200\r\nConnection: close\r\n\r\n", source.left(1200)},
        {"no length, cut short", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", source.left(1200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A bare peer sends the given head and body as they are, which allows answers without a
        // length.
        dltest::RawHttpPeer peer;
        peer.head = c.head;
        peer.body = c.body;
        EventLog log(engine());
        // Called on the engine and not through the fixture's helper, because the listed size is
        // the fourth argument.
        auto t = engine().enqueue(QStringLiteral("l.mkv"), folder, peer.url(), qint64(source.size()));
        const QString id = awaitTask(t);
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
        EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
        EXPECT_EQ(log.last(id)->failure, TransferFailure::size);
        EXPECT_TRUE(logLines.last().contains(u"where the listing gave")) << logLines.last().toStdString();
        EXPECT_FALSE(QFile::exists(target(QStringLiteral("l.mkv"))));
        // This differs from a network cut, where the partial file stays so that it can be
        // continued.
        EXPECT_FALSE(QFile::exists(part(QStringLiteral("l.mkv")))) << "bytes of another file are not kept";
        auto r = engine().remove(id, true);
        awaitTask(r);
    }
    // The listed size, whole and without a length: finished.
    dltest::RawHttpPeer peer;
    // Without a length in the answer, the listed size is what confirms that the body is whole.
    peer.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    peer.body = source;
    EventLog log(engine());
    auto t = engine().enqueue(QStringLiteral("ok.mkv"), folder, peer.url(), qint64(source.size()));
    const QString id = awaitTask(t);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("ok.mkv"))), source);
}

// Answers of a first attempt that must fail, and what they leave.
TEST_F(EngineFixture, RefusalTable)
{
    // `refused` holds the HTTP status when that was the reason to fail, and is empty when the
    // status was acceptable or the failure lay elsewhere. `logged` is a piece of the last log
    // line.
    struct Case {
        const char *name;
        qvtest::ScriptedResponse response;
        std::optional<int> refused;
        std::optional<qint64> retryAfterMs;
        QString logged;
    };
    // Retry-After counts as a number of seconds from zero up: 30 becomes 30000 ms, while -5 and
    // the date form leave the value empty. The gzip body arrives with status 200 and fails for its
    // encoding, so `refused` stays empty there, as it does for the redirect to a file.
    const QList<Case> cases = {
        {"206 without a range asked", qvtest::ScriptedResponse::text(206, "abc").withHeader("Content-Range", "bytes 0-2/3"), 206, {}, QStringLiteral("download responded 206")},
        {"503 retry-after 30", qvtest::ScriptedResponse::error(503).withHeader("Retry-After", "30"), 503, 30000, QStringLiteral("download responded 503")},
        {"503 retry-after -5", qvtest::ScriptedResponse::error(503).withHeader("Retry-After", "-5"), 503, {}, QStringLiteral("download responded 503")},
        {"503 retry-after date", qvtest::ScriptedResponse::error(503).withHeader("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"), 503, {}, QStringLiteral("download responded 503")},
        {"lapsed link", qvtest::ScriptedResponse::error(403, QStringLiteral("expired")), 403, {}, QStringLiteral("download responded 403")},
        {"gzip body", qvtest::ScriptedResponse::text(200, "xxxx").withHeader("Content-Encoding", "gzip"), {}, {}, QStringLiteral("encoding gzip")},
        {"redirect to a file", qvtest::ScriptedResponse::text(302, {}).withHeader("Location", "file:///etc/passwd"), {}, {}, QStringLiteral("x.mkv failed: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearScripts();
        // Emptied for each case, so that the last line checked below belongs to this one.
        logLines.clear();
        service.script(QStringLiteral("GET"), QStringLiteral("/blob/x"), c.response);
        EventLog log(engine());
        // The query carries a token so that the check further down can show that the query does
        // not reach the log.
        const QString id = enqueue(QStringLiteral("x.mkv"), service.url(QStringLiteral("/blob/x?t=secrettokenvalue1234567890abcdef")).toString());
        ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
        EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
        EXPECT_EQ(log.last(id)->refused, c.refused);
        EXPECT_EQ(log.last(id)->retryAfterMs, c.retryAfterMs);
        ASSERT_FALSE(logLines.isEmpty());
        EXPECT_TRUE(logLines.last().startsWith(QStringLiteral("[download] x.mkv failed: "))) << logLines.last().toStdString();
        EXPECT_TRUE(logLines.last().contains(c.logged)) << logLines.last().toStdString();
        EXPECT_FALSE(logLines.join(u'\n').contains(u"secrettoken"));
        EXPECT_FALSE(QFile::exists(target(QStringLiteral("x.mkv"))));
        // Every case uses the name x.mkv, so the task is removed before the next one.
        auto r = engine().remove(id, true);
        awaitTask(r);
    }
}

TEST_F(EngineFixture, OnlyHttpLinksAreFetched)
{
    EventLog log(engine());
    // This file normally exists on a Linux machine, so the failure comes from the scheme and not
    // from a missing source.
    const QString id = enqueue(QStringLiteral("f.mkv"), QStringLiteral("file:///etc/hostname"));
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("f.mkv"))));
}

TEST_F(EngineFixture, RedirectToAnotherHttpHostIsFollowed)
{
    // The second service listens on a port of its own, so the redirect leads to another origin. It
    // has to live until the transfer has ended.
    qvtest::TestService afar;
    ASSERT_TRUE(afar.start());
    afar.serveBytes(QStringLiteral("/elsewhere"), source);
    service.script(QStringLiteral("GET"), QStringLiteral("/blob/moved"),
                   qvtest::ScriptedResponse::text(302, {}).withHeader("Location", afar.url(QStringLiteral("/elsewhere")).toEncoded()));
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("m.mkv"), service.url(QStringLiteral("/blob/moved")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("m.mkv"))), source);
}

TEST_F(EngineFixture, BodyCutShortFailsAndKeepsTheBytes)
{
    qvtest::ScriptedResponse cut = qvtest::ScriptedResponse::text(200, source, "application/octet-stream");
    // The cut comes after 100000 of 307217 bytes, roughly a third, so the failed task has progress
    // to report.
    cut.stallAfterBytes = 100000;
    service.script(QStringLiteral("GET"), QStringLiteral("/blob/cut"), cut);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("c.mkv"), service.url(QStringLiteral("/blob/cut")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    // The status was 200, so the cut is a failure of the transfer and not a refusal by the server.
    EXPECT_FALSE(log.last(id)->refused);
    EXPECT_GT(log.last(id)->progress, 0);
    // The kept bytes are an exact prefix of the file, which is what a later range request builds
    // on.
    EXPECT_EQ(dltest::readAll(part(QStringLiteral("c.mkv"))), source.left(100000));
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("c.mkv"))));
}

TEST_F(EngineFixture, CutWithoutAnErrorCountsAsTruncated)
{
    dltest::RawHttpPeer peer;
    // 5000 bytes are announced, 1200 are sent, and the connection is then closed.
    peer.head = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n";
    peer.body = source.left(1200);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("t.mkv"), peer.url());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    // The HTTP layer may report the close as an error or end the reply quietly, in which case the
    // byte count gives it away. Either wording is accepted.
    EXPECT_TRUE(logLines.last().contains(u"truncated") || logLines.last().contains(u"closed")) << logLines.last().toStdString();
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("t.mkv"))));
}

TEST_F(EngineFixture, NoLengthCompletesWithoutProgressEvents)
{
    dltest::RawHttpPeer peer;
    // The end of the body is marked by the closed connection alone, so there is no total to work
    // out a percentage from.
    peer.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    peer.body = source;
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("n.mkv"), peer.url());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("n.mkv"))), source);
    int progressEvents = 0;
    // Running events at 0 are allowed, since the start announces itself; only those above 0 would
    // claim a known share.
    for (const auto &e : log.events)
        progressEvents += e.status == DownloadStatus::running && e.progress > 0 ? 1 : 0;
    EXPECT_EQ(progressEvents, 0);
}

TEST_F(EngineFixture, StalledBodyIsACutAfterThirtySecondsOnTheClock)
{
    // Installed before the transfer starts, so that the stall timer is made on this clock.
    ScopedVirtualClock clock;
    qvtest::ScriptedResponse stall = qvtest::ScriptedResponse::text(200, source, "application/octet-stream");
    // The service keeps the connection open for a minute of real time, so it is the engine's own
    // timer that ends the attempt.
    stall.stallMs = 60000;
    stall.stallAfterBytes = 5000;
    service.script(QStringLiteral("GET"), QStringLiteral("/blob/s"), stall);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("s.mkv"), service.url(QStringLiteral("/blob/s")).toString());
    // Bytes that arrive count as activity, so the virtual time is moved only after the last of the
    // 5000 is on the disk.
    ASSERT_TRUE(qvtest::spinUntil([&] { return dltest::readAll(part(QStringLiteral("s.mkv"))).size() == 5000; }));
    clock->advance(29000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.ended(id));
    // 29000 + 1500 = 30500 ms, just past the limit of 30 s that was not yet reached above.
    clock->advance(1500);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    EXPECT_TRUE(logLines.last().contains(u"stalled"));
    service.stop();
}

TEST_F(EngineFixture, ATakenFinalNameIsNeverReplaced)
{
    QDir().mkpath(folder);
    // The other file is in place before the transfer starts, so the clash shows when the finished
    // download is to get its name.
    dltest::writeFile(target(QStringLiteral("a.mkv")), "someone else's file");
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("a.mkv"), service.url(QStringLiteral("/blob/a")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("a.mkv"))), "someone else's file");
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("a (2).mkv"))), source);
    // The record takes over the name really used, so that later actions on the task find the right
    // file.
    EXPECT_EQ(engine().record(id)->fileName, QStringLiteral("a (2).mkv"));
}

TEST_F(EngineFixture, PauseResumeAndRemove)
{
    // The whole file takes about three quarters of a second at this rate, so the pause at 20
    // percent still meets a running transfer.
    service.setThrottle(QStringLiteral("/blob/"), 400 * 1024);
    EventLog log(engine());
    const QString id = enqueue(QStringLiteral("p.mkv"), service.url(QStringLiteral("/blob/a")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.last(id) && log.last(id)->progress >= 20; }));
    // The pause is waited for before the file is measured: `kept` must be the final size, because
    // the range of the second request is compared with it.
    auto p = engine().pause(id);
    awaitTask(p);
    EXPECT_EQ(engine().record(id)->status, DownloadStatus::paused);
    const qint64 kept = DownloadFiles::sizeOf(part(QStringLiteral("p.mkv")));
    EXPECT_GT(kept, 0);
    // Zero lifts the limit, so that the rest arrives quickly.
    service.setThrottle(QStringLiteral("/blob/"), 0);
    auto r = engine().resume(id);
    const std::optional<QString> next = awaitTask(r);
    ASSERT_TRUE(next);
    EXPECT_FALSE(engine().record(id)) << "the old id is gone";
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(*next); }));
    EXPECT_EQ(log.last(*next)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::readAll(target(QStringLiteral("p.mkv"))), source);
    const auto reqs = service.requests(QStringLiteral("GET"), QStringLiteral("/blob/a"));
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[1].header("range"), "bytes=" + QByteArray::number(kept) + "-");

    // Removing a running task stops it without any announcement.
    service.setThrottle(QStringLiteral("/blob/"), 100 * 1024);
    const QString running = enqueue(QStringLiteral("q.mkv"), service.url(QStringLiteral("/blob/a")).toString());
    ASSERT_TRUE(qvtest::spinUntil([&] { return DownloadFiles::sizeOf(part(QStringLiteral("q.mkv"))) > 0; }));
    // Events up to here belong to the start of the new task; the removal itself must add none.
    const int before = int(log.events.size());
    auto rm = engine().remove(running, false);
    awaitTask(rm);
    // Gives an event that was queued late the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events.size(), before);
    // The partial file is deleted on the disk worker, so its queue has to be empty before the file
    // is looked for.
    DiskWorker::instance().drain();
    EXPECT_FALSE(QFile::exists(part(QStringLiteral("q.mkv"))));
    EXPECT_FALSE(engine().record(running));
}

// A full disk fails the attempt and keeps what was written; with room made,
// the same task continues by range and ends byte-identical.
TEST_F(EngineFixture, FullDiskFailsKeepingTheBytesThenContinues)
{
    // 131072 bytes of room for a file of 307217, so the disk fills partway through.
    dltest::SmallTmpfs disk(128 * 1024);
    // A machine may refuse to set up the small file system; the test is then skipped with the
    // reason and does not fail.
    if (!disk.refusal.isEmpty())
        GTEST_SKIP() << disk.refusal.toStdString();
    // The fixture's helper follows this assignment, so enqueue, part and target all work on the
    // small disk from here on.
    folder = disk.path + QStringLiteral("/Quorvane");
    EventLog log(engine());
    const QString url = service.url(QStringLiteral("/blob/a")).toString();
    const QString id = enqueue(QStringLiteral("big.mkv"), url);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(id); }));
    EXPECT_EQ(log.last(id)->status, DownloadStatus::failed);
    EXPECT_FALSE(log.last(id)->refused);
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.last().startsWith(QStringLiteral("[download] big.mkv failed: "))) << logLines.last().toStdString();
    // The expected words come from the system's own text for ENOSPC, so the check does not depend
    // on one fixed message.
    EXPECT_TRUE(logLines.last().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << logLines.last().toStdString();
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("big.mkv")))) << "nothing under the final name";
    const QByteArray kept = dltest::readAll(part(QStringLiteral("big.mkv")));
    EXPECT_GT(kept.size(), 0);
    EXPECT_LT(kept.size(), source.size());
    // The continuation starts at kept.size(), so these bytes must be an unbroken prefix, or the
    // finished file would be wrong at the join.
    EXPECT_TRUE(source.startsWith(kept)) << "the bytes kept are the file's own";

    // 4 MiB hold the whole file with room to spare.
    ASSERT_TRUE(disk.resize(4 * 1024 * 1024));
    // The address is the same as before; the relink serves to start the failed task again from its
    // partial file.
    auto again = engine().relink(id, url);
    const std::optional<QString> next = awaitTask(again);
    ASSERT_TRUE(next);
    ASSERT_TRUE(qvtest::spinUntil([&] { return log.ended(*next); }));
    EXPECT_EQ(log.last(*next)->status, DownloadStatus::complete);
    EXPECT_EQ(dltest::fileSha256(target(QStringLiteral("big.mkv"))), dltest::sha256(source));
    EXPECT_FALSE(QFile::exists(part(QStringLiteral("big.mkv"))));
    const auto reqs = service.requests(QStringLiteral("GET"), QStringLiteral("/blob/a"));
    ASSERT_EQ(reqs.size(), 2);
    // The second request begins where the partial file ends, so what was already written is not
    // fetched again.
    EXPECT_EQ(reqs[1].header("range"), "bytes=" + QByteArray::number(kept.size()) + "-");
}

TEST_F(EngineFixture, LoadRecoversInterruptedTasksAndSkipsBadElements)
{
    QDir().mkpath(folder);
    // 1000 bytes of a recorded total of 4000 make the 25 percent expected below, although the
    // stored progress says 0.
    dltest::writeFile(part(QStringLiteral("half.mkv")), source.left(1000));
    dltest::writeFile(target(QStringLiteral("done.mkv")), source);
    // The first task was running and has a partial file, so it becomes paused. The second has no
    // file at all and fails. The third lacks a name and the last is no object, so both are
    // dropped. The fourth already has its final file at the recorded size and counts as complete,
    // whatever its stored progress of 40 says. Three tasks remain, in the stored order.
    const QJsonArray stored = {
        QJsonObject{{"id", "dt_1_0"}, {"url", "http://x/1"}, {"dir", folder}, {"name", "half.mkv"}, {"status", 2}, {"progress", 0}, {"t", 1}, {"total", 4000}},
        QJsonObject{{"id", "dt_2_1"}, {"url", "http://x/2"}, {"dir", folder}, {"name", "gone.mkv"}, {"status", 1}, {"progress", 0}, {"t", 2}},
        QJsonObject{{"id", "dt_3_2"}, {"url", "http://x/3"}, {"dir", folder}, {"status", 2}},
        QJsonObject{{"id", "dt_4_3"}, {"url", "http://x/4"}, {"dir", folder}, {"name", "done.mkv"}, {"status", 2}, {"progress", 40}, {"t", 4}, {"total", double(source.size())}},
        QJsonValue(7),
    };
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    auto t = engine().loadTasks();
    const QList<DownloadRecord> tasks = awaitTask(t);
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].status, DownloadStatus::paused);
    EXPECT_EQ(tasks[0].progress, 25);
    EXPECT_EQ(tasks[1].status, DownloadStatus::failed);
    EXPECT_EQ(tasks[2].status, DownloadStatus::complete);
    // A task that wanted to start again would do so from the event loop, so the loop turns once
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine().isTransferring(QStringLiteral("dt_1_0"))) << "nothing restarts by itself";
}

TEST_F(EngineFixture, UnreadableListIsKeptAside)
{
    // Text that is no JSON yields an empty list, and the next save would write over it. The raw
    // text is therefore expected under a second key, made from the first with a suffix.
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey), QStringLiteral("{not json"));
    auto t = engine().loadTasks();
    EXPECT_TRUE(awaitTask(t).isEmpty());
    EXPECT_EQ(AppStorage::prefs()->string(QString::fromLatin1(DesktopDownloadEngine::kKey) + QStringLiteral(".unreadable")),
              QStringLiteral("{not json"));
}
