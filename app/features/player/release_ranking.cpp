#include "release_ranking.h"

#include "stream_option.h"

#include <QtCore/QSet>

namespace qv {

namespace {

using RX = QRegularExpression;

const QSet<QString> &releaseWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w :
             {"dl", "web", "webdl", "webrip", "hdrip", "hdtv", "hdts", "hdcam", "bluray", "ray",
              "rip", "brrip", "bdrip", "dvdrip", "camrip", "remux", "x264", "x265", "h264", "h265",
              "hevc", "avc", "av1", "xvid", "divx", "aac", "ac3", "eac3", "dts", "ddp", "atmos",
              "hdr", "hdr10", "sdr", "uhd", "imax", "proper", "repack", "extended", "uncut",
              "unrated", "esub", "esubs", "msubs", "sub", "subs", "dub", "dubbed", "dual", "multi",
              "english", "hindi", "tamil", "telugu", "korean", "japanese", "line", "eng", "hin",
              "kor", "jpn", "jap", "tam", "tel", "mal", "ben", "kan", "mar", "urd", "ara", "amh",
              "org"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

bool matches(const RX &rx, const QString &text)
{
    return rx.match(text).hasMatch();
}

QString lowerSource(const std::optional<QString> &source)
{
    return source ? source->toLower() : QString();
}

// Cuts a trailing "-group" unless the word is a release word or the end is a
// hyphenated source such as "hd-ts".
QString withoutTrailingGroup(const QString &text)
{
    static const RX group(QStringLiteral("-([a-z][a-z0-9]{1,19})$"));
    static const RX hyphenatedSource(QStringLiteral(
        "\\b(blu|blue|bd|br|hd|uhd|web|dvd|sat|pd)-(ray|rip|mux|remux|dl|tv|cam|ts|tc|scr|screener)$"));
    const QRegularExpressionMatch m = group.match(text);
    if (!m.hasMatch())
        return text;
    if (releaseWords().contains(m.captured(1)) || matches(hyphenatedSource, text))
        return text;
    return text.left(m.capturedStart());
}

std::optional<int> streamHeight(const std::optional<QString> &resolution, const QString &name)
{
    if (auto h = resolutionHeight(resolution))
        return h;
    return resolutionHeight(parseResolution(name));
}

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

} // namespace

// ---------------------------------------------------------------- release body

const QRegularExpression &releaseMarkerPattern()
{
    static const RX marker(
        QStringLiteral("(19|20)\\d{2}|\\b(360|480|540|576|720|1080|1440|2160)p?\\b|\\b4k\\b|\\buhd\\b"));
    return marker;
}

bool isReleaseWord(const QString &lowerWord)
{
    return releaseWords().contains(lowerWord);
}

ReleaseBody releaseBodyCut(const QString &name)
{
    static const RX extension(QStringLiteral("\\.[a-z0-9]{2,4}$"));
    QString text = name.trimmed().toLower();
    const QRegularExpressionMatch ext = extension.match(text);
    if (ext.hasMatch())
        text.truncate(ext.capturedStart());
    text = withoutTrailingGroup(text);
    const QRegularExpressionMatch marker = releaseMarkerPattern().match(text);
    if (marker.hasMatch())
        return {text.mid(marker.capturedEnd()), true};
    return {text, false};
}

QString releaseBody(const QString &name)
{
    return releaseBodyCut(name).body;
}

// ---------------------------------------------------------------- name readers

namespace {

int gradeOfBody(const QString &body, bool lowTrust, const std::optional<QString> &source)
{
    static const RX poor(QStringLiteral("\\bcam\\b|cam-?rip|hd-?cam|\\bts\\b|hd-?ts|telesync|\\btc\\b|"
                                        "hd-?tc|telecine|screener|\\bscr\\b|dvd-?scr|xvid|divx"));
    static const RX av1(QStringLiteral("\\bav1\\b"));
    if (lowTrust || (source && source->toUpper() == QLatin1String("LOW")) || matches(poor, body))
        return 3;
    if (body.contains(QLatin1String("remux")))
        return 2;
    if (matches(av1, body))
        return 1;
    return 0;
}

int sourceRankOfBody(const QString &body, const std::optional<QString> &source)
{
    static const RX bluray(QStringLiteral("blu-?\\s?ray|blueray|bd-?rip|br-?rip|bd-?mux|bd-?remux"));
    static const RX webRip(QStringLiteral("web-?\\s?rip"));
    static const RX webDl(QStringLiteral("web-?\\s?dl|\\bweb\\b"));
    static const RX other(QStringLiteral("hd-?tv|hd-?rip|dvd-?rip|dvd-?scr|sat-?rip|pd-?tv"));
    const QString text = body + QLatin1Char(' ') + lowerSource(source);
    if (matches(bluray, text))
        return 0;
    if (matches(webRip, text))
        return 2;
    if (matches(webDl, text))
        return 1;
    if (matches(other, text))
        return 3;
    return 4;
}

bool hdrOfBody(const QString &body)
{
    static const RX hdr(QStringLiteral("\\bhdr\\b|hdr10|dolby[.\\s]?vision|\\bdv\\b|\\bhlg\\b"));
    return matches(hdr, body);
}

int editionOfBody(const QString &body)
{
    static const RX longerCut(QStringLiteral(
        "director'?s?[.\\s_-]?cut|final[.\\s_-]?cut|ultimate[.\\s_-]?edition|\\bextended\\b|"
        "\\buncut\\b|\\bunrated\\b|\\bredux\\b"));
    return matches(longerCut, body) ? 0 : 1;
}

} // namespace

int releaseGrade(const QString &name, bool lowTrust, const std::optional<QString> &source)
{
    return gradeOfBody(releaseBody(name), lowTrust, source);
}

int releaseSourceRank(const QString &name, const std::optional<QString> &source)
{
    return sourceRankOfBody(releaseBody(name), source);
}

int decodeBurdenRank(const QString &name)
{
    static const RX tenBit(QStringLiteral("10[-_. ]?bit|hi10|main10"), RX::CaseInsensitiveOption);
    if (matches(tenBit, name) || parseCodec(name) == QLatin1String("av1"))
        return 1;
    return 0;
}

bool isHdrRelease(const QString &name)
{
    return hdrOfBody(releaseBody(name));
}

int editionNameRank(const QString &name)
{
    return editionOfBody(releaseBody(name));
}

ReleaseReading readRelease(const QString &name, bool lowTrust, const std::optional<QString> &source)
{
    const QString body = releaseBody(name);
    ReleaseReading r;
    r.grade = gradeOfBody(body, lowTrust, source);
    r.sourceRank = sourceRankOfBody(body, source);
    r.decodeBurden = decodeBurdenRank(name);
    r.hdr = hdrOfBody(body);
    r.edition = editionOfBody(body);
    r.encoder = parseEncoder(name);
    r.codec = codecTerm(name);
    return r;
}

int runtimeFit(std::optional<qint64> durationSeconds, std::optional<qint64> runtimeMinutes)
{
    if (!durationSeconds || *durationSeconds <= 0 || !runtimeMinutes || *runtimeMinutes <= 0)
        return 1;
    const double d = double(*durationSeconds);
    const double r = double(*runtimeMinutes) * 60.0;
    if (d >= 1.05 * r && d - r >= 240)
        return 0;
    if (d <= 0.85 * r && r - d >= 300)
        return 2;
    return 1;
}

int runtimeFitRank(const QString &name, std::optional<qint64> durationSeconds,
                   std::optional<qint64> runtimeMinutes)
{
    const bool known = durationSeconds && *durationSeconds > 0 && runtimeMinutes && *runtimeMinutes > 0;
    return known ? runtimeFit(durationSeconds, runtimeMinutes) : editionNameRank(name);
}

std::optional<QString> parseEncoder(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const RX pahe(QStringLiteral("(^|[^a-z0-9])pahe([^a-z0-9]|$)"), RX::CaseInsensitiveOption);
    static const RX galaxy(QStringLiteral("galaxyrg"), RX::CaseInsensitiveOption);
    static const RX yts(QStringLiteral("(^|[^a-z0-9])(yts|yify)([^a-z0-9]|$)"), RX::CaseInsensitiveOption);
    static const RX psa(QStringLiteral("(^|[^a-z0-9])psa([^a-z0-9]|$)"), RX::CaseInsensitiveOption);
    if (matches(pahe, trimmed))
        return QStringLiteral("Pahe");
    if (matches(galaxy, trimmed))
        return QStringLiteral("GalaxyRG");
    if (matches(yts, trimmed))
        return QStringLiteral("YTS");
    if (matches(psa, trimmed))
        return QStringLiteral("PSA");

    static const RX videoExtension(QStringLiteral("\\.(mkv|mp4|m4v|avi|webm|mov|ts|wmv|flv)$"),
                                   RX::CaseInsensitiveOption);
    static const RX trailingBrackets(QStringLiteral("(\\s*\\[[^\\]]*\\])+\\s*$"));
    static const RX group(QStringLiteral("-([A-Za-z][A-Za-z0-9]{1,19})$"));
    QString text = trimmed;
    text.remove(videoExtension);
    text.remove(trailingBrackets);
    const QRegularExpressionMatch m = group.match(text);
    if (!m.hasMatch() || releaseWords().contains(m.captured(1).toLower()))
        return std::nullopt;
    return m.captured(1);
}

// ---------------------------------------------------------------- terms

int compareRankTerms(const RankTerms &a, const RankTerms &b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int paheOrPsaTerm(const std::optional<QString> &encoder, std::optional<int> height)
{
    const bool favoured = encoder == QLatin1String("Pahe") || encoder == QLatin1String("PSA");
    return favoured && (!height || *height >= 700) ? 0 : 1;
}

int codecTerm(const QString &name)
{
    const std::optional<QString> codec = parseCodec(name);
    if (codec == QLatin1String("h264"))
        return 0;
    if (codec == QLatin1String("hevc"))
        return 1;
    if (codec == QLatin1String("av1"))
        return 3;
    return 2;
}

int encoderTerm(const std::optional<QString> &encoder)
{
    if (!encoder)
        return 4;
    if (*encoder == QLatin1String("Pahe"))
        return 0;
    if (*encoder == QLatin1String("GalaxyRG"))
        return 1;
    if (*encoder == QLatin1String("PSA"))
        return 2;
    if (*encoder == QLatin1String("YTS"))
        return 3;
    return 4;
}

RankTerms streamRankTerms(const StreamRankInput &in)
{
    const std::optional<int> height = streamHeight(in.resolution, in.name);
    const ReleaseReading r = readRelease(in.name, in.lowTrust, in.source);
    return RankTerms{
        r.grade,
        1,
        r.decodeBurden,
        paheOrPsaTerm(r.encoder, height),
        r.sourceRank,
        bitrateTier(in.bitrateKbps, in.sizeBytes, in.durationSeconds),
        streamHeightTier(height),
        r.codec,
        (in.isHdr || r.hdr) ? 1 : 0,
        encoderTerm(r.encoder),
        r.edition,
        in.hasSubtitles ? 0 : 1,
        in.sizeBytes,
        in.index,
    };
}

QList<StreamCandidate> rankedCandidates(const QList<StreamCandidate> &candidates)
{
    QList<std::pair<StreamCandidate, RankTerms>> ranked;
    ranked.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const StreamCandidate &c = candidates[i];
        StreamRankInput in;
        in.durationSeconds = c.durationSeconds;
        in.hasSubtitles = c.hasSubtitles;
        in.index = i;
        in.isHdr = c.isHdr;
        in.name = c.name;
        in.resolution = c.resolution;
        in.sizeBytes = c.sizeBytes;
        in.bitrateKbps = c.videoBitrateKbps;
        ranked.append({c, streamRankTerms(in)});
    }
    sortByRankTerms(ranked);
    return sevenTwentyFirst<StreamCandidate>(ranked, [](const StreamCandidate &c) {
        return streamHeight(c.resolution, c.name);
    });
}

} // namespace qv
