/*
 * Reads release facts out of file names and turns them, with the stored size, bitrate and
 * duration, into the ordered terms that rank a film's files. readRelease is the centre: it reads
 * codec, height and encoder from the whole name, but source, quality and edition only from the
 * body after the first marker. The single-fact readers from releaseGrade to editionNameRank each
 * return one field of its result. streamTermsOf lays the terms out in order of weight, and
 * rankedCandidates packs and sorts them, then may move one file to the front. Nothing is kept
 * between calls.
 */
#include "release_ranking.h"

#include "release_text.h"
#include "stream_option.h"

#include <vector>

namespace qv {

namespace rt = release_text;

namespace {

// The height a stored label gives, else the one the name gives.
std::optional<int> streamHeight(const std::optional<QString> &resolution,
                                std::optional<int> heightFromName)
{
    if (auto h = resolutionHeight(resolution))
        return h;
    return heightFromName;
}

// Prefers the stored bitrate, then one worked out from size and duration, and last the size alone.
// For example, 4,500,000,000 bytes over 6,000 seconds is 36,000,000,000 bits / 6,000,000 = 6,000
// kbps, which is tier 1. The 128-bit product cannot overflow, however large the size. A zero or
// negative bitrate or duration counts as unknown.
int bitrateTier(std::optional<qint64> bitrateKbps, qint64 sizeBytes,
                std::optional<qint64> durationSeconds)
{
    std::optional<qint64> kbps;
    if (bitrateKbps && *bitrateKbps > 0)
        kbps = bitrateKbps;
    else if (sizeBytes > 0 && durationSeconds && *durationSeconds > 0)
        kbps = qint64(__int128(sizeBytes) * 8 / (__int128(*durationSeconds) * 1000));
    if (kbps) {
        if (*kbps <= 5'000)
            return 0;
        if (*kbps <= 10'000)
            return 1;
        if (*kbps <= 20'000)
            return 2;
        return 3;
    }
    // With no size either, the file gets tier 1, so missing data neither wins like a small file
    // nor loses like a huge one. The limits below are 6.5, 12.5 and 25 GiB, each inclusive.
    if (sizeBytes < 1)
        return 1;
    if (sizeBytes <= 6'979'321'856LL)
        return 0;
    if (sizeBytes <= 13'421'772'800LL)
        return 1;
    if (sizeBytes <= 26'843'545'600LL)
        return 2;
    return 3;
}


struct BodyView {
    // A view into the caller's lowered text, so that LoweredText must stay alive for as long as
    // this is used.
    QStringView body;
    bool markerFound = false;
};

// The release body of a lower-cased, trimmed name: without extension and
// group, and after the first year or resolution marker when there is one.
BodyView bodyOfLowered(QStringView lowered)
{
    // The extension and group go first, so a marker is looked for only in what remains.
    const QStringView cleaned = rt::withoutExtensionAndGroup(lowered);
    const rt::MarkerSpan marker = rt::findReleaseMarker(cleaned);
    if (marker.end >= 0)
        return {cleaned.mid(marker.end), true};
    return {cleaned, false};
}

bool sourceSaysLow(const std::optional<QString> &source)
{
    // The length test comes first, so longer labels are rejected without building an upper-cased
    // copy.
    return source && source->size() == 3 && source->toUpper() == QLatin1String("LOW");
}

// The encoder term of a trimmed name and its lower-cased form.
int encoderRankOf(QStringView trimmed, const rt::LoweredText &lowered, const rt::NameFacts &facts)
{
    // The walk over the lower-cased text holds for ASCII; other names are
    // read as written.
    return lowered.ascii() ? facts.encoderRank : rt::fixedGroupRank(trimmed);
}

} // namespace

// ---------------------------------------------------------------- release body

bool isReleaseWord(const QString &lowerWord)
{
    return rt::isReleaseWordView(lowerWord);
}

ReleaseBody releaseBodyCut(const QString &name)
{
    const rt::LoweredText lowered(rt::trimmedName(name));
    const BodyView cut = bodyOfLowered(lowered.view());
    // The body is copied into a QString here because the buffer it views is destroyed on return.
    return {cut.body.toString(), cut.markerFound};
}

QString releaseBody(const QString &name)
{
    return releaseBodyCut(name).body;
}

// ---------------------------------------------------------------- name readers

ReleaseReading readRelease(const QString &name, bool lowTrust, const std::optional<QString> &source)
{
    const QStringView trimmed = rt::trimmedName(name);
    const rt::LoweredText lowered(trimmed);
    const rt::NameFacts facts = rt::readName(lowered.view());
    // Cutting at the marker keeps title words out of the body facts: in
    // "web.of.lies.2019.bluray.mkv" only ".bluray" is read, so "web" does not count as a source.
    // Without a marker the whole name is read, title included.
    const QStringView body = bodyOfLowered(lowered.view()).body;
    const unsigned bodyFacts = rt::readBody(body);

    // The grade tests run from worst to mildest and the first hit wins, so a remux from a
    // low-trust upload is a 3, not a 2.
    ReleaseReading r;
    if (lowTrust || sourceSaysLow(source) || (bodyFacts & rt::BodyPoor))
        r.grade = 3;
    else if (bodyFacts & rt::BodyRemux)
        r.grade = 2;
    else if (bodyFacts & rt::BodyAv1)
        r.grade = 1;
    if (source && !source->isEmpty()) {
        // The source label joins the body: "<body> <source>".
        const rt::LoweredText lowerSource(*source);
        // The blank between the two parts keeps the label's first word from running into the
        // body's last one, which would defeat the whole-word tests. The joined text decides only
        // the source rank; the grade, HDR and edition come from the name's own body.
        QVarLengthArray<char16_t, 192> joined;
        joined.append(body.utf16(), body.size());
        joined.append(u' ');
        joined.append(lowerSource.view().utf16(), lowerSource.view().size());
        r.sourceRank = rt::sourceRankOf(rt::readBody(QStringView(joined.constData(), joined.size())));
    } else {
        r.sourceRank = rt::sourceRankOf(bodyFacts);
    }
    // Codec rank 3 is AV1. A name that also mentions H.264 or HEVC gets their lower rank, so it
    // adds no burden unless it says 10-bit.
    r.decodeBurden = (facts.tenBit || facts.codecRank == 3) ? 1 : 0;
    r.hdr = bodyFacts & rt::BodyHdr;
    r.edition = (bodyFacts & rt::BodyLongerCut) ? 0 : 1;
    r.encoder = encoderRankOf(trimmed, lowered, facts);
    r.codec = facts.codecRank;
    if (facts.resolutionHeight > 0)
        r.nameHeight = facts.resolutionHeight;
    return r;
}

int releaseGrade(const QString &name, bool lowTrust, const std::optional<QString> &source)
{
    return readRelease(name, lowTrust, source).grade;
}

int releaseSourceRank(const QString &name, const std::optional<QString> &source)
{
    return readRelease(name, false, source).sourceRank;
}

int decodeBurdenRank(const QString &name)
{
    return readRelease(name, false, std::nullopt).decodeBurden;
}

bool isHdrRelease(const QString &name)
{
    return readRelease(name, false, std::nullopt).hdr;
}

int editionNameRank(const QString &name)
{
    return readRelease(name, false, std::nullopt).edition;
}

int runtimeFit(std::optional<qint64> durationSeconds, std::optional<qint64> runtimeMinutes)
{
    if (!durationSeconds || *durationSeconds <= 0 || !runtimeMinutes || *runtimeMinutes <= 0)
        return 1;
    const double d = double(*durationSeconds);
    const double r = double(*runtimeMinutes) * 60.0;
    // Both a ratio and an absolute gap must hold, so short titles need a real difference. Against
    // 100 minutes (6,000 s), 6,400 s is longer: it passes 6,300 and exceeds by 400. Against 40
    // minutes (2,400 s), 2,550 s passes 2,520 but exceeds by only 150, so the answer is 1.
    if (d >= 1.05 * r && d - r >= 240)
        return 0;
    if (d <= 0.85 * r && r - d >= 300)
        return 2;
    return 1;
}

int runtimeFitRank(const QString &name, std::optional<qint64> durationSeconds,
                   std::optional<qint64> runtimeMinutes)
{
    // A measured fit replaces the edition word entirely: a file named "extended" that runs to the
    // usual length gets 1, not 0.
    const bool known = durationSeconds && *durationSeconds > 0 && runtimeMinutes && *runtimeMinutes > 0;
    return known ? runtimeFit(durationSeconds, runtimeMinutes) : editionNameRank(name);
}

std::optional<QString> parseEncoder(const QString &name)
{
    const QStringView trimmed = rt::trimmedName(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The fixed groups are looked for anywhere in the name, so a bracketed tag such as "[YTS.MX]"
    // is found before the trailing word is tried. They come back in one fixed spelling.
    switch (rt::fixedGroupRank(trimmed)) {
    case 0:
        return QStringLiteral("Pahe");
    case 1:
        return QStringLiteral("GalaxyRG");
    case 2:
        return QStringLiteral("PSA");
    case 3:
        return QStringLiteral("YTS");
    default:
        break;
    }
    const QStringView word = rt::trailingGroupWord(trimmed);
    // A release word after the last hyphen, as in "Movie-HEVC", is not a group. The word is
    // lowered only for this test and returned as written.
    if (word.isEmpty() || rt::isReleaseWordView(rt::LoweredText(word).view()))
        return std::nullopt;
    return word.toString();
}

// ---------------------------------------------------------------- terms

int compareRankTerms(const RankTerms &a, const RankTerms &b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int paheOrPsaTerm(int encoderTerm, std::optional<int> height)
{
    const bool favoured = encoderTerm == 0 || encoderTerm == 2;
    return favoured && (!height || *height >= 700) ? 0 : 1;
}

int streamHeightTier(std::optional<int> h)
{
    if (!h || *h < 400)
        return 4;
    if (*h < 700)
        return 2;
    if (*h < 1000)
        return 0;
    if (*h < 1440)
        return 1;
    return 3;
}

int codecTerm(const QString &name)
{
    const rt::LoweredText lowered(name);
    return rt::readName(lowered.view()).codecRank;
}

namespace {

// The stream terms of a file whose name was read.
RankTerms streamTermsOf(const ReleaseReading &r, std::optional<int> height, bool isHdr,
                        bool hasSubtitles, qint64 sizeBytes, std::optional<qint64> bitrateKbps,
                        std::optional<qint64> durationSeconds, qint64 index)
{
    // The position in this list is the weight of a term. Term 1 is the same for every file here,
    // and the first twelve must stay within 0 to 15 for PackedRankTerms. Size comes late, so the
    // smaller file wins only when all twelve earlier terms tie.
    return RankTerms{
        r.grade,
        1,
        r.decodeBurden,
        paheOrPsaTerm(r.encoder, height),
        r.sourceRank,
        bitrateTier(bitrateKbps, sizeBytes, durationSeconds),
        streamHeightTier(height),
        r.codec,
        (isHdr || r.hdr) ? 1 : 0,
        r.encoder,
        r.edition,
        hasSubtitles ? 0 : 1,
        sizeBytes,
        index,
    };
}

// Rank terms in 24 bytes: the twelve small terms (each below 16) four bits
// each, most significant first, then size and position. Ordering these is
// ordering the terms, with less to move and compare.
struct PackedRankTerms {
    // Holds 12 x 4 = 48 bits, so the top 16 stay zero.
    quint64 small = 0;
    qint64 size = 0;
    qint64 index = 0;

    explicit PackedRankTerms(const RankTerms &terms)
        : size(terms[12]), index(terms[13])
    {
        for (std::size_t i = 0; i < 12; ++i) {
            Q_ASSERT(terms[i] >= 0 && terms[i] < 16);
            small = (small << 4) | quint64(terms[i] & 0xf);
        }
    }
    // Term 0 sits highest, at a shift of 4 x 11 = 44 bits, and term 11 lowest, at 0. Valid only
    // for i from 0 to 11.
    qint64 term(int i) const { return qint64((small >> (4 * (11 - i))) & 0xf); }
    bool operator<(const PackedRankTerms &other) const
    {
        if (small != other.small)
            return small < other.small;
        if (size != other.size)
            return size < other.size;
        return index < other.index;
    }
};

} // namespace

RankTerms streamRankTerms(const StreamRankInput &in)
{
    const ReleaseReading r = readRelease(in.name, in.lowTrust, in.source);
    return streamTermsOf(r, streamHeight(in.resolution, r.nameHeight), in.isHdr, in.hasSubtitles,
                         in.sizeBytes, in.bitrateKbps, in.durationSeconds, in.index);
}

QList<StreamCandidate> rankedCandidates(const QList<StreamCandidate> &candidates)
{
    // Each name is read once; the heights are kept by position, and only
    // packed terms are sorted (they end with the position).
    const qsizetype count = candidates.size();
    std::vector<PackedRankTerms> ranked;
    ranked.reserve(size_t(count));
    // Indexed by input position, not rank, because sorting moves the packed terms but not the
    // heights.
    std::vector<std::optional<int>> heights(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const StreamCandidate &c = candidates[i];
        const ReleaseReading r = readRelease(c.name, false, std::nullopt);
        const std::optional<int> height = streamHeight(c.resolution, r.nameHeight);
        heights[size_t(i)] = height;
        ranked.emplace_back(streamTermsOf(r, height, c.isHdr, c.hasSubtitles, c.sizeBytes,
                                          c.videoBitrateKbps, c.durationSeconds, i));
    }
    // The input position is the final key, so no two entries are equal and an unstable sort still
    // gives one definite order.
    std::sort(ranked.begin(), ranked.end());
    // The callbacks receive rank positions, so the height lookup goes through the entry's stored
    // input index first.
    const qsizetype moved = sevenTwentyFirstPosition(
        count, [&](qsizetype i) { return heights[size_t(ranked[size_t(i)].index)]; },
        [&](qsizetype i) {
            return std::pair<qint64, qint64>(ranked[size_t(i)].term(0), ranked[size_t(i)].term(1));
        });
    QList<StreamCandidate> out;
    out.reserve(count);
    if (moved > 0)
        out.append(candidates[ranked[size_t(moved)].index]);
    // The moved file is already in front and is skipped here, while the others keep their order:
    // with ranks A, B, C and moved = 2 the result is C, A, B.
    for (qsizetype i = 0; i < count; ++i) {
        if (moved > 0 && i == moved)
            continue;
        out.append(candidates[ranked[size_t(i)].index]);
    }
    return out;
}

} // namespace qv
