#pragma once
// Release ranking: reading release conventions out of file names, and the
// rank terms that order a title's files for streaming and for download.
//
// A file becomes a fixed list of 14 small integers, its rank terms; files are
// compared term by term, smaller first. The last term is the file's position in
// the input, so no two files tie and any input order sorts the same way.
#include "app_export.h"
#include "stream_records.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace qv {

using RankTerms = std::array<qint64, 14>;

// The release body: the trimmed, lower-cased name without its extension and
// trailing release group, cut after its first year or resolution marker.
struct ReleaseBody {
    QString body;
    bool markerFound = false;
};
QV_APP_EXPORT ReleaseBody releaseBodyCut(const QString &name);
QV_APP_EXPORT QString releaseBody(const QString &name);
// Whether a lower-cased word is a source, codec, audio, edition or language
// word, never a release group.
QV_APP_EXPORT bool isReleaseWord(const QString &lowerWord);

// 3: camera copy, telesync, screener, old codec or low-trust upload; 2: remux;
// 1: AV1; 0: otherwise.
QV_APP_EXPORT int releaseGrade(const QString &name, bool lowTrust,
                               const std::optional<QString> &source);
// 0 Blu-ray family, 1 web download, 2 web rip, 3 TV/DVD/other rips, 4 unknown.
QV_APP_EXPORT int releaseSourceRank(const QString &name, const std::optional<QString> &source);
// 1 for 10-bit or AV1 video (harder to decode), else 0.
QV_APP_EXPORT int decodeBurdenRank(const QString &name);
QV_APP_EXPORT bool isHdrRelease(const QString &name);
// 0 for a longer cut (director's cut, extended, ...), else 1.
QV_APP_EXPORT int editionNameRank(const QString &name);
// 0 clearly longer than the title, 2 clearly shorter, 1 otherwise; falls back
// to editionNameRank when the file's duration or the title's runtime is unknown.
QV_APP_EXPORT int runtimeFitRank(const QString &name, std::optional<qint64> durationSeconds,
                                 std::optional<qint64> runtimeMinutes);
// The runtime fit alone: 1 when either value is unknown (0 or less).
QV_APP_EXPORT int runtimeFit(std::optional<qint64> durationSeconds,
                             std::optional<qint64> runtimeMinutes);
// The release group ("Pahe", "GalaxyRG", "YTS", "PSA", or the word after the
// last hyphen as written), none when there is none.
QV_APP_EXPORT std::optional<QString> parseEncoder(const QString &name);

// Every name reader of one file, with the release body read once.
struct ReleaseReading {
    int grade = 0;
    int sourceRank = 4;
    int decodeBurden = 0;
    bool hdr = false;
    int edition = 1;
    // The encoder term: Pahe 0, GalaxyRG 1, PSA 2, YTS 3, any other or none 4.
    int encoder = 4;
    // The codec term: h264 0, hevc 1, av1 3, other 2.
    int codec = 2;
    // The height the name's resolution gives, when it gives one.
    std::optional<int> nameHeight;
};
QV_APP_EXPORT ReleaseReading readRelease(const QString &name, bool lowTrust,
                                         const std::optional<QString> &source);

// Negative, zero or positive, term by term.
QV_APP_EXPORT int compareRankTerms(const RankTerms &a, const RankTerms &b);

// Terms shared by both orders.
// 0 for a Pahe or PSA release (encoder term 0 or 2) of unknown height or
// 700 lines and more, else 1.
QV_APP_EXPORT int paheOrPsaTerm(int encoderTerm, std::optional<int> height);
QV_APP_EXPORT int codecTerm(const QString &name);
// Height tiers of the stream order: 700-999 lines 0, 1000-1439 1, 400-699 2,
// 1440 and above 3, below 400 or unknown 4.
QV_APP_EXPORT int streamHeightTier(std::optional<int> height);

struct StreamRankInput {
    std::optional<qint64> durationSeconds;
    bool hasSubtitles = false;
    qint64 index = 0;
    bool isHdr = false;
    QString name;
    std::optional<QString> resolution;
    qint64 sizeBytes = 0;
    std::optional<qint64> bitrateKbps;
    bool lowTrust = false;
    std::optional<QString> source;
};
QV_APP_EXPORT RankTerms streamRankTerms(const StreamRankInput &input);

// A film's candidates in stream order, with the 720p-first adjustment.
QV_APP_EXPORT QList<StreamCandidate> rankedCandidates(const QList<StreamCandidate> &candidates);

// The 720p-first adjustment: the position of the item that moves to the
// front of a ranked list of `count` items, or 0 when the order stays. When the
// first item is 1000 lines or more, that is the first 700-999 line item no
// worse than the first in terms 0 and 1.
template<typename HeightAt, typename LeadingTermsAt>
qsizetype sevenTwentyFirstPosition(qsizetype count, HeightAt heightAt, LeadingTermsAt leadingTermsAt)
{
    if (count < 2)
        return 0;
    const std::optional<int> firstHeight = heightAt(0);
    if (!firstHeight || *firstHeight < 1000)
        return 0;
    const std::pair<qint64, qint64> first = leadingTermsAt(0);
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<int> h = heightAt(i);
        if (h && *h >= 700 && *h < 1000) {
            const std::pair<qint64, qint64> t = leadingTermsAt(i);
            if (t.first <= first.first && t.second <= first.second)
                return i;
        }
    }
    return 0;
}

// The 720p-first adjustment of a ranked list of (item, terms) pairs.
template<typename T>
QList<T> sevenTwentyFirst(const QList<std::pair<T, RankTerms>> &ranked,
                          const std::function<std::optional<int>(const T &)> &heightOf)
{
    QList<T> items;
    items.reserve(ranked.size());
    for (const auto &entry : ranked)
        items.append(entry.first);
    const qsizetype moved = sevenTwentyFirstPosition(
        ranked.size(), [&](qsizetype i) { return heightOf(ranked[i].first); },
        [&](qsizetype i) { return std::pair<qint64, qint64>(ranked[i].second[0], ranked[i].second[1]); });
    if (moved > 0)
        items.move(moved, 0);
    return items;
}

// Sorts items by their terms (a stable order: terms end with the position).
template<typename T>
void sortByRankTerms(QList<std::pair<T, RankTerms>> &ranked)
{
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return compareRankTerms(a.second, b.second) < 0;
    });
}

} // namespace qv
