/*
 * Runs HTTP requests as coroutines: a public method builds the URL and payload, sendPayload
 * decides about further attempts, and exchange makes one round trip with its timers, size cap and
 * cookies. A kept GET first tries the short-lived reuse map, then the stored catalogue, then a
 * request already in flight, and only then the network. m_cacheEpoch and the identity of the
 * in-flight slot decide whether a late answer may still be remembered. Writes other than
 * postJsonQuiet empty the reuse map before they are sent.
 */
#include "api_client.h"
#include "multipart_boundary.h"

#include <QtCore/QRandomGenerator>

#include "catalogue_cache.h"
#include "catalogue_updates.h"
#include "capped_reply_body.h"
#include "clock.h"
#include "cookie_jar.h"
#include "log.h"
#include "site.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QIODevice>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv {

namespace {

std::unique_ptr<ApiClient> &apiClientHolder()
{
    static std::unique_ptr<ApiClient> client;
    return client;
}

// Deletes through the event loop, because a reply or a manager can still be inside one of its own
// signals when the owning pointer lets go of it.
struct ApiObjectDeleteLater {
    void operator()(QObject *o) const
    {
        if (o)
            o->deleteLater();
    }
};

// The body of a request that must reach the service at most once. Qt's
// HTTP/1 connection sends a request again by itself when its connection
// closes before any byte of the answer (it takes that for a kept-alive
// connection the server had already closed), whatever the method. It can
// only do so by rewinding the body; this one cannot rewind, so Qt fails the
// request (ContentReSendError) instead of sending it a second time.
class OnceBody final : public QIODevice
{
public:
    // Unbuffered, so QIODevice keeps no read-ahead of its own and m_at is the exact count of bytes
    // handed out.
    explicit OnceBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_at >= m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // On a sequential device 0 would mean "nothing yet" and the reader would wait for more; -1
        // says that the body has ended.
        if (m_at >= m_bytes.size())
            return -1;
        // With 10 bytes held, m_at at 8 and max 4, n is 2; the next call then meets the end and
        // returns -1.
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// An empty error marks success. Failures travel as text rather than as exceptions, so a parse on a
// worker thread can hand its result back and the awaiting coroutine does the throwing.
struct Decoded {
    QJsonValue value;
    QString error;
};

Decoded parseJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return {doc.object(), {}};
        if (doc.isArray())
            return {doc.array(), {}};
    }
    // A scalar at the top: read it as the one member of a list.
    const QByteArray trimmed = bytes.trimmed();
    // Text that opens with a bracket and failed above is simply malformed, so it is not tried
    // again. For the rest the size test matters: 42 becomes [42] and yields 42, while 1,2 becomes
    // a list of two and is refused.
    if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        QJsonParseError inner{};
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &inner);
        if (inner.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return {wrapped.array().at(0), {}};
    }
    // The error comes from the first parse, so the offset counts in the bytes as received and not
    // in the wrapped copy.
    return {QJsonValue(QJsonValue::Undefined),
            QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)};
}

// Converts to UTF-8 as part of the job, so for a large text that cost falls on the worker thread
// too.
Decoded parseText(const QString &text) { return parseJson(text.toUtf8()); }

// QJsonDocument writes only objects and lists. A scalar is therefore put in a list and the outer
// brackets are cut off again: true is written as [true] and returned as true.
QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString failureText(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so that case is answered before the try block.
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const ApiError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Network errors that Qt derives from an HTTP status: the answer itself arrived.
bool isStatusError(QNetworkReply::NetworkError e)
{
    switch (e) {
    // NoError belongs here so that a plain 2xx answer passes the same test in exchange as an error
    // status does.
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    // This error can also occur with no answer at all. exchange asks for a valid status as well,
    // so such a reply still ends as an ApiIoError.
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    // Transport failures land here, even when a status had already arrived: a connection lost in
    // the middle of a 200 body must not pass as a complete answer.
    default:
        return false;
    }
}

ApiIoError ioErrorOf(QNetworkReply *reply)
{
    const auto e = reply->error();
    ApiIoError::Kind kind = ApiIoError::Socket;
    if (e == QNetworkReply::SslHandshakeFailedError)
        kind = ApiIoError::Tls;
    else if (e == QNetworkReply::ProtocolFailure || e == QNetworkReply::ProtocolUnknownError
             || e == QNetworkReply::TooManyRedirectsError || e == QNetworkReply::InsecureRedirectError)
        kind = ApiIoError::Protocol;
    return ApiIoError(kind, reply->errorString());
}

// Reads only the form that gives a number of seconds: "120" yields 120, while a negative number or
// an HTTP date yields nothing.
std::optional<qint64> retryAfterOf(QNetworkReply *reply)
{
    if (!reply->hasRawHeader("retry-after"))
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = reply->rawHeader("retry-after").trimmed().toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return seconds;
}

QList<Cookie> setCookiesOf(QNetworkReply *reply)
{
    QList<Cookie> cookies;
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) != 0)
            continue;
        // Qt joins repeated Set-Cookie headers with line feeds.
        for (const QByteArray &line : value.split('\n')) {
            // A line that does not parse as a cookie is skipped and the others still count.
            if (auto c = Cookie::fromSetCookie(line))
                cookies.append(*c);
        }
    }
    return cookies;
}

// Form-data names are quoted strings: a quote, CR and LF are percent-escaped.
QByteArray formName(const QString &name)
{
    // Left raw, a quote would end the name and a line break would end the header line. The name
    // a"b is sent as a%22b.
    QByteArray out = name.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

} // namespace

// Four 32-bit words make 16 bytes, or 32 hex digits. With the 12 characters of the prefix the
// boundary has 44, under the 70 that multipart allows.
QByteArray multipartBoundary(const ApiFields &fields, const QList<UploadFile> &files)
{
    return multipartBoundary(fields, files, [] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    });
}

// The source of randomness is a parameter, so a caller can choose the draws. It must sooner or
// later return a value that no part contains, since the loop runs until then.
QByteArray multipartBoundary(const ApiFields &fields, const QList<UploadFile> &files,
                             const std::function<QByteArray()> &draw)
{
    // Random, and drawn again while any part holds it: a part holding the
    // boundary would end early at the service.
    const auto held = [&](const QByteArray &boundary) {
        for (const auto &[name, value] : fields) {
            if (name.toUtf8().contains(boundary) || value.toUtf8().contains(boundary))
                return true;
        }
        for (const UploadFile &file : files) {
            if (file.bytes.contains(boundary) || file.fileName.toUtf8().contains(boundary)
                || file.field.toUtf8().contains(boundary))
                return true;
        }
        return false;
    };
    QByteArray boundary;
    do {
        boundary = "----quorvane" + draw();
    } while (held(boundary));
    return boundary;
}

ApiClient::ApiClient() : m_client(newClient()) {}

// Creates the client on first use and again after resetInstance(), so a reference must not be kept
// across that call.
ApiClient &ApiClient::instance()
{
    auto &h = apiClientHolder();
    if (!h)
        h.reset(new ApiClient());
    return *h;
}

void ApiClient::resetInstance() { apiClientHolder().reset(); }

QNetworkAccessManager *ApiClient::newClient()
{
    auto *client = new QNetworkAccessManager(this);
    // A redirect is handed back as an ordinary 3xx status, which sendPayload and postMultipart
    // report as a failure instead of following it.
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // exchange owns each reply through a unique_ptr; automatic deletion by the manager would
    // delete it a second time.
    client->setAutoDeleteReplies(false);
    // Zero switches off Qt's own transfer timeout, because exchange times each phase itself.
    client->setTransferTimeout(0);
    return client;
}

// Builds the full URL or throws ApiException for a path that could lead elsewhere. The segment
// check stops at the first "?", so dots and slashes in a query are left alone.
QUrl ApiClient::uri(const QString &path, const ApiQuery &query)
{
    // "." and ".." (encoded or not) would move the request to another path;
    // so would an encoded "/" or "\" that a proxy decodes.
    const QString route = path.left(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
    for (const QString &segment : route.split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        const bool encodedSlash = decoded.contains(QLatin1Char('/')) || decoded.contains(QLatin1Char('\\'));
        for (const QString &part : decoded.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
            // The path /a/%2e%2e/b is refused, as its middle segment decodes to "..". An empty
            // part counts only next to an encoded slash: x%2F is refused, but the empty segment
            // before a leading "/" must pass, or no absolute path would.
            if (part == QLatin1String(".") || part == QLatin1String("..") || (encodedSlash && part.isEmpty()))
                throw ApiException(QStringLiteral("Refused a request path with a \"%1\" segment").arg(decoded));
        }
    }
    // The path is joined as it stands, so a caller has to encode reserved characters inside a
    // segment beforehand.
    QUrl url(site::serviceBase() + path);
    if (!query.isEmpty()) {
        QByteArray text;
        for (const auto &[key, value] : query) {
            if (!text.isEmpty())
                text += '&';
            // Encoding both sides keeps "&" and "=" inside a value from splitting it: key a&b with
            // value "c d" becomes a%26b=c%20d.
            text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        // Replaces a query that the path itself carried, so parameters belong either in the path
        // or in the query argument, not in both.
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }
    return url;
}

// The first of the three members that is present and not null decides. With message null and error
// "gone" the result is "gone"; with message "" it is nothing, and callers fall back to text such
// as "HTTP 404".
std::optional<QString> ApiClient::errorMessage(const QString &body)
{
    if (body.isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (const char *key : {"message", "error", "code"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
        return std::nullopt;
    }
    return std::nullopt;
}

// Takes the body by value because the coroutine may suspend, and a reference to the caller's
// buffer could be gone when it resumes. An empty body gives Undefined, which differs from a JSON
// null.
QCoro::Task<QJsonValue> ApiClient::decode(QByteArray body)
{
    if (body.isEmpty())
        co_return QJsonValue(QJsonValue::Undefined);
    Decoded decoded;
    if (body.size() < kWorkerDecodeBytes) {
        decoded = parseJson(body);
    } else {
        // Large bodies are parsed on a pool thread so that the calling thread stays responsive. A
        // parse error comes back inside Decoded and is thrown after the await, in the caller's
        // context.
        QFuture<Decoded> work = QtConcurrent::run(&parseJson, body);
        decoded = co_await work;
    }
    if (!decoded.error.isEmpty())
        throw ApiFormatError(decoded.error);
    co_return decoded.value;
}

QCoro::Task<QJsonValue> ApiClient::decodeStored(QString text)
{
    if (text.isEmpty())
        co_return QJsonValue(QJsonValue::Undefined);
    Decoded decoded;
    // The size here counts UTF-16 units and not bytes, so the switch to a worker comes at a
    // slightly different length than in decode for text outside ASCII.
    if (text.size() < kWorkerDecodeBytes) {
        decoded = parseJson(text.toUtf8());
    } else {
        QFuture<Decoded> work = QtConcurrent::run(&parseText, text);
        decoded = co_await work;
    }
    if (!decoded.error.isEmpty())
        throw ApiFormatError(decoded.error);
    co_return decoded.value;
}

// ---- one exchange ----

QCoro::Task<ApiClient::Raw> ApiClient::exchange(QNetworkAccessManager *client, QByteArray method, QUrl url,
                                                std::optional<QByteArray> body, QByteArray contentType,
                                                ApiHeaders headers, Phases phases, bool once)
{
    QNetworkRequest request(url);
    // Cookies come from CookieJar and go back to it. Left on automatic, Qt would also load and
    // save them through the manager's own jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleSeconds);
    // Reuse of answers is decided in getAnswer; a cached reply from Qt's layer would make a fresh
    // read or a revalidation meaningless.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(site::kUserAgent));
    // The caller's headers go in first, so the fixed ones set below replace a header of the same
    // name.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    const QString origin = site::origin();
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("X-Quorvane-App", site::appHeaderValue().toUtf8());
    request.setRawHeader("Origin", origin.toUtf8());
    request.setRawHeader("referer", (origin + QLatin1Char('/')).toUtf8());
    // Read at each exchange, so a second attempt already carries cookies that the first one
    // received.
    if (const auto cookie = CookieJar::instance().header())
        request.setRawHeader("cookie", cookie->toUtf8());
    if (body) {
        request.setRawHeader("content-type", contentType);
        request.setRawHeader("content-length", QByteArray::number(body->size()));
    }

    const bool writes = method != "GET" && method != "HEAD" && method != "DELETE";
    if (!body && writes) {
        // A write without a body still says so, or a peer waits for one.
        request.setRawHeader("content-length", "0");
    }
    std::unique_ptr<QNetworkReply, ApiObjectDeleteLater> reply;
    if (once && (body || writes)) {
        // Without this attribute Qt would copy the stream into a buffer that it can rewind, and
        // could send the request again after all. An unbuffered sequential body needs its length
        // stated, which was done above.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *stream = new OnceBody(body.value_or(QByteArray()));
        reply.reset(client->sendCustomRequest(request, method, stream));
        // The reply reads from the stream while it sends, so the stream has to live as long as the
        // reply does.
        stream->setParent(reply.get());
    } else {
        reply.reset(body ? client->sendCustomRequest(request, method, *body)
                         : writes ? client->sendCustomRequest(request, method, QByteArray())
                                  : client->sendCustomRequest(request, method));
    }

    // One timer, restarted at each phase: connect (until the request is sent),
    // response (until the head arrives), body (until the end).
    ClockTimer timer;
    timer.setSingleShot(true);
    QString phase = QStringLiteral("connection");
    qint64 phaseMs = phases.connectMs;
    bool timedOut = false;
    bool headSeen = false;
    // A limit of 0 or less means that the phase is not timed. The phase name still changes, as the
    // requestSent handler tests it and a timeout reports it.
    auto startPhase = [&](const QString &name, qint64 ms) {
        phase = name;
        phaseMs = ms;
        if (ms > 0)
            timer.start(ms);
        else
            timer.stop();
    };
    startPhase(phase, phaseMs);
    QObject::connect(&timer, &ClockTimer::timeout, reply.get(), [&] {
        // Set before abort(), which makes the reply finish and so resumes the await below; the
        // flag is what tells this end from a network failure.
        timedOut = true;
        reply->abort();
    });
    // The handlers refer to locals of this coroutine. With the timer as context they are
    // disconnected when the timer goes, although the reply lives on until its deferred deletion.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer, [&] {
        // requestSent may be emitted more than once. Both tests keep a later signal from
        // restarting the response limit or from overriding the body phase.
        if (!headSeen && phase == QLatin1String("connection"))
            startPhase(QStringLiteral("response"), phases.responseMs);
    });
    // An answer larger than any real one is refused as soon as its size shows.
    CappedReplyBody answer(reply.get(), kMaxBodyBytes);
    // The client can be destroyed while this exchange is suspended; the signal is then left out.
    QPointer<ApiClient> self(this);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&, self] {
        // metaDataChanged can fire repeatedly and before a status is known. The guard lets the
        // steps below run once, at the first valid head.
        if (headSeen || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        headSeen = true;
        if (answer.tooLarge())
            return;
        startPhase(QStringLiteral("body"), phases.bodyMs);
        // Stored when the head arrives, whatever the status, so a request that starts while this
        // body is still loading already sends the new cookies.
        const QList<Cookie> cookies = setCookiesOf(reply.get());
        if (!cookies.isEmpty())
            CookieJar::instance().store(cookies);
        if (self)
            Q_EMIT self->responseHead(url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });

    // A reply that has already finished will not emit the signal again, and awaiting it would
    // never resume.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    timer.stop();

    // These two causes are tested before the reply's own error, because a reply that was aborted
    // shows just a cancelled operation and would be reported as a socket failure.
    if (timedOut)
        throw ApiTimeoutError(phase, phaseMs);
    if (answer.tooLarge()) {
        throw ApiException(QStringLiteral("Answer too large: more than %1 bytes").arg(kMaxBodyBytes), std::nullopt,
                           std::nullopt, ApiFailure::malformed);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(reply->error()))
        throw ioErrorOf(reply.get());
    // Covers a reply whose head was never seen by the handler above. The flag keeps the cookies
    // from being stored twice.
    if (!headSeen) {
        const QList<Cookie> cookies = setCookiesOf(reply.get());
        if (!cookies.isEmpty())
            CookieJar::instance().store(cookies);
    }
    Raw raw;
    raw.status = status.toInt();
    raw.body = answer.take();
    raw.retryAfter = retryAfterOf(reply.get());
    co_return raw;
}

// ---- the request step ----

QCoro::Task<ApiClient::Outcome> ApiClient::sendImpl(QByteArray method, QUrl url, QJsonValue body, ApiHeaders headers,
                                                     bool retry, bool text, bool once)
{
    std::optional<QByteArray> payload;
    // Undefined means no body at all, while a JSON null is a value and is sent as the four bytes
    // null.
    if (!body.isUndefined())
        payload = jsonBytes(body);
    auto sending = sendPayload(std::move(method), std::move(url), std::move(payload), std::move(headers), retry, text,
                               once);
    co_return co_await sending;
}

// Sorts each attempt into one of three ends: a 2xx returns, a status under 500 or a refused answer
// throws at once, and other failures are kept in last for the next attempt. A turn of the loop
// that neither returns nor throws has set last, so it is not null after the loop.
QCoro::Task<ApiClient::Outcome> ApiClient::sendPayload(QByteArray method, QUrl url, std::optional<QByteArray> payload,
                                                        ApiHeaders headers, bool retry, bool text, bool once)
{
    const int attempts = retry ? 3 : 1;
    std::exception_ptr last;
    bool lastWasIo = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::unique_ptr<QNetworkAccessManager, ApiObjectDeleteLater> fresh;
        QNetworkAccessManager *client = m_client;
        // A write asked once goes out on a new connection, so that a kept-alive
        // connection the server closed meanwhile cannot fail it.
        if (lastWasIo || once) {
            // A new manager has no open connections, so an attempt after an I/O failure cannot
            // pick up the same dead one.
            fresh.reset(newClient());
            client = fresh.get();
        }
        lastWasIo = false;
        // Filled inside the try block but thrown after it; a throw in there would be caught by the
        // handlers below.
        std::optional<ApiException> final;
        try {
            const Raw raw = co_await exchange(client, method, url, payload, "application/json; charset=utf-8",
                                              headers, Phases{kConnectTimeoutMs, kResponseTimeoutMs, kBodyTimeoutMs}, once);
            if (raw.status >= 200 && raw.status < 300) {
                Outcome outcome;
                if (text) {
                    outcome.text = QString::fromUtf8(raw.body);
                } else {
                    outcome.json = co_await decode(raw.body);
                    // The raw bytes travel along so that getOrderedJson can later read the order
                    // of members from them.
                    outcome.body = raw.body;
                }
                co_return outcome;
            }
            // Includes 3xx. The same request would get the same refusal, so it is not repeated;
            // the caller receives the service's message and the Retry-After seconds.
            if (raw.status < 500) {
                final.emplace(errorMessage(QString::fromUtf8(raw.body)).value_or(QStringLiteral("HTTP %1").arg(raw.status)),
                              raw.status, raw.retryAfter, ApiFailure::none);
            } else {
                last = std::make_exception_ptr(
                    ApiException(QStringLiteral("HTTP %1").arg(raw.status), raw.status, std::nullopt, ApiFailure::none));
            }
        } catch (const ApiIoError &) {
            last = std::current_exception();
            lastWasIo = true;
        } catch (const ApiException &e) {
            // Refused before or while reading (too large): asking again reads the same.
            final.emplace(e);
        } catch (...) {
            last = std::current_exception();
        }
        // The pause stands outside the handlers because co_await is not allowed in a catch block.
        // It grows from 400 after the first attempt to 800 after the second, with none after the
        // last.
        if (final)
            throw *final;
        if (attempt + 1 < attempts)
            co_await sleepFor((attempt + 1) * 400);
    }
    // Without retry a 503 reaches the caller as its own ApiException, status included. After three
    // attempts it is wrapped below as "Network error: HTTP 503" and carries no status.
    if (!retry) {
        try {
            std::rethrow_exception(last);
        } catch (const ApiException &) {
            throw;
        } catch (...) {
        }
    }
    throw ApiException(QStringLiteral("Network error: ") + failureText(last), std::nullopt, std::nullopt,
                       ApiException::failureOf(last));
}

QCoro::Task<QJsonValue> ApiClient::send(QByteArray method, QString path, QJsonValue body, ApiHeaders headers,
                                        bool retry)
{
    const Outcome outcome = co_await sendImpl(method, uri(path), body, headers, retry, false);
    co_return outcome.json;
}

// ---- reuse ----

void ApiClient::remember(const QString &key, const Answer &answer)
{
    // m_reuseOrder lists each key of m_reuse once, oldest insertion first. Eviction comes before
    // the contains test, so a key that was itself just evicted is appended again and the two stay
    // in step.
    if (m_reuseOrder.size() >= kReuseEntries) {
        m_reuse.remove(m_reuseOrder.takeFirst());
    }
    if (!m_reuse.contains(key))
        m_reuseOrder.append(key);
    // Age is measured on the monotonic clock, so a change of the system time neither extends nor
    // ends it.
    m_reuse.insert(key, ReuseEntry{answer, Clock::instance().monotonicMs()});
}

void ApiClient::dropReuse()
{
    m_reuse.clear();
    m_reuseOrder.clear();
}

// Raising the epoch keeps answers still under way from being remembered, and emptying m_inFlight
// makes later reads start their own request. Callers already waiting are still answered, since
// they hold their SharedResult.
void ApiClient::forgetAnswers()
{
    ++m_cacheEpoch;
    m_inFlight.clear();
    dropReuse();
}

void ApiClient::clearCache()
{
    forgetAnswers();
    CatalogueCache::instance().suppressHeld();
}

// ---- GET ----

QCoro::Task<QJsonValue> ApiClient::getJson(QString path, ApiQuery query, ApiRead read)
{
    co_return (co_await getAnswer(std::move(path), std::move(query), read)).value;
}

QCoro::Task<QJsonValue> ApiClient::getJson(QString path, ApiQuery query, bool retry)
{
    return getJson(std::move(path), std::move(query), ApiRead{.retry = retry});
}

// QJsonObject keeps its keys sorted, so the order in which the service sent them has to be taken
// from the raw text that goes with the answer.
QCoro::Task<OrderedJson> ApiClient::getOrderedJson(QString path, ApiQuery query, ApiRead read)
{
    const Answer answer = co_await getAnswer(std::move(path), std::move(query), read);
    OrderedJson out;
    out.value = answer.value;
    out.order = co_await ordersOf(answer.text);
    co_return out;
}

QCoro::Task<OrderedJson> ApiClient::getOrderedJson(QString path, ApiQuery query, bool retry)
{
    return getOrderedJson(std::move(path), std::move(query), ApiRead{.retry = retry});
}

// Copies of an answer share one AnswerText, so the scan done for one reader serves the later ones.
// After it the orders stay and the text is dropped; empty text without orders gives a null
// pointer.
QCoro::Task<std::shared_ptr<const JsonMemberOrders>> ApiClient::ordersOf(std::shared_ptr<AnswerText> text)
{
    if (!text)
        co_return std::shared_ptr<const JsonMemberOrders>();
    // Copies: co_return moves from a non-const lvalue.
    std::shared_ptr<const JsonMemberOrders> known = text->orders;
    if (known || text->utf8.isEmpty())
        co_return known;
    std::shared_ptr<const JsonMemberOrders> orders;
    // A copy of its own, because another reader may clear the shared text while this one waits for
    // the worker.
    const QByteArray bytes = text->utf8;
    if (bytes.size() < kWorkerDecodeBytes) {
        orders = std::make_shared<const JsonMemberOrders>(JsonMemberOrders::scan(bytes));
    } else {
        QFuture<std::shared_ptr<const JsonMemberOrders>> work = QtConcurrent::run(
            [bytes] { return std::make_shared<const JsonMemberOrders>(JsonMemberOrders::scan(bytes)); });
        orders = co_await work;
    }
    // Another reader may have finished first; either way the text is no longer needed.
    if (!text->orders)
        text->orders = orders;
    text->utf8.clear();
    known = text->orders;
    co_return known;
}

QCoro::Task<ApiClient::Answer> ApiClient::getAnswer(QString path, ApiQuery query, ApiRead read)
{
    const QUrl url = uri(path, query);
    // The key holds the query too, so one path with different parameters has separate entries; the
    // same parameters in another order also count as different.
    const QString key = url.toString(QUrl::FullyEncoded);
    // These reads go straight to the network. They neither use a kept answer nor leave one behind,
    // and they do not share a request in flight.
    if (!read.retry || !read.keep || path.startsWith(QLatin1String("/api/auth"))) {
        const Outcome outcome = co_await sendImpl("GET", url, QJsonValue(QJsonValue::Undefined), {}, read.retry, false);
        co_return Answer{outcome.json, std::make_shared<AnswerText>(AnswerText{outcome.body, nullptr})};
    }
    if (!read.fresh) {
        const auto reused = m_reuse.constFind(key);
        if (reused != m_reuse.cend() && Clock::instance().monotonicMs() - reused->storedAt < kReuseMs)
            co_return reused->answer;
    }

    if (CatalogueCache::isCataloguePath(path)) {
        CatalogueCache &cache = CatalogueCache::instance();
        // Starts loading the stored catalogue without waiting for it; this read goes on to the
        // network.
        if (!cache.isLoaded()) {
            cache.startLoad();
        } else if (!read.fresh) {
            if (const auto hit = cache.peek(key)) {
                std::optional<Answer> stored;
                try {
                    QByteArray bytes = hit->text.toUtf8();
                    const QJsonValue value = co_await decode(bytes);
                    // Empty stored text decodes to Undefined and is treated like a missing entry.
                    if (!value.isUndefined())
                        stored = Answer{value, std::make_shared<AnswerText>(AnswerText{std::move(bytes), nullptr})};
                } catch (...) {
                    // An unreadable stored text is no hit: ask the network.
                }
                if (stored) {
                    // The stored answer is returned at once while a request checks it in the
                    // background. A QCoro task starts right away and runs on after its Task object
                    // is gone, so dropping it here does not stop the check.
                    auto background = revalidate(path, key, url);
                    Q_UNUSED(background);
                    co_return *stored;
                }
            }
        }
    }

    // From this lookup to the insert below nothing suspends, so two reads of one key cannot both
    // find the slot empty and start a request each.
    const auto pending = m_inFlight.constFind(key);
    if (pending != m_inFlight.cend() && !read.fresh) {
        const SharedResult<Answer> shared = *pending;
        co_return co_await shared;
    }
    // A fresh read takes the place of one in flight: that one still answers
    // its own callers but no longer stores its (older) answer.
    SharedResult<Answer> shared;
    m_inFlight.insert(key, shared);
    // The request runs in its own coroutine, which makes this caller one more waiter on the shared
    // result, like those that join later.
    auto driver = drive(path, key, url, shared);
    Q_UNUSED(driver);
    co_return co_await shared;
}

// Expects shared to be in m_inFlight under key already. It settles shared in each case, but
// returns the answer only if it is still current, which tells the caller whether to store it.
QCoro::Task<std::optional<ApiClient::Fetched>> ApiClient::fetchShared(QString key, QUrl url, SharedResult<Answer> shared)
{
    // Read before the first suspension, so that a clearing during the request shows as a
    // difference afterwards.
    const quint64 epoch = m_cacheEpoch;
    std::optional<Answer> answer;
    std::exception_ptr error;
    try {
        const Outcome outcome = co_await sendImpl("GET", url, QJsonValue(QJsonValue::Undefined), {}, true, false);
        answer = Answer{outcome.json, std::make_shared<AnswerText>(AnswerText{outcome.body, nullptr})};
    } catch (...) {
        error = std::current_exception();
    }
    // An answer that arrives after the cache was cleared, or after a fresh
    // read took this one's place, still reaches its callers, but is neither
    // remembered nor stored.
    const auto slot = m_inFlight.constFind(key);
    const bool current = epoch == m_cacheEpoch && slot != m_inFlight.cend() && slot->sameAs(shared);
    // The slot is freed and the answer remembered before the waiters are told. One that reads the
    // same key again then finds the kept answer instead of joining a finished request.
    if (current)
        m_inFlight.remove(key);
    if (!answer) {
        shared.reject(error);
        co_return std::nullopt;
    }
    if (!current) {
        shared.resolve(*answer);
        co_return std::nullopt;
    }
    remember(key, *answer);
    // The body as received, taken before the waiters run: a reader that asks
    // for the member order lets the shared text go once it has scanned it.
    Fetched fetched{*answer, answer->text->utf8};
    shared.resolve(*answer);
    co_return fetched;
}

// Stores a catalogue answer without waiting for the write or announcing a change: the callers of
// this request receive the new answer directly.
QCoro::Task<> ApiClient::drive(QString path, QString key, QUrl url, SharedResult<Answer> shared)
{
    const std::optional<Fetched> fetched = co_await fetchShared(key, url, shared);
    if (fetched && CatalogueCache::isCataloguePath(path)) {
        auto stored = CatalogueCache::instance().put(key, fetched->answer.value, fetched->body);
        Q_UNUSED(stored);
    }
}

QCoro::Task<> ApiClient::revalidate(QString path, QString key, QUrl url)
{
    // A request already under way for this key will store its own answer, so a second one would
    // add nothing.
    if (m_inFlight.contains(key))
        co_return;
    SharedResult<Answer> shared;
    m_inFlight.insert(key, shared);
    const std::optional<Fetched> fetched = co_await fetchShared(key, url, shared);
    if (!fetched)
        co_return;
    bool changed = false;
    try {
        // Here the result of put matters, as the reader was given the older stored answer. A
        // failed store counts as unchanged and announces nothing.
        changed = co_await CatalogueCache::instance().put(key, fetched->answer.value, fetched->body);
    } catch (...) {
    }
    if (changed)
        CatalogueUpdates::instance().announce(path);
}

// Bypasses the kept answers and the catalogue, and returns the body as text without parsing it as
// JSON.
QCoro::Task<QString> ApiClient::getText(QString path, ApiQuery query)
{
    const Outcome outcome = co_await sendImpl("GET", uri(path, query), QJsonValue(QJsonValue::Undefined), {}, true, true);
    co_return outcome.text;
}

// ---- writes ----

QCoro::Task<QJsonValue> ApiClient::postJson(QString path, QJsonValue body, bool retry)
{
    // Answers kept from before the write may no longer be true after it.
    dropReuse();
    // Without retry the POST is also marked once, so neither this class nor Qt's network layer
    // sends it a second time.
    co_return (co_await sendImpl("POST", uri(path), body, {}, retry, false, !retry)).json;
}

// Leaves kept answers in place, makes a single attempt and takes extra headers from the caller.
QCoro::Task<QJsonValue> ApiClient::postJsonQuiet(QString path, QJsonValue body, ApiHeaders headers)
{
    co_return (co_await sendImpl("POST", uri(path), body, headers, false, false)).json;
}

QCoro::Task<QJsonValue> ApiClient::putJson(QString path, QJsonValue body)
{
    dropReuse();
    co_return (co_await sendImpl("PUT", uri(path), body, {}, true, false)).json;
}

// Sends the caller's bytes unchanged. A trip through QJsonValue would sort the members of objects.
QCoro::Task<QJsonValue> ApiClient::postJsonText(QString path, QByteArray jsonText, bool retry)
{
    dropReuse();
    auto sending = sendPayload("POST", uri(path), std::move(jsonText), {}, retry, false, !retry);
    co_return (co_await sending).json;
}

QCoro::Task<QJsonValue> ApiClient::putJsonText(QString path, QByteArray jsonText)
{
    dropReuse();
    auto sending = sendPayload("PUT", uri(path), std::move(jsonText), {}, true, false);
    co_return (co_await sending).json;
}

QCoro::Task<QJsonValue> ApiClient::patchJson(QString path, QJsonValue body)
{
    dropReuse();
    co_return (co_await sendImpl("PATCH", uri(path), body, {}, true, false)).json;
}

QCoro::Task<QJsonValue> ApiClient::deleteJson(QString path)
{
    dropReuse();
    co_return (co_await sendImpl("DELETE", uri(path), QJsonValue(QJsonValue::Undefined), {}, true, false)).json;
}

// Calls exchange directly, so there is one attempt and its errors reach the caller without
// sendPayload's wrapping. The connect limit of 0 leaves the timer stopped until the request has
// been sent.
QCoro::Task<QJsonValue> ApiClient::postMultipart(QString path, ApiFields fields, QList<UploadFile> files)
{
    dropReuse();
    const QByteArray boundary = multipartBoundary(fields, files);
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // A part is a delimiter line, its headers, an empty line and the content; the CRLF after
        // the content belongs to the next delimiter. The closing delimiter ends in two more
        // hyphens.
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + formName(name) + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const UploadFile &file : files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + formName(file.field) + "\"; filename=\""
            + formName(file.fileName) + "\"\r\n";
        QByteArray type = file.contentType.toUtf8();
        // A line break in the type would end its header early and turn the rest into further
        // headers or content.
        type.replace('\r', "").replace('\n', "");
        body += "Content-Type: " + type + "\r\n\r\n";
        body += file.bytes + "\r\n";
    }
    body += "--" + boundary + "--\r\n";

    // Once: an upload whose answer was lost is never sent again by the network stack.
    const Raw raw = co_await exchange(m_client, "POST", uri(path), body, "multipart/form-data; boundary=" + boundary, {},
                                      Phases{0, kMultipartResponseTimeoutMs, kBodyTimeoutMs}, true);
    if (raw.status >= 200 && raw.status < 300)
        co_return co_await decode(raw.body);
    throw ApiException(errorMessage(QString::fromUtf8(raw.body)).value_or(QStringLiteral("HTTP %1").arg(raw.status)),
                       raw.status, std::nullopt, ApiFailure::none);
}

} // namespace qv
