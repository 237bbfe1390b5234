/*
 * Builds a DownloadFile from the service's ApiFile, puts a title's files in download order and
 * words the badges of a file row. fromApiFile works out the trust flag, the audio language and the
 * tags once, and later steps read them from the struct. downloadFileValues and
 * downloadFileFromValues are a pair that carries a file through a QVariantMap, so a key renamed in
 * one must be renamed in the other. For the order, rankedForDownload has downloadRankTerms turn
 * each file into a row of terms and sorts by those rows.
 */
#include "download_file.h"

#include "format.h"
#include "stream_option.h"

namespace qv {

DownloadFile DownloadFile::fromApiFile(const ApiFile &file, const std::optional<QString> &telegramUrl)
{
    DownloadFile d;
    d.telegramUrl = telegramUrl;
    d.id = file.id;
    d.fileName = file.fileName;
    d.resolutionLabel = file.resolutionLabel;
    d.sizeBytes = file.fileSizeBytes;
    d.engSubtitle = file.engSubtitle;
    d.isHdr = file.isHdr;
    d.forTv = file.forTv;
    d.source = file.source;
    d.channelId = file.channelId;
    d.messageId = file.messageId;
    d.duration = file.duration;
    // Without a language both audio fields stay unset. The short form is cut from the text rather
    // than looked up, so "English" gives "EN".
    if (!file.languages.isEmpty()) {
        d.audioLanguage = file.languages.first();
        d.audioShort = d.audioLanguage->left(2).toUpper();
    }
    const QString source = file.source.value_or(QString());
    d.lowTrust = source.toUpper() == QLatin1String("LOW");
    const QString lowerSource = source.toLower();
    const QString lowerName = file.fileName.toLower();
    const QString lowerEncoder = file.encoderName.value_or(QString()).toLower();
    // The source is compared in lower case and in both spellings, so "BLURAY" and "BlueRay" lead
    // to the same badge.
    if (lowerSource.contains(QLatin1String("bluray")) || lowerSource.contains(QLatin1String("blueray")))
        d.tags.append(QStringLiteral("BluRay"));
    if (d.forTv)
        d.tags.append(QStringLiteral("For TV"));
    // A codec found in the name, in the encoder field or in both adds its tag once. The two codecs
    // are tested separately, so a file can carry both tags. codecLabel looks for these exact
    // spellings.
    for (const char *codec : {"x264", "x265"})
        if (lowerName.contains(QLatin1String(codec)) || lowerEncoder.contains(QLatin1String(codec)))
            d.tags.append(QString::fromLatin1(codec));
    if (d.engSubtitle)
        d.tags.append(QStringLiteral("Subtitle"));
    return d;
}

bool DownloadFile::deliverable() const
{
    // One service id without the other is not enough; then only a non-empty link makes the file
    // deliverable.
    return (channelId && messageId) || (telegramUrl && !telegramUrl->isEmpty());
}

QString DownloadFile::sizeLabel() const
{
    return formatBytes(sizeBytes, 2);
}

QVariantMap downloadFileValues(const DownloadFile &file)
{
    QVariantMap m{{QStringLiteral("id"), file.id},
                  {QStringLiteral("fileName"), file.fileName},
                  {QStringLiteral("size"), file.sizeBytes},
                  {QStringLiteral("sizeLabel"), file.sizeLabel()},
                  {QStringLiteral("engSubtitle"), file.engSubtitle},
                  {QStringLiteral("isHdr"), file.isHdr},
                  {QStringLiteral("forTv"), file.forTv},
                  {QStringLiteral("lowTrust"), file.lowTrust},
                  {QStringLiteral("tags"), file.tags}};
    // A member without a value gets no key at all, and that absence is what downloadFileFromValues
    // reads back as none.
    const auto put = [&m](const char *key, const auto &value) {
        if (value)
            m.insert(QLatin1String(key), QVariant::fromValue(*value));
    };
    put("telegramUrl", file.telegramUrl);
    put("resolutionLabel", file.resolutionLabel);
    put("audioLanguage", file.audioLanguage);
    put("audioShort", file.audioShort);
    put("source", file.source);
    put("channelId", file.channelId);
    put("messageId", file.messageId);
    put("duration", file.duration);
    return m;
}

DownloadFile downloadFileFromValues(const QVariantMap &values)
{
    DownloadFile f;
    const auto text = [&values](const char *key) -> std::optional<QString> {
        const QVariant v = values.value(QLatin1String(key));
        return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    // A missing key, a null and a value that does not convert to a whole number all give none. For
    // id and size that none becomes 0 below.
    const auto number = [&values](const char *key) -> std::optional<qint64> {
        const QVariant v = values.value(QLatin1String(key));
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return v.isValid() && !v.isNull() && ok ? std::optional<qint64>(n) : std::nullopt;
    };
    f.telegramUrl = text("telegramUrl");
    f.id = number("id").value_or(0);
    f.fileName = values.value(QStringLiteral("fileName")).toString();
    f.resolutionLabel = text("resolutionLabel");
    f.sizeBytes = number("size").value_or(0);
    f.audioLanguage = text("audioLanguage");
    f.audioShort = text("audioShort");
    f.engSubtitle = values.value(QStringLiteral("engSubtitle")).toBool();
    f.isHdr = values.value(QStringLiteral("isHdr")).toBool();
    f.forTv = values.value(QStringLiteral("forTv")).toBool();
    f.lowTrust = values.value(QStringLiteral("lowTrust")).toBool();
    f.source = text("source");
    f.tags = values.value(QStringLiteral("tags")).toStringList();
    f.channelId = number("channelId");
    f.messageId = number("messageId");
    f.duration = number("duration");
    return f;
}

std::optional<int> DownloadFile::height() const
{
    // A label that yields no height does not end the search; the file name is parsed next.
    if (auto h = resolutionHeight(resolutionLabel))
        return h;
    return resolutionHeight(parseResolution(fileName));
}

namespace {

int downloadHeightTier(std::optional<int> h)
{
    // The tiers do not follow the height: 1080 gives 0, 720 gives 1, 2160 gives 2 and 480 gives 3.
    // An unknown height shares tier 4 with anything below 400.
    if (!h || *h < 400)
        return 4;
    if (*h < 700)
        return 3;
    if (*h < 1000)
        return 1;
    if (*h < 1440)
        return 0;
    return 2;
}

} // namespace

RankTerms downloadRankTerms(const DownloadFile &file, qint64 index,
                            std::optional<qint64> runtimeMinutes)
{
    const ReleaseReading r = readRelease(file.fileName, file.lowTrust, file.source);
    // The label's height wins over the one read from the name. The result feeds both paheOrPsaTerm
    // and the height tier, so the two terms cannot disagree about the file.
    std::optional<int> height = resolutionHeight(file.resolutionLabel);
    if (!height)
        height = r.nameHeight;
    // In the two-valued terms 0 stands for a file that is deliverable, has the English subtitle,
    // is not HDR or has both service ids. HDR counts when either the service's flag or the name
    // says so. The index closes the row, so two files alike in everything else still have
    // different terms.
    return RankTerms{
        file.deliverable() ? 0 : 1,
        r.grade,
        runtimeFit(file.duration, runtimeMinutes),
        paheOrPsaTerm(r.encoder, height),
        r.sourceRank,
        downloadHeightTier(height),
        r.codec,
        file.engSubtitle ? 0 : 1,
        (file.isHdr || r.hdr) ? 1 : 0,
        r.encoder,
        r.edition,
        (file.channelId && file.messageId) ? 0 : 1,
        file.sizeBytes,
        index,
    };
}

QList<DownloadFile> rankedForDownload(const QList<DownloadFile> &files,
                                      std::optional<qint64> runtimeMinutes)
{
    QList<std::pair<DownloadFile, RankTerms>> ranked;
    ranked.reserve(files.size());
    // The terms are worked out once per file, before the sort, and the index is the file's place
    // in the caller's list.
    for (qsizetype i = 0; i < files.size(); ++i)
        ranked.append({files[i], downloadRankTerms(files[i], i, runtimeMinutes)});
    sortByRankTerms(ranked);
    QList<DownloadFile> out;
    out.reserve(ranked.size());
    for (auto &entry : ranked)
        out.append(std::move(entry.first));
    return out;
}

std::optional<QString> sourceLabel(const DownloadFile &file)
{
    static const char *const sources[] = {"BluRay", "WEB-DL", "WEBRip", "HDRip"};
    const int rank = releaseSourceRank(file.fileName, file.source);
    // The rank is used as an index into the table above, so the table's order must follow the
    // numbering of releaseSourceRank. Any rank outside 0 to 3 has no label.
    if (rank < 0 || rank >= 4)
        return std::nullopt;
    return QString::fromLatin1(sources[rank]);
}

std::optional<QString> codecLabel(const DownloadFile &file)
{
    // Tags come first because they may rest on the encoder field, which the name does not show. A
    // file tagged with both codecs is labelled "x265".
    if (file.tags.contains(QStringLiteral("x265")))
        return QStringLiteral("x265");
    if (file.tags.contains(QStringLiteral("x264")))
        return QStringLiteral("x264");
    const std::optional<QString> codec = parseCodec(file.fileName);
    if (!codec)
        return std::nullopt;
    if (*codec == u"h264")
        return QStringLiteral("H.264");
    if (*codec == u"hevc")
        return QStringLiteral("HEVC");
    if (*codec == u"av1")
        return QStringLiteral("AV1");
    return std::nullopt;
}

std::optional<QString> runtimeLabel(const DownloadFile &file)
{
    if (!file.duration || *file.duration <= 0)
        return std::nullopt;
    // Adding 30 before the division rounds seconds to the nearest minute: 6690 becomes 6720 / 60 =
    // 112 minutes, while 6689 gives 111.
    const QString text = formatRuntime((*file.duration + 30) / 60);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isLongerCut(const DownloadFile &file, std::optional<int> runtimeMinutes)
{
    std::optional<qint64> runtime;
    if (runtimeMinutes)
        runtime = *runtimeMinutes;
    // Rank 0 of runtimeFitRank is the one that means a longer cut. An unknown runtime is passed on
    // as none, not as 0 minutes.
    return runtimeFitRank(file.fileName, file.duration, runtime) == 0;
}

} // namespace qv
