// Downloading a 200 MiB update over loopback from the test service, staged
// and verified by UpdateDownload, beside a floor: the same download read by a
// bare network manager that only hashes the bytes (SHA-256) and keeps none.
// Both read through a 1 MiB network buffer. Each runs in a fresh process; the figures are the throughput and the peak
// resident memory of that process, and their ratios to the floor's.
// Targets: at least 0.9 of the floor's throughput, under 16 MiB more memory.
//
// Run by hand: build/bin/bench_update_download_bench [runs]
#include "test_service.h"
#include "update_download.h"
#include "update_info.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The served file is padded to exactly these 209,715,200 bytes and the throughput is worked out
// from them, so both follow a change here; the printed heading spells out its 200 MiB separately.
constexpr qint64 kUpdateBytes = 200LL * 1024 * 1024;

// Peak resident memory of the calling process, in KiB, from the kernel's high-water mark. A line
// such as "VmHWM:   24576 kB" loses its six-character label, is trimmed, and its first word gives
// 24576. Without a readable /proc or without that line the answer is -1.
qint64 updateBenchPeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A 200 MiB file that passes as an AppImage of this processor.
bool updateBenchMakeImage(const QString &path)
{
    QFile program(QStringLiteral(QV_BIN_DIR "/qv-fake-appimage"));
    QFile out(path);
    if (!program.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray head = program.readAll();
    // The mark that makes an ELF file an AppImage sits at offset 8, inside the ELF identification
    // bytes. Three bytes replace three, so nothing after them shifts and the program stays
    // loadable.
    head.replace(8, 3, QByteArray("AI\x02", 3));
    out.write(head);
    // One MiB of filler whose 256 pages of 4096 bytes each start with a different byte, 0 to 255.
    QByteArray block(1 << 20, 'q');
    for (int i = 0; i < block.size(); i += 4096)
        block[i] = char(i / 4096);
    // The last block is cut so that the size comes out exact. With a head of 20,000 bytes, 199
    // full blocks are written and then one of 1,028,576 bytes.
    while (out.size() < kUpdateBytes)
        out.write(block.left(int(std::min<qint64>(block.size(), kUpdateBytes - out.size()))));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return out.size() == kUpdateBytes;
}

// Runs in the parent and reads through the device, so hashing the file adds nothing to the memory
// measured in a child.
QString updateBenchDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Child: one download, printed as "<ms> <peak KiB> <ok>".
int updateBenchChild(const QString &mode, const QString &url, const QString &digest)
{
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (mode == u"floor") {
        QNetworkAccessManager client;
        // The buffer limit is set before the event loop gets a chance to read, so the floor works
        // under the same bound as the update. Each readyRead empties the buffer into the hash,
        // which lets the transfer go on.
        QNetworkReply *reply = client.get(QNetworkRequest{QUrl(url)});
        reply->setReadBufferSize(qv::UpdateDownload::kReadBufferBytes);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { hash.addData(reply->readAll()); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If the reply had already finished, quit() would have come before exec() and the loop
        // would wait forever.
        if (!reply->isFinished())
            loop.exec();
        hash.addData(reply->readAll());
        ok = reply->error() == QNetworkReply::NoError && QString::fromLatin1(hash.result().toHex()) == digest;
        delete reply;
    } else {
        qv::UpdateInfo info;
        info.latestVersionCode = 2600;
        info.url = url;
        info.sha256 = digest;
        // waitFor() runs an event loop until the task ends. The result is then read from the
        // shared state, where only the ready stage counts as success.
        QCoro::waitFor(qv::UpdateDownload::start(info));
        ok = qv::UpdateDownload::state().stage == qv::UpdateStage::ready;
    }
    // The peak is read after the download, so it covers the whole run. updateBenchSpawn() splits
    // this line at single spaces and expects exactly three fields.
    std::printf("%lld %lld %d\n", static_cast<long long>(timer.elapsed()), static_cast<long long>(updateBenchPeakKiB()),
                ok ? 1 : 0);
    return ok ? 0 : 1;
}

struct UpdateBenchRun {
    qint64 ms = 0;
    qint64 peakKiB = 0;
    bool ok = false;
};

// A process of its own for each download is what makes the peaks comparable: the high-water mark
// never falls, so a second download in the same process would inherit the first one's peak.
UpdateBenchRun updateBenchSpawn(const QString &mode, const QString &url, const QString &digest, const QString &image,
                                const QString &home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child sees the copied image as the running AppImage and a temporary folder as its home.
    // XDG_CACHE_HOME is dropped because it could point to a cache outside that folder.
    env.insert(QStringLiteral("APPIMAGE"), image);
    env.insert(QStringLiteral("APPDIR"), QStringLiteral(QV_BIN_DIR));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, url, digest});
    child.waitForFinished(300000);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    UpdateBenchRun run;
    // A line "1250 24576 1" becomes 1250 ms, 24 MiB and ok. A child that crashed or ran past the
    // five minutes leaves no such line, and the run keeps its defaults, with ok false.
    if (parts.size() == 3) {
        run.ms = parts[0].toLongLong();
        run.peakKiB = parts[1].toLongLong();
        run.ok = parts[2] == "1";
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // The same executable is parent and child. The child has to branch off here, before the image
    // is built and a service started.
    if (args.size() == 5 && args[1] == u"--child")
        return updateBenchChild(args[2], args[3], args[4]);

    // Text that is not a number converts to 0 and is raised to one run.
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("served.AppImage"));
    const QString installed = folder.filePath(QStringLiteral("Quorvane.AppImage"));
    if (!updateBenchMakeImage(image) || !QFile::copy(image, installed)) {
        std::fprintf(stderr, "could not write the update image (is qv-fake-appimage built?)\n");
        return 1;
    }
    const QString digest = updateBenchDigest(image);
    qvtest::TestService service;
    service.serveFile(QStringLiteral("/app/updates/quorvane-2600.AppImage"), image);
    if (!service.start())
        return 1;
    const QString url = service.origin() + QStringLiteral("/app/updates/quorvane-2600.AppImage");

    std::vector<UpdateBenchRun> floors, updates;
    for (int i = 0; i < runs; ++i) {
        // A new home for each round keeps an update staged in one round from being found in the
        // next.
        QTemporaryDir home;
        floors.push_back(updateBenchSpawn(QStringLiteral("floor"), url, digest, installed, home.path()));
        updates.push_back(updateBenchSpawn(QStringLiteral("update"), url, digest, installed, home.path()));
        // Stopping here also protects the figures: a failed run can carry 0 ms, which would win as
        // the fastest and then be divided by.
        if (!floors.back().ok || !updates.back().ok) {
            std::fprintf(stderr, "run %d failed (floor %d, update %d)\n", i, floors.back().ok, updates.back().ok);
            return 1;
        }
    }
    const auto best = [](std::vector<UpdateBenchRun> v) {
        return *std::min_element(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.ms < b.ms; });
    };
    // Memory is judged by the worst run, while speed is judged by the fastest. Starting from 0
    // hides a reading of -1.
    const auto peak = [](const std::vector<UpdateBenchRun> &v) {
        qint64 m = 0;
        for (const auto &r : v)
            m = std::max(m, r.peakKiB);
        return m;
    };
    const UpdateBenchRun floor = best(floors);
    const UpdateBenchRun update = best(updates);
    const double mib = double(kUpdateBytes) / (1024.0 * 1024.0);
    // With 800 ms for the floor and 880 ms for the update, the rates are 250.0 and 227.3 MiB/s and
    // the ratio is 0.91.
    const double floorRate = mib / (double(floor.ms) / 1000.0);
    const double updateRate = mib / (double(update.ms) / 1000.0);
    std::printf("update download of 200 MiB, best of %d runs\n", runs);
    std::printf("  floor (download + SHA-256): %8.1f MiB/s  peak %7.1f MiB\n", floorRate, peak(floors) / 1024.0);
    std::printf("  UpdateDownload (staged):    %8.1f MiB/s  peak %7.1f MiB\n", updateRate, peak(updates) / 1024.0);
    std::printf("  throughput ratio %.2f (target >= 0.90), memory above floor %+.1f MiB (target < 16)\n",
                updateRate / floorRate, (peak(updates) - peak(floors)) / 1024.0);
    // The exit code says that the runs completed; a missed target shows only in the printed
    // figures.
    return 0;
}
