// Loading 60 posters through the "image://cdn/..." provider: cold (empty disk
// cache, every poster fetched from the loopback test service) and warm (every
// poster on disk, nothing fetched), each measured in a fresh process as the
// time from creating the grid to all 60 decoded and the peak resident memory
// of that process. Then the disk cache index: lookups among 1,200 entries.
//
// Run by hand under a display, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_image_cache_bench [runs]
#include "cdn_image_provider.h"
#include "decoded_image_cache.h"
#include "image_cache_index.h"
#include "image_disk_cache.h"
#include "test_service.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Shared by the parent, which serves this many posters and expects as many fetches, and by the
// child, which waits for this many images to settle.
constexpr int kPosters = 60;
constexpr int kIndexEntries = 1200;
// Limit for one child's load. The parent waits 10 seconds longer, so a slow child can still stop
// by itself and report its unfinished posters as failures.
constexpr int kTimeoutMs = 60000;

// Resident memory figures of this process from /proc, in KiB.
qint64 procStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole field name, so a longer name that starts with the
    // same letters is not taken for it.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For a line such as "VmHWM:   123456 kB", cutting the prefix and trimming leaves "123456
        // kB", and the part before the first space gives 123456.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    // Reached when no line carries the field. As with a file that cannot be opened, the caller
    // gets -1 in place of a size.
    return -1;
}

// A poster-like WebP: a gradient with some shapes, so it compresses like a picture.
QByteArray posterBytes(int index)
{
    // Twice the 160 px width the grid asks for, so each load includes scaling down as well as
    // decoding.
    QImage image(320, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 480);
    // The remainder keeps the hue within 0 to 359 while neighbouring posters differ: index 10
    // gives 370 % 360 = 10, index 11 gives 47.
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 180, 200));
    gradient.setColorAt(1, QColor::fromHsv((index * 91) % 360, 220, 60));
    painter.fillRect(image.rect(), gradient);
    // Seeding from the index gives a poster the same shapes on every run, so the work stays
    // comparable between runs. Adding 1 makes the first seed 1.
    QRandomGenerator random(quint32(index + 1));
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.drawEllipse(QPointF(random.bounded(320), random.bounded(480)), random.bounded(8, 60),
                            random.bounded(8, 60));
    }
    // Painting has to end before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP", 80);
    return bytes;
}

// Child process: shows the grid of posters and prints "<ms> <peak KiB> <failed>".
int runLoad(int argc, char **argv, const QString &cacheFolder, const QString &origin)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    qv::ImageDiskCache::Config config;
    config.folder = cacheFolder;
    // Declared before the engine so that it is destroyed after it: the engine owns the provider,
    // and the provider is given this object's address.
    qv::ImageDiskCache disk(config);
    disk.count(); // opens the index before the clock starts, as start-up would
    QQmlEngine engine;
    // The decoded image cache is new in each process, so a warm run still has to read its posters
    // from disk and decode them.
    engine.addImageProvider(QStringLiteral("cdn"),
                            new qv::CdnImageProvider(&disk, std::make_shared<qv::DecodedImageCache>()));

    QStringList sources;
    for (int i = 0; i < kPosters; ++i) {
        // This path must match the one main() registers with the service, or the fetch finds no
        // poster.
        const QString url = origin + QStringLiteral("/d/320/poster/p%1.webp").arg(i);
        sources.append(qv::CdnImageProvider::sourceFor(url, QStringLiteral("poster/p%1@320").arg(i)).toString());
    }
    QQmlComponent component(&engine);
    // Twelve columns of 110 px and five rows of 165 px take 1320 x 825, so all 60 images lie
    // inside the window. Each image adds to one of the two counters when it settles, and the loop
    // below polls their sum.
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 1400; height: 1000; visible: true; color: \"black\"\n"
                      "  property var sources: []\n"
                      "  property int ready: 0\n"
                      "  property int failed: 0\n"
                      "  Grid { columns: 12\n"
                      "    Repeater { model: sources\n"
                      "      Image { width: 110; height: 165; sourceSize.width: 160; source: modelData\n"
                      "        onStatusChanged: { if (status === Image.Ready) ready++; else if (status === Image.Error) failed++ } } } } }",
                      QUrl(QStringLiteral("qrc:/bench.qml")));
    QElapsedTimer timer;
    timer.start();
    // The list is passed as an initial property so that it is in place while the window is
    // created, and the clock covers the creation of all the images.
    std::unique_ptr<QObject> window(component.createWithInitialProperties({{QStringLiteral("sources"), sources}}));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Failed images count as settled too, so one bad poster does not hold the run until the
    // timeout.
    while (window->property("ready").toInt() + window->property("failed").toInt() < kPosters
           && timer.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const qint64 elapsedMs = timer.elapsed();
    // Posters still unsettled at the timeout are added to the failures: with 57 ready and 2
    // failed, 2 + (60 - 57 - 2) = 3 is printed. VmHWM is the peak resident size, so memory
    // released before this point is still included.
    std::printf("%lld %lld %d\n", static_cast<long long>(elapsedMs), static_cast<long long>(procStatusKiB("VmHWM")),
                window->property("failed").toInt() + (kPosters - window->property("ready").toInt()
                                                      - window->property("failed").toInt()));
    return 0;
}

// One child's result as read by loadInChild(), with the peak already converted from KiB to MiB.
struct Sample {
    double ms = 0;
    double peakMiB = 0;
    int failed = 0;
};

// Starts this program again with --load and parses the line runLoad() prints. A fresh process is
// needed because peak memory never falls within one process, and decoded images would carry over.
// A timeout, a nonzero exit or a malformed line yields no sample.
std::optional<Sample> loadInChild(const QString &cacheFolder, const QString &origin)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), cacheFolder, origin});
    if (!child.waitForFinished(kTimeoutMs + 10000) || child.exitCode() != 0)
        return std::nullopt;
    // Only the last line is read, so earlier output from the child does no harm. Empty output
    // gives a single empty field and is rejected by the size check.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return Sample{fields[0].toDouble(), fields[1].toDouble() / 1024.0, fields[2].toInt()};
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: for 1, 2, 3, 4 it is 3. An empty list gives zero.
template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values[values.size() / 2];
}

// Needs at least one sample, since the minimum and maximum are dereferenced; main() checks this
// first. Failures are summed over all runs.
void report(const char *name, const std::vector<Sample> &samples)
{
    std::vector<double> ms, mib;
    int failed = 0;
    for (const Sample &s : samples) {
        ms.push_back(s.ms);
        mib.push_back(s.peakMiB);
        failed += s.failed;
    }
    std::printf("%-34s runs=%zu  all decoded: median %.1f ms (min %.1f, max %.1f)  peak RSS: median %.1f MiB"
                "  failed=%d\n",
                name, samples.size(), median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()), median(mib), failed);
}

// Times hits, touches and misses on an index in a temporary folder. If the index does not open, no
// index line is printed.
void benchIndex()
{
    QTemporaryDir dir;
    qv::ImageCacheIndex index;
    if (!index.open(dir.filePath(QStringLiteral("index.db"))))
        return;
    QStringList keys;
    for (int i = 0; i < kIndexEntries; ++i) {
        keys.append(QStringLiteral("poster/title-%1@320").arg(i));
        // The third value is the number as 64 hex digits padded with zeros, so it differs for each
        // entry: 255 becomes 62 zeros and "ff".
        index.put({keys.last(), QStringLiteral("https://img.example/d/320/poster/title-%1.webp").arg(i),
                   QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), 20000, 1700000000000LL + i});
    }
    // A fixed seed repeats the same sequence of keys on every run.
    QRandomGenerator random(7);
    constexpr int kLookups = 200000;
    // Counting the results also gives a check: the misses below add to the same counter, so it
    // should end equal to the number of hit lookups.
    int found = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kLookups; ++i)
        found += index.find(keys[int(random.bounded(kIndexEntries))]) ? 1 : 0;
    const double lookupNs = double(timer.nsecsElapsed()) / kLookups;

    constexpr int kTouches = 20000;
    timer.restart();
    // These times start above every time stored by the inserts, so each touch moves its entry
    // forward.
    for (int i = 0; i < kTouches; ++i)
        index.touch(keys[int(random.bounded(kIndexEntries))], 1800000000000LL + i);
    const double touchUs = double(timer.nsecsElapsed()) / kTouches / 1000.0;

    timer.restart();
    constexpr int kMisses = 100000;
    // No inserted key starts with "poster/absent-". Building the key string is part of the
    // measured time, unlike in the hit loop, which reuses stored keys.
    for (int i = 0; i < kMisses; ++i)
        found += index.find(QStringLiteral("poster/absent-%1@320").arg(i)) ? 1 : 0;
    const double missNs = double(timer.nsecsElapsed()) / kMisses;

    std::printf("%-34s entries=%d  hit: %.0f ns/lookup (%d lookups, %d found)  miss: %.0f ns/lookup  "
                "use (touch): %.1f us\n",
                "index lookup", index.count(), lookupNs, kLookups, found, missNs, touchUs);
}

} // namespace

// Acts as parent or child. The parent serves the posters, runs a cold and a warm child per round
// and then times the index; the child branch must come first, as runLoad() creates its own
// application object.
int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--load") == 0)
        return runLoad(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QGuiApplication app(argc, argv);
    // Text that is not a number parses as 0 and is raised to one run.
    const int runs = argc >= 2 ? qMax(1, atoi(argv[1])) : 5;

    qvtest::TestService service;
    if (!service.start()) {
        std::fprintf(stderr, "test service did not start\n");
        return 1;
    }
    qint64 totalBytes = 0;
    for (int i = 0; i < kPosters; ++i) {
        const QByteArray bytes = posterBytes(i);
        totalBytes += bytes.size();
        service.serveBytes(QStringLiteral("/d/320/poster/p%1.webp").arg(i), bytes, "image/webp");
    }
    std::printf("%d posters, 320x480 WebP, %.1f KiB in all, decoded to 160 px wide\n", kPosters,
                double(totalBytes) / 1024.0);

    std::vector<Sample> cold, warm;
    for (int run = 0; run < runs; ++run) {
        // A new folder each round makes the first child cold; the second gets the same folder and
        // finds what the first stored, so their order matters.
        QTemporaryDir cacheDir;
        // Clearing before each child makes the count cover that child alone.
        service.clearRequests();
        if (auto sample = loadInChild(cacheDir.path(), service.origin()))
            cold.push_back(*sample);
        const int fetched = service.requestCount(QStringLiteral("GET"));
        service.clearRequests();
        if (auto sample = loadInChild(cacheDir.path(), service.origin()))
            warm.push_back(*sample);
        const int refetched = service.requestCount(QStringLiteral("GET"));
        // A mismatch is only reported; the samples of that round still enter the medians.
        if (fetched != kPosters || refetched != 0)
            std::printf("run %d: cold fetched %d, warm fetched %d (expected %d and 0)\n", run, fetched, refetched,
                        kPosters);
    }
    // Also keeps empty lists away from report().
    if (cold.empty() || warm.empty()) {
        std::fprintf(stderr, "the load runs failed (is there a display? run under xvfb-run)\n");
        return 1;
    }
    report("cold (network + disk + decode)", cold);
    report("warm (disk + decode)", warm);
    benchIndex();
    return 0;
}
