// Ranking a film's stream candidates: 2,000 files with realistic release
// names, beside the floor of a plain sort of the same names by text. Both run
// alternately N times in the same process; the medians and their ratio are
// printed. Times are the thread's CPU time, so that a busy machine which
// stops the process now and then does not count.
//
// Run by hand:  build/bin/bench_ranking_bench [runs]
#include "release_ranking.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The generator starts from a constant seed, so repeated runs of one build rank the same list. All
// draws share it: adding, dropping or moving one changes every candidate that follows.
QList<qv::StreamCandidate> makeRankingCandidates(int count)
{
    static const char *titles[] = {"The.Long.Night", "Heat", "Blade.Runner.2049", "Spirited.Away",
                                   "Dune.Part.Two", "Oppenheimer", "Parasite", "The.Godfather"};
    // Entries double as weights: 1080p stands twice among eight, so it comes up about twice as
    // often as 720p, and the empty entry leaves the resolution out of the name.
    static const char *resolutions[] = {"2160p", "1080p", "720p", "480p", "", "4K", "UHD", "1080p"};
    static const char *sources[] = {"BluRay", "WEB-DL", "WEBRip", "HDTV", "HDRip", "BDRip",
                                    "REMUX", "HDCAM", "HD-TS", "AMZN.WEB-DL", ""};
    static const char *codecs[] = {"x264", "x265", "HEVC", "AV1", "10bit.x265", "H.264", "DDP5.1.x264", ""};
    static const char *extras[] = {"", "HDR", "DV.HDR10", "Extended", "Directors.Cut", "Hindi.English",
                                   "Dual.Audio", "IMAX", "ESub", "Multi"};
    static const char *groups[] = {"-SPARKS", "-PSA", "-Pahe", "-GalaxyRG", " [YTS.MX]", "-RARBG",
                                   "", "-x265", "-FGT", "-NTb"};
    static const char *labels[] = {"2160p", "1080p", "720p", "480p"};
    QRandomGenerator rng(20261214);
    // Taking the list by reference keeps its array type, which std::size needs to know the length.
    auto pick = [&rng](const auto &list) {
        return QString::fromUtf8(list[rng.bounded(int(std::size(list)))]);
    };
    QList<qv::StreamCandidate> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList parts{pick(titles), QString::number(1970 + rng.bounded(55))};
        // All four parts are drawn before the loop body runs; skipping the empty ones keeps double
        // dots out of the name.
        for (const QString &part : {pick(resolutions), pick(sources), pick(extras), pick(codecs)})
            if (!part.isEmpty())
                parts.append(part);
        qv::StreamCandidate c;
        c.channelId = 1;
        c.messageId = i + 1;
        c.name = parts.join(QLatin1Char('.')) + pick(groups) + (rng.bounded(4) ? ".mkv" : ".mp4");
        // Drawn apart from the name, so the label may disagree with the resolution written there;
        // about half the candidates keep the field's default.
        if (rng.bounded(2))
            c.resolution = pick(labels);
        // Sizes run from 300,000,000 to 40,299,000,000 bytes in steps of a million, which needs
        // 64-bit arithmetic.
        c.sizeBytes = 300'000'000LL + qint64(rng.bounded(40'000)) * 1'000'000LL;
        if (rng.bounded(3))
            c.durationSeconds = 5000 + rng.bounded(3000);
        if (rng.bounded(2))
            c.videoBitrateKbps = rng.bounded(1000, 30000);
        c.hasSubtitles = rng.bounded(2);
        c.isHdr = rng.bounded(5) == 0;
        out.append(c);
    }
    return out;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's samples in order, and needs at least one value. {3,
// 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // atoi turns text that is no number into 0, which is raised to 1, so the medians have a
    // sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    const QList<qv::StreamCandidate> candidates = makeRankingCandidates(2000);
    QStringList names;
    for (const qv::StreamCandidate &c : candidates)
        names.append(c.name);

    std::vector<double> rankMs, sortMs;
    qint64 checksum = 0;
    for (int i = 0; i < runs; ++i) {
        double start = threadCpuMs();
        const QList<qv::StreamCandidate> ranked = qv::rankedCandidates(candidates);
        rankMs.push_back(threadCpuMs() - start);
        // Feeding a result of each timed step into the printed checksum keeps the optimizer from
        // dropping the work.
        checksum += ranked.first().messageId;

        start = threadCpuMs();
        // The list is implicitly shared, so the real copy happens when sort asks for begin(). That
        // copy counts towards the floor, and names stays unsorted for the next run.
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        sortMs.push_back(threadCpuMs() - start);
        checksum += sorted.first().size();
    }
    const double rank = medianOf(rankMs), floor = medianOf(sortMs);
    std::printf("ranking %lld candidates, %d runs each, medians (checksum %lld)\n",
                qlonglong(candidates.size()), runs, qlonglong(checksum));
    std::printf("  %-34s %10.3f ms\n", "plain sort of the names (floor)", floor);
    std::printf("  %-34s %10.3f ms\n", "rankedCandidates", rank);
    std::printf("  %-34s %10.2f   (target below 5)\n", "ratio ranking / floor", floor > 0 ? rank / floor : 0);
    return 0;
}
