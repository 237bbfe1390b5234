/*
 * Asks the server for a title's subtitles and turns the answers into rows, grouped and labelled
 * for display, or into a WebVTT file on disk. The parsers skip entries they cannot use, and the
 * network calls catch exceptions, so callers receive an empty value or a failure code.
 * saveCatalogueSubtitle joins the parts: fetchVtt gets the text and has readFetchAnswer classify
 * it, DownloadLocation supplies the folder, and writeSubtitleFile finds a free name and writes the
 * bytes.
 */
#include "subtitle_download_api.h"

#include "api_client.h"
#include "api_exception.h"
#include "download_api.h"
#include "download_location.h"
#include "download_manager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// Reads one track array leniently; throws when a member has the wrong type.
QList<CatalogueSubTrack> subtitleTracksOf(const QJsonValue &value)
{
    QList<CatalogueSubTrack> tracks;
    // A missing or non-array member counts as no tracks, not as an error.
    if (!value.isArray())
        return tracks;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const QJsonValue key = o.value(QStringLiteral("key"));
        // The key is what fetchVtt later sends as the path, so an entry without one could not be
        // fetched and is skipped.
        if (!key.isString() || key.toString().isEmpty())
            continue;
        const QJsonValue language = o.value(QStringLiteral("language"));
        const QJsonValue label = o.value(QStringLiteral("label"));
        // Only an absent member counts as none. JSON null is not undefined, so it throws just as a
        // number does, and SubtitleListing::fromJson then gives up the whole listing.
        const auto textOrNone = [](const QJsonValue &v) -> std::optional<QString> {
            if (v.isUndefined())
                return std::nullopt;
            if (!v.isString())
                throw std::runtime_error("subtitle track member of the wrong type");
            return v.toString();
        };
        const std::optional<QString> lang = textOrNone(language);
        const std::optional<QString> name = textOrNone(label);
        CatalogueSubTrack track;
        track.key = key.toString();
        // The label falls back to the language, and the language to "und": {"key": "a",
        // "language": "fre"} is labelled "fre", while a key alone gives "und" for both.
        track.language = lang.value_or(QStringLiteral("und"));
        track.label = name ? *name : lang.value_or(QStringLiteral("und"));
        tracks.append(track);
    }
    return tracks;
}

// Rows that CatalogSubtitle::fromJson refuses are dropped one by one; an answer of another shape
// gives an empty list.
QList<CatalogSubtitle> catalogRowsOf(const QJsonValue &answer)
{
    QList<CatalogSubtitle> rows;
    if (!answer.isObject())
        return rows;
    const QJsonValue list = answer.toObject().value(QStringLiteral("rows"));
    if (!list.isArray())
        return rows;
    for (const QJsonValue &element : list.toArray()) {
        if (auto row = CatalogSubtitle::fromJson(element))
            rows.append(*row);
    }
    return rows;
}

// Errors are caught per request, so when one source fails, more() still returns the rows of the
// other. The path is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<QList<CatalogSubtitle>> fetchCatalogRows(QString path)
{
    try {
        auto get = ApiClient::instance().getJson(path);
        const QJsonValue answer = co_await get;
        co_return catalogRowsOf(answer);
    } catch (...) {
        co_return QList<CatalogSubtitle>{};
    }
}

bool subtitleFileHolds(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Comparing sizes first avoids reading a file that cannot match.
    return f.size() == bytes.size() && f.readAll() == bytes;
}

// Writes through a temporary file renamed into place; the name is one that
// is free, or already holds exactly these bytes.
std::optional<QString> writeSubtitleFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    // The suffix is cut off so that a number can go before it.
    QString base = name;
    if (base.endsWith(QStringLiteral(".vtt")))
        base.chop(4);
    // If "Film.eng.vtt" holds other text, "Film.eng.2.vtt" is tried next, and so on up to 999,
    // after which nothing is written. Saving the same subtitle again returns the existing path
    // instead of adding a numbered copy.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? name : base + QStringLiteral(".%1.vtt").arg(n);
        const QString path = QDir(folder).filePath(candidate);
        if (QFile::exists(path)) {
            if (subtitleFileHolds(path, bytes))
                return path;
            continue;
        }
        // QSaveFile discards its temporary file when destroyed without a commit, so a failed or
        // short write leaves no partial subtitle under the final name.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return std::nullopt;
        if (out.write(bytes) != bytes.size())
            return std::nullopt;
        if (!out.commit())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

} // namespace

QList<int> SubtitleListing::seasons() const
{
    QSet<int> set;
    for (const SubtitleEpisode &e : episodes)
        set.insert(e.season);
    // QSet removes repeated seasons but has no defined order, hence the sort.
    QList<int> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

QMap<QString, QList<CatalogueSubTrack>> SubtitleListing::byEpisodeLabel() const
{
    QMap<QString, QList<CatalogueSubTrack>> out;
    // insert replaces an existing value, so if a season and episode occur twice, the tracks of the
    // later entry win.
    for (const SubtitleEpisode &e : episodes)
        out.insert(episodeLabelFor(e.season, e.episode), e.tracks);
    return out;
}

std::optional<SubtitleListing> SubtitleListing::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    SubtitleListing listing;
    // One try covers episodes and movie together: a wrongly typed track member in either gives no
    // listing at all, whereas entries skipped by the checks cost only themselves.
    try {
        const QJsonValue episodes = o.value(QStringLiteral("episodes"));
        if (episodes.isArray()) {
            for (const QJsonValue &element : episodes.toArray()) {
                if (!element.isObject())
                    continue;
                const QJsonObject e = element.toObject();
                const QJsonValue season = e.value(QStringLiteral("season"));
                const QJsonValue episode = e.value(QStringLiteral("episode"));
                if (!season.isDouble() || !episode.isDouble())
                    continue;
                SubtitleEpisode item;
                // JSON numbers are doubles; the cast drops any fraction.
                item.season = int(season.toDouble());
                item.episode = int(episode.toDouble());
                item.tracks = orderCatalogueSubs(subtitleTracksOf(e.value(QStringLiteral("tracks"))));
                // Episodes without a usable track are left out, so seasons() never offers a season
                // that has nothing to fetch.
                if (!item.tracks.isEmpty())
                    listing.episodes.append(item);
            }
        }
        listing.movie = orderCatalogueSubs(subtitleTracksOf(o.value(QStringLiteral("movie"))));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return listing;
}

std::optional<CatalogSubtitle> CatalogSubtitle::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue key = o.value(QStringLiteral("key"));
    const QJsonValue language = o.value(QStringLiteral("language"));
    const QJsonValue source = o.value(QStringLiteral("source"));
    if (!key.isString() || key.toString().isEmpty() || !language.isString())
        return std::nullopt;
    // toString gives an empty string for a missing or non-string source, so those rows are refused
    // here too.
    if (source.toString() != u"release" && source.toString() != u"opensubtitles")
        return std::nullopt;
    CatalogSubtitle row;
    row.key = key.toString();
    row.source = source.toString();
    row.language = language.toString();
    const QJsonValue label = o.value(QStringLiteral("label"));
    row.label = label.isString() ? label.toString() : row.language;
    // A blank release name stays unset, which lets moreSubtitleDetail fall back to the resolution.
    const QString release = o.value(QStringLiteral("release")).toString().trimmed();
    if (!release.isEmpty())
        row.release = release;
    // Only a JSON true sets these flags; a missing member, 1 or the string "true" leaves them
    // false.
    row.hearingImpaired = o.value(QStringLiteral("hearingImpaired")) == QJsonValue(true);
    row.machineTranslated = o.value(QStringLiteral("machineTranslated")) == QJsonValue(true);
    row.forced = o.value(QStringLiteral("forced")) == QJsonValue(true);
    const QJsonValue resolution = o.value(QStringLiteral("resolution"));
    if (resolution.isString())
        row.resolution = resolution.toString();
    return row;
}

// None means that the request failed or the answer could not be read. A valid object without
// tracks gives an empty listing instead, so callers can tell the two apart.
QCoro::Task<std::optional<SubtitleListing>> SubtitleDownloadApi::list(qint64 contentId)
{
    try {
        auto get = ApiClient::instance().getJson(QStringLiteral("/api/subtitles/%1").arg(contentId));
        const QJsonValue answer = co_await get;
        co_return SubtitleListing::fromJson(answer);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Maps a status and body to either the text or one failure. fetchVtt passes 0 for an answer that
// arrived normally and -1 for an error that carries no status.
SubtitleFetch SubtitleDownloadApi::readFetchAnswer(int status, const QByteArray &body, const QString &errorMessage)
{
    if (status == 429) {
        // Both limits arrive as 429, and only the error message separates them; without
        // "extract_limit" it counts as the daily limit.
        if (errorMessage.contains(QStringLiteral("extract_limit")))
            return {std::nullopt, SubtitleFetchFailure::extractLimit};
        return {std::nullopt, SubtitleFetchFailure::dailyLimit};
    }
    if (status == 401)
        return {std::nullopt, SubtitleFetchFailure::signedOut};
    // 0 must get past this test so that the body is examined, while -1 lies outside 200 to 299 and
    // ends here as unavailable.
    if (status != 0 && (status < 200 || status > 299))
        return {std::nullopt, SubtitleFetchFailure::unavailable};
    const QString text = QString::fromUtf8(body);
    // Whitespace before the WEBVTT signature is tolerated for the test only; the returned text
    // still contains it.
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (QStringView(text).mid(i).startsWith(QStringLiteral("WEBVTT")))
        return {text, std::nullopt};
    // A successful answer can be a status object instead of subtitles. It is recognised by its
    // quoted "state" member in the raw text, without parsing, and only after the WEBVTT test, so a
    // subtitle containing that word is still accepted.
    if (text.contains(QStringLiteral("\"state\"")))
        return {std::nullopt, SubtitleFetchFailure::extracting};
    return {std::nullopt, SubtitleFetchFailure::unavailable};
}

QCoro::Task<SubtitleFetch> SubtitleDownloadApi::fetchVtt(qint64 contentId, QString path, std::optional<QString> lang)
{
    ApiQuery query{{QStringLiteral("path"), path}, {QStringLiteral("format"), QStringLiteral("vtt")}};
    // Without a language the parameter is left out altogether, not sent empty.
    if (lang)
        query.append({QStringLiteral("lang"), *lang});
    try {
        auto get = ApiClient::instance().getText(QStringLiteral("/api/subtitles/%1/file").arg(contentId), query);
        const QString body = co_await get;
        co_return readFetchAnswer(0, body.toUtf8(), {});
    } catch (const ApiException &e) {
        // An ApiException keeps its status and message, so limits and a lost sign-in stay
        // distinguishable; other exceptions become plain unavailable.
        co_return readFetchAnswer(e.status.value_or(-1), {}, e.message);
    } catch (...) {
        co_return SubtitleFetch{std::nullopt, SubtitleFetchFailure::unavailable};
    }
}

QCoro::Task<QList<CatalogSubtitle>> SubtitleDownloadApi::more(qint64 contentId)
{
    // Both asked at once.
    auto releases = fetchCatalogRows(QStringLiteral("/api/subtitles/%1/releases").arg(contentId));
    auto open = fetchCatalogRows(QStringLiteral("/api/subtitles/%1/opensubtitles").arg(contentId));
    // The await order fixes the row order: release rows come first, whichever request finishes
    // sooner. groupMoreSubtitles keeps that order within each language.
    QList<CatalogSubtitle> rows = co_await releases;
    const QList<CatalogSubtitle> openRows = co_await open;
    rows.append(openRows);
    co_return rows;
}

// Rows are collected under their language code in arrival order; only the groups are sorted
// afterwards.
QList<MoreSubtitleGroup> groupMoreSubtitles(const QList<CatalogSubtitle> &rows)
{
    QList<MoreSubtitleGroup> groups;
    for (const CatalogSubtitle &row : rows) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&row](const MoreSubtitleGroup &g) { return g.language == row.language; });
        if (it == groups.end()) {
            MoreSubtitleGroup g;
            g.language = row.language;
            g.name = row.language == u"und" ? QStringLiteral("Unknown language") : catalogueSubName(row.language);
            groups.append(g);
            it = groups.end() - 1;
        }
        it->rows.append(row);
    }
    // English ranks 0, unknown 2 and the rest 1, so "und", "ger", "eng" come out as "eng", "ger",
    // "und". Groups of equal rank are ordered by display name, not by code.
    const auto rank = [](const QString &code) { return code == u"eng" ? 0 : code == u"und" ? 2 : 1; };
    std::stable_sort(groups.begin(), groups.end(), [&rank](const MoreSubtitleGroup &a, const MoreSubtitleGroup &b) {
        const int ra = rank(a.language);
        const int rb = rank(b.language);
        if (ra != rb)
            return ra < rb;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return groups;
}

QString moreSubtitlesLanguageKey(const QString &language)
{
    return QStringLiteral("more-subs-") + language;
}

QString subtitleSaveKey(const QString &trackKey, const std::optional<QString> &episodeLabel)
{
    // Track "a1" without an episode gives "sub-save-title-a1". Passing both values to one arg call
    // means that a "%2" inside the label is not taken for a placeholder.
    return QStringLiteral("sub-save-%1-%2").arg(episodeLabel.value_or(QStringLiteral("title")), trackKey);
}

// A forced release subtitle for the hearing impaired reads "From our release · forced, SDH";
// without flags only the origin is shown.
QString moreSubtitleTitle(const CatalogSubtitle &subtitle)
{
    const QString origin = subtitle.fromRelease() ? QStringLiteral("From our release") : QStringLiteral("OpenSubtitles");
    QStringList flags;
    if (subtitle.forced)
        flags << QStringLiteral("forced");
    if (subtitle.hearingImpaired)
        flags << QStringLiteral("SDH");
    if (subtitle.machineTranslated)
        flags << QStringLiteral("machine translated");
    if (flags.isEmpty())
        return origin;
    return origin + QStringLiteral(" · ") + flags.join(QStringLiteral(", "));
}

std::optional<QString> moreSubtitleDetail(const CatalogSubtitle &subtitle)
{
    if (subtitle.release) {
        // Removes only a final video extension, so "Film.1080p.mkv" becomes "Film.1080p". The
        // match is case-sensitive, and a name ending in ".MKV" stays whole.
        static const QRegularExpression videoTail(QStringLiteral("\\.(mkv|mp4|avi)$"));
        QString name = *subtitle.release;
        name.remove(videoTail);
        return name;
    }
    return subtitle.resolution;
}

// Before sanitizing, stem "Film.2020" with "eng" gives "Film.2020.eng.vtt". The stem replaces
// title and episode label together; without it, "Show" and "E2" give "Show.E2.eng.vtt", and a
// blank title gives "subtitles.eng.vtt".
QString subtitleFileName(const std::optional<QString> &stem, const QString &title,
                         const std::optional<QString> &episodeLabel, const QString &language)
{
    QStringList parts;
    if (stem && !stem->isEmpty()) {
        parts << *stem;
    } else {
        const QString trimmed = title.trimmed();
        parts << (trimmed.isEmpty() ? QStringLiteral("subtitles") : trimmed);
        if (episodeLabel)
            parts << *episodeLabel;
    }
    parts << language << QStringLiteral("vtt");
    return DownloadLocation::sanitizeFileName(parts.join(u'.'));
}

// Parameters are taken by value because they are read again after the awaits. The result holds
// either a failure or the saved path.
QCoro::Task<SubtitleSaveResult> saveCatalogueSubtitle(qint64 contentId, std::optional<QString> episodeLabel,
                                                      std::optional<QString> lang, bool isEpisode, QString title,
                                                      CatalogueSubTrack track)
{
    const SubtitleSaveResult unavailable{SubtitleFetchFailure::unavailable, std::nullopt};
    try {
        auto fetch = SubtitleDownloadApi::fetchVtt(contentId, track.key, lang);
        const SubtitleFetch fetched = co_await fetch;
        // The text is fetched before any folder is resolved, so a limit or sign-in failure reaches
        // the caller as it is and leaves the disk untouched.
        if (!fetched.vtt)
            co_return SubtitleSaveResult{fetched.failure.value_or(SubtitleFetchFailure::unavailable), std::nullopt};
        DownloadLocation &location = DownloadLocation::instance();
        const QString folder = location.resolveFor(
            isEpisode, title.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(title));
        // Access is asked for first; if it is refused, the folder is not checked at all.
        if (!location.ensureAccess() || !DownloadLocation::folderReady(folder))
            co_return unavailable;
        auto stemTask = DownloadManager::localNameStem(contentId, episodeLabel);
        const std::optional<QString> stem = co_await stemTask;
        // The name uses the track's own language, while lang only shapes the request, so the two
        // may differ.
        const QString name = subtitleFileName(stem, title, episodeLabel, track.language);
        const std::optional<QString> path = writeSubtitleFile(folder, name, fetched.vtt->toUtf8());
        if (!path)
            co_return unavailable;
        co_return SubtitleSaveResult{std::nullopt, *path};
    } catch (...) {
        co_return unavailable;
    }
}

} // namespace qv
