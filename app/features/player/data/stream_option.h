#pragma once
// StreamOption: one playable file of a title as the player offers it (one of a
// film's ranked files, or the playing episode in one release of its season),
// with the labels the quality panel prints and the readers of resolution,
// codec and container from file names and labels.
#include "app_export.h"
#include "content_records.h"
#include "language_codes.h"
#include "stream_records.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qv {

struct QV_APP_EXPORT StreamOption {
    qint64 channelId = 0;
    qint64 messageId = 0;
    QString name;
    // 0 or less: unknown.
    qint64 sizeBytes = 0;
    std::optional<QString> resolutionLabel;
    std::optional<qint64> bitrateKbps;
    // The season variant's label and key, for episode options.
    std::optional<QString> label;
    std::optional<QString> seasonKey;
    // Canonical codes in order of discovery, each once.
    QStringList audioLanguages;
    AudioTags audioTags;

    static StreamOption fromEpisode(const StreamEpisode &episode, const SeasonVariant &variant);
    static StreamOption fromFile(const ApiFile &file);
    static StreamOption fromCandidate(const StreamCandidate &candidate);

    // "<channelId>:<messageId>"
    QString fileKey() const { return streamFileKey(channelId, messageId); }
    // The stored label, else read from the name, else from the label.
    std::optional<QString> resolution() const;
    // Language names joined " · ", else "Dual audio"/"Multi audio"; none when
    // there is nothing to say. Without languages only the tags speak.
    std::optional<QString> audioLine(bool withLanguages) const;
    // "HEVC · MKV" and the like; none when neither is known.
    std::optional<QString> codecLabel() const;
    // The release group.
    std::optional<QString> encoder() const;
    std::optional<QString> bitrateLabel() const;
    // "700 MB", "1.5 GB"; empty when the size is unknown.
    QString sizeLabel() const;

    bool operator==(const StreamOption &other) const = default;
};

// The options of one height; label "<height>P", none for unknown heights.
struct QV_APP_EXPORT ResolutionGroup {
    std::optional<QString> label;
    QList<StreamOption> options;

    bool operator==(const ResolutionGroup &other) const = default;
};

// A player audio track as the tracks panel sees it.
struct AudioTrackInfo {
    QString id;
    std::optional<QString> language;
};

// One row of the tracks panel's audio languages.
struct QV_APP_EXPORT AudioChoice {
    QString code;
    bool inCurrentFile = false;
    QString label;
    // The file to switch to for this language (rows not in the current file).
    std::optional<StreamOption> option;
    // The player's track that carries it (rows in the current file).
    std::optional<QString> trackId;

    bool operator==(const AudioChoice &other) const = default;
};

// "720p", "1080p", "2160p", ... or none. Any "720" in the text means 720p;
// "4k" and "uhd" count as words only, and an explicit "1080p" beats them.
QV_APP_EXPORT std::optional<QString> parseResolution(const std::optional<QString> &text);
// Height in pixels: 2160 for a "4k" or "uhd" word (the height of an explicit
// "<height>p" word beside it wins), else the first run of 3 to 5 digits.
QV_APP_EXPORT std::optional<int> resolutionHeight(const std::optional<QString> &text);
// "h264", "hevc", "av1" or none.
QV_APP_EXPORT std::optional<QString> parseCodec(const std::optional<QString> &text);
// "mkv", "mp4", "m4v" or none, from the name's extension.
QV_APP_EXPORT std::optional<QString> parseContainer(const std::optional<QString> &name);
QV_APP_EXPORT std::optional<QString> containerName(const std::optional<QString> &container);
// "999 kbps", "4.5 Mbps", "12 Mbps"; none for unknown or 0.
QV_APP_EXPORT std::optional<QString> formatBitrate(std::optional<qint64> kbps);
// "700 MB", "1.5 GB", "15 GB"; none below 1 byte.
QV_APP_EXPORT std::optional<QString> formatSize(std::optional<qint64> bytes);

// Groups by height, highest first, unknown last; options keep their order.
QV_APP_EXPORT QList<ResolutionGroup> groupByResolution(const QList<StreamOption> &options);
// Whether the options' audio lines differ.
QV_APP_EXPORT bool rungAudioDiffers(const QList<StreamOption> &options, bool withLanguages);
// More than one language: worth drawing language rows.
QV_APP_EXPORT bool audioLanguagesWorthDrawing(const QStringList &languages);
// Audio-language rows: the languages of the playing file (with their tracks),
// then those other options offer (with the option to switch to).
QV_APP_EXPORT QList<AudioChoice> audioChoices(const QList<StreamOption> &options,
                                              const std::optional<StreamOption> &current,
                                              const QList<AudioTrackInfo> &tracks);
// The preferred code when one of `codes`, else "eng".
QV_APP_EXPORT QString seededAudioLanguage(const std::optional<QString> &preferred,
                                          const QStringList &codes);

} // namespace qv
