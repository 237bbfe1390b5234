#include "download_file.h"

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
    if (!file.languages.isEmpty()) {
        d.audioLanguage = file.languages.first();
        d.audioShort = d.audioLanguage->left(2).toUpper();
    }
    const QString source = file.source.value_or(QString());
    d.lowTrust = source.toUpper() == QLatin1String("LOW");
    const QString lowerSource = source.toLower();
    const QString lowerName = file.fileName.toLower();
    const QString lowerEncoder = file.encoderName.value_or(QString()).toLower();
    if (lowerSource.contains(QLatin1String("bluray")) || lowerSource.contains(QLatin1String("blueray")))
        d.tags.append(QStringLiteral("BluRay"));
    if (d.forTv)
        d.tags.append(QStringLiteral("For TV"));
    for (const char *codec : {"x264", "x265"})
        if (lowerName.contains(QLatin1String(codec)) || lowerEncoder.contains(QLatin1String(codec)))
            d.tags.append(QString::fromLatin1(codec));
    if (d.engSubtitle)
        d.tags.append(QStringLiteral("Subtitle"));
    return d;
}

bool DownloadFile::deliverable() const
{
    return (channelId && messageId) || (telegramUrl && !telegramUrl->isEmpty());
}

QString DownloadFile::sizeLabel() const
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(sizeBytes);
    int step = 0;
    while (value >= 1024 && step < 4) {
        value /= 1024;
        ++step;
    }
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[step]);
}

std::optional<int> DownloadFile::height() const
{
    if (auto h = resolutionHeight(resolutionLabel))
        return h;
    return resolutionHeight(parseResolution(fileName));
}

namespace {

int downloadHeightTier(std::optional<int> h)
{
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
    std::optional<int> height = resolutionHeight(file.resolutionLabel);
    if (!height)
        height = r.nameHeight;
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
    for (qsizetype i = 0; i < files.size(); ++i)
        ranked.append({files[i], downloadRankTerms(files[i], i, runtimeMinutes)});
    sortByRankTerms(ranked);
    QList<DownloadFile> out;
    out.reserve(ranked.size());
    for (auto &entry : ranked)
        out.append(std::move(entry.first));
    return out;
}

} // namespace qv
