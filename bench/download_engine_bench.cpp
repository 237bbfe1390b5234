// Download engine throughput beside curl: 1 GiB from nginx on loopback into
// the same folder, alternating, medians of 3. Prints the engine's share of
// curl's throughput (goal: at least 0.9), its peak PSS over its start (goal:
// at most 16 MiB) and the longest stall of its event loop (goal: under 50 ms).
// Then the longest stall of the event loop while two transfers write at once
// and another process keeps the disk busy with synced writes (goal: under
// 16 ms). Skipped below 4 GiB free.
#include "../tests/support/nginx_fixture.h"

#include "desktop_download_engine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kBenchBytes = 1024LL * 1024 * 1024;

qint64 benchPssKiB()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double benchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct EngineRun {
    double seconds = 0;
    qint64 peakPssKiB = 0;
    qint64 longestStallMs = 0;
    bool ok = false;
};

EngineRun benchEngine(const QString &url, const QString &folder)
{
    EngineRun run;
    qv::DesktopDownloadEngine &engine = qv::DesktopDownloadEngine::instance();
    const qint64 before = benchPssKiB();
    QElapsedTimer clock;
    QElapsedTimer tick;
    QTimer sampler;
    sampler.setInterval(5);
    tick.start();
    QObject::connect(&sampler, &QTimer::timeout, [&] { run.longestStallMs = std::max(run.longestStallMs, tick.restart()); });
    // Reading the memory figures walks every mapping of the process, on the
    // thread that moves the bytes: every 50 ms, not at each tick, so that the
    // measure takes little from what it measures.
    QTimer memory;
    memory.setInterval(50);
    QObject::connect(&memory, &QTimer::timeout, [&] { run.peakPssKiB = std::max(run.peakPssKiB, benchPssKiB() - before); });
    QString id;
    bool ended = false;
    QObject::connect(&engine, &qv::DesktopDownloadEngine::taskEvent, &sampler, [&](const qv::DesktopDownloadEvent &e) {
        if (e.taskId == id && (e.status == qv::DownloadStatus::complete || e.status == qv::DownloadStatus::failed)) {
            ended = true;
            run.ok = e.status == qv::DownloadStatus::complete;
        }
    });
    clock.start();
    sampler.start();
    memory.start();
    auto enqueue = engine.enqueue(QStringLiteral("engine.bin"), folder, url);
    id = QCoro::waitFor(std::move(enqueue));
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.seconds = clock.nsecsElapsed() / 1e9;
    sampler.stop();
    memory.stop();
    run.peakPssKiB = std::max(run.peakPssKiB, benchPssKiB() - before);
    auto removing = engine.remove(id, true);
    QCoro::waitFor(std::move(removing));
    return run;
}

// Two transfers at once beside a process that writes and syncs without pause:
// the longest gap between 5 ms ticks of the event loop, in ms (-1 on failure).
qint64 benchStallBesideBusyDisk(const QString &url, const QString &folder)
{
    qv::DesktopDownloadEngine &engine = qv::DesktopDownloadEngine::instance();
    QProcess busy;
    busy.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("while :; do dd if=/dev/zero of='%1/busy.bin' bs=1M count=32 "
                                                     "conv=fsync 2>/dev/null; done")
                                          .arg(folder)});
    if (!busy.waitForStarted(5000))
        return -1;
    qint64 longest = 0;
    QElapsedTimer tick;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    QStringList ids;
    int ended = 0;
    bool ok = true;
    QObject::connect(&engine, &qv::DesktopDownloadEngine::taskEvent, &sampler, [&](const qv::DesktopDownloadEvent &e) {
        if (ids.contains(e.taskId) && (e.status == qv::DownloadStatus::complete || e.status == qv::DownloadStatus::failed)) {
            ++ended;
            ok = ok && e.status == qv::DownloadStatus::complete;
        }
    });
    for (const char *name : {"one.bin", "two.bin"}) {
        auto enqueue = engine.enqueue(QString::fromLatin1(name), folder, url);
        ids << QCoro::waitFor(std::move(enqueue));
    }
    tick.start();
    sampler.start();
    while (ended < ids.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    sampler.stop();
    busy.kill();
    busy.waitForFinished(10000);
    QFile::remove(folder + QStringLiteral("/busy.bin"));
    for (const QString &id : std::as_const(ids)) {
        auto removing = engine.remove(id, true);
        QCoro::waitFor(std::move(removing));
    }
    return ok ? longest : -1;
}

double benchCurl(const QString &url, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), folder + QStringLiteral("/curl.bin"), url});
    curl.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QFile::remove(folder + QStringLiteral("/curl.bin"));
    return curl.exitCode() == 0 ? seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (QStorageInfo(dir.path()).bytesAvailable() < 4LL * 1024 * 1024 * 1024) {
        std::printf("download_engine_bench: skipped (less than 4 GiB free)\n");
        return 0;
    }
    if (!qvtest::NginxFixture::available() || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::printf("download_engine_bench: skipped (needs nginx and curl; scripts/setup installs them)\n");
        return 0;
    }
    qvtest::NginxFixture nginx(0);
    {
        QFile big(nginx.root() + QStringLiteral("/files/big.bin"));
        big.open(QIODevice::WriteOnly);
        QByteArray chunk(8 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 2654435761u) >> 13);
        for (qint64 written = 0; written < kBenchBytes; written += chunk.size())
            big.write(chunk);
    }
    if (!nginx.start()) {
        std::printf("download_engine_bench: nginx did not start\n%s\n", nginx.output().constData());
        return 1;
    }
    const QString url = nginx.url(QStringLiteral("/files/big.bin"));
    std::vector<double> curlRates, engineRates, pss, stalls;
    for (int round = 0; round < 3; ++round) {
        const double c = benchCurl(url, dir.path());
        const EngineRun e = benchEngine(url, dir.path());
        if (c <= 0 || !e.ok) {
            std::printf("download_engine_bench: round %d failed\n", round);
            return 1;
        }
        curlRates.push_back(kBenchBytes / c / 1e6);
        engineRates.push_back(kBenchBytes / e.seconds / 1e6);
        pss.push_back(e.peakPssKiB / 1024.0);
        stalls.push_back(double(e.longestStallMs));
        std::printf("round %d: curl %.0f MB/s, engine %.0f MB/s, engine peak PSS +%.1f MiB, longest stall %lld ms\n",
                    round, curlRates.back(), engineRates.back(), pss.back(), e.longestStallMs);
    }
    // A quarter of the file (256 MiB) for each of the two transfers beside the busy disk.
    {
        QFile quarter(nginx.root() + QStringLiteral("/files/quarter.bin"));
        QFile whole(nginx.root() + QStringLiteral("/files/big.bin"));
        quarter.open(QIODevice::WriteOnly);
        whole.open(QIODevice::ReadOnly);
        for (qint64 copied = 0; copied < kBenchBytes / 4; copied += 8 * 1024 * 1024)
            quarter.write(whole.read(8 * 1024 * 1024));
    }
    const qint64 busyStall = benchStallBesideBusyDisk(nginx.url(QStringLiteral("/files/quarter.bin")), dir.path());
    if (busyStall < 0) {
        std::printf("download_engine_bench: the transfers beside a busy disk failed\n");
        return 1;
    }
    // Each figure beside its goal, and their ratio: at least 1 for a floor,
    // under 1 for a ceiling.
    const double ratio = benchMedian(engineRates) / benchMedian(curlRates);
    std::printf("engine %.0f MB/s beside its floor of 0.90 x curl's %.0f MB/s = %.0f MB/s: ratio %.2f (goal >= 1)\n",
                benchMedian(engineRates), benchMedian(curlRates), benchMedian(curlRates) * 0.9, ratio / 0.9);
    std::printf("peak PSS over start: %.1f MiB beside its ceiling of 16 MiB: ratio %.2f (goal <= 1)\n", benchMedian(pss),
                benchMedian(pss) / 16.0);
    std::printf("longest event-loop stall: %.0f ms beside its ceiling of 50 ms: ratio %.2f (goal < 1)\n",
                benchMedian(stalls), benchMedian(stalls) / 50.0);
    std::printf("longest UI-thread stall, two transfers beside synced writes of another process: %lld ms beside its "
                "ceiling of 16 ms: ratio %.2f (goal < 1)\n",
                busyStall, double(busyStall) / 16.0);
    return 0;
}
