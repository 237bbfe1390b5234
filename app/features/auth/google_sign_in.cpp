/*
 * Signs in with Google through the system browser and a small HTTP listener on this machine. run()
 * probes the service, then runCustomTab() binds a port, opens the start page and waits for the
 * browser to come back with a cookie name and value; adopt() checks the pair, stores it in the
 * cookie jar and lets AuthService find out who it belongs to. The port must be bound before the
 * browser opens, because the start address carries the port and the flow's random path. Failures
 * of the browser part travel as FlowError and become user-facing texts in runCustomTab().
 */
#include "google_sign_in.h"

#include "auth_service.h"
#include "clock.h"
#include "cookie_jar.h"
#include "log.h"
#include "mac_window.h"
#include "shared_result.h"
#include "site.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QCoro/QCoroSignal>

#include <exception>
#include <memory>

namespace qv {

namespace {

void googleLog(const QString &text)
{
    log(u"google", text);
}

// Empty means the desktop's own browser. A running flow holds its own shared copy, so replacing
// the opener does not pull it away from under that flow.
std::shared_ptr<BrowserOpener> &opener()
{
    static std::shared_ptr<BrowserOpener> o;
    return o;
}

const QString kUnderstoodNot = QStringLiteral("Sign-in came back in a form this app did not understand.");
const QString kUnusable = QStringLiteral("Sign-in came back with a session this app could not use.");
const QString kNotAccepted = QStringLiteral("That session was not accepted. Try again.");
const QString kNoSession = QStringLiteral("Google signed you in but the session didn't come through. Try again.");

// Why the browser flow ended without a callback.
struct FlowError : std::exception {
    enum Kind { NoFreePort, NoBrowser, Timeout, Other };
    // utf8 is a member because what() returns a pointer into it. It is built from detail, so
    // detail has to stay declared before it.
    FlowError(Kind k, QString d) : kind(k), detail(std::move(d)), utf8(detail.toUtf8()) {}
    const char *what() const noexcept override { return utf8.constData(); }
    Kind kind;
    QString detail;
    QByteArray utf8;
};

// The page loads nothing else, since the listener has no other content to serve. Browsers may
// refuse to let a script close a tab it did not open, so the text also tells the user to close it.
QString signedInPage()
{
    return QStringLiteral(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Signed in · Quorvane</title>
<meta name="color-scheme" content="dark">
<style>
body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#0b0b0f;color:#f2f2f5;font-family:system-ui,sans-serif}
.card{text-align:center;max-width:420px;padding:32px}
.mark{width:56px;height:56px;margin:0 auto 20px;border-radius:14px;background:#f2f2f5;color:#0b0b0f;display:flex;align-items:center;justify-content:center;font-size:28px;font-weight:700}
h1{font-size:22px;margin:0 0 8px}p{margin:0 0 18px;color:#a9a9b3}
.dot{width:10px;height:10px;border-radius:50%;background:#7c5cff;margin:0 auto 10px;animation:pulse 1.2s ease-in-out infinite}
@keyframes pulse{0%,100%{opacity:.3;transform:scale(.8)}50%{opacity:1;transform:scale(1.2)}}
small{color:#6f6f7a}
</style></head>
<body><div class="card"><div class="mark">Q</div><h1>You're signed in</h1>
<p>Returning to Quorvane. You can close this tab.</p><div class="dot"></div>
<small>This window will try to close itself.</small></div>
<script>window.close();setTimeout(function(){window.close();},400);</script>
</body></html>
)");
}

// The length counts bytes, so the body must already be encoded. "Connection: close" matches the
// listener, which ends each connection after one answer; an empty content type leaves that header
// out.
QByteArray httpResponse(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    return out + body;
}

// The loopback listener of one flow: answers the browser's requests in order
// of arrival until the callback on the flow's own path arrives.
class LoopbackListener : public QObject {
public:
    LoopbackListener()
    {
        // 16 bytes, filled as four 32-bit numbers from the system's generator, become 32 hex
        // digits. A request that does not carry this path cannot end the flow.
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
        m_path = QStringLiteral("/") + QString::fromLatin1(bytes.toHex()) + QStringLiteral("/");
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~LoopbackListener() override { close(); }

    // Binds the first free port of the three; false when none is free.
    bool bind()
    {
        // Bound to the loopback address only, so other machines cannot connect. adopt() accepts
        // the same list of ports, so both follow a change to it.
        for (quint16 port : GoogleSignIn::kPorts) {
            if (m_server.listen(QHostAddress::LocalHost, port))
                return true;
        }
        return false;
    }
    quint16 port() const { return m_server.serverPort(); }
    // Without the outer slashes, which desktopGoogleStartUrl() adds itself: "/ab12/" becomes
    // "ab12".
    QString returnPath() const { return m_path.mid(1, m_path.size() - 2); }

    // The callback's query, or nothing when the listener closed or time ran out.
    SharedResult<std::optional<QUrlQuery>> callback() const { return m_callback; }

    // May run several times for one flow: from the timer, after the wait and from the destructor.
    // Later calls find no open connections and leave the first result as it is.
    void close()
    {
        m_server.close();
        // Aborting a socket only schedules its deletion and does not touch m_open, so the list
        // stays unchanged during the loop. Answered sockets are no longer in it and can finish
        // sending.
        for (const QPointer<QTcpSocket> &s : std::as_const(m_open)) {
            if (s)
                s->abort();
        }
        m_open.clear();
        finish(std::nullopt);
    }

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The server is the parent at first and would delete the socket along with itself,
            // perhaps before the final page is sent. From here on the socket deletes itself once
            // disconnected.
            socket->setParent(nullptr);
            m_open.append(socket);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The bytes of one request belong to its connection alone and go with it.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { readFrom(socket, *buffer); });
            // A connection that has not sent a whole request in time is closed.
            QPointer<QTcpSocket> guarded(socket);
            // The timer belongs to the socket and ends with it. Being absent from m_open means the
            // request was already answered, and that connection is left to close normally.
            singleShot(GoogleSignIn::kRequestWaitMs, socket, [this, guarded] {
                if (guarded && m_open.contains(guarded))
                    drop(guarded);
            });
        }
    }

    void readFrom(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        // A request head ends at the first blank line and may arrive in pieces; until then the
        // bytes are only collected. More than 16384 bytes without that end drop the connection.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > 16384)
                drop(socket);
            return;
        }
        const QByteArray head = buffer.left(end);
        buffer.clear();
        // One request per connection: whatever the browser sends after the first head is not read.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // "GET /path?x=1 HTTP/1.1" splits into method, target and version. Only the target is
        // used, and it must be there and start with a slash.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 2 || !requestLine[1].startsWith('/')) {
            answer(socket, httpResponse(400, "Bad Request", {}, {}));
            return;
        }
        // The target is only a path with a query; a scheme and host are put in front so that QUrl
        // can separate the two.
        const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
        const QString path = target.path();
        const QUrlQuery query(target);
        // Browsers ask for these icons on their own, so they get a 404 without a log entry.
        if (path == QLatin1String("/favicon.ico") || path == QLatin1String("/apple-touch-icon.png")) {
            answer(socket, httpResponse(404, "Not Found", {}, {}));
            return;
        }
        // An error counts as a callback as well: it ends the wait at once instead of letting it
        // run to the time limit, and adopt() then reports that no session came.
        const bool hasError = query.hasQueryItem(QStringLiteral("error"));
        const bool hasSession = !query.queryItemValue(QStringLiteral("name")).isEmpty() &&
                                !query.queryItemValue(QStringLiteral("value")).isEmpty();
        // All three must hold: the flow's own path, a usable query and no earlier result. Loading
        // the same address again therefore falls through to the 204 below.
        if (path == m_path && (hasError || hasSession) && !m_callback.isDone()) {
            answer(socket, httpResponse(200, "OK", "text/html; charset=utf-8", signedInPage().toUtf8()));
            finish(query);
            return;
        }
        googleLog(QStringLiteral("ignoring loopback hit without session: ") + loggablePath(path));
        // 204 makes the browser stay on the page it shows, and the flow goes on waiting.
        answer(socket, httpResponse(204, "No Content", {}, {}));
    }

    // The path as it may be logged: encoded, so that no byte of it can start
    // a line of its own, and with every long run of hex digits (the flow's
    // secret path or a near copy of it) hidden.
    static QString loggablePath(const QString &path)
    {
        static const QRegularExpression hexRun(QStringLiteral("[0-9A-Fa-f]{8,}"));
        QString shown = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        shown.replace(hexRun, QStringLiteral("[hidden]"));
        // Cut only after hiding; cut first, a run of digits at the end could shrink below eight
        // and stay readable.
        return shown.left(200);
    }

    void answer(QTcpSocket *socket, const QByteArray &response)
    {
        // Taken off the list before writing, so that a close() right afterwards does not abort the
        // socket while the answer is still going out. It also tells the request timer that this
        // connection is done.
        m_open.removeAll(socket);
        socket->write(response);
        socket->disconnectFromHost(); // after the bytes are out
    }

    void drop(QTcpSocket *socket)
    {
        m_open.removeAll(socket);
        socket->abort();
    }

    // The first outcome wins, be it the callback, the time limit or a close; the result is
    // resolved only once.
    void finish(std::optional<QUrlQuery> query)
    {
        if (!m_callback.isDone())
            m_callback.resolve(std::move(query));
    }

    QTcpServer m_server;
    QString m_path;
    // Connections still waiting for an answer. The pointers are guarded because the sockets delete
    // themselves on disconnect.
    QList<QPointer<QTcpSocket>> m_open;
    SharedResult<std::optional<QUrlQuery>> m_callback;
};

// Runs the browser part of the flow and answers the callback URL.
QCoro::Task<QUrl> systemBrowserFlow()
{
    // Until the release below the unique_ptr owns the listener, so each throw before it also
    // closes the port.
    auto listener = std::make_unique<LoopbackListener>();
    if (!listener->bind())
        throw FlowError(FlowError::NoFreePort, QStringLiteral("no free loopback port"));
    const quint16 port = listener->port();
    const QUrl start(GoogleSignIn::desktopGoogleStartUrl(port, listener->returnPath()));
    std::shared_ptr<BrowserOpener> browser = opener();
    if (!browser)
        browser = std::make_shared<DesktopBrowserOpener>();
    if (!browser->open(start))
        throw FlowError(FlowError::NoBrowser, QStringLiteral("the browser could not be opened"));

    LoopbackListener *raw = listener.get();
    // The time limit works through close(), which resolves the callback with nothing and so leads
    // to the Timeout error below. With the listener as its context, the timer cannot fire on a
    // deleted one.
    ClockTimer *timer = singleShot(GoogleSignIn::kWaitMs, raw, [raw] { raw->close(); });
    const std::optional<QUrlQuery> query = co_await listener->callback();
    // The callback may have been resolved from inside the listener's own
    // handlers: close it now, free it once control is back in the event loop.
    timer->stop();
    raw->close();
    listener.release()->deleteLater();
    if (!query)
        throw FlowError(FlowError::Timeout, QStringLiteral("loopback closed before session returned"));
    // Only host, port and query matter to adopt(), so the flow's random path is left out of the
    // address handed on.
    QUrl callback;
    callback.setScheme(QStringLiteral("http"));
    callback.setHost(QStringLiteral("127.0.0.1"));
    callback.setPort(port);
    callback.setPath(QStringLiteral("/"));
    callback.setQuery(*query);
    co_return callback;
}

QString describeGoogleError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

BrowserOpener::~BrowserOpener() = default;

bool DesktopBrowserOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString googleSignInFailureText(GoogleSignInFailure failure)
{
    switch (failure) {
    case GoogleSignInFailure::cancelled:
        return QStringLiteral("GoogleSignInFailure.cancelled");
    case GoogleSignInFailure::failed:
        return QStringLiteral("GoogleSignInFailure.failed");
    case GoogleSignInFailure::noSession:
        return QStringLiteral("GoogleSignInFailure.noSession");
    }
    return QString();
}

// Passing null brings back the desktop's own browser.
void GoogleSignIn::setBrowserOpener(std::shared_ptr<BrowserOpener> browser)
{
    opener() = std::move(browser);
}

// The list is fixed at build time. Spaces around the names and empty entries are dropped, so "a,
// ,b" gives a and b.
QStringList GoogleSignIn::sessionCookieNames()
{
    QStringList names;
    for (const QString &n : QStringLiteral(QV_SESSION_COOKIE_NAMES).split(QLatin1Char(','))) {
        if (!n.trimmed().isEmpty())
            names.append(n.trimmed());
    }
    return names;
}

QString GoogleSignIn::desktopGoogleStartUrl(quint16 port, const QString &returnPath)
{
    // The return address travels as one query value, so it is encoded whole, colons and slashes
    // included: port 5000 and path "ab" end as "%3A5000%2Fab%2F".
    const QString back = QStringLiteral("http://127.0.0.1:") + QString::number(port) + QLatin1Char('/') + returnPath +
                         QLatin1Char('/');
    return site::serviceBase() + QStringLiteral("/api/auth-helper/desktop-google-start?return=") +
           QString::fromLatin1(QUrl::toPercentEncoding(back));
}

// A redirect counts only if it leads to the app scheme tested here; one to a web page or without a
// location does not. 400 and 401 count too, as the endpoint then answered and merely turned down
// the empty probe. Other codes, such as 404 or 500, mean no.
bool GoogleSignIn::probeSaysAvailable(int status, const std::optional<QString> &location)
{
    if (status >= 200 && status <= 299)
        return true;
    if (status >= 300 && status <= 399) {
        if (!location)
            return false;
        const QUrl url(*location, QUrl::StrictMode);
        return url.isValid() && url.scheme() == QLatin1String("zintra");
    }
    return status == 400 || status == 401;
}

QCoro::Task<bool> GoogleSignIn::browserFallbackAvailable()
{
    QNetworkAccessManager client;
    client.setCookieJar(nullptr);
    QNetworkRequest request(QUrl(site::serviceBase() + QStringLiteral("/api/auth-helper/mobile-callback?probe=1")));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(site::kUserAgent));
    // The redirect itself is the answer being looked for; if it were followed, its status and
    // location would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The probe neither sends nor stores cookies, so it cannot touch the session.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kProbeMs);
    // Declared after the manager and so destroyed before it, which would otherwise delete the
    // reply as its child.
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    bool available = false;
    try {
        // A reply that has already finished does not emit the signal again, and waiting for it
        // would never end.
        if (!reply->isFinished())
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        // The status is missing when no HTTP answer arrived, for example after a time-out. An
        // error status such as 401 is still an answer and goes on to be judged.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            throw std::runtime_error(reply->errorString().toStdString());
        std::optional<QString> location;
        if (reply->hasRawHeader("location"))
            location = QString::fromUtf8(reply->rawHeader("location"));
        available = probeSaysAvailable(status.toInt(), location);
    } catch (const std::exception &e) {
        googleLog(QStringLiteral("no browser fallback: ") + QString::fromUtf8(e.what()));
    }
    reply->abort();
    co_return available;
}

QCoro::Task<GoogleSignInResult> GoogleSignIn::run()
{
    bool available = false;
    try {
        // A probe that throws counts as unavailable and leads to the message below.
        available = co_await browserFallbackAvailable();
    } catch (...) {
    }
    if (available)
        co_return co_await runCustomTab();
    co_return GoogleSignInResult::fail(
        GoogleSignInFailure::failed,
        QStringLiteral("Google sign-in couldn't finish on this device. Use your email and password — or create one at ") +
            site::siteHost() + QLatin1Char('.'));
}

QCoro::Task<GoogleSignInResult> GoogleSignIn::runCustomTab()
{
    // Kept outside the handler because it is used twice: thrown again to sort it by type, and
    // described for the log at the end.
    std::exception_ptr failure;
    try {
        const QUrl callback = co_await systemBrowserFlow();
        try {
            // Brings the app back in front of the browser. A failure here does not matter to the
            // session, so it is ignored.
            co_await MacWindow::activate();
        } catch (...) {
        }
        // Awaited inside the try block, so an exception from adopt() also ends in the general
        // message and does not reach the caller.
        co_return co_await adopt(callback);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FlowError &e) {
        // A missing port, a missing browser and a time-out return their own texts without a log
        // entry; Other leaves the switch and shares the general text with unknown exceptions.
        switch (e.kind) {
        case FlowError::NoFreePort:
            co_return GoogleSignInResult::fail(GoogleSignInFailure::failed,
                                               QStringLiteral("Could not open a local port to finish sign-in. Close other "
                                                              "apps and try again, or sign in with your email and password."));
        case FlowError::NoBrowser:
            co_return GoogleSignInResult::fail(GoogleSignInFailure::failed,
                                               QStringLiteral("Couldn't open your browser to finish sign-in. Try again, or "
                                                              "sign in with your email and password."));
        case FlowError::Timeout:
            co_return GoogleSignInResult::fail(GoogleSignInFailure::noSession,
                                               QStringLiteral("Sign-in didn't come back from the browser. Try again, or "
                                                              "sign in with your email and password."));
        case FlowError::Other:
            break;
        }
    } catch (...) {
    }
    googleLog(QStringLiteral("own-loopback flow failed: ") + describeGoogleError(failure) + QStringLiteral("\n(no stack trace)"));
    co_return GoogleSignInResult::fail(
        GoogleSignInFailure::failed,
        QStringLiteral("Sign-in couldn't finish after Google. Try again, or sign in with your email and password."));
}

QCoro::Task<GoogleSignInResult> GoogleSignIn::adopt(QUrl callbackUrl)
{
    const QString host = callbackUrl.host();
    bool understood = host == QLatin1String("auth-callback");
    if (!understood && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"))) {
        // An address without a port reports -1, which matches none of the list.
        for (quint16 port : kPorts)
            understood = understood || callbackUrl.port() == port;
    }
    if (!understood)
        co_return GoogleSignInResult::fail(GoogleSignInFailure::failed, kUnderstoodNot);

    const QUrlQuery query(callbackUrl);
    // Fully decoded because the jar needs the plain text; the default form can leave sequences
    // such as %25 encoded.
    const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const QString value = query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("error")) || name.isEmpty() || value.isEmpty())
        co_return GoogleSignInResult::fail(GoogleSignInFailure::noSession, kNoSession);

    // Only a cookie name this build knows may enter the jar. The log shows at most 64 characters
    // of the refused name and nothing of the value.
    if (!sessionCookieNames().contains(name)) {
        googleLog(QStringLiteral("refused a cookie that is not a session cookie of this build; name=") + name.left(64));
        co_return GoogleSignInResult::fail(GoogleSignInFailure::noSession, kUnusable);
    }
    if (!co_await CookieJar::instance().adopt(name, value))
        co_return GoogleSignInResult::fail(GoogleSignInFailure::noSession, kUnusable);

    try {
        // The cookie must be in the jar before this call, since the refresh is what shows whether
        // the service accepts it. refresh() reports no failure itself, so the test of signedIn()
        // below decides.
        co_await AuthService::instance().refresh();
    } catch (...) {
        googleLog(QStringLiteral("refresh after adopt failed: ") + describeGoogleError(std::current_exception()));
    }
    if (AuthService::instance().signedIn())
        co_return GoogleSignInResult{};
    // A cookie that led to no user is removed again; left in the jar, it would count as a session
    // at the next launch. The log gets the length of the value, not the value.
    co_await CookieJar::instance().clear();
    googleLog(QStringLiteral("adopt ok but get-session empty; name=") + name + QStringLiteral(" valueLen=") +
              QString::number(value.size()));
    co_return GoogleSignInResult::fail(GoogleSignInFailure::noSession, kNotAccepted);
}

} // namespace qv
