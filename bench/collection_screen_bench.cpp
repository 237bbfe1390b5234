// The title-list page's filter step over the 5,000 generated titles of the
// test service's title set: applyCollectionFilters for each sort in both
// orders and for a genre, a rating and a type filter, beside the floor of a
// std::stable_sort of the same records by a precomputed key. Each case runs
// alternately N times; medians, p95 and the ratio are printed. Times are the
// thread's CPU time.
//
// Run by hand:  build/bin/bench_collection_screen_bench [runs]
#include "collection_filter_state.h"
#include "home_api.h"
#include "title_set_routes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    const QList<qv::ApiContent> items =
        qv::ApiPage::fromJson(QJsonObject{{QStringLiteral("items"), qvtest::titleSetRows(5000)}}, u"items").items;

    struct Case {
        const char *name;
        qv::CollectionFilterState state;
    };
    std::vector<Case> cases;
    for (const QString &sort : qv::FilterOptions::sorts()) {
        if (sort == u"Default")
            continue;
        cases.push_back({nullptr, qv::CollectionFilterState{}.editSort(sort).editOrder(true)});
        cases.push_back({nullptr, qv::CollectionFilterState{}.editSort(sort).editOrder(false)});
    }
    cases.push_back({"genre Drama", qv::CollectionFilterState{}.editGenre(QStringLiteral("Drama"))});
    cases.push_back({"rating 7+", qv::CollectionFilterState{}.editMinRating(7)});
    cases.push_back({"type Anime", qv::CollectionFilterState{}.editType(QStringLiteral("Anime"))});

    // The floor: the same records sorted by a key computed beforehand.
    std::vector<std::pair<double, qsizetype>> keyed;
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.push_back({items[i].meanRating.value_or(0), i});

    std::printf("%d titles, %d runs each (thread CPU ms)\n", int(items.size()), runs);
    std::printf("%-22s %10s %10s %10s %10s\n", "case", "median", "p95", "floor", "ratio");
    bool allUnder16 = true;
    for (const Case &c : cases) {
        std::vector<double> times, floors;
        for (int r = 0; r < runs; ++r) {
            double t0 = threadCpuMs();
            const QList<qv::ApiContent> out = qv::applyCollectionFilters(items, c.state);
            times.push_back(threadCpuMs() - t0);
            if (out.size() > items.size())
                return 1;
            auto copy = keyed;
            QList<qv::ApiContent> sorted;
            t0 = threadCpuMs();
            std::stable_sort(copy.begin(), copy.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            sorted.reserve(items.size());
            for (const auto &k : copy)
                sorted.append(items[k.second]);
            floors.push_back(threadCpuMs() - t0);
        }
        const double median = quantile(times, 0.5), p95 = quantile(times, 0.95), floor = quantile(floors, 0.5);
        const QString label = c.name ? QString::fromLatin1(c.name)
                                     : c.state.sort + (c.state.order == qv::SortOrder::asc ? QStringLiteral(" asc") : QStringLiteral(" desc"));
        std::printf("%-22s %10.2f %10.2f %10.2f %10.2f\n", qPrintable(label), median, p95, floor, floor > 0 ? median / floor : 0);
        allUnder16 = allUnder16 && p95 < 16;
    }
    std::printf("every filter run under 16 ms (p95): %s\n", allUnder16 ? "yes" : "no");
    return 0;
}
