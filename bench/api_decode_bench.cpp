// Two figures of the service client, printed as medians over N runs:
//  1. A 4 MiB catalogue answer: how long the UI thread's event loop stalls at
//     most while getJson receives and decodes it (a 1 ms timer measures the
//     gaps), beside the time the decode itself takes (the stall there would
//     be if it ran on the UI thread).
//     Note: on glibc, a tree built on the worker and freed on the UI thread
//     can make a later worker decode stall the UI thread (seen here: the
//     decode-only figure drops to 2 ms when earlier trees are kept alive).
//  2. Start to catalogue cache ready with 200 stored entries: from creating
//     the cache to the end of load() and the first peek.
//
// Run by hand:  build/bin/bench_api_decode_bench [runs]
#include "api_client.h"
#include "catalogue_cache.h"
#include "clock.h"
#include "kv_store.h"
#include "test_service.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A home-feed-like answer of at least `bytes` bytes.
QByteArray catalogueAnswer(qsizetype bytes)
{
    QJsonArray rows;
    qsizetype size = 0;
    for (int row = 0; size < bytes; ++row) {
        QJsonArray items;
        for (int i = 0; i < 24; ++i) {
            const int id = row * 100 + i;
            items.append(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("title"), QStringLiteral("A title number %1").arg(id)},
                {QStringLiteral("poster"), QStringLiteral("/p/%1/poster-w342.webp").arg(id)},
                {QStringLiteral("backdrop"), QStringLiteral("/b/%1/backdrop-w1280.webp").arg(id)},
                {QStringLiteral("year"), 1990 + id % 35},
                {QStringLiteral("rating"), 5.0 + (id % 50) / 10.0},
                {QStringLiteral("genres"), QJsonArray{QStringLiteral("Drama"), QStringLiteral("Thriller")}},
                {QStringLiteral("overview"), QString(180, QLatin1Char('o'))},
            });
            size += 370;
        }
        rows.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Row %1").arg(row)},
                                {QStringLiteral("key"), QStringLiteral("row-%1").arg(row)},
                                {QStringLiteral("content"), items}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Compact);
}

// Longest gap between ticks of a 1 ms timer while it runs.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double largest(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    qvtest::TestService service;
    if (!service.start()) {
        std::fprintf(stderr, "test service did not start\n");
        return 1;
    }
    qputenv("QUORVANE_SITE", service.origin().toUtf8());
    const QByteArray answer = catalogueAnswer(4 * 1024 * 1024);
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/home/big"),
                   qvtest::ScriptedResponse::json(200, answer).withTimes(-1));

    std::vector<double> syncDecode, workerStall, getStall, getTotal;
    StallMeter meter;
    for (int run = 0; run < runs; ++run) {
        // Each decode gets bytes of its own, as a body fresh from the network would be.
        const QByteArray forWorker(answer.constData(), answer.size());
        meter.start();
        const QJsonValue decoded = QCoro::waitFor(qv::ApiClient::decode(forWorker));
        workerStall.push_back(meter.stopMs());
        if (!decoded.isObject())
            return 1;

        const QByteArray forUiThread(answer.constData(), answer.size());
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(forUiThread);
        syncDecode.push_back(t.nsecsElapsed() / 1e6);
        if (!doc.isObject())
            return 1;

        qv::ApiClient::resetInstance();
        qv::CatalogueCache::resetInstance();
        meter.start();
        t.start();
        // send() is the request step without reuse or the catalogue cache, so every run goes to the network.
        const QJsonValue big = QCoro::waitFor(qv::api().send("GET", QStringLiteral("/api/home/big")));
        getTotal.push_back(t.nsecsElapsed() / 1e6);
        getStall.push_back(meter.stopMs());
        if (!big.isObject())
            return 1;
    }
    std::printf("4 MiB catalogue answer (%lld bytes), medians of %d runs:\n", qlonglong(answer.size()), runs);
    std::printf("                                                      median      max\n");
    std::printf("  decode on the UI thread (the stall it would cause): %8.1f %8.1f ms\n", median(syncDecode), largest(syncDecode));
    std::printf("  longest UI stall, decode on the worker:             %8.1f %8.1f ms\n", median(workerStall), largest(workerStall));
    std::printf("  longest UI stall, whole request (send + decode):    %8.1f %8.1f ms\n", median(getStall), largest(getStall));
    std::printf("  whole request time:                                 %8.1f %8.1f ms\n", median(getTotal), largest(getTotal));

    // Catalogue cache with 200 stored entries.
    const auto path = qv::CatalogueCache::storePath();
    if (!path)
        return 1;
    {
        qv::KvStore store;
        if (!store.open(*path))
            return 1;
        const qint64 now = qv::Clock::instance().nowMs();
        QString entries;
        store.transaction([&] {
            for (int i = 0; i < 200; ++i) {
                const QString url = service.origin() + QStringLiteral("/svc/api/content/%1").arg(i);
                const QString text = QString::fromUtf8(catalogueAnswer(8 * 1024));
                store.put(QStringLiteral("qv:catalogue:v1:e:") + url, text);
                if (!entries.isEmpty())
                    entries += QLatin1Char(',');
                entries += QStringLiteral("\"%1\":{\"at\":%2,\"n\":%3}").arg(url).arg(now - i).arg(text.size());
            }
            store.put(QStringLiteral("qv:catalogue:v1:index"),
                      QStringLiteral("{\"app\":\"1.9.9+2555\",\"entries\":{%1}}").arg(entries));
            return true;
        });
    }
    std::vector<double> ready;
    const QString firstUrl = service.origin() + QStringLiteral("/svc/api/content/0");
    for (int run = 0; run < runs; ++run) {
        qv::CatalogueCache::resetInstance();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(qv::CatalogueCache::instance().load());
        const bool hit = qv::CatalogueCache::instance().peek(firstUrl).has_value();
        ready.push_back(t.nsecsElapsed() / 1e6);
        if (!hit || qv::CatalogueCache::instance().indexedUrls().size() != 200) {
            std::fprintf(stderr, "cache did not load the 200 entries\n");
            return 1;
        }
    }
    std::printf("catalogue cache, 200 stored entries: start to ready   %8.2f ms (median of %d)\n", median(ready), runs);
    return 0;
}
