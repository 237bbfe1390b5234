#pragma once
// A local HTTP service for tests and for trying the client by hand.
//
// It listens on 127.0.0.1 (port chosen by the system unless one is given),
// answers on its own threads so that the caller's event loop keeps running,
// records every request, and answers in this order:
//   1. scripted responses and route handlers (exact path first, then the
//      longest matching prefix);
//   2. files registered with serveFile()/serveBytes(), "/app/probe.bin",
//      and "/media/<name>" from the media folder (byte ranges supported);
//      generated PNG images for the image CDN paths "/d/<width>/<path>" and
//      "/cdn-cgi/image/width=<width>,.../<path>";
//   3. the default stream-session calls (POST claim, renew, close under
//      "/svc/api/premium/stream/") and sign-in (POST "/svc/api/auth/sign-in/email"
//      with an account of the data file "accounts.json", GET
//      "/svc/api/auth/get-session", POST "/svc/api/auth/sign-out"; the
//      session is the cookie "qv_session");
//   4. GETs answered from the sample data folder (see data/README.md);
//   5. anything else: 404 {"message": "Not found"} for GETs, 200 {"ok": true}
//      for writes under "/svc/api/".
// Every public member is thread-safe.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qvtest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived.
struct RecordedRequest
{
    QString method;           // "GET", "POST", ...
    QString path;             // percent-decoded path, without the query
    QByteArray target;        // the request target exactly as sent (path and query)
    QUrlQuery query;          // the query of the target
    HeaderList headers;       // names in lower case, in no particular order
    QByteArray body;
    QDateTime receivedAt;     // UTC

    // First value of a header (name in any case), empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    // The body decoded as JSON (undefined when it is not JSON).
    QJsonValue json() const;
};

// A Set-Cookie header value built from its parts.
struct Cookie
{
    Cookie() = default;
    Cookie(const QByteArray &name, const QByteArray &value, std::optional<qint64> maxAge = std::nullopt)
        : name(name), value(value), maxAge(maxAge)
    {
    }

    QByteArray name;
    QByteArray value;
    std::optional<qint64> maxAge;       // seconds; 0 deletes
    std::optional<QDateTime> expires;   // a past date deletes
    QByteArray path = "/";
    QByteArray domain;
    bool httpOnly = true;
    bool secure = false;
    QByteArray sameSite = "Lax";

    QByteArray toHeaderValue() const;
};

// What the service answers to one request.
struct ScriptedResponse
{
    int status = 200;
    QByteArray body;
    HeaderList headers;                          // several entries may share a name
    QByteArray contentType = "application/json"; // empty: no Content-Type header
    int delayMs = 0;      // wait this long before sending anything
    // Set: nothing is sent until the test sets it to true (see withHold), so
    // that what a client shows before the answer is checked without a race.
    std::shared_ptr<std::atomic<bool>> released;
    // Stall: with stallMs > 0, send the headers and stallAfterBytes of the body
    // (-1: half of it), hang stallMs, then close. With stallMs == 0 and
    // stallAfterBytes >= 0, the connection is cut right after those bytes.
    int stallMs = 0;
    qint64 stallAfterBytes = -1;
    bool drop = false;    // close the connection without answering
    int times = 1;        // how many requests a queued response serves (-1: every one; 0 counts as 1)
    qint64 bytesPerSecond = 0; // > 0: the body trickles out at this rate
    bool unsized = false; // the body goes out chunked, without a Content-Length (stalls and cuts too)
    // Non-empty: the body is this file, with byte ranges honoured (status
    // 200, 206 or 416 from the Range header; 404 when the file is missing).
    QString filePath;

    static ScriptedResponse json(int status, const QByteArray &body);
    static ScriptedResponse json(int status, const QJsonValue &value);
    static ScriptedResponse text(int status, const QByteArray &body,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    // A 4xx/5xx answer with {"message": message} (or an empty body when message is empty).
    static ScriptedResponse error(int status, const QString &message = {});
    static ScriptedResponse dropped();
    static ScriptedResponse stalled(int stallMs, const QByteArray &body = {});
    static ScriptedResponse file(const QString &filePath, const QByteArray &contentType = "application/octet-stream");

    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value);
    ScriptedResponse &withCookie(const Cookie &cookie);
    ScriptedResponse &withDelay(int ms);
    // Held back until `released` is set to true (or the service stops).
    ScriptedResponse &withHold(std::shared_ptr<std::atomic<bool>> released);
    ScriptedResponse &withTimes(int n);
};

// Called on a service thread; must not touch objects of the caller's thread
// without locking.
using RouteHandler = std::function<ScriptedResponse(const RecordedRequest &)>;

class TestService
{
public:
    TestService();
    ~TestService();
    TestService(const TestService &) = delete;
    TestService &operator=(const TestService &) = delete;

    // Folders; set them before start(). Defaults: the sample data of the
    // source tree and the media generated into the build tree.
    void setDataDir(const QString &dir);
    QString dataDir() const;
    void setMediaDir(const QString &dir);
    QString mediaDir() const;
    // A folder where the sign-in sessions ("sessions.json") and what users
    // wrote (reviews, votes, replies, lists: "writes.json") are kept, so that a
    // service started again on it knows them.
    // Unset: sessions live as long as the service.
    void setStateDir(const QString &dir);

    bool start(quint16 port = 0);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString origin() const;                        // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const;   // origin + "/svc/api/x?y=1" and the like

    // Scripting. Method compares case-insensitively; an empty method matches any.
    // Paths are compared percent-decoded and without the query.
    // Responses for one method+path queue up and are served in order.
    void script(const QString &method, const QString &path, const ScriptedResponse &response);
    void scriptPrefix(const QString &method, const QString &prefix, const ScriptedResponse &response);
    void route(const QString &method, const QString &path, RouteHandler handler);
    void routePrefix(const QString &method, const QString &prefix, RouteHandler handler);
    void clearScripts();

    // Ranged files.
    void serveFile(const QString &urlPath, const QString &filePath,
                   const QByteArray &contentType = "application/octet-stream");
    void serveBytes(const QString &urlPath, const QByteArray &bytes,
                    const QByteArray &contentType = "application/octet-stream");
    // The bytes served at "/app/probe.bin".
    static QByteArray probeBytes();
    // Bodies of built-in answers (files, media, probe, images, sample data)
    // under this path prefix trickle out at this rate; 0 removes the limit.
    void setThrottle(const QString &pathPrefix, qint64 bytesPerSecond);

    // The sign-in sessions (cookie value, user), for the account routes.
    QList<QPair<QByteArray, QJsonObject>> signedInSessions() const;
    void endSignedInSession(const QByteArray &token);
    void setSignedInEmail(const QString &userId, const QString &email);
    // Sets these fields on every signed-in record of the user (kept in the
    // state folder, so a restarted service answers them too).
    void updateSignedInUser(const QString &userId, const QJsonObject &fields);

    // Request log.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &method, const QString &path) const;
    int requestCount(const QString &method = {}, const QString &path = {}) const;
    void clearRequests();
    // Spins the caller's event loop until at least `count` requests matching
    // method and path (empty: any) are in the log, or until timeoutMs passed.
    bool waitForRequests(int count, const QString &method = {}, const QString &path = {},
                         int timeoutMs = 10000) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qvtest
