/*
 * Answers the import calls of the test service. A POST to the base path splits the multipart
 * upload, reads its CSV or ZIP files into rows and stores a queued job. Nothing runs in the
 * background: a GET with the job's id moves that job one step on, so a client has to keep polling
 * to reach "completed" or "failed". The last step matches the rows against the sample titles once
 * more and hands the marks and reviews to the account. Jobs, records and the chosen faults live in
 * one state per service, used under its mutex.
 */
#include "import_routes.h"

#include "me_routes.h"
#include "test_service.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <csv.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qvtest {

namespace {

// Used twice: a larger upload is answered with 413, a larger ZIP entry is skipped. A file of
// exactly this size still passes.
constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
// Ends with a slash; importRoute also takes the path without it, for the POST.
const QString kBase = QStringLiteral("/svc/api/imports/letterboxd/");

// One row of an export to be matched.
struct ImportRow {
    // Also the key looked up in the job's options and, apart from "ratings" and "reviews", the
    // name of the set the marks go to.
    QString kind;   // "watched", "watchlist", "liked", "ratings", "reviews"
    QString imdb;   // "tt..." or empty
    QString title;
    QString year;
    QString review;
    bool malformed = false;
    // The title cell, or the first cell when the table has no title column; it names the row among
    // the unmatched ones.
    QString firstCell;
};

// Goes from "queued" through "processing" to "completed", or ends in "failed". The rows stay as
// they are after the upload, and `processed` is the index of the next row to match.
struct Job {
    QString id;
    QString account;
    QString state = QStringLiteral("queued");
    QList<ImportRow> rows;
    QJsonObject options;
    QString source;
    // Set during the upload, which is still answered with a queued job; the client sees the reason
    // only on its first poll.
    std::optional<QString> failure; // the reason the first step fails with
    qint64 processed = 0;
    qint64 matched = 0; // among the processed rows
    int steps = 0;
    std::optional<QString> error;
    bool marksApplied = false;
};

// Everything below the mutex is read and written with it held. A job and its record are added
// together and share their id.
struct ImportState {
    std::mutex mutex;
    QList<std::shared_ptr<Job>> jobs;
    QList<ImportRecord> records;
    int nextId = 1;
    ImportFault fault = ImportFault::none;
    // Any value but `real` makes "latest" answer with a fixed reply instead of a stored job.
    ImportLatest latest = ImportLatest::real;
    int pollDelayMs = 0;
    QHash<QString, QJsonArray> reviews; // account -> imported reviews, newest first
    qint64 nextReviewId = 990001;
};

// The state belongs to the address of the service and is made on first use. The static mutex
// guards only the map; the state has its own.
std::shared_ptr<ImportState> importState(const TestService &service)
{
    static std::mutex mutex;
    static QHash<const TestService *, std::shared_ptr<ImportState>> states;
    std::lock_guard lock(mutex);
    auto &slot = states[&service];
    if (!slot)
        slot = std::make_shared<ImportState>();
    // Returned as a shared pointer, not a reference into the map, because adding another service
    // may move the map's slots.
    return slot;
}

// ---- the multipart body

struct FormPart {
    QString name;
    std::optional<QString> fileName;
    QByteArray bytes;
};

// The quoted value of a parameter, null when it is missing or its closing quote is.
QString dispositionValue(const QByteArray &header, const QByteArray &key)
{
    // The leading "; " keeps "name" from being found inside `filename="a.zip"`.
    const QByteArray needle = "; " + key + "=\"";
    const qsizetype at = header.indexOf(needle);
    if (at < 0)
        return {};
    const qsizetype start = at + needle.size();
    const qsizetype end = header.indexOf('"', start);
    return end < 0 ? QString() : QString::fromUtf8(header.mid(start, end - start));
}

// Tells `filename=""` from no filename at all, which dispositionValue alone can't: a part with an
// empty file name still counts as a file.
bool hasDisposition(const QByteArray &header, const QByteArray &key)
{
    return header.contains("; " + key + "=\"");
}

// Walks the body from delimiter to delimiter; `pos` stands just behind one at the start of each
// round. One broken part makes the whole form none.
std::optional<QList<FormPart>> readMultipart(const RecordedRequest &request)
{
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // 9 is the length of "boundary=". The rest of the header is taken as the boundary, so it has
    // to be the last parameter.
    QByteArray boundary = type.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    // The body must open with the delimiter; text before the first part is not accepted.
    if (!body.startsWith(delimiter))
        return std::nullopt;
    QList<FormPart> parts;
    qsizetype pos = delimiter.size();
    while (true) {
        // "--" right behind a delimiter closes the form; a line break means another part follows.
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        const QByteArray head = body.mid(pos, headEnd - pos);
        // The line break before a delimiter belongs to the delimiter, not to the file. Searching
        // from the first content byte also finds the end of an empty part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : head.split('\n')) {
            // Splitting at the line feed leaves a carriage return at the end, which this drops.
            const QByteArray l = line.trimmed();
            // Only the comparison is in lower case; the name and file name keep their spelling.
            if (l.toLower().startsWith("content-disposition:")) {
                part.name = dispositionValue(l, "name");
                if (hasDisposition(l, "filename"))
                    part.fileName = dispositionValue(l, "filename");
            }
        }
        part.bytes = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skips the 2 bytes of the line break and the delimiter itself.
        pos = next + 2 + delimiter.size();
    }
}

// ---- text and tables

// UTF-8 (a BOM dropped) or UTF-16 with its BOM; none for anything else.
std::optional<QString> decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                      QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes.mid(2));
        // An odd size, the 2 BOM bytes included, means half a UTF-16 unit is left over.
        if (decoder.hasError() || bytes.size() % 2 != 0)
            return std::nullopt;
        return text;
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    // UTF-16 without a BOM can pass as valid UTF-8, since "A" is then the bytes 41 00; the zero
    // bytes give it away.
    if (decoder.hasError() || body.contains('\0'))
        return std::nullopt;
    return text;
}

// Collects what libcsv reports: `field` comes once per cell and `row` at the end of a line. The
// callbacks are plain C functions, so the reader travels through the `void *`.
struct CsvReader {
    QList<QStringList> rows;
    QStringList current;
    static void field(void *data, size_t length, void *self)
    {
        // The length is passed on because a cell need not end with a zero byte.
        static_cast<CsvReader *>(self)->current.append(
            QString::fromUtf8(static_cast<const char *>(data), qsizetype(length)));
    }
    static void row(int, void *self)
    {
        auto *r = static_cast<CsvReader *>(self);
        r->rows.append(r->current);
        r->current.clear();
    }
};

// The rows of a CSV text, cells verbatim (libcsv, lenient quoting).
QList<QStringList> csvRows(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        return {};
    CsvReader reader;
    csv_parse(&parser, utf8.constData(), size_t(utf8.size()), &CsvReader::field, &CsvReader::row, &reader);
    // Delivers the last cell and row when the text does not end with a line break; without it that
    // row would be lost.
    csv_fini(&parser, &CsvReader::field, &CsvReader::row, &reader);
    csv_free(&parser);
    return reader.rows;
}

// Rows of a table with a header; a row whose cell count differs is malformed.
QList<ImportRow> tableRows(const QList<QStringList> &table, const QString &kind, const QString &imdbColumn,
                           const QString &titleColumn, const QString &yearColumn, const QString &reviewColumn)
{
    QList<ImportRow> out;
    if (table.isEmpty())
        return out;
    const QStringList header = table.first();
    // -1 stands for a column nobody asked for as well as for one the header lacks; either way the
    // field stays empty.
    const auto column = [&header](const QString &name) { return name.isEmpty() ? -1 : int(header.indexOf(name)); };
    const int imdb = column(imdbColumn), title = column(titleColumn), year = column(yearColumn),
              review = column(reviewColumn);
    for (qsizetype i = 1; i < table.size(); ++i) {
        const QStringList &cells = table.at(i);
        ImportRow row;
        row.kind = kind;
        // Filled before the cell count is checked, so a malformed row can be named too. `value`
        // gives an empty string when the row is too short.
        row.firstCell = cells.value(std::max(title, 0));
        // A malformed row is kept: it counts in the job's total and ends up among the unmatched
        // ones.
        if (cells.size() != header.size()) {
            row.malformed = true;
            out.append(row);
            continue;
        }
        // The equal cell counts checked above keep these indexes in range.
        row.imdb = imdb >= 0 ? cells.at(imdb) : QString();
        row.title = title >= 0 ? cells.at(title) : QString();
        row.year = year >= 0 ? cells.at(year) : QString();
        row.review = review >= 0 ? cells.at(review) : QString();
        out.append(row);
    }
    return out;
}

// What a reader function returns: the rows, or the text that becomes the job's error.
struct Read {
    QList<ImportRow> rows;
    std::optional<QString> failure;
};

Read readImdbCsv(const QString &name, const QByteArray &bytes)
{
    const std::optional<QString> text = decodeText(bytes);
    if (!text)
        return {{}, name + QStringLiteral(" is not UTF-8 or UTF-16 text. Export it from IMDb again.")};
    const QList<QStringList> table = csvRows(*text);
    // An empty table gives an empty header here and so fails the check below.
    const QStringList header = table.value(0);
    if (!header.contains(QStringLiteral("Const")) || !header.contains(QStringLiteral("Title")))
        return {{}, name + QStringLiteral(" is not an IMDb export.")};
    // Both IMDb exports carry "Const" and "Title"; the rating column decides which one this is.
    const QString kind = header.contains(QStringLiteral("Your Rating")) ? QStringLiteral("ratings")
                                                                          : QStringLiteral("watchlist");
    return {tableRows(table, kind, QStringLiteral("Const"), QStringLiteral("Title"), QStringLiteral("Year"), {}), {}};
}

// Every entry of a ZIP by name; none when it is not one.
std::optional<QHash<QString, QByteArray>> zipEntries(const QByteArray &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller, so they have to outlive the archive, which is closed
    // before this function returns.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        return std::nullopt;
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (!archive) {
        // Opening takes over the source only when it succeeds; after a failure it still has to be
        // freed here. On success zip_close frees it.
        zip_source_free(source);
        return std::nullopt;
    }
    QHash<QString, QByteArray> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The size is the unpacked one, so this check also bounds the buffer allocated below.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || stat.size > zip_uint64_t(kMaxFileBytes))
            continue;
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            continue;
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        // An entry that can't be read in full is left out, and the callers then treat it as absent
        // from the archive.
        if (n == zip_int64_t(stat.size))
            out.insert(QString::fromUtf8(stat.name), content);
    }
    zip_close(archive);
    return out;
}

Read readLetterboxdZip(const QString &name, const QByteArray &bytes)
{
    const auto entries = zipEntries(bytes);
    if (!entries)
        return {{}, name + QStringLiteral(" is not a ZIP archive. Attach the .zip Letterboxd exported.")};
    struct Part {
        const char *file;
        const char *kind;
    };
    // Paths must match exactly, from the root of the archive. The order here is also the order of
    // the job's rows.
    const Part parts[] = {{"watched.csv", "watched"}, {"watchlist.csv", "watchlist"}, {"likes/films.csv", "liked"},
                          {"ratings.csv", "ratings"}, {"reviews.csv", "reviews"}};
    Read read;
    // Tells an export with empty tables, which gives a job without rows, from a ZIP with none of
    // these files, which is a failure.
    bool any = false;
    for (const Part &p : parts) {
        const QString file = QString::fromLatin1(p.file);
        if (!entries->contains(file))
            continue;
        any = true;
        const std::optional<QString> text = decodeText(entries->value(file));
        // One undecodable table fails the whole ZIP; rows read from earlier tables are dropped.
        if (!text)
            return {{}, file + QStringLiteral(" in ") + name + QStringLiteral(" is not UTF-8 or UTF-16 text.")};
        // No IMDb column is given, so these rows can match by title and year only.
        read.rows += tableRows(csvRows(*text), QString::fromLatin1(p.kind), {}, QStringLiteral("Name"),
                               QStringLiteral("Year"), QStringLiteral("Review"));
    }
    if (!any)
        return {{}, name + QStringLiteral(" holds no Letterboxd export files.")};
    return read;
}

Read readTraktZip(const QString &name, const QByteArray &bytes)
{
    const auto entries = zipEntries(bytes);
    if (!entries)
        return {{}, name + QStringLiteral(" is not a ZIP archive. Attach the .zip Trakt emailed you.")};
    struct Part {
        const char *file;
        const char *kind;
    };
    const Part parts[] = {{"watched-movies.json", "watched"}, {"watchlist-movies.json", "watchlist"},
                          {"favorites-movies.json", "liked"}, {"ratings-movies.json", "ratings"}};
    Read read;
    bool any = false;
    for (const Part &p : parts) {
        const QString file = QString::fromLatin1(p.file);
        if (!entries->contains(file))
            continue;
        any = true;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(entries->value(file), &error);
        // A file that is present must be a JSON array; an empty array is fine and adds no rows.
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return {{}, file + QStringLiteral(" in ") + name + QStringLiteral(" is not a Trakt list.")};
        for (const QJsonValue &item : doc.array()) {
            const QJsonObject movie = item.toObject().value(u"movie").toObject();
            ImportRow row;
            row.kind = QString::fromLatin1(p.kind);
            // An item without a "movie" object is kept as malformed and so counts as unmatched.
            row.malformed = movie.isEmpty();
            row.title = movie.value(u"title").toString();
            row.firstCell = row.title;
            // The year may be a number or a string; both become text, since matchRow tests for
            // four digits.
            row.year = movie.value(u"year").isDouble() ? QString::number(movie.value(u"year").toInt())
                                                        : movie.value(u"year").toString();
            row.imdb = movie.value(u"ids").toObject().value(u"imdb").toString();
            read.rows.append(row);
        }
    }
    if (!any)
        return {{}, name + QStringLiteral(" holds no Trakt export files.")};
    return read;
}

// ---- the sample titles

struct Catalogue {
    QHash<QString, qint64> byImdb;
    QHash<QString, qint64> byTitleYear; // "title (lower case)|year"
    QHash<qint64, QJsonObject> titles;  // id -> {"title", "poster", "content_type"}
};

// Reads the sample files afresh on each call. When two files share an IMDb id or a title and year,
// the one read later wins.
Catalogue catalogueOf(const QString &dataDir)
{
    Catalogue c;
    QDir dir(dataDir + QStringLiteral("/svc/api/content"));
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        const qint64 id = o.value(u"content_id").toInteger();
        // A missing or non-numeric id reads as 0, so files that aren't titles are skipped here.
        if (id <= 0)
            continue;
        const QString imdb = o.value(u"imdb_id").toString();
        if (!imdb.isEmpty())
            c.byImdb.insert(imdb, id);
        // A title "Example" released "1999-03-31" gets the key "example|1999".
        c.byTitleYear.insert(o.value(u"title").toString().toLower() + u'|' + o.value(u"release_date").toString().left(4),
                             id);
        c.titles.insert(id, QJsonObject{{QStringLiteral("title"), o.value(u"title")},
                                        {QStringLiteral("poster"), o.value(u"poster")},
                                        {QStringLiteral("content_type"), o.value(u"content_type")}});
    }
    return c;
}

// Tries the IMDb id first, then title and year. A well-formed id the catalogue doesn't hold still
// gets the second try.
std::optional<qint64> matchRow(const Catalogue &c, const ImportRow &row)
{
    if (row.malformed)
        return std::nullopt;
    static const QRegularExpression imdbId(QStringLiteral("^tt\\d+$"));
    if (imdbId.match(row.imdb).hasMatch() && c.byImdb.contains(row.imdb))
        return c.byImdb.value(row.imdb);
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    if (!row.title.isEmpty() && year.match(row.year).hasMatch()) {
        const QString key = row.title.toLower() + u'|' + row.year;
        if (c.byTitleYear.contains(key))
            return c.byTitleYear.value(key);
    }
    return std::nullopt;
}

// Whether a row's part of the export is asked for.
bool wanted(const QJsonObject &options, const QString &kind)
{
    // A kind that is missing from the options, or not a boolean there, is wanted, except
    // "reviews", which must be asked for.
    return options.value(kind).toBool(kind != u"reviews");
}

// With 40 rows, 12 processed and 6 matched, a running job shows addedNow 6 and pendingMatch 28,
// while importedItems and unmatchedCount stay 0. Those two are filled only on completion: 20
// matches of 40 then give 20 and 20.
QJsonObject jobJson(const Job &job)
{
    QJsonObject o{{QStringLiteral("id"), job.id},
                  {QStringLiteral("state"), job.state},
                  {QStringLiteral("source"), job.source},
                  {QStringLiteral("totalItems"), job.rows.size()},
                  {QStringLiteral("processedItems"), job.processed},
                  {QStringLiteral("importedItems"), job.state == u"completed" ? job.matched : 0},
                  {QStringLiteral("addedNow"), job.matched},
                  {QStringLiteral("pendingMatch"), job.rows.size() - job.processed},
                  {QStringLiteral("unmatchedCount"), job.state == u"completed" ? job.rows.size() - job.matched : 0}};
    if (job.error)
        o.insert(QStringLiteral("error"), *job.error);
    return o;
}

ScriptedResponse jobAnswer(const Job &job)
{
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("job"), jobJson(job)}});
}

// Moves a job one step on; marks are applied when it completes.
void step(TestService &service, ImportState &s, Job &job, const QString &dataDir)
{
    // A finished job stays as it is, so further polls can't apply its marks twice.
    if (job.state == u"completed" || job.state == u"failed")
        return;
    ++job.steps;
    if (job.failure) {
        job.state = QStringLiteral("failed");
        job.error = job.failure;
        return;
    }
    // The first step still reports "processing"; the second fails. Completing takes at least two
    // steps, so even an empty job is caught.
    if (s.fault == ImportFault::failMidway && job.steps >= 2) {
        job.state = QStringLiteral("failed");
        job.error = QStringLiteral("The import stopped halfway. Try the export again.");
        return;
    }
    const qint64 total = job.rows.size();
    // The test for "queued" gives a job without rows one "processing" step before it completes.
    if (job.state == u"queued" || job.processed < total) {
        job.state = QStringLiteral("processing");
        // A quarter rounded up, at least 1. Ten rows go in steps of 3 to 3, 6, 9 and 10, and the
        // fifth poll completes the job.
        const qint64 quarter = std::max<qint64>(1, (total + 3) / 4);
        const qint64 until = std::min(total, job.processed + quarter);
        const Catalogue c = catalogueOf(dataDir);
        for (qint64 i = job.processed; i < until; ++i) {
            if (matchRow(c, job.rows.at(i)))
                ++job.matched;
        }
        job.processed = until;
        return;
    }
    // Everything matched: the marks go into the account's sets.
    job.state = QStringLiteral("completed");
    // The matches of the earlier steps were only counted, not stored, so all rows are matched
    // again here.
    const Catalogue c = catalogueOf(dataDir);
    QHash<QString, QList<qint64>> marks;
    // Points into `s.records`, which holds still while the caller keeps the mutex and nothing is
    // appended.
    ImportRecord *record = nullptr;
    for (ImportRecord &r : s.records) {
        if (r.id == job.id)
            record = &r;
    }
    for (const ImportRow &row : job.rows) {
        const std::optional<qint64> id = matchRow(c, row);
        if (!id) {
            if (record)
                record->unmatchedCells.append(row.firstCell);
            continue;
        }
        // Reviews go into no mark set. The record keeps the text even when it is empty; the
        // profile takes only those with text.
        if (row.kind == u"reviews") {
            if (record)
                record->reviews.append(row.review);
            // The review goes to the account's public profile, spoiler-marked.
            if (!row.review.isEmpty()) {
                QJsonArray &mine = s.reviews[job.account];
                // Prepending keeps the newest first, so the last review of the export comes out on
                // top.
                mine.prepend(QJsonObject{{QStringLiteral("id"), s.nextReviewId++},
                                         {QStringLiteral("contentId"), *id},
                                         {QStringLiteral("body"), row.review},
                                         {QStringLiteral("spoiler"), true},
                                         {QStringLiteral("score"), 0},
                                         {QStringLiteral("createdAt"),
                                          QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                         {QStringLiteral("content"), c.titles.value(*id)}});
            }
            continue;
        }
        // A rated title counts as watched.
        const QString set = row.kind == u"ratings" ? QStringLiteral("watched") : row.kind;
        // startJob has already filtered by kind, but ratings now count as "watched": with ratings
        // wanted and watched switched off, those rows are matched yet leave no marks.
        if (wanted(job.options, set))
            marks[set].append(*id);
    }
    // One call per set; an id may be listed twice, say from "watched" and "ratings". The state's
    // mutex is still held, so a call from there back into this state would block forever.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        addMeMarks(service, job.account, dataDir, it.key(), it.value());
    job.marksApplied = true;
}

std::optional<ScriptedResponse> startJob(TestService &service, ImportState &s, const RecordedRequest &request,
                                         const QString &account)
{
    // Faults and bad forms return before anything is stored, so a refused upload leaves no job or
    // record and uses up no id.
    if (s.fault == ImportFault::startFailure)
        return ScriptedResponse::error(500, QStringLiteral("The import service is unavailable."));
    const std::optional<QList<FormPart>> parts = readMultipart(request);
    if (!parts)
        return ScriptedResponse::error(400, QStringLiteral("Expected a multipart form."));
    auto job = std::make_shared<Job>();
    job->account = account;
    ImportRecord record;
    QList<FormPart> files;
    for (const FormPart &p : *parts) {
        // A part without a file name is a form field, one with a file name is an upload. The files
        // are read after this loop, so the order of the parts doesn't matter.
        if (p.name == u"options" && !p.fileName) {
            record.optionsText = QString::fromUtf8(p.bytes);
            // Text that isn't a JSON object gives empty options, and the defaults of `wanted`
            // apply.
            job->options = QJsonDocument::fromJson(p.bytes).object();
        } else if (p.name == u"source" && !p.fileName) {
            job->source = QString::fromUtf8(p.bytes);
        } else if (p.fileName) {
            files.append(p);
        }
    }
    if (files.isEmpty())
        return ScriptedResponse::error(400, QStringLiteral("Attach an export file."));
    // Each size is checked before the first file is read, so one oversized file refuses the whole
    // upload.
    for (const FormPart &f : files) {
        if (f.bytes.size() > kMaxFileBytes || s.fault == ImportFault::tooLarge)
            return ScriptedResponse::error(413, QStringLiteral("File too large"));
    }
    if (job->source != u"letterboxd" && job->source != u"imdb" && job->source != u"trakt")
        return ScriptedResponse::error(400, QStringLiteral("Unknown source."));
    for (const FormPart &f : files) {
        record.fileNames.append(*f.fileName);
        record.fileBytes.append(f.bytes);
        // After the first failure the remaining files are still recorded, but no longer read.
        if (job->failure)
            continue;
        const Read read = job->source == u"imdb"    ? readImdbCsv(*f.fileName, f.bytes)
                          : job->source == u"trakt" ? readTraktZip(*f.fileName, f.bytes)
                                                    : readLetterboxdZip(*f.fileName, f.bytes);
        if (read.failure)
            job->failure = read.failure;
        for (const ImportRow &row : read.rows) {
            // Unwanted rows are dropped here and so don't count in the job's totals.
            if (wanted(job->options, row.kind))
                job->rows.append(row);
        }
    }
    job->id = QString::number(s.nextId++);
    record.id = job->id;
    record.source = job->source;
    s.jobs.append(job);
    s.records.append(record);
    // The job is already stored, so a client that lost the answer can still find it through
    // "latest".
    if (s.fault == ImportFault::answerLost)
        return ScriptedResponse::dropped();
    return jobAnswer(*job);
}

// Only reports: unlike a poll by id, it never moves a job on.
ScriptedResponse latestAnswer(ImportState &s, const QString &account)
{
    const auto madeUp = [](const char *state, qint64 processed, qint64 pending) {
        Job job;
        job.id = QStringLiteral("9001");
        job.state = QString::fromLatin1(state);
        // Forty blank rows, there for the counts alone: 12 processed then shows 28 pending and 6
        // added.
        job.rows.resize(40);
        job.processed = processed;
        job.matched = processed / 2;
        if (job.state == u"failed")
            job.error = QStringLiteral("ratings.csv is not an IMDb export.");
        (void)pending;
        return jobAnswer(job);
    };
    switch (s.latest) {
    case ImportLatest::queued:
        return madeUp("queued", 0, 40);
    case ImportLatest::processing:
        return madeUp("processing", 12, 28);
    case ImportLatest::completed:
        return madeUp("completed", 40, 0);
    case ImportLatest::failed:
        return madeUp("failed", 10, 30);
    case ImportLatest::withoutJob:
        // A successful answer that lacks the "job" key.
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("none")}});
    case ImportLatest::serverError:
        return ScriptedResponse::error(500, QStringLiteral("Failed on purpose"));
    case ImportLatest::real:
        break;
    }
    // Jobs are appended as they arrive, so going backwards finds the account's newest one first.
    for (auto it = s.jobs.crbegin(); it != s.jobs.crend(); ++it) {
        if ((*it)->account == account)
            return jobAnswer(**it);
    }
    return ScriptedResponse::json(200, QJsonObject{});
}

} // namespace

// None means the request is not one of the import calls. The state's mutex is held until the
// answer is built, so imports of one service are handled one after another.
std::optional<ScriptedResponse> importRoute(TestService &service, const RecordedRequest &request, const QString &dataDir)
{
    if (!request.path.startsWith(kBase) && request.path != kBase.chopped(1))
        return std::nullopt;
    // Empty for both spellings of the base path, as the one without the slash is shorter than
    // kBase.
    const QString rest = request.path.mid(kBase.size());
    const QString account = meAccountKey(service, request);
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    if (request.method == u"POST" && rest.isEmpty())
        return startJob(service, *state, request, account);
    if (request.method != u"GET" || rest.isEmpty())
        return std::nullopt;
    if (rest == u"latest")
        return latestAnswer(*state, account);
    for (const auto &job : state->jobs) {
        // Another account's job is passed over and ends in the same 404 as an unknown id.
        if (job->id != rest || job->account != account)
            continue;
        // The poll that completes the job still says "completed"; those after it fall back to
        // "processing". Only the copy is changed, the stored job stays completed.
        if (state->fault == ImportFault::outOfOrder && job->state == u"completed") {
            // A stale replica: the job as it stood before it completed.
            Job stale = *job;
            stale.state = QStringLiteral("processing");
            ScriptedResponse answer = jobAnswer(stale);
            answer.delayMs = state->pollDelayMs;
            return answer;
        }
        // The step comes before the answer, so the first poll of a queued job already shows
        // "processing" or "failed".
        step(service, *state, *job, dataDir);
        ScriptedResponse answer = jobAnswer(*job);
        // Only polls by id carry the delay; the upload and "latest" don't.
        answer.delayMs = state->pollDelayMs;
        return answer;
    }
    return ScriptedResponse::error(404, QStringLiteral("No such import."));
}

// The fault is looked up on each request, so it also reaches jobs already under way.
void setImportFault(TestService &service, ImportFault fault)
{
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    state->fault = fault;
}

void setImportLatest(TestService &service, ImportLatest latest)
{
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    state->latest = latest;
}

void setImportPollDelay(TestService &service, int ms)
{
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    state->pollDelayMs = ms;
}

// A copy; an account without imported reviews gives an empty array. The key must be the one
// meAccountKey yields.
QJsonArray importedReviews(const TestService &service, const QString &account)
{
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    return state->reviews.value(account);
}

// A copy as of now: file names and bytes are there from the upload on, unmatched cells and reviews
// only once the job has completed.
QList<ImportRecord> importRecords(const TestService &service)
{
    auto state = importState(service);
    std::lock_guard lock(state->mutex);
    return state->records;
}

} // namespace qvtest
