// A film's download sheet of 1,000 files, two cases.
//
// One search keystroke: the time from the new search text to the file rows
// the list shows (filter, ranking, best mark and row values), beside the
// floor of a plain lower-case substring filter and a name sort of the same
// names. Both run alternately N times; the medians and their ratio are
// printed. Times are the thread's CPU time.
//
// Scrolling (only with a display): the sheet's file rows with their badges
// and download buttons scrolled at 600 px/s for ten seconds, beside the floor
// of plain rectangles of the same row heights scrolled the same way in the
// same run; median and 10th-percentile frames per second and the ratio of
// the medians (target at least 0.9).
//
// Run by hand:  build/bin/bench_download_sheet_bench [runs]
//   with the scroll: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_download_sheet_bench
#include "bench_support.h"

#include "api_client.h"
#include "app_fonts.h"
#include "app_theme.h"
#include "download_sheet_state.h"
#include "qml_module.h"
#include "test_service.h"

#include <QtCore/QElapsedTimer>
#include <QtQml/QJSValue>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtGui/QGuiApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double sheetBenchCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QJsonObject sheetBenchFiles(int count, QStringList *names)
{
    static const char *titles[] = {"The.Long.Night", "Heat", "Blade.Runner.2049", "Spirited.Away", "Dune.Part.Two"};
    static const char *labels[] = {"2160p", "1080p", "720p", "480p"};
    static const char *sources[] = {"BluRay", "WEB-DL", "WEBRip", "HDTV", ""};
    static const char *codecs[] = {"x264", "x265", "HEVC", ""};
    static const char *languages[] = {"english", "french", "hindi", "spanish"};
    QRandomGenerator rng(20261215);
    QJsonArray files;
    for (int i = 0; i < count; ++i) {
        const QString label = QString::fromLatin1(labels[rng.bounded(4)]);
        QStringList parts{QString::fromLatin1(titles[rng.bounded(5)]), QString::number(1970 + rng.bounded(55)), label};
        for (const char *part : {sources[rng.bounded(5)], codecs[rng.bounded(4)]})
            if (*part)
                parts << QString::fromLatin1(part);
        const QString name = parts.join(u'.') + QStringLiteral("-G%1.mkv").arg(i);
        names->append(name);
        files.append(QJsonObject{{QStringLiteral("id"), i + 1},
                                 {QStringLiteral("file_name"), name},
                                 {QStringLiteral("resolution_label"), label},
                                 {QStringLiteral("file_size_bytes"), double(300'000'000LL + rng.bounded(40'000) * 1'000'000LL)},
                                 {QStringLiteral("channel_id"), 1},
                                 {QStringLiteral("message_id"), i + 1},
                                 {QStringLiteral("eng_subtitle"), rng.bounded(2) == 1},
                                 {QStringLiteral("languages"), QJsonArray{QString::fromLatin1(languages[rng.bounded(4)])}},
                                 {QStringLiteral("duration"), 5000 + rng.bounded(3000)},
                                 {QStringLiteral("position"), i}});
    }
    return QJsonObject{{QStringLiteral("MKV"), QJsonObject{{QStringLiteral("all"), files}}}};
}

constexpr double kSheetBenchSpeed = 600; // pixels per second
constexpr qint64 kSheetBenchScrollMs = 10000;

// Shows `qml` (a ListView named "benchList" at its root's first level) in a
// window of the sheet's size, lets it settle, then scrolls it down at the
// bench speed and records the frame intervals.
qvbench::FramePacing sheetBenchScroll(QQmlEngine &engine, const QByteArray &qml, QVariantMap *heights)
{
    qvbench::ShownQml shown =
        qvbench::showQml(engine, qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/bench_download_sheet.qml")), 640, 820);
    if (!shown.root)
        return {};
    QQuickItem *root = shown.root;
    QQuickWindow &window = *shown.window;
    qvbench::spinUntil([] { return false; }, 1500);
    QQuickItem *list = root->findChild<QQuickItem *>(QStringLiteral("benchList"));
    if (!list)
        return {};
    qvbench::FrameIntervals frames(window);
    QElapsedTimer run;
    run.start();
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, list, [&] {
        list->setProperty("contentY", run.elapsed() * kSheetBenchSpeed / 1000.0);
        window.update();
    }, Qt::DirectConnection);
    window.update();
    while (run.elapsed() < kSheetBenchScrollMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QObject::disconnect(&window, &QQuickWindow::beforeSynchronizing, list, nullptr);
    if (heights) {
        const QVariant value = root->property("heights");
        *heights = value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
    }
    return qvbench::framePacing(frames.intervals);
}

void sheetBenchPrint(const char *name, const qvbench::FramePacing &p)
{
    std::printf("  %-8s frames %5d  median %6.1f fps  p10 %6.1f fps  over 33 ms %d\n", name, p.frames, p.medianFps,
                p.p10Fps, p.over33);
}

} // namespace

int main(int argc, char **argv)
{
    // The scroll needs a display; without one only the keystroke case runs.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    QTemporaryDir home;
    qvbench::usePrivateHome(home);
    qvtest::TestService service;
    if (!service.start())
        return 1;
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    QStringList names;
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/101/files"),
                   qvtest::ScriptedResponse::json(200, sheetBenchFiles(1000, &names)));
    qv::DownloadSheetState sheet;
    sheet.setContentId(101);
    sheet.setRuntimeMinutes(120);
    QCoro::waitFor(sheet.load());
    if (sheet.files().size() != 1000) {
        std::printf("the sheet loaded %lld files, not 1000\n", qlonglong(sheet.files().size()));
        return 1;
    }
    // Every quality, so that all 1,000 files take part.
    if (sheet.quality())
        sheet.toggleQuality(*sheet.quality());

    const QStringList queries = {QStringLiteral("d"), QStringLiteral("du"), QStringLiteral("dun"), QStringLiteral("dune")};
    std::vector<double> sheetMs, floorMs;
    qint64 checksum = 0;
    for (int i = 0; i < runs; ++i) {
        const QString query = queries[i % queries.size()];
        sheet.setSearchText(QString());
        double start = sheetBenchCpuMs();
        sheet.setSearchText(query);
        const QVariantList rows = sheet.fileRows();
        sheetMs.push_back(sheetBenchCpuMs() - start);
        checksum += rows.size();

        start = sheetBenchCpuMs();
        QStringList kept;
        for (const QString &name : names)
            if (name.toLower().contains(query))
                kept.append(name);
        std::sort(kept.begin(), kept.end());
        floorMs.push_back(sheetBenchCpuMs() - start);
        checksum += kept.size();
    }
    const double took = qvbench::median(sheetMs), floor = qvbench::median(floorMs);
    std::printf("download sheet, 1000 files, one search keystroke, %d runs each, medians (checksum %lld)\n", runs,
                qlonglong(checksum));
    std::printf("  %-44s %10.3f ms\n", "lower-case substring filter + name sort (floor)", floor);
    std::printf("  %-44s %10.3f ms   (target under 16)\n", "search text to file rows", took);
    std::printf("  %-44s %10.2f   (target at most 5)\n", "ratio sheet / floor", floor > 0 ? took / floor : 0);

    if (!display) {
        std::printf("download sheet scroll: skipped (no display)\n");
        return 0;
    }
    // The rows as the sheet lists them: every quality, in the ranked order.
    sheet.setSearchText(QString());
    const QVariantList rows = sheet.fileRows();
    QQmlEngine engine;
    qv::registerQmlModule(engine);
    qv::loadAppFonts();
    qv::installAppTheme();
    engine.rootContext()->setContextProperty(QStringLiteral("benchRows"), rows);
    QVariantMap seen;
    const qvbench::FramePacing rowsPacing = sheetBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    id: root
    color: AppColors.raised
    // Each row's height by index, as drawn.
    property var heights: ({})
    ListView {
        objectName: "benchList"
        anchors.fill: parent
        model: benchRows
        reuseItems: true
        delegate: DownloadFileRow {
            required property var modelData
            required property int index
            width: ListView.view.width
            file: modelData
            isBest: modelData.isBest
            isLast: modelData.isLast
            runtimeMinutes: 120
            onHeightChanged: root.heights[index] = height
            Component.onCompleted: root.heights[index] = height
        }
    }
})", &seen);
    // The floor: plain rectangles of the rows' heights (those never drawn take
    // the median height of those that were).
    std::vector<double> drawn;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        drawn.push_back(it.value().toDouble());
    const double typical = drawn.empty() ? 64 : qvbench::median(drawn);
    QVariantList heights;
    for (qsizetype i = 0; i < rows.size(); ++i)
        heights << seen.value(QString::number(i), typical).toDouble();
    engine.rootContext()->setContextProperty(QStringLiteral("benchHeights"), heights);
    const qvbench::FramePacing floorPacing = sheetBenchScroll(engine, R"(
import QtQuick
import Quorvane
Rectangle {
    color: AppColors.raised
    ListView {
        objectName: "benchList"
        anchors.fill: parent
        model: benchHeights
        reuseItems: true
        delegate: Rectangle {
            required property var modelData
            width: ListView.view.width
            height: modelData
            color: AppColors.surface
            border.color: AppColors.outline
        }
    }
})", nullptr);
    std::printf("download sheet, %lld file rows with badges scrolled at %.0f px/s for %lld s (rows drawn %d)\n",
                qlonglong(rows.size()), kSheetBenchSpeed, qlonglong(kSheetBenchScrollMs / 1000), int(drawn.size()));
    sheetBenchPrint("floor", floorPacing);
    sheetBenchPrint("rows", rowsPacing);
    std::printf("  rows / floor median fps: %.3f (target at least 0.9)\n",
                floorPacing.medianFps > 0 ? rowsPacing.medianFps / floorPacing.medianFps : 0.0);
    return 0;
}
