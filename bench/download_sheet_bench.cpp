// One search keystroke in a film's download sheet of 1,000 files: the time
// from the new search text to the file rows the list shows (filter, ranking,
// best mark and row values), beside the floor of a plain lower-case substring
// filter and a name sort of the same names. Both run alternately N times; the
// medians and their ratio are printed. Times are the thread's CPU time.
//
// Run by hand:  build/bin/bench_download_sheet_bench [runs]
#include "bench_support.h"

#include "api_client.h"
#include "download_sheet_state.h"
#include "test_service.h"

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    return 0;
}
