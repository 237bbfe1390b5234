#include "auth_test_support.h"

#include "app_context.h"
#include "binary_messenger.h"
#include "google_sign_in.h"
#include "mac_window.h"
#include "method_channel.h"
#include "site.h"
#include "virtual_clock.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

using namespace qv;
using namespace qvtest;

namespace {

// The three fixed ports lie inside the system's range of ephemeral ports
// (32768-60999 by default), so while the whole suite runs side by side any
// loopback connection of another test program may hold one of them as its
// local port at the moment the listener binds, and the listener then rightly
// takes the next one: the cases below that expect a given port would fail.
// The tests that bind the ports take turns (one CTest resource lock); against
// every other program, where the rights allow it (root, as CI runs), the
// calling thread, which makes every socket of the test, moves to a network
// namespace of its own: a loopback no other program uses, on which the three
// ports are never handed out as ephemeral ones. Returns why it could not.
QString takePrivateLoopback()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("no network namespace of its own (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A new namespace's loopback is down; from here on the test must have it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!up) {
        ADD_FAILURE() << "the private loopback did not come up: " << std::strerror(errno);
        return QStringLiteral("loopback down");
    }
    // The namespace's own setting: its ephemeral ports skip the three.
    QFile reserved(QStringLiteral("/proc/sys/net/ipv4/ip_local_reserved_ports"));
    const QByteArray range = QByteArray::number(GoogleSignIn::kPorts[0]) + '-'
                           + QByteArray::number(GoogleSignIn::kPorts[std::size(GoogleSignIn::kPorts) - 1]);
    if (!reserved.open(QIODevice::WriteOnly) || reserved.write(range) != range.size())
        return QStringLiteral("ports not reserved in the private namespace");
    return {};
}

struct Hit {
    QUrl url;
    int status = 0;
    QByteArray body;
};

// Stands in for the system browser: it loads the start page itself, first
// makes any extra requests it was given (a favicon, a page that tries to
// plant its own session), then follows the service's redirect to the
// loopback listener, as a browser would.
class FollowingBrowser : public BrowserOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (!follow)
            return canOpen;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *start = client.get(request);
        QObject::connect(start, &QNetworkReply::finished, start, [this, start] {
            start->deleteLater();
            const QUrl back = QUrl::fromEncoded(start->rawHeader("location"));
            QStringList paths = extraPaths;
            if (followRedirect)
                paths.append(QString::fromLatin1(back.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)));
            fetchInTurn(back, paths);
        });
        return canOpen;
    }
    void fetchInTurn(QUrl base, QStringList paths)
    {
        if (paths.isEmpty())
            return;
        const QString next = paths.takeFirst();
        QUrl url = base;
        const qsizetype q = next.indexOf(QLatin1Char('?'));
        url.setPath(next.left(q < 0 ? next.size() : q));
        url.setQuery(q < 0 ? QString() : next.mid(q + 1));
        QNetworkReply *reply = client.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, base, paths, url] {
            reply->deleteLater();
            hits.append({url, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()});
            fetchInTurn(base, paths);
        });
    }

    bool canOpen = true;
    bool follow = true;
    bool followRedirect = true;
    QStringList extraPaths;
    QList<QUrl> opened;
    QList<Hit> hits;
    QNetworkAccessManager client;
};

class GoogleSignInTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        // Before the service and the client make their first socket.
        const QString shared = takePrivateLoopback();
        if (!shared.isEmpty())
            std::fprintf(stderr, "on the shared loopback: %s\n", qPrintable(shared));
        ServiceFixture::SetUp();
        browser = std::make_shared<FollowingBrowser>();
        GoogleSignIn::setBrowserOpener(browser);
        AppContext::setMessenger(link.app());
        host.setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Result &reply) {
            hostCalls << call.method;
            reply(MethodResponse::success());
        });
        finish(AuthService::instance().restore());
    }
    void TearDown() override
    {
        GoogleSignIn::setBrowserOpener(nullptr);
        MacWindow::resetForTest();
        AppContext::reset();
        ServiceFixture::TearDown();
    }
    GoogleSignInResult runFlow()
    {
        Probe<GoogleSignInResult> run(GoogleSignIn::run());
        EXPECT_TRUE(run.waitDone(20000));
        return run.done() ? run.value() : GoogleSignInResult{};
    }
    static QString returnAddress(const QUrl &start)
    {
        return QUrlQuery(start).queryItemValue(QStringLiteral("return"), QUrl::FullyDecoded);
    }
    // Takes the port for the test, or finds it held already (by a socket of
    // a test running alongside): either way the sign-in cannot have it.
    static bool occupy(QTcpServer &server, quint16 port)
    {
        return server.listen(QHostAddress::LocalHost, port)
            || server.serverError() == QAbstractSocket::AddressInUseError;
    }

    static bool portFree(quint16 port)
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, port);
    }

    ScopedVirtualClock clock;
    std::shared_ptr<FollowingBrowser> browser;
    MessengerLink link;
    MethodChannel host{MacWindow::kChannel, link.host()};
    QStringList hostCalls;
};

} // namespace

TEST(GoogleProbeTest, ProbeAnswers)
{
    struct Case {
        int status;
        const char *location; // nullptr: none
        bool available;
    };
    const Case cases[] = {{200, nullptr, true},
                          {204, nullptr, true},
                          {302, "zintra://auth-callback?x=1", true},
                          {302, "https://example.com/", false},
                          {302, nullptr, false},
                          {400, nullptr, true},
                          {401, nullptr, true},
                          {403, nullptr, false},
                          {404, nullptr, false},
                          {500, nullptr, false}};
    for (const Case &c : cases) {
        const auto location = c.location ? std::optional<QString>(QString::fromLatin1(c.location)) : std::nullopt;
        EXPECT_EQ(GoogleSignIn::probeSaysAvailable(c.status, location), c.available)
            << c.status << " " << (c.location ? c.location : "");
    }
    EXPECT_EQ(googleSignInFailureText(GoogleSignInFailure::noSession), QStringLiteral("GoogleSignInFailure.noSession"));
}

// Every case that binds the loopback ports lives in this one test, so that
// they never compete for the three fixed ports.
TEST_F(GoogleSignInTest, BrowserFlowThroughTheLoopbackListener)
{
    // 1. Port 43110 taken: the listener binds 43111. A favicon request and a
    //    page that tries to plant its own session on the bare port are
    //    answered and ignored; the real redirect signs the user in.
    QTcpServer squatter;
    ASSERT_TRUE(occupy(squatter, 43110));
    browser->extraPaths = {QStringLiteral("/favicon.ico"), QStringLiteral("/?name=qv_session&value=planted"),
                           QStringLiteral("/")};
    GoogleSignInResult result = runFlow();
    ASSERT_TRUE(result.succeeded()) << result.message.value_or(QString()).toStdString();
    ASSERT_EQ(browser->opened.size(), 1);
    const QUrl back(returnAddress(browser->opened[0]));
    EXPECT_EQ(back.port(), 43111);
    EXPECT_EQ(back.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/[0-9a-f]{32}/$")).match(back.path()).hasMatch()) << back.path().toStdString();
    ASSERT_EQ(browser->hits.size(), 4);
    EXPECT_EQ(browser->hits[0].status, 404);
    EXPECT_EQ(browser->hits[1].status, 204);
    EXPECT_EQ(browser->hits[2].status, 204);
    EXPECT_EQ(browser->hits[3].status, 200);
    EXPECT_TRUE(browser->hits[3].body.contains("Signed in · Quorvane"));
    EXPECT_TRUE(browser->hits[3].body.contains("You're signed in"));
    EXPECT_TRUE(logged(QStringLiteral("[google] ignoring loopback hit without session: /")));
    EXPECT_EQ(AuthService::instance().userId(), QStringLiteral("u-1"));
    ASSERT_EQ(CookieJar::instance().cookies().size(), 1);
    EXPECT_EQ(CookieJar::instance().cookies()[0].name, QStringLiteral("qv_session"));
    EXPECT_NE(CookieJar::instance().cookies()[0].value, QStringLiteral("planted"));
    ASSERT_TRUE(spinUntil([this] { return hostCalls.contains(QStringLiteral("activate")); }));
    EXPECT_TRUE(portFree(43111)); // closed after the flow
    squatter.close();

    // 2. Only a foreign page knocks, with a session on a path of its own: no
    //    one is signed in, and after 300 seconds the flow gives up.
    finish(AuthService::instance().signOut());
    browser->opened.clear();
    browser->hits.clear();
    browser->followRedirect = false;
    browser->extraPaths = {QStringLiteral("/?name=qv_session&value=planted"),
                           QStringLiteral("/0123456789abcdef0123456789abcdef/?name=qv_session&value=planted")};
    Probe<GoogleSignInResult> waiting(GoogleSignIn::run());
    ASSERT_TRUE(spinUntil([this] { return browser->hits.size() == 2; }));
    EXPECT_FALSE(waiting.done());
    clock->advance(GoogleSignIn::kWaitMs);
    ASSERT_TRUE(waiting.waitDone());
    EXPECT_EQ(waiting.value().failure, GoogleSignInFailure::noSession);
    EXPECT_EQ(waiting.value().message,
              QStringLiteral("Sign-in didn't come back from the browser. Try again, or sign in with your email and password."));
    EXPECT_FALSE(AuthService::instance().signedIn());
    EXPECT_FALSE(CookieJar::instance().hasSession());
    EXPECT_TRUE(portFree(43110));

    // 3. All three ports taken: no browser opens.
    QTcpServer a, b, c;
    ASSERT_TRUE(occupy(a, 43110));
    ASSERT_TRUE(occupy(b, 43111));
    ASSERT_TRUE(occupy(c, 43112));
    browser->opened.clear();
    result = runFlow();
    EXPECT_EQ(result.failure, GoogleSignInFailure::failed);
    EXPECT_EQ(result.message, QStringLiteral("Could not open a local port to finish sign-in. Close other apps and try "
                                             "again, or sign in with your email and password."));
    EXPECT_TRUE(browser->opened.isEmpty());
    a.close();
    b.close();
    c.close();

    // 4. No browser can be opened.
    browser->canOpen = false;
    browser->follow = false;
    result = runFlow();
    EXPECT_EQ(result.failure, GoogleSignInFailure::failed);
    EXPECT_EQ(result.message, QStringLiteral("Couldn't open your browser to finish sign-in. Try again, or sign in with "
                                             "your email and password."));
    EXPECT_TRUE(portFree(43110));

    // 5. Raw connections. Bytes of connections that were cut off never reach
    //    a later one; a connection that says nothing for 10 seconds is
    //    closed; what comes in on a wrong path is logged without line breaks
    //    and without the flow's own path.
    browser->canOpen = true;
    browser->follow = true;
    browser->followRedirect = false;
    browser->extraPaths.clear();
    browser->opened.clear();
    lines.clear();
    Probe<GoogleSignInResult> raw(GoogleSignIn::run());
    ASSERT_TRUE(spinUntil([this] { return browser->opened.size() == 1; }));
    const QUrl rawBack(returnAddress(browser->opened[0]));
    const QString nonce = rawBack.path().mid(1, 32);
    const quint16 port = quint16(rawBack.port());
    // Sends one request head and answers the status line that comes back.
    auto ask = [port](const QByteArray &request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return QByteArray("no connection");
        socket.write(request);
        QByteArray answer;
        spinUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return answer.left(answer.indexOf("\r\n"));
    };
    for (int round = 0; round < 40; ++round) {
        {
            QTcpSocket cut;
            cut.connectToHost(QHostAddress::LocalHost, port);
            ASSERT_TRUE(cut.waitForConnected(5000));
            cut.write("GET /" + nonce.toLatin1() + "/?name=qv_session&value=cut");
            ASSERT_TRUE(cut.waitForBytesWritten(5000));
            spinUntil([] { return false; }, 5); // the listener takes the bytes in
            cut.abort();
        }
        ASSERT_EQ(ask("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), QByteArray("HTTP/1.1 404 Not Found"))
            << "round " << round;
    }
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(silent.waitForConnected(5000));
    silent.write("GET /favicon.ico HTTP/1.1\r\n");
    ASSERT_TRUE(silent.waitForBytesWritten(5000));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
    clock->advance(GoogleSignIn::kRequestWaitMs);
    EXPECT_TRUE(spinUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    for (const QByteArray &target : {QByteArray("/%0Aforged%20line"), "/" + nonce.toLatin1(),
                                     "/" + nonce.toLatin1() + "/", "/" + nonce.left(31).toLatin1() + "x/"}) {
        EXPECT_EQ(ask("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), QByteArray("HTTP/1.1 204 No Content"));
    }
    EXPECT_EQ(ask("GET /" + nonce.toLatin1() + "/?name=qv_session&value=raw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
              QByteArray("HTTP/1.1 200 OK"));
    ASSERT_TRUE(raw.waitDone());
    const QStringList ignored = lines.filter(QStringLiteral("ignoring loopback hit"));
    EXPECT_EQ(ignored.size(), 4);
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        EXPECT_FALSE(line.contains(nonce.left(8))) << line.toStdString();
    }
}

TEST_F(GoogleSignInTest, ProbeRedirectElsewhereMeansNoBrowserRoute)
{
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth-helper/mobile-callback"),
                   ScriptedResponse::text(302, {}).withHeader("Location", "https://elsewhere.example/"));
    const GoogleSignInResult result = runFlow();
    EXPECT_EQ(result.failure, GoogleSignInFailure::failed);
    EXPECT_EQ(result.message, QStringLiteral("Google sign-in couldn't finish on this device. Use your email and "
                                             "password — or create one at 127.0.0.1."));
    EXPECT_TRUE(browser->opened.isEmpty());
    const auto probe = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/auth-helper/mobile-callback"));
    ASSERT_EQ(probe.size(), 1);
    EXPECT_EQ(probe[0].query.queryItemValue(QStringLiteral("probe")), QStringLiteral("1"));
    EXPECT_FALSE(probe[0].hasHeader("cookie"));
    EXPECT_EQ(probe[0].header("user-agent"), QByteArray(site::kUserAgent));
}

TEST_F(GoogleSignInTest, AdoptingACallback)
{
    struct Case {
        const char *url;
        std::optional<GoogleSignInFailure> failure;
        const char *message;
    };
    const Case cases[] = {
        {"http://evil.example:43110/?name=qv_session&value=v", GoogleSignInFailure::failed,
         "Sign-in came back in a form this app did not understand."},
        {"http://127.0.0.1:8080/?name=qv_session&value=v", GoogleSignInFailure::failed,
         "Sign-in came back in a form this app did not understand."},
        {"http://127.0.0.1:43110/?error=access_denied&name=qv_session&value=v", GoogleSignInFailure::noSession,
         "Google signed you in but the session didn't come through. Try again."},
        {"http://localhost:43112/?name=qv_session", GoogleSignInFailure::noSession,
         "Google signed you in but the session didn't come through. Try again."},
        {"http://127.0.0.1:43110/?name=qv_session&value=%01%02%7F", GoogleSignInFailure::noSession,
         "Sign-in came back with a session this app could not use."},
        {"http://127.0.0.1:43110/?name=tracker&value=abc", GoogleSignInFailure::noSession,
         "Sign-in came back with a session this app could not use."},
        {"http://127.0.0.1:43111/?name=qv_session&value=not-a-session", GoogleSignInFailure::noSession,
         "That session was not accepted. Try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        Probe<GoogleSignInResult> adopted(GoogleSignIn::adopt(QUrl::fromEncoded(c.url)));
        ASSERT_TRUE(adopted.waitDone());
        EXPECT_EQ(adopted.value().failure, c.failure);
        EXPECT_EQ(adopted.value().message.value_or(QString()), QString::fromUtf8(c.message));
        EXPECT_FALSE(CookieJar::instance().hasSession()); // a refused session never stays in the jar
        EXPECT_FALSE(AuthService::instance().signedIn());
    }
    EXPECT_TRUE(logged(QStringLiteral("[google] adopt ok but get-session empty; name=qv_session valueLen=13")));
}
