/*
 * Turns episodes, files and candidates into one common option record, then derives from such
 * records what a player shows: labels, resolution groups and audio rows. The builders fill the
 * fields once, and the label methods work the text out again on each call through the readers
 * further down. Those readers take optional text and answer with nothing when it is missing or
 * unreadable, so calls can be chained without checks. The list functions compare options by height
 * and by language code, which is why the codes are made canonical before they are stored or
 * matched.
 */
#include "stream_option.h"

#include "release_ranking.h"
#include "release_text.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cmath>
#include <map>

namespace qv {

namespace {

const QString kDot = QStringLiteral(" · ");

// Declared languages made canonical, then the codes the name's tags found.
QStringList mergeLanguages(const QStringList &declared, const AudioTags &tags)
{
    // Declared languages come first, so they lead the order in which audioChoices lists its rows.
    QStringList out = canonicalLanguages(declared);
    for (const QString &code : tags.codes)
        if (!out.contains(code))
            out.append(code);
    return out;
}

// Reads the number back out of the resolution text, so a stored "1080p" gives 1080 and a stored
// "4K" gives 2160, and differently written labels can share a group.
std::optional<int> heightOf(const StreamOption &option)
{
    return resolutionHeight(option.resolution());
}

} // namespace

// ---------------------------------------------------------------- building

StreamOption StreamOption::fromEpisode(const StreamEpisode &episode, const SeasonVariant &variant)
{
    const AudioTags fromLabel = parseAudioTags(variant.label, true);
    const AudioTags fromName = parseAudioTags(episode.name);
    StreamOption o;
    // Codes from the variant's label go ahead of those from the file name, and a code found in
    // both is kept once.
    o.audioLanguages = fromLabel.codes;
    for (const QString &code : fromName.codes)
        if (!o.audioLanguages.contains(code))
            o.audioLanguages.append(code);
    // The tags get the merged list too, so both fields agree. In the other two builders
    // audioTags.codes holds just what the name gave.
    o.audioTags.codes = o.audioLanguages;
    o.audioTags.dual = fromLabel.dual || fromName.dual;
    o.audioTags.dubbed = fromLabel.dubbed || fromName.dubbed;
    o.audioTags.multi = fromLabel.multi || fromName.multi;
    o.audioTags.subbed = fromLabel.subbed || fromName.subbed;
    // The label speaks before the file name here. Both texts have been tried after this, so the
    // fallbacks in resolution() find nothing more for an episode.
    o.resolutionLabel = parseResolution(variant.label);
    if (!o.resolutionLabel)
        o.resolutionLabel = parseResolution(episode.name);
    o.channelId = episode.channelId;
    o.messageId = episode.messageId;
    o.name = episode.name;
    o.sizeBytes = episode.sizeBytes;
    o.label = variant.label;
    o.seasonKey = variant.key;
    return o;
}

StreamOption StreamOption::fromFile(const ApiFile &file)
{
    StreamOption o;
    // A missing id becomes 0, so files without ids share the same fileKey.
    o.channelId = file.channelId.value_or(0);
    o.messageId = file.messageId.value_or(0);
    o.name = file.fileName;
    o.sizeBytes = file.fileSizeBytes;
    o.resolutionLabel = file.resolutionLabel;
    o.audioTags = parseAudioTags(file.fileName);
    o.audioLanguages = mergeLanguages(file.languages, o.audioTags);
    return o;
}

StreamOption StreamOption::fromCandidate(const StreamCandidate &candidate)
{
    StreamOption o;
    o.channelId = candidate.channelId;
    o.messageId = candidate.messageId;
    o.name = candidate.name;
    o.sizeBytes = candidate.sizeBytes;
    o.resolutionLabel = candidate.resolution;
    // The other two builders leave the bitrate unset, so their options start with no bitrateLabel.
    o.bitrateKbps = candidate.videoBitrateKbps;
    o.audioTags = parseAudioTags(candidate.name);
    o.audioLanguages = mergeLanguages(candidate.languages, o.audioTags);
    return o;
}

// ---------------------------------------------------------------- labels

std::optional<QString> StreamOption::resolution() const
{
    // Returned as stored, without being normalised; heightOf does the conversion to a number.
    if (resolutionLabel)
        return resolutionLabel;
    if (auto fromName = parseResolution(name))
        return fromName;
    return parseResolution(label);
}

std::optional<QString> StreamOption::audioLine(bool withLanguages) const
{
    // An empty list makes the summary rest on the tags alone.
    return audioSummary(withLanguages ? audioLanguages : QStringList(), audioTags);
}

std::optional<QString> StreamOption::codecLabel() const
{
    // The file name wins over the season label for the codec, while the container is read from the
    // name alone, as a label carries no file extension to rely on.
    std::optional<QString> codec = parseCodec(name);
    if (!codec)
        codec = parseCodec(label);
    QStringList parts;
    if (codec == QLatin1String("h264"))
        parts.append(QStringLiteral("H.264"));
    else if (codec == QLatin1String("hevc"))
        parts.append(QStringLiteral("HEVC"));
    else if (codec == QLatin1String("av1"))
        parts.append(QStringLiteral("AV1"));
    if (auto container = containerName(parseContainer(name)))
        parts.append(*container);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kDot);
}

std::optional<QString> StreamOption::encoder() const
{
    return parseEncoder(name);
}

std::optional<QString> StreamOption::bitrateLabel() const
{
    return formatBitrate(bitrateKbps);
}

QString StreamOption::sizeLabel() const
{
    return formatSize(sizeBytes).value_or(QString());
}

// ---------------------------------------------------------------- readers

std::optional<QString> parseResolution(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const release_text::LoweredText t(*text);
    const int height = release_text::readName(t.view()).resolutionHeight;
    if (height <= 0)
        return std::nullopt;
    return QString::number(height) + QLatin1Char('p');
}

// Uses a different reader from parseResolution, so the two can disagree on free text: by the rules
// in the header, "1234 720" is 720p there but 1234 here.
std::optional<int> resolutionHeight(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const release_text::LoweredText t(*text);
    return release_text::heightOfLowered(t.view());
}

std::optional<QString> parseCodec(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const release_text::LoweredText t(*text);
    switch (release_text::readName(t.view()).codecRank) {
    case 0:
        return QStringLiteral("h264");
    case 1:
        return QStringLiteral("hevc");
    case 3:
        return QStringLiteral("av1");
    // Any other rank, 2 included, is reported as no codec.
    default:
        return std::nullopt;
    }
}

std::optional<QString> parseContainer(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // Static, so the pattern is compiled once. The match is made on trimmed text because trailing
    // spaces would keep the extension from reaching the end: "Film.MKV " gives "mkv", while ".avi"
    // matches the pattern but fails the list below.
    static const QRegularExpression ext(QStringLiteral("\\.([a-z0-9]{2,4})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ext.match(name->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString e = m.captured(1).toLower();
    if (e == QLatin1String("mkv") || e == QLatin1String("mp4") || e == QLatin1String("m4v"))
        return e;
    return std::nullopt;
}

std::optional<QString> containerName(const std::optional<QString> &container)
{
    if (!container)
        return std::nullopt;
    return container->toUpper();
}

std::optional<QString> formatBitrate(std::optional<qint64> kbps)
{
    if (!kbps || *kbps <= 0)
        return std::nullopt;
    if (*kbps < 1000)
        return QString::number(*kbps) + QStringLiteral(" kbps");
    const double mbps = double(*kbps) / 1000.0;
    // The choice of decimals is made before rounding: 4500 prints "4.5 Mbps" and 12000 prints "12
    // Mbps", but 9960 is 9.96, still below 10, and prints "10.0 Mbps".
    return QString::number(mbps, 'f', mbps < 10 ? 1 : 0) + QStringLiteral(" Mbps");
}

std::optional<QString> formatSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes < 1)
        return std::nullopt;
    constexpr double mib = 1048576.0;
    constexpr qint64 gib = 1073741824;
    // Units are binary despite the MB and GB names: 734003200 bytes print as "700 MB". Rounding
    // reaches both ends of the range, so 500000 bytes print as "0 MB" and one byte less than a
    // full GB prints as "1024 MB".
    if (*bytes < gib)
        return QString::number(qint64(std::round(double(*bytes) / mib))) + QStringLiteral(" MB");
    const double g = double(*bytes) / double(gib);
    return QString::number(g, 'f', g < 10 ? 1 : 0) + QStringLiteral(" GB");
}

// ---------------------------------------------------------------- lists

QList<ResolutionGroup> groupByResolution(const QList<StreamOption> &options)
{
    // Highest first; unknown heights (-1) after every known one.
    std::map<int, QList<StreamOption>, std::greater<int>> byHeight;
    for (const StreamOption &option : options)
        byHeight[heightOf(option).value_or(-1)].append(option);
    QList<ResolutionGroup> groups;
    for (auto &[height, list] : byHeight) {
        ResolutionGroup g;
        // The -1 group keeps an empty label, which tells it apart from real heights.
        if (height >= 0)
            g.label = QString::number(height) + QLatin1Char('P');
        // The map is thrown away after this loop, so its lists can be moved out instead of copied.
        g.options = std::move(list);
        groups.append(std::move(g));
    }
    return groups;
}

bool rungAudioDiffers(const QList<StreamOption> &options, bool withLanguages)
{
    if (options.isEmpty())
        return false;
    // Comparing with the first is enough, since all are equal exactly when each equals the first.
    // An option without an audio line differs from one that has it.
    const std::optional<QString> first = options.first().audioLine(withLanguages);
    for (const StreamOption &option : options)
        if (option.audioLine(withLanguages) != first)
            return true;
    return false;
}

bool audioLanguagesWorthDrawing(const QStringList &languages)
{
    return languages.size() > 1;
}

namespace {

// Prefers an option in the wanted height, so that changing language keeps the picture size;
// otherwise the first one carrying the language is used. With a height of 1080 and matches at 720
// and 1080, the second is returned; with no height given, the first.
std::optional<StreamOption> optionForLanguage(const QList<StreamOption> &options,
                                              const QString &code, std::optional<int> height)
{
    const StreamOption *first = nullptr;
    for (const StreamOption &option : options) {
        if (!option.audioLanguages.contains(code))
            continue;
        if (height && heightOf(option) == height)
            return option;
        if (!first)
            first = &option;
    }
    if (first)
        return *first;
    return std::nullopt;
}

} // namespace

QList<AudioChoice> audioChoices(const QList<StreamOption> &options,
                                const std::optional<StreamOption> &current,
                                const QList<AudioTrackInfo> &tracks)
{
    QStringList inFile;
    QHash<QString, QString> trackFor;
    for (const AudioTrackInfo &track : tracks) {
        // These two ids are selections, not tracks with a language of their own.
        if (track.id == QLatin1String("auto") || track.id == QLatin1String("no"))
            continue;
        const std::optional<QString> code = canonicalLanguage(track.language);
        if (!code)
            continue;
        // The first track of a language supplies the id; a second one in the same language gets no
        // row.
        if (!inFile.contains(*code)) {
            inFile.append(*code);
            trackFor.insert(*code, track.id);
        }
    }
    // Languages the option claims but no track confirmed still count as in the file. Their rows
    // have inCurrentFile set and no trackId.
    if (current)
        for (const QString &code : current->audioLanguages)
            if (!inFile.contains(code))
                inFile.append(code);

    // Starting from the file's own languages puts their rows ahead of those that need a switch of
    // file.
    QStringList all = inFile;
    for (const StreamOption &option : options)
        for (const QString &code : option.audioLanguages)
            if (!all.contains(code))
                all.append(code);

    const std::optional<int> height = current ? heightOf(*current) : std::nullopt;
    QList<AudioChoice> rows;
    for (const QString &code : all) {
        AudioChoice row;
        row.code = code;
        row.label = languageName(code).value_or(code.toUpper());
        if (inFile.contains(code)) {
            row.inCurrentFile = true;
            if (trackFor.contains(code))
                row.trackId = trackFor.value(code);
        } else {
            // A code that is not in the file came from one of these options, so a match exists and
            // the check after it is a guard.
            row.option = optionForLanguage(options, code, height);
            if (!row.option)
                continue;
        }
        rows.append(std::move(row));
    }
    return rows;
}

QString seededAudioLanguage(const std::optional<QString> &preferred, const QStringList &codes)
{
    // The result need not be in the list: with no usable preference "eng" is returned even if
    // codes lacks it.
    if (preferred && codes.contains(*preferred))
        return *preferred;
    return QStringLiteral("eng");
}

} // namespace qv
