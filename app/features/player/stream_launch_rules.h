#pragma once
// The decisions of a stream launch that need no service: the link budget,
// the season and episode a series launch plays, the best release of a
// season, the start-over question's text, and the link-speed probe.
#include "app_export.h"
#include "shared_result.h"
#include "stream_records.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

// A candidate's demand: its video bitrate, else size x 8 / duration; none
// when neither is known.
QV_APP_EXPORT std::optional<qint64> candidateDemandKbps(const StreamCandidate &candidate);

// Reorders items by the link budget (three quarters of the link): those whose
// demand fits come first; when none fits, the least demanding one comes
// first. Without an estimate, or with fewer than two items, nothing moves.
template<typename T>
QList<T> budgetedByLink(const QList<T> &items, std::optional<qint64> linkKbps,
                        const std::function<std::optional<qint64>(const T &)> &demandOf)
{
    if (!linkKbps || items.size() < 2)
        return items;
    const qint64 budget = *linkKbps * 3 / 4;
    QList<T> fitting;
    QList<T> rest;
    for (const T &item : items) {
        const std::optional<qint64> demand = demandOf(item);
        if (demand && *demand <= budget)
            fitting.append(item);
        else
            rest.append(item);
    }
    if (!fitting.isEmpty())
        return fitting + rest;
    constexpr qint64 unknownDemand = qint64(1) << 30;
    qsizetype least = 0;
    qint64 leastDemand = demandOf(items.first()).value_or(unknownDemand);
    for (qsizetype i = 1; i < items.size(); ++i) {
        const qint64 d = demandOf(items[i]).value_or(unknownDemand);
        if (d < leastDemand) {
            least = i;
            leastDemand = d;
        }
    }
    QList<T> out = items;
    out.move(least, 0);
    return out;
}

QV_APP_EXPORT QList<StreamCandidate> budgetedCandidates(const QList<StreamCandidate> &candidates,
                                                        std::optional<qint64> linkKbps);

// The season a series launch plays: the requested key when the catalogue has
// it, else the saved key when it has that, else the best variant.
QV_APP_EXPORT std::optional<QString> seriesLaunchSeasonKey(const SeriesCatalogue &catalogue,
                                                           const std::optional<QString> &requested,
                                                           const std::optional<QString> &saved);
// The episode index a series launch plays.
QV_APP_EXPORT int seriesLaunchIndex(int count, std::optional<int> requested, std::optional<qint64> savedIndex,
                                    const std::optional<QString> &savedSeasonKey, const QString &key);
// The best release among the variants of one season: dual or multi audio
// first, then 720p, 1080p, 480p, 1440p+, unknown; then H.264, HEVC, other,
// AV1; then the variant named itself; then catalogue order.
QV_APP_EXPORT std::optional<QString> bestVariantKey(const SeriesCatalogue &catalogue,
                                                    const std::optional<QString> &of = std::nullopt);

// The start-over question's text for what is left of a title, or none when
// the mark is not near the end (below 95 %) or unknown.
QV_APP_EXPORT std::optional<QString> startOverText(qint64 positionSeconds, qint64 durationSeconds,
                                                   const QString &title);

// Kilobits per second from a probe's bytes and time; none below 32,768 bytes
// or 1 millisecond.
QV_APP_EXPORT std::optional<qint64> linkKbpsFrom(qint64 bytes, qint64 elapsedMs);
// Measures the link with a short timed download of "/app/probe.bin" on the
// service's web site (a client of its own: no cookies, no service headers).
// Reads for at most 2.5 seconds; any failure is none.
QV_APP_EXPORT QCoro::Task<std::optional<qint64>> estimateLinkKbps();

} // namespace qv
