/*
 * Picks what a stream launch plays and measures the link it plays over. The selection functions
 * work on their arguments alone and fall back step by step from the requested item to the saved
 * one to a default. The probe is a coroutine: network signals and a deadline timer feed one shared
 * run, whichever ends it first settles the result, and the coroutine then resumes to dispose of
 * the client.
 */
#include "stream_launch_rules.h"

#include "clock.h"
#include "language_codes.h"
#include "release_ranking.h"
#include "site.h"
#include "stream_option.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <cmath>
#include <memory>

namespace qv {

namespace {

constexpr qint64 kLaunchProbeLimitMs = 2500;
constexpr qint64 kLaunchProbeMinBytes = 32768;

// One probe download; resolves `done` once with the estimate or none.
struct LaunchProbeRun {
    std::unique_ptr<QNetworkAccessManager> client;
    QPointer<QNetworkReply> reply;
    // A child of the reply, so it is deleted along with it.
    ClockTimer *deadline = nullptr;
    qint64 startedMs = 0;
    qint64 bytes = 0;
    bool headSeen = false;
    SharedResult<std::optional<qint64>> done;

    void finish(std::optional<qint64> answer)
    {
        // The deadline and the reply's end can both arrive here; the first one decides the answer.
        if (done.isDone())
            return;
        if (reply) {
            // abort() emits finished at once, so the handlers are detached first to keep it from
            // re-entering this run.
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            // Deferred because this can run inside one of the reply's own signals.
            reply->deleteLater();
        }
        if (deadline)
            deadline->stop();
        done.resolve(answer);
    }
    void finishMeasured()
    {
        const qint64 elapsed = Clock::instance().monotonicMs() - startedMs;
        finish(linkKbpsFrom(bytes, elapsed));
    }
};

} // namespace

std::optional<qint64> candidateDemandKbps(const StreamCandidate &candidate)
{
    if (candidate.videoBitrateKbps && *candidate.videoBitrateKbps > 0)
        return *candidate.videoBitrateKbps;
    // Bytes to kilobits per second: 900,000,000 bytes over 3,600 s is 7,200,000,000 / 3,600,000 =
    // 2,000.
    if (candidate.sizeBytes > 0 && candidate.durationSeconds && *candidate.durationSeconds > 0)
        return candidate.sizeBytes * 8 / (*candidate.durationSeconds * 1000);
    return std::nullopt;
}

QList<StreamCandidate> budgetedCandidates(const QList<StreamCandidate> &candidates, std::optional<qint64> linkKbps)
{
    return budgetedByLink<StreamCandidate>(candidates, linkKbps, candidateDemandKbps);
}

std::optional<QString> seriesLaunchSeasonKey(const SeriesCatalogue &catalogue,
                                             const std::optional<QString> &requested,
                                             const std::optional<QString> &saved)
{
    if (requested && catalogue.variant(*requested))
        return requested;
    if (saved && catalogue.variant(*saved))
        return saved;
    return bestVariantKey(catalogue);
}

int seriesLaunchIndex(int count, std::optional<int> requested, std::optional<qint64> savedIndex,
                      const std::optional<QString> &savedSeasonKey, const QString &key)
{
    // A requested index outside the list becomes 0; it does not fall through to the saved one.
    if (requested)
        return (*requested >= 0 && *requested < count) ? *requested : 0;
    // A saved index has meaning only in the season it was saved for, so the keys must match.
    if (savedSeasonKey == key && savedIndex && *savedIndex >= 0 && *savedIndex < count)
        return int(*savedIndex);
    return 0;
}

std::optional<QString> bestVariantKey(const SeriesCatalogue &catalogue, const std::optional<QString> &of)
{
    std::optional<QString> key = of;
    if (!key)
        key = catalogue.defaultSeasonKey;
    if (!key && !catalogue.seasons.isEmpty())
        key = catalogue.seasons.first().key;
    if (!key)
        return std::nullopt;
    // Ranking needs something to choose between; with fewer than two siblings the starting key is
    // returned as it is.
    const QList<SeasonVariant> siblings = catalogue.siblingsOf(*key);
    if (siblings.size() < 2)
        return key;
    QList<std::pair<QString, RankTerms>> ranked;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        const SeasonVariant &v = siblings[i];
        const AudioTags tags = parseAudioTags(v.label, true);
        RankTerms terms{};
        terms[0] = (tags.dual || tags.multi) ? 0 : 1;
        terms[1] = streamHeightTier(resolutionHeight(parseResolution(v.label)));
        terms[2] = codecTerm(v.label);
        terms[3] = v.key == *key ? 0 : 1;
        // On equal audio, resolution and codec the starting variant wins over its siblings.
        terms[4] = i;
        // The catalogue position differs for each sibling, so no two entries tie.
        ranked.append({v.key, terms});
    }
    sortByRankTerms(ranked);
    return ranked.first().first;
}

std::optional<QString> startOverText(qint64 positionSeconds, qint64 durationSeconds, const QString &title)
{
    if (durationSeconds <= 0 || positionSeconds <= 0)
        return std::nullopt;
    // With 5,700 of 6,000 seconds played the ratio is exactly 0.95 and the question is asked, with
    // "About 5 minutes" left.
    if (double(positionSeconds) / double(durationSeconds) < 0.95)
        return std::nullopt;
    // Rounds to the nearest minute: 90 seconds left reads as 2 minutes, while 20 seconds, or a
    // mark past the end, takes the wording below.
    const qint64 minutes = std::lround(double(durationSeconds - positionSeconds) / 60.0);
    const QString ending = QStringLiteral(" is left. Carry on from there, or start it again from the beginning?");
    if (minutes > 0) {
        return QStringLiteral("About %1 minute%2 of %3").arg(minutes).arg(minutes == 1 ? QString() : QStringLiteral("s"), title)
               + ending;
    }
    return QStringLiteral("Less than a minute of ") + title + ending;
}

std::optional<qint64> linkKbpsFrom(qint64 bytes, qint64 elapsedMs)
{
    if (bytes < kLaunchProbeMinBytes || elapsedMs < 1)
        return std::nullopt;
    // Bits per millisecond equal kilobits per second: 1,000,000 bytes in 2,000 ms is 4,000.
    return bytes * 8 / elapsedMs;
}

QCoro::Task<std::optional<qint64>> estimateLinkKbps()
{
    auto run = std::make_shared<LaunchProbeRun>();
    run->client = std::make_unique<QNetworkAccessManager>();
    run->client->setCookieJar(nullptr);
    // A redirect is not followed; its own answer ends the measurement.
    run->client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(QUrl(site::origin() + QStringLiteral("/app/probe.bin")));
    request.setTransferTimeout(int(kLaunchProbeLimitMs));
    run->startedMs = Clock::instance().monotonicMs();
    run->reply = run->client->get(request);
    QNetworkReply *reply = run->reply;
    // The handlers hold the run weakly: the run owns the client, which owns the reply and its
    // connections, so a strong pointer would form a cycle. The coroutine frame keeps the run alive
    // while it waits.
    std::weak_ptr<LaunchProbeRun> weak = run;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        if (auto r = weak.lock())
            r->headSeen = true;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (auto r = weak.lock(); r && r->reply) {
            r->headSeen = true;
            // The body is only counted, then dropped.
            r->bytes += r->reply->readAll().size();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
        auto r = weak.lock();
        if (!r || !r->reply)
            return;
        // Picks up bytes that arrived after the last readyRead.
        r->bytes += r->reply->readAll().size();
        // An error page still measures the link; only a transfer that never
        // got an answer, or broke off, is no estimate.
        const bool answered = r->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const QNetworkReply::NetworkError error = r->reply->error();
        // The range covers network and proxy errors; content errors such as a 404 lie above it and
        // still give a measurement.
        const bool broken = !answered || (error != QNetworkReply::NoError && error >= QNetworkReply::ConnectionRefusedError
                                          && error < QNetworkReply::ContentAccessDenied);
        if (broken)
            r->finish(std::nullopt);
        else
            r->finishMeasured();
    });
    run->deadline = new ClockTimer(reply);
    run->deadline->setSingleShot(true);
    QObject::connect(run->deadline, &ClockTimer::timeout, reply, [weak] {
        auto r = weak.lock();
        if (!r)
            return;
        // At the limit the bytes so far count; without an answer head the
        // request timed out.
        if (r->headSeen) {
            if (r->reply)
                r->bytes += r->reply->readAll().size();
            r->finishMeasured();
        } else {
            r->finish(std::nullopt);
        }
    });
    run->deadline->start(kLaunchProbeLimitMs);
    // The copy waits on the same outcome that finish() resolves.
    SharedResult<std::optional<qint64>> done = run->done;
    const std::optional<qint64> answer = co_await done;
    // The reply may still be on the stack of its own signal here.
    run->client.release()->deleteLater();
    co_return answer;
}

} // namespace qv
