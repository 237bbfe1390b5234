/*
 * Turns export files picked by the user into an import job on the server, and the server's answers
 * into something a panel can show. readImportFiles loads the files, LibraryImport::start posts
 * their bytes with the chosen options and the source's name, and get and latest read the job again
 * later. All three calls pass their answer through ImportJob::fromAnswer, and the panel's title,
 * detail and bar are worked out from the resulting job alone. One constant table describes the
 * sources, and stepRuns cuts its step texts into runs for display.
 */
#include "library_import.h"

#include "api_client.h"
#include "api_exception.h"
#include "content_api.h"
#include "json_read.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qv {

// Letterboxd leaves the switch by its break and shares the final return, so every path yields a
// name. Without a default label, a compiler that checks enum switches can point at an enumerator
// added later.
QString importSourceName(ImportSource source)
{
    switch (source) {
    case ImportSource::imdb:
        return QStringLiteral("imdb");
    case ImportSource::trakt:
        return QStringLiteral("trakt");
    case ImportSource::letterboxd:
        break;
    }
    return QStringLiteral("letterboxd");
}

// The inverse of importSourceName, found by searching the table, so a source without a table row
// is never found. The comparison is exact: "imdb" matches, while the label "IMDb" gives none.
std::optional<ImportSource> importSourceFromName(const QString &name)
{
    for (const ImportSourceConfig &c : importSources()) {
        if (importSourceName(c.source) == name)
            return c.source;
    }
    return std::nullopt;
}

// Built on the first call and kept for the rest of the program, so references to its rows stay
// valid after the call. importSourceFromName and importConfig both search it.
const std::array<ImportSourceConfig, 3> &importSources()
{
    // The values are matched to ImportSourceConfig by position, so a field added or moved there
    // must be added or moved in all three rows. Colours are written as alpha, red, green, blue;
    // the leading FF makes them opaque.
    static const std::array<ImportSourceConfig, 3> table = {{
        {ImportSource::letterboxd,
         QStringLiteral("Letterboxd"),
         QColor::fromRgba(0xFF00E054),
         QColor::fromRgba(0xFF14181C),
         {QStringLiteral("Open [letterboxd.com/settings/data](https://letterboxd.com/settings/data/) and choose "
                         "**Export your data**. (You can’t export from the app.)"),
          QStringLiteral("Attach the exported **.zip** file here.")},
         {QStringLiteral("zip")},
         1,
         QStringLiteral("Attach Letterboxd ZIP"),
         QStringLiteral("Choose the .zip file exported by Letterboxd."),
         QStringLiteral("Uses diary dates when Letterboxd provides them."),
         QStringLiteral("Keeps Letterboxd half-star scores; existing Quorvane reviews are never overwritten."),
         QStringLiteral("Imports film likes only — not likes on lists or reviews."),
         QStringLiteral("Posts to your public profile. Imported reviews are spoiler-marked.")},
        {ImportSource::imdb,
         QStringLiteral("IMDb"),
         QColor::fromRgba(0xFFF5C518),
         QColor::fromRgba(0xFF000000),
         {QStringLiteral("Sign in to [IMDb](https://www.imdb.com/)."),
          QStringLiteral("Open your [watchlist](https://www.imdb.com/list/watchlist) and click **Export**."),
          QStringLiteral("Open your [ratings](https://www.imdb.com/list/ratings) and click **Export**."),
          QStringLiteral("Attach the **.csv** files here — either one, or both.")},
         {QStringLiteral("csv")},
         2,
         QStringLiteral("Attach IMDb CSV"),
         QStringLiteral("IMDb exports .csv files — attach ratings.csv and/or WATCHLIST.csv."),
         QStringLiteral("IMDb has no watched export, so anything you rated counts as watched."),
         QStringLiteral("IMDb’s 1–10 scores carry over unchanged."),
         std::nullopt,
         std::nullopt},
        {ImportSource::trakt,
         QStringLiteral("Trakt"),
         QColor::fromRgba(0xFF9F42C6),
         QColor::fromRgba(0xFFFFFFFF),
         {QStringLiteral("Open [trakt.tv/settings/data](https://trakt.tv/settings/data) and request an **export**."),
          QStringLiteral("Trakt emails you a **.zip** when it’s ready (usually a minute or two)."),
          QStringLiteral("Attach that **.zip** here, exactly as it arrived.")},
         {QStringLiteral("zip")},
         1,
         QStringLiteral("Attach Trakt ZIP"),
         QStringLiteral("Choose the .zip export Trakt emailed you."),
         QStringLiteral("Your whole watched history, matched by IMDb id."),
         QStringLiteral("Trakt’s 1–10 scores carry over unchanged."),
         QStringLiteral("Your Trakt favorites become likes."),
         std::nullopt},
    }};
    return table;
}

const ImportSourceConfig &importConfig(ImportSource source)
{
    const auto &table = importSources();
    const auto it = std::find_if(table.begin(), table.end(), [source](const auto &c) { return c.source == source; });
    // A source without a row gets the first one, Letterboxd, so the returned reference is always
    // bound to a real row.
    return it != table.end() ? *it : table.front();
}

ImportOptions ImportOptions::copyWith(std::optional<bool> watched_, std::optional<bool> watchlist_,
                                      std::optional<bool> liked_, std::optional<bool> ratings_,
                                      std::optional<bool> reviews_) const
{
    // value_or looks at whether an argument was given, not at whether it is true. copyWith(false)
    // therefore turns watched off and leaves the other four as they are.
    return {watched_.value_or(watched), watchlist_.value_or(watchlist), liked_.value_or(liked),
            ratings_.value_or(ratings), reviews_.value_or(reviews)};
}

QByteArray ImportOptions::toJson() const
{
    // Written by hand: QJsonObject would sort the keys.
    const auto b = [](bool v) { return v ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); };
    // Keys and values are fixed ASCII words, so nothing needs escaping. The default options give
    // {"watched":true,"watchlist":true,"liked":true,"ratings":true,"reviews":false}.
    return "{\"watched\":" + b(watched) + ",\"watchlist\":" + b(watchlist) + ",\"liked\":" + b(liked)
           + ",\"ratings\":" + b(ratings) + ",\"reviews\":" + b(reviews) + "}";
}

// Lenient by design of its steps: a member of the wrong type keeps the default instead of failing
// the read. A value that is no object reads as an empty one and gives a queued job with zero
// counts.
ImportJob ImportJob::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    ImportJob job;
    const QJsonValue id = o.value(u"id");
    // The id may come as text or as a number; both end up as text, which get puts into its path.
    // Any other type leaves it empty.
    if (id.isString())
        job.id = id.toString();
    else if (id.isDouble())
        job.id = jsonTextForm(id);
    if (o.value(u"state").isString())
        job.state = o.value(u"state").toString();
    // A count that is missing or cannot be read becomes 0, which barFraction and the panel texts
    // can handle.
    const auto count = [&o](QStringView key) { return json::lenientInt(o, key).value_or(0); };
    job.totalItems = count(u"totalItems");
    job.processedItems = count(u"processedItems");
    job.importedItems = count(u"importedItems");
    job.addedNow = count(u"addedNow");
    job.pendingMatch = count(u"pendingMatch");
    job.unmatchedCount = count(u"unmatchedCount");
    // Left at none otherwise, so that panelDetail falls back to its own sentence.
    if (o.value(u"error").isString())
        job.error = o.value(u"error").toString();
    return job;
}

// toObject() of a non-object is empty, so a list, a text or null also ends in none here.
std::optional<ImportJob> ImportJob::fromAnswer(const QJsonValue &answer)
{
    const QJsonValue job = answer.toObject().value(u"job");
    if (!job.isObject())
        return std::nullopt;
    return fromJson(job);
}

QString ImportJob::panelTitle() const
{
    // The finished states are tested first: a failed job that still has items to match must read
    // as failed, not as importing.
    if (failed())
        return QStringLiteral("Import failed");
    if (done())
        return QStringLiteral("Import finished");
    if (pendingMatch != 0)
        return QStringLiteral("Importing…");
    // Reached only with nothing left to match, so a processing job is at its last stage. A queued
    // or unknown state gets the general title below.
    if (state == u"processing")
        return QStringLiteral("Finishing up…");
    return QStringLiteral("Importing…");
}

QString ImportJob::panelDetail() const
{
    if (failed())
        return error.value_or(QStringLiteral("Something went wrong. Try the export again."));
    if (done()) {
        // 120 imported and 3 unmatched items give "120 added · 3 unmatched"; with 0 unmatched the
        // second half is left out.
        QString out = QString::number(importedItems) + QStringLiteral(" added");
        if (unmatchedCount > 0)
            out += QStringLiteral(" · ") + QString::number(unmatchedCount) + QStringLiteral(" unmatched");
        return out;
    }
    // 40 of 200 processed with 35 added now gives "40 of 200 · 35 added so far".
    QString out = QString::number(processedItems) + QStringLiteral(" of ") + QString::number(totalItems);
    if (addedNow >= 1)
        out += QStringLiteral(" · ") + QString::number(addedNow) + QStringLiteral(" added so far");
    return out;
}

double ImportJob::barFraction() const
{
    // Guards the division below while the total is still unknown, and shows the same sliver as a
    // job that has just begun.
    if (totalItems <= 0)
        return 0.04;
    // With a total of 200, 5 processed items are 0.025 and are raised to 0.04, 50 give 0.25, and
    // 210 are cut to 1.
    return std::clamp(double(processedItems) / double(totalItems), 0.04, 1.0);
}

namespace LibraryImport {

QString contentTypeOf(const QString &fileName)
{
    return fileName.toLower().endsWith(QLatin1String(".csv")) ? QStringLiteral("text/csv")
                                                               : QStringLiteral("application/zip");
}

QCoro::Task<ImportJob> start(QList<ImportFile> files, ImportOptions options, ImportSource source)
{
    QList<UploadFile> parts;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const ImportFile &f = files.at(i);
        // The first part is named "file" without a number and the following ones count from 2:
        // "file", "file2", "file3".
        parts.append({i == 0 ? QStringLiteral("file") : QStringLiteral("file%1").arg(i + 1), f.name, f.bytes,
                      contentTypeOf(f.name)});
    }
    const ApiFields fields = {{QStringLiteral("options"), QString::fromUtf8(options.toJson())},
                              {QStringLiteral("source"), importSourceName(source)}};
    auto posting = api().postMultipart(kPath, fields, parts);
    const QJsonValue answer = co_await posting;
    const std::optional<ImportJob> job = ImportJob::fromAnswer(answer);
    // Without a job there is no id to follow, so this is an error here, whereas get and latest
    // answer none for the same shape.
    if (!job)
        throw ApiException(QStringLiteral("The server did not return the import job."), std::nullopt, std::nullopt,
                           ApiFailure::none);
    co_return *job;
}

QCoro::Task<std::optional<ImportJob>> get(QString jobId)
{
    // One path segment; an empty, "." or ".." id is refused unsent.
    auto reading = api().getJson(kPath + apiPathSegment(jobId), {},
                                 ApiRead{.retry = true, .fresh = true});
    co_return ImportJob::fromAnswer(co_await reading);
}

QCoro::Task<std::optional<ImportJob>> latest()
{
    auto reading = api().getJson(kPath + QStringLiteral("latest"), {}, ApiRead{.retry = true, .fresh = true});
    co_return ImportJob::fromAnswer(co_await reading);
}

} // namespace LibraryImport

// The outcome must be looked at before the files: when the second of two files fails to read, the
// first is already in the list. An empty path list is ok with no files.
ImportFileCheck readImportFilesNow(const QStringList &paths, qint64 maxBytes)
{
    ImportFileCheck check;
    // Sizes first, for every file, so that nothing is read when one is too large.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Set before the checks, so that each early return names the file that caused it.
        check.name = info.fileName();
        // A directory, or a file of zero bytes, counts as unreadable too.
        if (!info.isFile() || !info.isReadable() || info.size() <= 0) {
            check.outcome = ImportFileCheck::unreadable;
            return check;
        }
        if (info.size() > maxBytes) {
            check.outcome = ImportFileCheck::tooLarge;
            return check;
        }
    }
    for (const QString &path : paths) {
        QFile file(path);
        check.name = QFileInfo(path).fileName();
        if (!file.open(QIODevice::ReadOnly)) {
            check.outcome = ImportFileCheck::unreadable;
            return check;
        }
        // A file that grew since it was measured is still held to the limit.
        const qint64 expected = std::min(file.size(), maxBytes);
        // One byte more than measured is asked for; getting it shows that the file has grown. With
        // a limit of 100 and 10 measured bytes, 11 are requested. If all 11 arrive, the next read
        // asks for 90 more, so at most 101 bytes are ever held, just enough to tell that the limit
        // is passed.
        QByteArray bytes = file.read(expected + 1);
        if (bytes.size() > expected)
            bytes += file.read(maxBytes + 1 - bytes.size());
        if (bytes.size() > maxBytes) {
            check.outcome = ImportFileCheck::tooLarge;
            return check;
        }
        // Catches a file emptied since the first pass and a read that broke off, so that no
        // partial export is uploaded.
        if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
            check.outcome = ImportFileCheck::unreadable;
            return check;
        }
        check.files.append({std::move(bytes), check.name});
    }
    // The name is kept for failures only.
    check.name.clear();
    return check;
}

QCoro::Task<ImportFileCheck> readImportFiles(QStringList paths, qint64 maxBytes)
{
    // The lambda copies the paths and the limit, so the worker shares nothing with this coroutine
    // while it reads.
    auto reading = QtConcurrent::run([paths, maxBytes] { return readImportFilesNow(paths, maxBytes); });
    co_return co_await reading;
}

// "Attach the exported **.zip** file here." becomes plain "Attach the exported ", bold ".zip" and
// plain " file here.". Markup that doesn't match the pattern stays in the plain text as written.
QList<StepRun> stepRuns(const QString &step)
{
    // Groups 1 and 2 are a link's label and address, group 3 is bold text. The bold part is
    // matched lazily, so "**a** and **b**" gives two bold runs and not one long one. Only http and
    // https addresses make a link.
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]]+)\\]\\((https?://[^)\\s]+)\\)|\\*\\*(.+?)\\*\\*"));
    QList<StepRun> runs;
    qsizetype at = 0;
    auto it = pattern.globalMatch(step);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between two matches; skipped when they touch, so no empty run is made.
        if (m.capturedStart() > at)
            runs.append({StepRun::plain, step.mid(at, m.capturedStart() - at), {}});
        // A group that took no part in the match starts at -1, which tells a bold match from a
        // link.
        if (m.capturedStart(1) >= 0)
            runs.append({StepRun::link, m.captured(1), m.captured(2)});
        else
            runs.append({StepRun::bold, m.captured(3), {}});
        at = m.capturedEnd();
    }
    // The rest after the last match, or the whole step when it has no markup. An empty step gives
    // no runs.
    if (at < step.size())
        runs.append({StepRun::plain, step.mid(at), {}});
    return runs;
}

} // namespace qv
