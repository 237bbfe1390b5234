// Ranking a film's stream candidates: 2,000 files with realistic release
// names, beside a plain sort of the same names by text as the floor.
#include "release_ranking.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QList<qv::StreamCandidate> makeCandidates(int count)
{
    static const char *titles[] = {"The.Long.Night", "Heat", "Blade.Runner.2049", "Spirited.Away",
                                   "Dune.Part.Two", "Oppenheimer", "Parasite", "The.Godfather"};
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
    auto pick = [&rng](const auto &list) {
        return QString::fromUtf8(list[rng.bounded(int(std::size(list)))]);
    };
    QList<qv::StreamCandidate> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList parts{pick(titles), QString::number(1970 + rng.bounded(55))};
        for (const QString &part : {pick(resolutions), pick(sources), pick(extras), pick(codecs)})
            if (!part.isEmpty())
                parts.append(part);
        qv::StreamCandidate c;
        c.channelId = 1;
        c.messageId = i + 1;
        c.name = parts.join(QLatin1Char('.')) + pick(groups) + (rng.bounded(4) ? ".mkv" : ".mp4");
        if (rng.bounded(2))
            c.resolution = pick(labels);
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

const QList<qv::StreamCandidate> &candidates()
{
    static const QList<qv::StreamCandidate> list = makeCandidates(2000);
    return list;
}

void BM_RankCandidates(benchmark::State &state)
{
    const QList<qv::StreamCandidate> &input = candidates();
    for (auto _ : state) {
        QList<qv::StreamCandidate> ranked = qv::rankedCandidates(input);
        benchmark::DoNotOptimize(ranked.data());
    }
    state.SetItemsProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_RankCandidates)->Unit(benchmark::kMillisecond);

// The floor: sorting the same names as plain text.
void BM_SortNamesByText(benchmark::State &state)
{
    QStringList names;
    for (const qv::StreamCandidate &c : candidates())
        names.append(c.name);
    for (auto _ : state) {
        QStringList copy = names;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_SortNamesByText)->Unit(benchmark::kMillisecond);

// Where the time goes: the terms of every file, without the sort.
void BM_StreamTermsOnly(benchmark::State &state)
{
    const QList<qv::StreamCandidate> &input = candidates();
    for (auto _ : state) {
        qint64 sum = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const qv::StreamCandidate &c = input[i];
            qv::StreamRankInput in;
            in.durationSeconds = c.durationSeconds;
            in.hasSubtitles = c.hasSubtitles;
            in.index = i;
            in.isHdr = c.isHdr;
            in.name = c.name;
            in.resolution = c.resolution;
            in.sizeBytes = c.sizeBytes;
            in.bitrateKbps = c.videoBitrateKbps;
            sum += qv::streamRankTerms(in)[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * input.size());
}
BENCHMARK(BM_StreamTermsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
