#pragma once
// The service's subtitle catalogue as the download sheet uses it: the library
// subtitles of a title (film tracks, or tracks per episode), the extra ones
// found in releases and on OpenSubtitles, one subtitle fetched as WebVTT, and
// a subtitle saved as a ".vtt" file beside the downloads.
#include "app_export.h"
#include "catalogue_subs.h"

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

struct QV_APP_EXPORT SubtitleEpisode {
    int season = 0;
    int episode = 0;
    QList<CatalogueSubTrack> tracks; // never empty, in catalogue order
};

struct QV_APP_EXPORT SubtitleListing {
    QList<CatalogueSubTrack> movie;
    QList<SubtitleEpisode> episodes;

    // The distinct seasons of `episodes`, ascending.
    QList<int> seasons() const;
    // "S01E02" -> that episode's tracks; a later episode with the same label wins.
    QMap<QString, QList<CatalogueSubTrack>> byEpisodeLabel() const;

    // Reads the listing answer; nothing when it is not an object or a member
    // has the wrong type.
    static std::optional<SubtitleListing> fromJson(const QJsonValue &json);
};

// One extra subtitle from a release or from OpenSubtitles.
struct QV_APP_EXPORT CatalogSubtitle {
    QString key;
    QString source; // "release" or "opensubtitles"
    QString language;
    QString label;
    std::optional<QString> release;
    bool hearingImpaired = false;
    bool machineTranslated = false;
    bool forced = false;
    std::optional<QString> resolution;

    bool fromRelease() const { return source == u"release"; }
    // Nothing for anything but an object with a non-empty "key", a text
    // "language" and a known "source".
    static std::optional<CatalogSubtitle> fromJson(const QJsonValue &json);
};

enum class SubtitleFetchFailure { unavailable, extracting, dailyLimit, extractLimit, signedOut };

struct QV_APP_EXPORT SubtitleFetch {
    std::optional<QString> vtt;
    std::optional<SubtitleFetchFailure> failure;
};

// The result of saving one subtitle: exactly one of the two is set.
struct QV_APP_EXPORT SubtitleSaveResult {
    std::optional<SubtitleFetchFailure> failure;
    std::optional<QString> path;
};

class QV_APP_EXPORT SubtitleDownloadApi {
public:
    // GET "/api/subtitles/<id>"; nothing when the listing could not be had.
    static QCoro::Task<std::optional<SubtitleListing>> list(qint64 contentId);
    // GET "/api/subtitles/<id>/file" with "path", "format"=vtt and, when given, "lang".
    static QCoro::Task<SubtitleFetch> fetchVtt(qint64 contentId, QString path, std::optional<QString> lang = {});
    // The release rows, then the OpenSubtitles rows; never fails.
    static QCoro::Task<QList<CatalogSubtitle>> more(qint64 contentId);

    // How a file answer reads (status 0 or 2xx: `body` is the answer).
    static SubtitleFetch readFetchAnswer(int status, const QByteArray &body, const QString &errorMessage);
};

// A language group of extra subtitles.
struct QV_APP_EXPORT MoreSubtitleGroup {
    QString language;
    QString name;
    QList<CatalogSubtitle> rows;
};

// English first, "Unknown language" last, the rest by name.
QV_APP_EXPORT QList<MoreSubtitleGroup> groupMoreSubtitles(const QList<CatalogSubtitle> &rows);
QV_APP_EXPORT QString moreSubtitlesLanguageKey(const QString &language);
QV_APP_EXPORT QString subtitleSaveKey(const QString &trackKey, const std::optional<QString> &episodeLabel);
QV_APP_EXPORT QString moreSubtitleTitle(const CatalogSubtitle &subtitle);
QV_APP_EXPORT std::optional<QString> moreSubtitleDetail(const CatalogSubtitle &subtitle);

// The file name a subtitle is saved under (before any clash is resolved).
QV_APP_EXPORT QString subtitleFileName(const std::optional<QString> &stem, const QString &title,
                                       const std::optional<QString> &episodeLabel, const QString &language);

// Fetches the subtitle and writes it into the download folder (the series
// folder for an episode). A name already holding other bytes is kept and the
// subtitle goes to "<stem>.<lang>.2.vtt" (then .3, ...); the same bytes again
// write nothing new. Never throws.
QV_APP_EXPORT QCoro::Task<SubtitleSaveResult> saveCatalogueSubtitle(qint64 contentId,
                                                                    std::optional<QString> episodeLabel,
                                                                    std::optional<QString> lang, bool isEpisode,
                                                                    QString title, CatalogueSubTrack track);

} // namespace qv
