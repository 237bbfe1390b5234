/*
 * Runs an HTTP server on the loopback address that plays the service for a client under test.
 * handle() records a request, resolve() picks its answer and send() writes it out: rules queued or
 * routed by the test come first, then the built-in routes in a fixed order, then files of the data
 * folder. An answer travels as a ScriptedResponse inside a Reply, which adds the file slice to
 * send, if any. The test's thread and the server's threads share TestService::Private, which has a
 * mutex for that. stop() ends the server's thread and forgets the sessions.
 */
#include "test_service.h"
#include "content_routes.h"
#include "sample_answers.h"
#include "collection_routes.h"
#include "review_routes.h"

#include "account_routes.h"
#include "me_routes.h"
#include "profile_routes.h"
#include "social_routes.h"
#include "import_routes.h"
#include "download_routes.h"
#include "download_listing_routes.h"
#include "subtitle_routes.h"
#include "tracks_routes.h"
#include "stream_fault_routes.h"
#include "episode_routes.h"
#include "trailer_routes.h"
#include "update_routes.h"
#include "loopback_http_server.h"
#include "quick_png.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifndef QVTEST_DATA_DIR
#define QVTEST_DATA_DIR ""
#endif
#ifndef QVTEST_MEDIA_DIR
#define QVTEST_MEDIA_DIR ""
#endif

namespace qvtest {

// ---------------------------------------------------------------------------
// Records

static bool sameName(const QByteArray &a, QByteArrayView b)
{
    // HTTP header names ignore case, so a caller may ask for "Range" although record() stores
    // "range".
    return QByteArrayView(a).compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return true;
    }
    return false;
}

QList<QByteArray> RecordedRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            values.append(h.second);
    }
    return values;
}

// The body as JSON, or Undefined when it is empty or does not parse. A body of null gives Null, so
// callers can tell the two apart.
QJsonValue RecordedRequest::json() const
{
    QJsonParseError error{};
    // Wrapping lets scalars and null parse as well as objects and arrays.
    QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    // Wrapped, a blank body turns into a valid empty array without a parse error, hence the
    // separate test.
    if (error.error != QJsonParseError::NoError || body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// The C locale keeps day and month names English whatever the system's language, and the
// conversion to UTC makes the fixed "GMT" true.
static QByteArray httpDate(const QDateTime &when)
{
    return QLocale::c()
        .toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QByteArray Cookie::toHeaderValue() const
{
    QByteArray out = name + '=' + value;
    // Tests whether an age was set, not whether it is above 0: a cookie of age 0 must still carry
    // the attribute, as that is how sign-out makes the client delete it.
    if (maxAge)
        out += "; Max-Age=" + QByteArray::number(*maxAge);
    if (expires)
        out += "; Expires=" + httpDate(*expires);
    if (!path.isEmpty())
        out += "; Path=" + path;
    if (!domain.isEmpty())
        out += "; Domain=" + domain;
    if (secure)
        out += "; Secure";
    if (httpOnly)
        out += "; HttpOnly";
    if (!sameSite.isEmpty())
        out += "; SameSite=" + sameSite;
    return out;
}

ScriptedResponse ScriptedResponse::json(int status, const QByteArray &body)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    return r;
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonValue &value)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isUndefined()) {
        // QJsonDocument holds only an object or an array, so a scalar is written inside an array
        // and the brackets are cut off: true becomes "[true]", and the middle 4 of 6 characters
        // remain.
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2);
    }
    return json(status, text);
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

ScriptedResponse ScriptedResponse::error(int status, const QString &message)
{
    if (message.isEmpty())
        return json(status, QByteArray());
    return json(status, QJsonObject{{QStringLiteral("message"), message}});
}

ScriptedResponse ScriptedResponse::dropped()
{
    ScriptedResponse r;
    r.drop = true;
    return r;
}

// send() sends part of the body, waits stallMs and closes the connection. While stallAfterBytes is
// negative, the break comes halfway through the body.
ScriptedResponse ScriptedResponse::stalled(int stallMs, const QByteArray &body)
{
    ScriptedResponse r;
    r.stallMs = stallMs;
    r.body = body;
    return r;
}

// Only names the file; it is opened when the answer goes out. scriptedReply() then sets the status
// and range headers from the request, or answers 404 if the file is gone.
ScriptedResponse ScriptedResponse::file(const QString &filePath, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.filePath = filePath;
    r.contentType = contentType;
    return r;
}

// Appends without looking for the same name, so two calls of withCookie() send two Set-Cookie
// headers.
ScriptedResponse &ScriptedResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

ScriptedResponse &ScriptedResponse::withCookie(const Cookie &cookie)
{
    return withHeader("Set-Cookie", cookie.toHeaderValue());
}

ScriptedResponse &ScriptedResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

// send() holds the answer back until the flag turns true. The caller keeps a copy of the pointer
// to set it; a null pointer means no hold.
ScriptedResponse &ScriptedResponse::withHold(std::shared_ptr<std::atomic<bool>> until)
{
    released = std::move(until);
    return *this;
}

ScriptedResponse &ScriptedResponse::withTimes(int n)
{
    times = n;
    return *this;
}

// ---------------------------------------------------------------------------
// Service

namespace {

constexpr qint64 kProbeSize = 4 * 1024 * 1024;
constexpr qint64 kFileChunk = 64 * 1024;

// Answers for one combination of method, path and prefix flag. The queue is used up first, then
// the handler serves; a rule with neither is passed over in scripted().
struct Rule
{
    QString method; // upper case; empty: any
    QString path;
    bool prefix = false;
    std::deque<ScriptedResponse> queue;
    RouteHandler handler;
};

struct ServedFile
{
    QString filePath;   // empty: bytes below
    QByteArray bytes;
    QByteArray contentType;
};

// What to send: a response, optionally with its body read from a file slice.
struct Reply
{
    ScriptedResponse response;
    // Filled only by fileReply(); while it is empty, send() takes the body from the response.
    QString filePath;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
};

QByteArray contentTypeFor(const QString &path)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("vtt"), "text/vtt; charset=utf-8"},
        {QStringLiteral("srt"), "text/plain; charset=utf-8"},
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

// A path below root, or empty when the request path would leave it.
QString pathBelow(const QString &root, const QString &urlPath)
{
    // A backslash separates folders on Windows, so it would get past the split on '/' below.
    if (root.isEmpty() || urlPath.contains(QChar(0)) || urlPath.contains(u'\\'))
        return {};
    // Doubled slashes collapse. Dot segments are refused, not resolved: "/a/../b" gives an empty
    // result although it would stay below root.
    const auto segments = urlPath.split(u'/', Qt::SkipEmptyParts);
    for (const auto &s : segments) {
        if (s == u"." || s == u"..")
            return {};
    }
    return QDir(root).absolutePath() + u'/' + segments.join(u'/');
}

bool isRegularFileBelow(const QString &root, const QString &file)
{
    QFileInfo info(file);
    if (!info.isFile())
        return false;
    // Canonical paths follow symbolic links, so a link below root that leads elsewhere does not
    // count. The added slash keeps a sibling such as "/data-old" from matching the root "/data".
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    return !canonicalRoot.isEmpty() && info.canonicalFilePath().startsWith(canonicalRoot + u'/');
}

// Only letters, digits, '-', '_' and '.' survive in data file names.
QString fileNameSafe(const QString &text)
{
    // A query value cannot bring in a separator this way: "a/b c" becomes "a_b_c". Different
    // values can end up with the same name.
    QString out;
    for (QChar c : text)
        out += (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') ? c : QChar(u'_');
    return out;
}

struct ByteRange
{
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    qint64 start = 0;
    qint64 end = 0; // inclusive
};

// One "bytes=" range; several ranges or a malformed header serve the whole body.
ByteRange parseRange(const QByteArray &header, qint64 total)
{
    ByteRange r;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=") || value.contains(','))
        return r;
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return r;
    const QByteArray first = range.left(dash).trimmed();
    const QByteArray last = range.mid(dash + 1).trimmed();
    bool okFirst = false, okLast = false;
    // Suffix form, the last n bytes: "-500" of 2000 gives 1500 to 1999, and a suffix longer than
    // the body starts at 0.
    if (first.isEmpty()) {
        const qint64 suffix = last.toLongLong(&okLast);
        if (!okLast || suffix < 0)
            return r;
        if (suffix == 0 || total == 0)
            return {ByteRange::Unsatisfiable, 0, 0};
        return {ByteRange::Part, qMax<qint64>(0, total - suffix), total - 1};
    }
    const qint64 start = first.toLongLong(&okFirst);
    if (!okFirst || start < 0)
        return r;
    qint64 end = total - 1;
    // Without a last position the range runs to the end of the body. A last position before the
    // first is malformed, so the whole body is served.
    if (!last.isEmpty()) {
        end = last.toLongLong(&okLast);
        if (!okLast || end < start)
            return r;
    }
    // Checked after the syntax, so only a well-formed range can end in 416. An end past the body
    // is cut: "100-200" of 150 bytes gives 100 to 149.
    if (start >= total)
        return {ByteRange::Unsatisfiable, 0, 0};
    return {ByteRange::Part, start, qMin(end, total - 1)};
}

// Status and headers of a ranged answer over `total` bytes; the slice to send
// goes to fileOffset/fileLength.
// The validators are those of a common static file server; a Range whose
// If-Range names other ones is ignored (the whole body, 200).
Reply rangedReply(const RecordedRequest &request, qint64 total, const QByteArray &contentType,
                  const QByteArray &etag = {}, const QByteArray &lastModified = {})
{
    Reply reply;
    reply.response.contentType = contentType;
    reply.response.withHeader("Accept-Ranges", "bytes");
    if (!etag.isEmpty())
        reply.response.withHeader("ETag", etag);
    if (!lastModified.isEmpty())
        reply.response.withHeader("Last-Modified", lastModified);
    const QByteArray ifRange = request.header("if-range").trimmed();
    const bool rangeHolds = ifRange.isEmpty() || (!etag.isEmpty() && ifRange == etag)
                         || (!lastModified.isEmpty() && ifRange == lastModified);
    // A failed If-Range gives a default ByteRange, which is Whole: a client that resumes a changed
    // file gets it from the start and does not join two versions.
    const ByteRange range = rangeHolds ? parseRange(request.header("range"), total) : ByteRange{};
    switch (range.kind) {
    case ByteRange::Whole:
        reply.response.status = 200;
        reply.fileOffset = 0;
        reply.fileLength = total;
        break;
    case ByteRange::Part:
        reply.response.status = 206;
        reply.response.withHeader("Content-Range", "bytes " + QByteArray::number(range.start) + '-'
                                                       + QByteArray::number(range.end) + '/'
                                                       + QByteArray::number(total));
        reply.fileOffset = range.start;
        reply.fileLength = range.end - range.start + 1;
        break;
    case ByteRange::Unsatisfiable:
        reply.response.status = 416;
        // No body goes with a 416; fileLength keeps its 0, which fileReply() and bytesReply() turn
        // into an empty body.
        reply.response.contentType.clear();
        reply.response.withHeader("Content-Range", "bytes */" + QByteArray::number(total));
        break;
    }
    return reply;
}

Reply fileReply(const RecordedRequest &request, const QString &filePath, const QByteArray &contentType)
{
    const QFileInfo info(filePath);
    const QDateTime modified = info.lastModified().toUTC();
    // Made of path, change time and size, so a tag needs no reading of the content, and a
    // rewritten file gets another one once its time or size differs.
    const QByteArray etag = '"' + QCryptographicHash::hash(filePath.toUtf8(), QCryptographicHash::Sha1).toHex().left(8)
                          + '-' + QByteArray::number(modified.toMSecsSinceEpoch(), 16) + '-'
                          + QByteArray::number(info.size(), 16) + '"';
    const QByteArray lastModified =
        QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
    Reply reply = rangedReply(request, info.size(), contentType, etag, lastModified);
    if (reply.fileLength > 0)
        reply.filePath = filePath;
    return reply;
}

Reply bytesReply(const RecordedRequest &request, const QByteArray &bytes, const QByteArray &contentType)
{
    const QByteArray etag = '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16) + '"';
    Reply reply = rangedReply(request, bytes.size(), contentType, etag);
    // The slice is copied into the body right away, so the length is cleared and nothing is left
    // for a file read.
    reply.response.body = bytes.mid(reply.fileOffset, reply.fileLength);
    reply.fileLength = 0;
    return reply;
}

Reply replyOf(const ScriptedResponse &response)
{
    Reply reply;
    reply.response = response;
    return reply;
}

Reply jsonReply(int status, const QJsonObject &object)
{
    return replyOf(ScriptedResponse::json(status, QJsonValue(object)));
}

Reply notFound()
{
    return replyOf(ScriptedResponse::error(404, QStringLiteral("Not found")));
}

// A queued answer serves at least one request; any negative count means every one.
ScriptedResponse normalized(ScriptedResponse response)
{
    if (response.times == 0)
        response.times = 1;
    else if (response.times < 0)
        response.times = -1;
    return response;
}

// "/d/<width>/<path>" or "/cdn-cgi/image/width=<width>,.../<path>": a PNG
// poster (2:3) of that width whose colour depends on the path. A picture's
// own address ("/poster/101.jpg", "/poster/<id>.jpeg", as the answers and a
// poster id name it) is served as the CDN serves an original, unresized
// (here 320 wide).
std::optional<Reply> imageReply(const RecordedRequest &request)
{
    static const QRegularExpression baked(QStringLiteral("^/d/(\\d+)/(.+)$"));
    static const QRegularExpression resized(QStringLiteral("^/cdn-cgi/image/([^/]*)/(.+)$"));
    static const QRegularExpression original(QStringLiteral("^/((?:poster|backdrop|person|still|studio)/[^/]+)$"));
    int width = 0;
    QString source;
    if (const auto m = original.match(request.path); m.hasMatch()) {
        width = 320;
        source = m.captured(1);
    } else if (const auto m = baked.match(request.path); m.hasMatch()) {
        width = m.captured(1).toInt();
        source = m.captured(2);
    } else if (const auto m = resized.match(request.path); m.hasMatch()) {
        // The options may come in any order. Without a readable width it stays 0 and ends in the
        // 404 below.
        for (const auto &option : m.captured(1).split(u',')) {
            if (option.startsWith(u"width="))
                width = option.mid(6).toInt();
        }
        source = m.captured(2);
    } else {
        return std::nullopt;
    }
    // Bounds the memory of one picture: 2048 wide means 2048 x 3072 pixels of 4 bytes, 24 MiB.
    if (width < 1 || width > 2048)
        return notFound();
    QImage image(width, width * 3 / 2, QImage::Format_RGB32);
    // The source leaves out the width, so "/poster/101.jpg" and "/d/200/poster/101.jpg" share a
    // colour.
    const size_t h = qHash(source);
    image.fill(QColor::fromHsv(int(h % 360), 160, 200));
    // A darker band on top so that orientation is visible.
    for (int y = 0; y < image.height() / 6; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line, line + width, qRgb(20, 20, 20));
    }
    return bytesReply(request, quickPng(image), "image/png");
}

} // namespace

// The state and request handling behind TestService. Handlers run on the server's threads,
// possibly several at once, while a test changes rules, files and folders from its own. The mutex
// is not recursive: a method that locks it, such as currentDataDir() or servedAnswer(), must not
// be called while it is held.
struct TestService::Private
{
    TestService *self = nullptr;
    mutable std::mutex mutex;
    std::atomic<bool> stopping{false};
    std::unique_ptr<LoopbackHttpServer> server;
    std::thread thread;
    quint16 port = 0;
    QString dataDir = QStringLiteral(QVTEST_DATA_DIR);
    QString mediaDir = QStringLiteral(QVTEST_MEDIA_DIR);

    // ruleFor() may grow the vector, which invalidates references to its elements; they are used
    // at once, under the lock.
    std::vector<Rule> rules;
    QHash<QString, ServedFile> files;
    // Grows with each request until clearRequests(); stop() leaves it alone, so a test can read it
    // afterwards.
    QList<RecordedRequest> log;
    QList<QPair<QString, qint64>> throttles; // path prefix -> bytes per second
    // Holds the same tokens as sessionLapse: claim adds to both, close and stop() remove from
    // both.
    QHash<QString, QString> sessions; // session token -> playback URL
    // Session token -> when its link lapses and how long a renewal extends it.
    QHash<QString, QPair<QDateTime, qint64>> sessionLapse;
    QHash<QByteArray, QJsonObject> signedIn; // sign-in cookie value -> user
    QString stateDir; // where sessions outlive the process; empty: kept in memory only

    // Writes the sessions into the state folder (the caller holds the lock).
    void saveSessions() const
    {
        if (stateDir.isEmpty())
            return;
        QJsonObject all;
        for (auto it = signedIn.constBegin(); it != signedIn.constEnd(); ++it)
            all.insert(QString::fromLatin1(it.key()), it.value());
        // QSaveFile writes beside the target and replaces it on commit(), so a process that ends
        // midway leaves the former file whole.
        QSaveFile file(stateDir + QStringLiteral("/sessions.json"));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Narrowed to the owner before any content is written, because the keys are live sign-in
        // cookies.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("sessions"), all}}).toJson());
        file.commit();
    }
    // Not reset by stop(), so tokens do not repeat when the same service starts again. The first
    // claim gets "session-1".
    int sessionCounter = 0;

    // Finds the rule or adds an empty one, so that repeated script() calls for a path line up in
    // one queue. The caller holds the lock and uses the reference before the next call.
    Rule &ruleFor(const QString &method, const QString &path, bool prefix)
    {
        const QString m = method.toUpper();
        for (auto &rule : rules) {
            if (rule.method == m && rule.path == path && rule.prefix == prefix)
                return rule;
        }
        rules.push_back(Rule{m, path, prefix, {}, {}});
        return rules.back();
    }

    static bool matches(const RecordedRequest &r, const QString &method, const QString &path)
    {
        return (method.isEmpty() || r.method.compare(method, Qt::CaseInsensitive) == 0)
            && (path.isEmpty() || r.path == path);
    }

    RecordedRequest record(const httplib::Request &req)
    {
        RecordedRequest r;
        r.method = QString::fromStdString(req.method).toUpper();
        r.path = QString::fromStdString(req.path);
        r.target = QByteArray::fromStdString(req.target);
        // The query is parsed from the raw target, not from decoded text, so an escaped '&' or '='
        // stays part of its value; routes ask for FullyDecoded where they need plain text.
        const qsizetype q = r.target.indexOf('?');
        if (q >= 0)
            r.query = QUrlQuery(QString::fromUtf8(r.target.mid(q + 1)));
        for (const auto &[name, value] : LoopbackHttpServer::currentHeaders()) {
            const QByteArray lower = QByteArray::fromStdString(name).toLower();
            // The library adds the peer's addresses as pseudo headers.
            if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr"
                || lower == "local_port")
                continue;
            r.headers.append({lower, QByteArray::fromStdString(value)});
        }
        r.body = QByteArray::fromStdString(req.body);
        r.receivedAt = QDateTime::currentDateTimeUtc();
        // Logged before an answer is chosen, so waitForRequests() can see a request whose answer
        // is still held back or delayed.
        std::lock_guard lock(mutex);
        log.append(r);
        return r;
    }

    // The answer of the best rule, or nothing. An exact path beats a prefix and a longer prefix
    // beats a shorter one; among equals the rule added first wins.
    std::optional<ScriptedResponse> scripted(const RecordedRequest &request)
    {
        std::unique_lock lock(mutex);
        Rule *best = nullptr;
        for (auto &rule : rules) {
            // A used-up queue leaves its rule behind; skipping it lets a shorter prefix or the
            // built-in routes answer again.
            if (rule.queue.empty() && !rule.handler)
                continue;
            if (!rule.method.isEmpty() && rule.method != request.method)
                continue;
            if (!rule.prefix && rule.path == request.path) {
                best = &rule;
                break;
            }
            if (rule.prefix && request.path.startsWith(rule.path)
                && (!best || (best->prefix && rule.path.size() > best->path.size())))
                best = &rule;
        }
        if (!best)
            return std::nullopt;
        if (!best->queue.empty()) {
            // Copied before the count goes down, since pop_front() destroys the entry. With times
            // 2 the entry answers twice and then leaves; a count of -1 never changes, so such an
            // entry hides what is queued behind it and the handler.
            ScriptedResponse r = best->queue.front();
            auto &front = best->queue.front();
            if (front.times > 0 && --front.times == 0)
                best->queue.pop_front();
            return r;
        }
        // The handler is copied and runs without the lock: it may call methods of the service that
        // lock, and clearScripts() may drop its rule meanwhile.
        RouteHandler handler = best->handler;
        lock.unlock();
        return handler(request);
    }

    std::optional<Reply> servedFile(const RecordedRequest &request)
    {
        if (request.method != u"GET" && request.method != u"HEAD")
            return std::nullopt;
        std::optional<ServedFile> file;
        QString media;
        {
            std::lock_guard lock(mutex);
            if (auto it = files.constFind(request.path); it != files.constEnd())
                file = *it;
            media = mediaDir;
        }
        if (file && file->filePath.isEmpty())
            return bytesReply(request, file->bytes, file->contentType);
        if (file) {
            if (!QFileInfo(file->filePath).isFile())
                return notFound();
            return fileReply(request, file->filePath, file->contentType);
        }
        if (request.path == u"/app/probe.bin")
            return bytesReply(request, probeBytes(), "application/octet-stream");
        if (!request.path.startsWith(u"/media/"))
            return imageReply(request);
        // A link of a session that has lapsed is refused, as a CDN would.
        const QString token = request.query.queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded);
        if (!token.isEmpty()) {
            std::lock_guard lock(mutex);
            const auto lapse = sessionLapse.constFind(token);
            // A link lapses at the very moment of its expiry. The service's clock runs here with
            // the mutex held, so a clock set by a test must not call methods that lock it.
            if (lapse != sessionLapse.constEnd() && lapse->first <= streamNow(*self))
                return jsonReply(403, {{QStringLiteral("message"), QStringLiteral("This link has expired")}});
        }
        const QString name = request.path.mid(7);
        // Clips lie directly in the media folder; a name with a slash gets an empty path and so a
        // 404.
        const QString path = name.contains(u'/') ? QString() : pathBelow(media, name);
        if (path.isEmpty() || !isRegularFileBelow(media, path))
            return notFound();
        return fileReply(request, path, contentTypeFor(path));
    }

    QString currentDataDir() const
    {
        std::lock_guard lock(mutex);
        return dataDir;
    }

    // The stream-session calls, so that a player can be tried without scripts.
    // The data file "stream-media.json" maps file keys to clips of the media folder.
    std::optional<Reply> streamSession(const RecordedRequest &request)
    {
        static const QString base = QStringLiteral("/svc/api/premium/stream/");
        if (request.method != u"POST" || !request.path.startsWith(base))
            return std::nullopt;
        const QString call = request.path.mid(base.size());
        const QJsonObject body = request.json().toObject();
        const auto text = [](const QDateTime &at) { return at.toString(Qt::ISODate); };
        if (call == u"claim") {
            // The map's keys join the two ids: channel 7 and message 42 look up "7:42". A missing
            // id counts as 0.
            const QString key = QString::number(body.value(u"channelId").toInteger()) + u':'
                              + QString::number(body.value(u"messageId").toInteger());
            // Read anew for each claim, so edits apply to a running service; a missing file maps
            // nothing and ends in the 404.
            QFile mapFile(currentDataDir() + QStringLiteral("/stream-media.json"));
            QJsonObject mapping;
            if (mapFile.open(QIODevice::ReadOnly))
                mapping = QJsonDocument::fromJson(mapFile.readAll()).object();
            const QJsonObject map = mapping.value(u"files").toObject();
            const QString name = map.value(key).toString();
            if (name.isEmpty())
                return jsonReply(404, {{QStringLiteral("message"), QStringLiteral("This file is not available")}});
            // How long a link lives: "sessionSeconds" (300 when absent), or the
            // file's own entry in "sessionSecondsByFile".
            qint64 lifetime = mapping.value(u"sessionSeconds").toInteger(300);
            // The file's own entry wins, with the general value as its fallback: "sessionSeconds"
            // 60 and an entry of 5 give 5.
            lifetime = mapping.value(u"sessionSecondsByFile").toObject().value(key).toInteger(lifetime);
            const QDateTime expires = streamNow(*self).addSecs(lifetime);
            std::lock_guard lock(mutex);
            const QString token = QStringLiteral("session-%1").arg(++sessionCounter);
            // Name and token are filled in by one arg() call, which replaces both marks in a
            // single pass. In separate calls an escape in the encoded name, such as "%20", could
            // be taken for a place mark.
            const QString url = QStringLiteral("http://127.0.0.1:%1/media/%2?session=%3")
                                    .arg(port)
                                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)), token);
            sessions.insert(token, url);
            sessionLapse.insert(token, {expires, lifetime});
            return jsonReply(200, {{QStringLiteral("url"), url},
                                   {QStringLiteral("sessionToken"), token},
                                   {QStringLiteral("expiresAt"), text(expires)}});
        }
        const QString token = body.value(u"sessionToken").toString();
        if (call == u"renew") {
            std::lock_guard lock(mutex);
            // Checked first because the operator[] below would otherwise insert an entry for an
            // unknown token.
            if (!sessions.contains(token))
                return jsonReply(404, {{QStringLiteral("message"), QStringLiteral("Session not found")}});
            auto &lapse = sessionLapse[token];
            const QDateTime now = streamNow(*self);
            // A lapsed session cannot be renewed: the player must claim again.
            if (lapse.first <= now)
                return jsonReply(410, {{QStringLiteral("message"), QStringLiteral("Session expired")}});
            // Counted from now, not added to the old expiry: with 300 seconds, a renewal at 12:04
            // of a link that ends at 12:05 moves it to 12:09.
            lapse.first = now.addSecs(lapse.second);
            return jsonReply(200, {{QStringLiteral("url"), sessions.value(token)},
                                   {QStringLiteral("expiresAt"), text(lapse.first)}});
        }
        if (call == u"close") {
            std::lock_guard lock(mutex);
            sessions.remove(token);
            sessionLapse.remove(token);
            return jsonReply(200, {{QStringLiteral("ok"), true}});
        }
        return std::nullopt;
    }

    // Sign-in with the accounts of "accounts.json"; the session is the cookie
    // "qv_session".
    std::optional<Reply> auth(const RecordedRequest &request)
    {
        static const QByteArray cookieName = "qv_session";
        // The value of the first "qv_session" pair, looking through each Cookie header and each
        // pair in it; empty when there is none. It takes no lock, so it can be called with or
        // without one held.
        const auto sessionCookie = [&] {
            for (const auto &header : request.headerValues("cookie")) {
                for (const auto &pair : header.split(';')) {
                    const QByteArray item = pair.trimmed();
                    if (item.startsWith(cookieName + '='))
                        return item.mid(cookieName.size() + 1);
                }
            }
            return QByteArray();
        };
        if (request.path == u"/svc/api/auth/get-session" && request.method == u"GET") {
            std::lock_guard lock(mutex);
            const QByteArray token = sessionCookie();
            if (token.isEmpty() || !signedIn.contains(token))
                return replyOf(ScriptedResponse::json(200, QByteArray("null")));
            return jsonReply(200, {{QStringLiteral("user"), signedIn.value(token)},
                                   {QStringLiteral("session"), QJsonObject{{QStringLiteral("token"), QString::fromLatin1(token)}}}});
        }
        if (request.path == u"/svc/api/auth/sign-in/email" && request.method == u"POST") {
            const QJsonObject body = request.json().toObject();
            QFile file(currentDataDir() + QStringLiteral("/accounts.json"));
            QJsonArray accounts;
            if (file.open(QIODevice::ReadOnly))
                accounts = QJsonDocument::fromJson(file.readAll()).object().value(u"accounts").toArray();
            for (const auto &entry : accounts) {
                const QJsonObject account = entry.toObject();
                // The email ignores case, the password does not. An empty password is turned away
                // even if an account has an empty one.
                if (account.value(u"email").toString().compare(body.value(u"email").toString(), Qt::CaseInsensitive) != 0
                    || account.value(u"password").toString() != body.value(u"password").toString()
                    || body.value(u"password").toString().isEmpty())
                    continue;
                const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
                const QJsonObject user = account.value(u"user").toObject();
                {
                    std::lock_guard lock(mutex);
                    signedIn.insert(token, user);
                    saveSessions();
                }
                Reply reply = jsonReply(200, {{QStringLiteral("user"), user}});
                // One week, 604800 seconds, for the client's copy; the service keeps the session
                // until sign-out, stop() or endSignedInSession().
                reply.response.withCookie(Cookie(cookieName, token, 7 * 24 * 3600));
                return reply;
            }
            return jsonReply(401, {{QStringLiteral("message"), QStringLiteral("Invalid email or password")}});
        }
        // The browser sign-in: the probe says the route exists; the start page
        // signs in the first account and sends the browser back to the
        // loopback return address with the session cookie's name and value.
        if (request.path == u"/svc/api/auth-helper/mobile-callback" && request.method == u"GET")
            return jsonReply(400, {{QStringLiteral("message"), QStringLiteral("Missing callback parameters")}});
        if (request.path == u"/svc/api/auth-helper/desktop-google-start" && request.method == u"GET") {
            const QUrl back(request.query.queryItemValue(QStringLiteral("return"), QUrl::FullyDecoded));
            // The cookie's value travels in the return address, so only plain http to this
            // computer is accepted.
            if (back.scheme() != u"http" || (back.host() != u"127.0.0.1" && back.host() != u"localhost"))
                return jsonReply(400, {{QStringLiteral("message"), QStringLiteral("Bad return address")}});
            QFile file(dataDir + QStringLiteral("/accounts.json"));
            QJsonArray accounts;
            if (file.open(QIODevice::ReadOnly))
                accounts = QJsonDocument::fromJson(file.readAll()).object().value(u"accounts").toArray();
            QUrl target = back;
            QUrlQuery query;
            if (accounts.isEmpty()) {
                query.addQueryItem(QStringLiteral("error"), QStringLiteral("no_account"));
            } else {
                const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
                {
                    std::lock_guard lock(mutex);
                    signedIn.insert(token, accounts.first().toObject().value(u"user").toObject());
                    saveSessions();
                }
                query.addQueryItem(QStringLiteral("name"), QString::fromLatin1(cookieName));
                query.addQueryItem(QStringLiteral("value"), QString::fromLatin1(token));
            }
            target.setQuery(query);
            ScriptedResponse redirect = ScriptedResponse::text(302, {});
            redirect.withHeader("Location", target.toEncoded());
            return replyOf(redirect);
        }
        if (request.path == u"/svc/api/auth/sign-out" && request.method == u"POST") {
            {
                std::lock_guard lock(mutex);
                signedIn.remove(sessionCookie());
                saveSessions();
            }
            Reply reply = jsonReply(200, {{QStringLiteral("success"), true}});
            // An empty value with Max-Age 0 tells the client to delete its cookie.
            reply.response.withCookie(Cookie(cookieName, {}, 0));
            return reply;
        }
        return std::nullopt;
    }

    // GET <path> answers <data>/<path>@<key>=<value>.json for the first query item
    // that has such a file, else <data>/<path>.json, else <data>/<path> itself.
    std::optional<Reply> sampleData(const RecordedRequest &request)
    {
        const QString root = currentDataDir();
        const QString base = pathBelow(root, request.path);
        // pathBelow() drops empty segments, so "/x/" would otherwise find the file of "/x".
        if (base.isEmpty() || request.path.endsWith(u'/'))
            return std::nullopt;
        QStringList candidates;
        // For "?sort=new&page=2" on "list" the order is "list@sort=new.json", "list@page=2.json",
        // "list.json", "list". Each item has a file of its own; items are not combined.
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
            candidates << base + u'@' + fileNameSafe(key) + u'=' + fileNameSafe(value) + QStringLiteral(".json");
        candidates << base + QStringLiteral(".json") << base;
        for (const auto &file : candidates) {
            if (!isRegularFileBelow(root, file))
                continue;
            // JSON is read whole because servedAnswer() may change the text, and with it the
            // length. HEAD requests and other files go out unchanged, with range support.
            if (request.method == u"GET" && file.endsWith(QStringLiteral(".json"))) {
                QFile json(file);
                if (json.open(QIODevice::ReadOnly)) {
                    ScriptedResponse answer = ScriptedResponse::json(200, json.readAll());
                    servedAnswer(answer);
                    return replyOf(answer);
                }
            }
            return fileReply(request, file, contentTypeFor(file));
        }
        return std::nullopt;
    }

    // Sample answers name pictures and files as the real service does.
    void servedAnswer(ScriptedResponse &answer)
    {
        QString media;
        {
            std::lock_guard lock(mutex);
            media = mediaDir;
        }
        serveSampleAnswer(answer, QStringLiteral("http://127.0.0.1:%1").arg(port), currentDataDir(), media);
    }

    static Reply scriptedReply(const RecordedRequest &request, const ScriptedResponse &r)
    {
        if (r.filePath.isEmpty())
            return replyOf(r);
        if (!QFileInfo(r.filePath).isFile())
            return notFound();
        // The file decides status and range headers; the script adds the rest.
        Reply reply = fileReply(request, r.filePath, r.contentType);
        // Starts as a copy of the script's response to keep its delay, hold, stall and rate;
        // status, type and range headers come from the file, so a status set by the script is not
        // used.
        ScriptedResponse merged = r;
        merged.status = reply.response.status;
        merged.contentType = reply.response.contentType;
        merged.headers = reply.response.headers + r.headers;
        reply.response = merged;
        return reply;
    }

    // Scripted answers return before the throttles are looked at, so setThrottle() slows only
    // built-in ones.
    Reply resolve(const RecordedRequest &request)
    {
        if (auto r = scripted(request))
            return scriptedReply(request, *r);
        Reply reply = builtIn(request);
        std::lock_guard lock(mutex);
        qsizetype longest = -1;
        for (const auto &[prefix, rate] : throttles) {
            // The longest matching prefix sets the rate, and it replaces one that the route chose
            // itself.
            if (request.path.startsWith(prefix) && prefix.size() > longest) {
                longest = prefix.size();
                reply.response.bytesPerSecond = rate;
            }
        }
        return reply;
    }

    // Asks the routes in turn; the first with an answer ends the search, so order decides wherever
    // two know the same path. Faults come before servedFile() and streamSession(), as they take
    // over media and renew requests that those would answer normally. scriptedReply() also handles
    // an answer that names a file; replyOf() sends the response's own body only.
    Reply builtIn(const RecordedRequest &request)
    {
        if (auto r = streamFaultRoute(*self, request))
            return scriptedReply(request, *r);
        if (auto r = servedFile(request))
            return *r;
        if (auto r = downloadListingRoute(request, currentDataDir(), self->mediaDir()))
            return scriptedReply(request, *r);
        if (auto r = downloadRoute(*self, request))
            return scriptedReply(request, *r);
        if (auto r = tracksRoute(*self, request))
            return scriptedReply(request, *r);
        if (auto r = profileRoute(*self, request, currentDataDir(), QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return scriptedReply(request, *r);
        if (auto r = socialRoute(*self, request, QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return scriptedReply(request, *r);
        if (auto r = accountRoute(*self, request))
            return scriptedReply(request, *r);
        if (auto r = meRoute(*self, request, currentDataDir(), QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return scriptedReply(request, *r);
        if (auto r = importRoute(*self, request, currentDataDir()))
            return scriptedReply(request, *r);
        if (auto r = subtitleRoute(request))
            return scriptedReply(request, *r);
        if (auto r = updateRoute(request, currentDataDir()))
            return replyOf(*r);
        if (auto r = streamSession(request))
            return *r;
        if (auto r = auth(request))
            return *r;
        if (auto r = collectionRoute(*self, request, currentDataDir(), QStringLiteral("http://127.0.0.1:%1").arg(port))) {
            servedAnswer(*r);
            return replyOf(*r);
        }
        if (auto r = reviewRoute(request, currentDataDir(), QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return replyOf(*r);
        if (auto r = contentRoute(request, currentDataDir(), QStringLiteral("http://127.0.0.1:%1").arg(port))) {
            servedAnswer(*r);
            return replyOf(*r);
        }
        if (auto r = episodeRoute(request, QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return replyOf(*r);
        if (auto r = trailerRoute(request, QStringLiteral("http://127.0.0.1:%1").arg(port)))
            return replyOf(*r);
        const bool read = request.method == u"GET" || request.method == u"HEAD";
        // Reads end at the data folder and then a 404; a write below "/svc/api/" that no route
        // knows is acknowledged and leaves a trace only in the request log.
        if (read) {
            if (auto r = sampleData(request))
                return *r;
        } else if (request.path.startsWith(u"/svc/api/")) {
            return jsonReply(200, {{QStringLiteral("ok"), true}});
        }
        return notFound();
    }

    // Turns a reply into what the HTTP library sends. Delay and hold come first, so that a dropped
    // connection can be late as well; a body is set whole unless it comes from a file, stalls, is
    // paced or is unsized.
    void send(const Reply &reply, httplib::Response &res)
    {
        const ScriptedResponse &r = reply.response;
        LoopbackHttpServer *srv = server.get();
        // The wait returns false when it was cut short; the connection is then dropped so that
        // stop() need not wait out the delay.
        if (r.delayMs > 0 && !srv->waitInterruptible(r.delayMs)) {
            LoopbackHttpServer::dropCurrentConnection();
            return;
        }
        while (r.released && !r.released->load()) {
            if (!srv->waitInterruptible(5)) {
                LoopbackHttpServer::dropCurrentConnection();
                return;
            }
        }
        if (r.drop) {
            LoopbackHttpServer::dropCurrentConnection();
            return;
        }
        res.status = r.status;
        for (const auto &[name, value] : r.headers)
            res.set_header(name.toStdString(), value.toStdString());
        const bool fromFile = !reply.filePath.isEmpty() && reply.fileLength > 0;
        // A stallAfterBytes of 0 or more counts even when stallMs is 0: the connection then closes
        // at that point without a pause, which is a cut.
        const bool stalls = r.stallMs > 0 || r.stallAfterBytes >= 0;
        const qint64 rate = r.bytesPerSecond;
        if (r.unsized) {
            sendUnsized(r, res);
            return;
        }
        if (!fromFile && !stalls && rate <= 0) {
            if (!r.contentType.isEmpty())
                res.set_header("Content-Type", r.contentType.toStdString());
            res.body = r.body.toStdString();
            return;
        }

        // The body goes out through a provider: read from the file or from
        // memory, cut at the stall point, paced by the rate.
        std::function<QByteArray(qint64, qint64)> read;
        qint64 total = 0;
        if (fromFile) {
            // Shared because the provider below runs after send() has returned and std::function
            // needs copyable captures; the file closes with the last copy.
            auto file = std::make_shared<QFile>(reply.filePath);
            if (!file->open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            const qint64 start = reply.fileOffset;
            total = reply.fileLength;
            read = [file, start](qint64 offset, qint64 length) {
                return file->seek(start + offset) ? file->read(length) : QByteArray();
            };
        } else {
            const QByteArray body = r.body;
            total = body.size();
            read = [body](qint64 offset, qint64 length) {
                // A stalled empty body announces more than it has: pad it.
                QByteArray chunk = body.mid(offset, length);
                return chunk.leftJustified(length, ' ');
            };
        }
        if (total == 0 && !stalls) {
            res.set_header("Content-Type", r.contentType.toStdString());
            return;
        }
        // A stalled answer promises at least 1024 bytes: a body of 300 bytes with only stallMs set
        // announces 1024 and stops after 150.
        const qint64 announced = stalls ? qMax<qint64>(total, 1024) : total;
        // At least one byte short of the announced length, so the client can tell that the body is
        // incomplete. With 3000000 bytes announced, a stallAfterBytes of 1048576 is kept and one
        // of 5000000 becomes 2999999.
        const qint64 limit = stalls ? qBound<qint64>(0, r.stallAfterBytes >= 0 ? r.stallAfterBytes : total / 2,
                                                     announced - 1)
                                    : announced;
        // About twenty chunks a second: 204800 bytes per second gives chunks of 10240 bytes with a
        // wait of 10240 * 1000 / 204800 = 50 ms after each. Very low rates send a byte at a time.
        const qint64 chunkSize = rate > 0 ? qMax<qint64>(rate / 20, 1) : kFileChunk;
        const int stallMs = r.stallMs;
        const std::string type = r.contentType.isEmpty() ? std::string("application/octet-stream")
                                                         : r.contentType.toStdString();
        // The library calls this again with the next offset until the announced length is written;
        // false ends the transfer. Captures are by value, since the reply is gone by then.
        res.set_content_provider(
            size_t(announced), type,
            [srv, read, limit, chunkSize, rate, stallMs](size_t offset, size_t length, httplib::DataSink &sink) {
                if (qint64(offset) >= limit) {
                    if (stallMs > 0)
                        srv->waitInterruptible(stallMs);
                    LoopbackHttpServer::dropCurrentConnection();
                    return false;
                }
                // The limit is one of the bounds, so a chunk stops exactly at the stall point and
                // the next call lands in the branch above.
                const qint64 n = std::min({qint64(length), limit - qint64(offset), chunkSize});
                const QByteArray chunk = read(qint64(offset), n);
                // An empty chunk means the file could not be read at this offset, for example
                // because it has shrunk.
                if (chunk.isEmpty() || !sink.write(chunk.constData(), size_t(chunk.size())))
                    return false;
                if (rate > 0)
                    return srv->waitInterruptible(int(chunk.size() * 1000 / rate));
                return true;
            });
    }

    // The body in chunks of the transfer encoding, so that no length is announced.
    void sendUnsized(const ScriptedResponse &r, httplib::Response &res)
    {
        LoopbackHttpServer *srv = server.get();
        const QByteArray body = r.body;
        const qint64 rate = r.bytesPerSecond;
        const qint64 chunkSize = rate > 0 ? qMax<qint64>(rate / 20, 1) : kFileChunk;
        const std::string type = r.contentType.isEmpty() ? std::string("application/octet-stream")
                                                         : r.contentType.toStdString();
        // A stall or cut point as for a sized body; what has no length to
        // fall short of ends without its last chunk.
        const bool stalls = r.stallMs > 0 || r.stallAfterBytes >= 0;
        // Without a stall the limit is simply the body's size. With one it is at most a byte less
        // than the body, and an empty body, which is not padded here, breaks off before any chunk.
        const qint64 limit = !stalls ? body.size()
                                     : qBound<qint64>(0, r.stallAfterBytes >= 0 ? r.stallAfterBytes : body.size() / 2,
                                                      std::max<qint64>(body.size() - 1, 0));
        const int stallMs = r.stallMs;
        res.set_chunked_content_provider(type, [srv, body, chunkSize, rate, stalls, limit, stallMs](
                                                   size_t offset, httplib::DataSink &sink) {
            if (stalls && qint64(offset) >= limit) {
                if (stallMs > 0)
                    srv->waitInterruptible(stallMs);
                LoopbackHttpServer::dropCurrentConnection();
                return false;
            }
            if (qint64(offset) >= body.size()) {
                // done() writes the closing chunk, which tells the client that the body is
                // complete.
                sink.done();
                return true;
            }
            // At least 1 here, because the checks above put the offset below both the limit and
            // the size.
            const qint64 n = std::min({chunkSize, body.size() - qint64(offset), limit - qint64(offset)});
            if (!sink.write(body.constData() + offset, size_t(n)))
                return false;
            return rate <= 0 || srv->waitInterruptible(int(n * 1000 / rate));
        });
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        const RecordedRequest request = record(req);
        send(resolve(request), res);
    }
};

TestService::TestService() : d(std::make_unique<Private>())
{
    d->self = this;
    resetDownloadRoutes(*this);
    resetAccountRoutes(*this);
}

QList<QPair<QByteArray, QJsonObject>> TestService::signedInSessions() const
{
    std::lock_guard lock(d->mutex);
    QList<QPair<QByteArray, QJsonObject>> out;
    for (auto it = d->signedIn.cbegin(); it != d->signedIn.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

void TestService::endSignedInSession(const QByteArray &token)
{
    std::lock_guard lock(d->mutex);
    d->signedIn.remove(token);
}

// A user may be signed in more than once and each session holds its own copy of the user, so all
// sessions are searched.
void TestService::setSignedInEmail(const QString &userId, const QString &email)
{
    std::lock_guard lock(d->mutex);
    for (auto it = d->signedIn.begin(); it != d->signedIn.end(); ++it) {
        if (it.value().value(u"id").toString() == userId)
            it.value().insert(QStringLiteral("email"), email);
    }
}

// Merges the fields into each session of that user: named ones are replaced, others stay. The
// result goes to the state folder.
void TestService::updateSignedInUser(const QString &userId, const QJsonObject &fields)
{
    std::lock_guard lock(d->mutex);
    for (auto it = d->signedIn.begin(); it != d->signedIn.end(); ++it) {
        if (it.value().value(u"id").toString() != userId)
            continue;
        for (auto f = fields.constBegin(); f != fields.constEnd(); ++f)
            it.value().insert(f.key(), f.value());
    }
    d->saveSessions();
}

// The server's thread must be joined before the members go, since destroying a joinable
// std::thread ends the process.
TestService::~TestService()
{
    stop();
}

void TestService::setDataDir(const QString &dir)
{
    std::lock_guard lock(d->mutex);
    d->dataDir = dir;
}

QString TestService::dataDir() const
{
    std::lock_guard lock(d->mutex);
    return d->dataDir;
}

// Takes up the sessions stored in the folder and keeps later ones there. Read sessions are added
// to those in memory; on an equal cookie value the stored one wins. A missing or unreadable file
// adds none.
void TestService::setStateDir(const QString &dir)
{
    QFile file(dir + QStringLiteral("/sessions.json"));
    QHash<QByteArray, QJsonObject> kept;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object().value(u"sessions").toObject();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value().isObject() && !it.key().isEmpty())
                kept.insert(it.key().toLatin1(), it.value().toObject());
        }
    }
    // What users wrote outlives the service beside the sessions.
    setReviewStateFile(dir.isEmpty() ? QString() : dir + QStringLiteral("/writes.json"));
    std::lock_guard lock(d->mutex);
    d->stateDir = dir;
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
        d->signedIn.insert(it.key(), it.value());
}

void TestService::setMediaDir(const QString &dir)
{
    std::lock_guard lock(d->mutex);
    d->mediaDir = dir;
}

QString TestService::mediaDir() const
{
    std::lock_guard lock(d->mutex);
    return d->mediaDir;
}

// Port 0 picks a free one, which port() then tells. Returns false if the service already has a
// server, cannot bind or does not begin to accept within 5 seconds.
bool TestService::start(quint16 port)
{
    if (d->server)
        return false;
    d->stopping = false;
    auto server = std::make_unique<LoopbackHttpServer>(d->stopping);
    Private *p = d.get();
    auto handler = [p](const httplib::Request &req, httplib::Response &res) { p->handle(req, res); };
    // One handler takes all paths, and resolve() does the routing. The library sends HEAD requests
    // to the Get handlers, so no separate entry is needed.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);

    const char *host = "127.0.0.1";
    // Binding happens here and not on the thread, so the port is known and a port in use is
    // reported before start() returns.
    int bound = port == 0 ? server->bind_to_any_port(host)
                          : (server->bind_to_port(host, port) ? int(port) : -1);
    if (bound <= 0)
        return false;
    {
        // Set before the thread starts, since send() reads the server from its handlers.
        std::lock_guard lock(d->mutex);
        d->port = quint16(bound);
        d->server = std::move(server);
    }
    LoopbackHttpServer *srv = d->server.get();
    d->thread = std::thread([srv] { srv->listen_after_bind(); });
    // Connections queue up from bind on; wait until the accept loop runs so
    // that stop() always has a loop to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!srv->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!srv->is_running()) {
        stop();
        return false;
    }
    return true;
}

void TestService::stop()
{
    if (!d->server)
        return;
    d->stopping = true;
    d->server->stop();
    // Joined without the lock, because a handler still running may need it to finish; holding it
    // here would block both.
    if (d->thread.joinable())
        d->thread.join();
    std::lock_guard lock(d->mutex);
    d->server.reset();
    d->sessions.clear();
    d->sessionLapse.clear();
    // Only the memory is cleared: the state file keeps its sessions, and setStateDir() brings them
    // back after a restart.
    d->signedIn.clear();
}

bool TestService::isRunning() const
{
    return d->server && d->server->is_running();
}

quint16 TestService::port() const
{
    std::lock_guard lock(d->mutex);
    return d->port;
}

QString TestService::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl TestService::url(const QString &pathAndQuery) const
{
    return QUrl(origin() + pathAndQuery);
}

// Queues an answer behind earlier ones for that method and path; an empty method stands for any. A
// queued answer goes ahead of a handler set with route().
void TestService::script(const QString &method, const QString &path, const ScriptedResponse &response)
{
    std::lock_guard lock(d->mutex);
    d->ruleFor(method, path, false).queue.push_back(normalized(response));
}

void TestService::scriptPrefix(const QString &method, const QString &prefix, const ScriptedResponse &response)
{
    std::lock_guard lock(d->mutex);
    d->ruleFor(method, prefix, true).queue.push_back(normalized(response));
}

void TestService::route(const QString &method, const QString &path, RouteHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->ruleFor(method, path, false).handler = std::move(handler);
}

void TestService::routePrefix(const QString &method, const QString &prefix, RouteHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->ruleFor(method, prefix, true).handler = std::move(handler);
}

// Removes queued answers and handlers alike, exact and by prefix. One already picked for a request
// still goes out.
void TestService::clearScripts()
{
    std::lock_guard lock(d->mutex);
    d->rules.clear();
}

// The file is looked at on each request, not here, so it may be created or changed later. The same
// path replaces an earlier entry, also one of serveBytes().
void TestService::serveFile(const QString &urlPath, const QString &filePath, const QByteArray &contentType)
{
    std::lock_guard lock(d->mutex);
    d->files.insert(urlPath, ServedFile{filePath, {}, contentType});
}

void TestService::serveBytes(const QString &urlPath, const QByteArray &bytes, const QByteArray &contentType)
{
    std::lock_guard lock(d->mutex);
    d->files.insert(urlPath, ServedFile{{}, bytes, contentType});
}

// The same bytes on each call and in each run, made once on first use; a client can compare what
// it downloaded with this.
QByteArray TestService::probeBytes()
{
    static const QByteArray bytes = [] {
        QByteArray b(kProbeSize, Qt::Uninitialized);
        // Must not be 0, since xorshift would then stay at 0 forever.
        quint32 x = 0x9E3779B9u;
        for (qint64 i = 0; i < kProbeSize; ++i) {
            // xorshift: cheap bytes that do not compress.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b[i] = char(x & 0xff);
        }
        return b;
    }();
    return bytes;
}

void TestService::setThrottle(const QString &pathPrefix, qint64 bytesPerSecond)
{
    std::lock_guard lock(d->mutex);
    // The old entry goes first, so a prefix is listed at most once and a rate of 0 or less just
    // removes it.
    d->throttles.removeIf([&](const auto &t) { return t.first == pathPrefix; });
    if (bytesPerSecond > 0)
        d->throttles.append({pathPrefix, bytesPerSecond});
}

QList<RecordedRequest> TestService::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

QList<RecordedRequest> TestService::requests(const QString &method, const QString &path) const
{
    std::lock_guard lock(d->mutex);
    QList<RecordedRequest> out;
    for (const auto &r : d->log) {
        if (Private::matches(r, method, path))
            out.append(r);
    }
    return out;
}

int TestService::requestCount(const QString &method, const QString &path) const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const auto &r : d->log)
        n += Private::matches(r, method, path) ? 1 : 0;
    return n;
}

void TestService::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

// Waits until at least count matching requests are in the log, counting those from before the
// call; clearRequests() first gives a fresh count. The count is checked before the deadline, so a
// timeout of 0 still returns true when enough are there.
bool TestService::waitForRequests(int count, const QString &method, const QString &path, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount(method, path) < count) {
        if (deadline.hasExpired())
            return false;
        // Running an event loop keeps Qt clients on this thread working while it waits; a plain
        // sleep would block the very requests awaited. Without an application object the thread
        // just sleeps.
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

} // namespace qvtest
