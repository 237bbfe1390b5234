/*
 * Runs a local HTTP test service and checks what it sends and what it records, from scripted
 * failures and byte ranges to sample data, stream sessions and sign-in. Most cases share a fixture
 * with its own service and network manager, and ask through a helper that runs the event loop
 * until the reply finishes. Where the raw bytes or the closing of the connection matter, a plain
 * blocking socket is used instead. Scripted answers are used up in the order they were queued, so
 * a script must be set before the request meant to take it. The last part also starts the service
 * as a separate program and follows a cookie session from sign-in to sign-out.
 */
#include "test_service.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QHttpMultiPart>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using namespace qvtest;

namespace {

// The outcome of one request, copied out of the reply. It owns the reply, so it can be moved but
// not copied, and it must be destroyed before the network manager, which is the reply's parent and
// would delete it too.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    // Kept for its headers, cookies and attributes. Its data has already been read into body, so
    // another readAll() here would find nothing.
    std::unique_ptr<QNetworkReply> reply;
    // Qt looks the name up without regard to case, and a header that is absent gives an empty
    // array. Cases that expect no header compare against that.
    QByteArray header(const QByteArray &name) const { return reply->rawHeader(name); }
};

// Sends any verb, with or without a body, and returns once the reply has finished. Waiting runs
// this thread's event loop, which QNetworkAccessManager needs to make progress.
Answer fetch(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &verb = "GET",
             const QByteArray &body = {}, const HeaderList &headers = {})
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    Answer a;
    a.reply.reset(nam.sendCustomRequest(request, verb, body));
    QSignalSpy finished(a.reply.get(), &QNetworkReply::finished);
    // isFinished() is asked first because a finish that came before the spy was attached would
    // never be seen by wait(). Running past 15 s is a non-fatal failure, so the fields below are
    // still filled in from the unfinished reply.
    EXPECT_TRUE(a.reply->isFinished() || finished.wait(15000)) << url.toString().toStdString();
    a.error = a.reply->error();
    // Without an HTTP answer the attribute is an invalid variant and becomes 0, which is how a
    // dropped connection shows up in status.
    a.status = a.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = a.reply->readAll();
    return a;
}

// Sends a request over a plain socket; reads until the service closes the
// connection (closed = true) or stays silent for 5 s.
QByteArray rawExchange(quint16 port, const QByteArray &request, bool *closed = nullptr)
{
    // The waitFor calls block this thread without running its event loop, so the service has to
    // answer without depending on that loop. Unlike QNetworkAccessManager, the socket never
    // resends and hands back headers and chunk framing untouched.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    // Each wait has its own 5 s limit. A service that answers and keeps the connection open
    // therefore costs 5 s of silence before the loop ends.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    // Bytes that arrived together with the close can still be buffered after the loop has stopped,
    // and would be lost without this read.
    answer += socket.readAll();
    // After a silent timeout the socket is still connected, so the state tells a closed connection
    // from one that only went quiet.
    if (closed)
        *closed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

// Gives a test its own service and manager, so scripts, recorded requests and cookies do not carry
// over to the next one. nam is declared last and so destroyed first, which ends the client's side
// before the service goes away.
class TestServiceTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes googletest skip the test body, so no case runs against a
    // service that did not start.
    void SetUp() override { ASSERT_TRUE(service.start()); }
    TestService service;
    QNetworkAccessManager nam;
};

} // namespace

TEST_F(TestServiceTest, PortsAreChosenBySystemAndDiffer)
{
    TestService other;
    ASSERT_TRUE(other.start());
    EXPECT_NE(service.port(), 0);
    EXPECT_NE(service.port(), other.port());
    EXPECT_EQ(other.origin(), QStringLiteral("http://127.0.0.1:%1").arg(other.port()));
    // A path nobody serves is still recorded, and only by the instance that was asked: the counts
    // below are 1 for other and 0 for service.
    EXPECT_EQ(fetch(nam, other.url(QStringLiteral("/nothing/here"))).status, 404);
    EXPECT_EQ(other.requestCount(), 1);
    EXPECT_EQ(service.requestCount(), 0);
    other.stop();
    EXPECT_FALSE(other.isRunning());
}

TEST_F(TestServiceTest, ScriptedAnswersQueueThenFallBack)
{
    const QString path = QStringLiteral("/svc/api/content/101");
    service.script(u"GET"_qs, path, ScriptedResponse::error(503).withTimes(2));
    // A second script for the same method and path queues behind the first instead of replacing
    // it. The four requests below get 503, 503, this 200, and then the sample record.
    service.script(u"GET"_qs, path,
                   ScriptedResponse::json(200, QByteArray(R"({"x":1})"))
                       .withCookie({"session", "abc", 3600})
                       .withCookie({"old", "", 0})
                       .withHeader("Retry-After", "7"));

    const auto url = service.url(path);
    for (int i = 0; i < 2; ++i) {
        auto a = fetch(nam, url);
        EXPECT_EQ(a.status, 503);
        EXPECT_TRUE(a.body.isEmpty());
    }
    auto scripted = fetch(nam, url);
    EXPECT_EQ(scripted.status, 200);
    EXPECT_EQ(scripted.body, R"({"x":1})");
    EXPECT_EQ(scripted.header("Retry-After"), "7");
    // Qt parses this list from the answer's headers, so the cookie with Max-Age=0 is still in it,
    // although that age tells a cookie jar to delete the cookie.
    const auto cookies = scripted.reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].name(), "session");
    EXPECT_EQ(cookies[0].value(), "abc");
    EXPECT_TRUE(cookies[0].isHttpOnly());
    EXPECT_EQ(cookies[1].name(), "old");
    EXPECT_EQ(Cookie({"old", "", 0}).toHeaderValue(), "old=; Max-Age=0; Path=/; HttpOnly; SameSite=Lax");

    // The queue is used up: the sample data answers again.
    auto sample = fetch(nam, url);
    EXPECT_EQ(sample.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(sample.body)["content_id"].toInt(), 101);
    // Scripted and sample answers count alike: 2 errors, 1 scripted body and 1 sample record.
    EXPECT_EQ(service.requestCount(u"GET"_qs, path), 4);
}

TEST_F(TestServiceTest, RouteHandlersAndPrefixesSeeTheRequest)
{
    service.routePrefix(u"POST"_qs, u"/svc/api/interactions/"_qs, [](const RecordedRequest &r) {
        return ScriptedResponse::json(201, QJsonObject{{u"path"_qs, r.path},
                                                       {u"id"_qs, r.json()[u"contentId"_qs]}});
    });
    // A longer prefix and an exact path win over the shorter prefix.
    service.scriptPrefix(u"POST"_qs, u"/svc/api/interactions/liked"_qs,
                         ScriptedResponse::error(409, u"Already liked"_qs).withTimes(-1));
    // The empty method lets this script answer a POST. With no withTimes() it serves one request,
    // so of the two at the end of this test the first gets 418 and the second falls back to the
    // prefix route's 201.
    service.script({}, u"/svc/api/interactions/watched"_qs, ScriptedResponse::error(418));

    auto a = fetch(nam, service.url(u"/svc/api/interactions/watchlist"_qs), "POST", R"({"contentId":7})");
    EXPECT_EQ(a.status, 201);
    EXPECT_EQ(QJsonDocument::fromJson(a.body)["id"].toInt(), 7);
    EXPECT_EQ(QJsonDocument::fromJson(a.body)["path"].toString(), u"/svc/api/interactions/watchlist"_qs);
    // Asked twice because withTimes(-1) keeps the script in place. A single-use script would let
    // the second request through to the shorter prefix, which answers 201.
    for (int i = 0; i < 2; ++i) {
        auto liked = fetch(nam, service.url(u"/svc/api/interactions/liked/9"_qs), "POST");
        EXPECT_EQ(liked.status, 409);
        EXPECT_EQ(QJsonDocument::fromJson(liked.body)["message"].toString(), u"Already liked"_qs);
    }
    EXPECT_EQ(fetch(nam, service.url(u"/svc/api/interactions/watched"_qs), "POST").status, 418);
    EXPECT_EQ(fetch(nam, service.url(u"/svc/api/interactions/watched"_qs), "POST").status, 201);
}

TEST_F(TestServiceTest, RecordsMethodPathQueryHeadersAndBody)
{
    const QByteArray body = R"({"email":"a@b.c","password":"x y"})";
    // The value of q holds an escaped ampersand. It must not split the pair when the query is
    // parsed, so q decodes to "a b&c", while target keeps the escapes exactly as they were sent.
    auto a = fetch(nam, service.url(u"/svc/api/watch-progress?probe=1&q=a%20b%26c"_qs), "POST", body,
                   {{"X-Quorvane-App", "linux/1.9.9+2555"},
                    {"Content-Type", "application/json; charset=utf-8"}});
    EXPECT_EQ(a.status, 200);
    fetch(nam, service.url(u"/svc/api/home"_qs));

    ASSERT_TRUE(service.waitForRequests(2));
    // The lower-case method still finds the POST, and the request for home must not be among the
    // results.
    const auto posts = service.requests(u"post"_qs, u"/svc/api/watch-progress"_qs);
    ASSERT_EQ(posts.size(), 1);
    const RecordedRequest &r = posts[0];
    EXPECT_EQ(r.method, u"POST"_qs);
    EXPECT_EQ(r.query.queryItemValue(u"probe"_qs), u"1"_qs);
    EXPECT_EQ(r.query.queryItemValue(u"q"_qs, QUrl::FullyDecoded), u"a b&c"_qs);
    EXPECT_EQ(r.target, "/svc/api/watch-progress?probe=1&q=a%20b%26c");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.json()[u"password"_qs].toString(), u"x y"_qs);
    // Lookup ignores case in the name asked for, while the recorded names themselves are all lower
    // case, as the loop below checks.
    EXPECT_EQ(r.header("x-quorvane-app"), "linux/1.9.9+2555");
    EXPECT_EQ(r.header("CONTENT-TYPE"), "application/json; charset=utf-8");
    for (const auto &[name, value] : r.headers)
        EXPECT_EQ(name, name.toLower());
    // The client never sent this header, so finding it would mean the record holds more than the
    // request did.
    EXPECT_FALSE(r.hasHeader("remote_addr"));
    EXPECT_EQ(service.requests(u"GET"_qs, u"/svc/api/home"_qs).size(), 1);

    // Multipart uploads are recorded byte for byte.
    auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="a.csv")");
    part.setBody("Title,Year\nAlien,1979\n");
    parts->append(part);
    // The reply is not waited for. The check only needs the request to have been recorded, which
    // waitForRequests() waits for.
    std::unique_ptr<QNetworkReply> upload(nam.post(QNetworkRequest(service.url(u"/svc/api/imports"_qs)), parts));
    // Qt reads the parts while it is sending, so they must live as long as the reply. As its child
    // they are deleted with it.
    parts->setParent(upload.get());
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, u"/svc/api/imports"_qs));
    const auto imported = service.requests(u"POST"_qs, u"/svc/api/imports"_qs).first();
    EXPECT_TRUE(imported.header("content-type").startsWith("multipart/form-data; boundary="));
    // Matches the end of the part's headers, the blank line, the unchanged body, and the line
    // break and dashes that open the closing boundary.
    EXPECT_TRUE(imported.body.contains("filename=\"a.csv\"\r\n\r\nTitle,Year\nAlien,1979\n\r\n--"));

    service.clearRequests();
    EXPECT_EQ(service.requestCount(), 0);
    // Nothing is sent after the log is cleared, so the wait uses up its 50 ms and answers false.
    // Requests from before the clear do not count.
    EXPECT_FALSE(service.waitForRequests(1, {}, {}, 50));
}

TEST_F(TestServiceTest, ByteRangesOfFilesAndProbe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The alphabet repeats every 26 bytes, so a slice that starts a few bytes off differs from the
    // expected one, which a file of one repeated byte would not show.
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content += char('a' + i % 26);
    QFile file(dir.filePath(u"clip.mp4"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes, so the service sees all 1000 of them when it reads
    // the file.
    file.close();
    service.serveFile(u"/files/clip"_qs, file.fileName(), "video/mp4");
    service.setMediaDir(dir.path());

    struct Case
    {
        QString path;
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    };
    const QByteArray probe = TestService::probeBytes();
    // Both ends of a range are inclusive, so 10-19 is ten bytes. A suffix of -5 means the last
    // five, 995-999, and an end beyond the file is cut to 999. Byte 1000 is one past the last, so
    // a range starting there gets 416 with just the total.
    const Case cases[] = {
        {u"/files/clip"_qs, {}, 200, {}, content},
        {u"/files/clip"_qs, "bytes=10-19", 206, "bytes 10-19/1000", content.mid(10, 10)},
        {u"/files/clip"_qs, "bytes=990-", 206, "bytes 990-999/1000", content.mid(990)},
        {u"/files/clip"_qs, "bytes=-5", 206, "bytes 995-999/1000", content.right(5)},
        {u"/files/clip"_qs, "bytes=900-5000", 206, "bytes 900-999/1000", content.mid(900)},
        {u"/files/clip"_qs, "bytes=1000-", 416, "bytes */1000", {}},
        {u"/media/clip.mp4"_qs, "bytes=0-3", 206, "bytes 0-3/1000", content.left(4)},
        {u"/app/probe.bin"_qs, "bytes=65536-", 206,
         "bytes 65536-" + QByteArray::number(probe.size() - 1) + '/' + QByteArray::number(probe.size()),
         probe.mid(65536)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.path + u' ' + QString::fromLatin1(c.range)).toStdString());
        // Naming an encoding ourselves keeps Qt from asking for compression and unpacking the
        // body, so the bytes compared are the ones sent.
        HeaderList headers{{"Accept-Encoding", "identity"}};
        if (!c.range.isEmpty())
            headers.append({"Range", c.range});
        auto a = fetch(nam, service.url(c.path), "GET", {}, headers);
        EXPECT_EQ(a.status, c.status);
        // For the request without a range both sides are empty: a plain 200 must carry no
        // Content-Range.
        EXPECT_EQ(a.header("Content-Range"), c.contentRange);
        EXPECT_EQ(a.header("Accept-Ranges"), "bytes");
        EXPECT_EQ(a.body, c.body);
    }
    EXPECT_GE(probe.size(), 2 * 1024 * 1024);
    EXPECT_EQ(fetch(nam, service.url(u"/media/absent.mp4"_qs)).status, 404);
}

TEST_F(TestServiceTest, DelayDropAndStall)
{
    service.script(u"GET"_qs, u"/slow"_qs, ScriptedResponse::json(200, QByteArray("{}")).withDelay(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(fetch(nam, service.url(u"/slow"_qs)).status, 200);
    EXPECT_GE(timer.elapsed(), 300);

    // A held answer goes out only once the test releases it.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    // The test and the scripted answer share the flag, so it stays valid however long the answer
    // is held.
    service.script(u"GET"_qs, u"/held"_qs, ScriptedResponse::json(200, QByteArray("{}")).withHold(released));
    std::unique_ptr<QNetworkReply> held(nam.get(QNetworkRequest(service.url(u"/held"_qs))));
    QSignalSpy heldDone(held.get(), &QNetworkReply::finished);
    // Waiting until the request has arrived makes the 300 ms of silence below prove the hold and
    // not a slow connection.
    ASSERT_TRUE(service.waitForRequests(1, u"GET"_qs, u"/held"_qs));
    EXPECT_FALSE(heldDone.wait(300));
    released->store(true);
    ASSERT_TRUE(heldDone.wait(5000));
    EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    // The client may resend once on a closed connection: drop every time.
    service.script(u"GET"_qs, u"/drop"_qs, ScriptedResponse::dropped().withTimes(-1));
    auto dropped = fetch(nam, service.url(u"/drop"_qs));
    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(dropped.status, 0);
    bool closed = false;
    // The same drop seen from a socket that does not retry: not one byte is sent before the
    // connection closes.
    EXPECT_EQ(rawExchange(service.port(), "GET /drop HTTP/1.1\r\nHost: x\r\n\r\n", &closed), QByteArray());
    EXPECT_TRUE(closed);

    // Headers and half the body, then nothing until the stall ends and the connection closes.
    const QByteArray body(4000, 'x');
    service.script(u"GET"_qs, u"/stall"_qs, ScriptedResponse::stalled(1500, body));
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(service.url(u"/stall"_qs))));
    QSignalSpy meta(reply.get(), &QNetworkReply::metaDataChanged);
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(meta.wait(5000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 4000);
    // 500 ms falls well inside the 1500 ms stall, so the reply must still be open, holding 2000 of
    // the 4000 bytes announced.
    EXPECT_FALSE(finished.wait(500));
    EXPECT_EQ(reply->bytesAvailable(), 2000);
    // After the stall the connection closes with nothing more sent.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->readAll(), body.left(2000));
}

TEST_F(TestServiceTest, SampleCatalogueAndStreamSessions)
{
    auto content = fetch(nam, service.url(u"/svc/api/content/101"_qs));
    EXPECT_EQ(content.status, 200);
    EXPECT_EQ(content.header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(content.body)["content_type"].toString(), u"MOVIE"_qs);

    auto home = fetch(nam, service.url(u"/svc/api/home"_qs));
    EXPECT_FALSE(QJsonDocument::fromJson(home.body)["rows"].toArray().isEmpty());

    // Query-dependent answers: "<path>@<key>=<value>.json" before "<path>.json".
    auto week = fetch(nam, service.url(u"/svc/api/home/trending?limit=24&window=week"_qs));
    // The same two parameters in the other order, so the window has to be picked by its key and
    // not by its place in the query.
    auto day = fetch(nam, service.url(u"/svc/api/home/trending?window=day&limit=24"_qs));
    EXPECT_EQ(week.status, 200);
    EXPECT_EQ(day.status, 200);
    EXPECT_NE(week.body, day.body);

    auto series = fetch(nam, service.url(u"/svc/api/premium/stream/201"_qs));
    const auto seriesJson = QJsonDocument::fromJson(series.body);
    EXPECT_EQ(seriesJson["kind"].toString(), u"episodic"_qs);
    const auto seasons = seriesJson["seasons"].toArray();
    // Fatal, because with an empty list the loop below would check nothing and still pass.
    ASSERT_EQ(seasons.size(), 5);
    for (const auto &season : seasons) {
        const QString key = season[u"key"_qs].toString();
        auto episodes = fetch(nam, service.url(u"/svc/api/premium/stream/201/season/"_qs + key));
        // Each season's own listing must hold as many episodes as the series record announces for
        // it.
        EXPECT_EQ(QJsonDocument::fromJson(episodes.body)["episodes"].toArray().size(),
                  season[u"episodeCount"_qs].toInt());
    }

    EXPECT_EQ(fetch(nam, service.url(u"/svc/api/content/999999"_qs)).status, 404);
    // Paths that would leave the data folder are refused.
    EXPECT_TRUE(rawExchange(service.port(), "GET /svc/api/..%2F..%2F..%2Fdata%2Fsvc%2Fapi%2Fhome HTTP/1.1\r\n"
                                            "Host: x\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 404"));

    // Every sample file key names a generated clip, served with ranges.
    if (QDir(QStringLiteral(QV_TEST_MEDIA_DIR)).exists()) {
        QFile mapFile(QStringLiteral(QV_TEST_DATA_DIR "/stream-media.json"));
        ASSERT_TRUE(mapFile.open(QIODevice::ReadOnly));
        const QJsonObject map = QJsonDocument::fromJson(mapFile.readAll())["files"].toObject();
        EXPECT_FALSE(map.isEmpty());
        for (const auto &name : map)
            EXPECT_TRUE(QFileInfo::exists(QStringLiteral(QV_TEST_MEDIA_DIR "/") + name.toString())) << name.toString().toStdString();
        QFile clip(QStringLiteral(QV_TEST_MEDIA_DIR "/") + map.begin()->toString());
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        auto head = fetch(nam, service.url(u"/media/"_qs + map.begin()->toString()), "GET", {}, {{"Range", "bytes=0-1023"}});
        EXPECT_EQ(head.status, 206);
        EXPECT_EQ(head.body, clip.read(1024));
    }

    // A claimed stream URL points at the media folder of this service.
    QTemporaryDir media;
    // Swaps in an empty media folder, so the claimed clip is missing at first. The stream link
    // then goes from 404 to 206 once a file of that name is written, without a new claim.
    service.setMediaDir(media.path());
    const auto candidate = QJsonDocument::fromJson(fetch(nam, service.url(u"/svc/api/premium/stream/101"_qs)).body)
                               ["candidates"][0];
    // The channel and message ids come from the listing. A title of "x" and a size of 1 do not
    // keep the claim from succeeding.
    const QJsonObject claimBody{{u"channelId"_qs, candidate[u"channelId"_qs]},
                                {u"messageId"_qs, candidate[u"messageId"_qs]},
                                {u"title"_qs, u"x"_qs}, {u"sizeBytes"_qs, 1}};
    auto claim = fetch(nam, service.url(u"/svc/api/premium/stream/claim"_qs), "POST",
                       QJsonDocument(claimBody).toJson());
    ASSERT_EQ(claim.status, 200);
    const auto session = QJsonDocument::fromJson(claim.body);
    const QUrl streamUrl(session["url"].toString());
    EXPECT_EQ(streamUrl.port(), service.port());
    EXPECT_TRUE(streamUrl.path().startsWith(u"/media/"_qs));
    EXPECT_FALSE(session["sessionToken"].toString().isEmpty());
    EXPECT_TRUE(QDateTime::fromString(session["expiresAt"].toString(), Qt::ISODate).isValid());
    EXPECT_EQ(fetch(nam, streamUrl).status, 404); // the clip is not in this media folder

    QFile clip(media.filePath(streamUrl.fileName()));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(QByteArray(100, 'v'));
    clip.close();
    EXPECT_EQ(fetch(nam, streamUrl, "GET", {}, {{"Range", "bytes=0-9"}}).status, 206);

    // One token serves three calls whose order matters: renewing gives the same address while the
    // session is open, closing ends it, and renewing after that gets 404.
    const QByteArray tokenBody = QJsonDocument(QJsonObject{{u"sessionToken"_qs, session["sessionToken"]}}).toJson();
    auto renew = fetch(nam, service.url(u"/svc/api/premium/stream/renew"_qs), "POST", tokenBody);
    EXPECT_EQ(QJsonDocument::fromJson(renew.body)["url"].toString(), streamUrl.toString());
    EXPECT_EQ(fetch(nam, service.url(u"/svc/api/premium/stream/close"_qs), "POST", tokenBody).status, 200);
    EXPECT_EQ(fetch(nam, service.url(u"/svc/api/premium/stream/renew"_qs), "POST", tokenBody).status, 404);
}

TEST_F(TestServiceTest, ScriptedFilesCutThrottleAndImages)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"clip.mkv"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content = TestService::probeBytes().left(300000);
    file.write(content);
    file.close();

    // A file-backed script keeps the range answer and adds its own headers.
    service.script(u"GET"_qs, u"/media/clip.mkv"_qs,
                   ScriptedResponse::file(file.fileName(), "video/x-matroska").withHeader("X-Mode", "ranged"));
    auto ranged = fetch(nam, service.url(u"/media/clip.mkv"_qs), "GET", {}, {{"Range", "bytes=100-199"}});
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.header("Content-Range"), "bytes 100-199/300000");
    EXPECT_EQ(ranged.header("X-Mode"), "ranged");
    EXPECT_EQ(ranged.body, content.mid(100, 100));

    // Cut after 1000 bytes: the full length is announced, 1000 bytes come, then the
    // connection closes. (QNetworkReply does not always report such a cut as an error.)
    ScriptedResponse cut = ScriptedResponse::file(file.fileName());
    // Counts body bytes only. The headers go out whole and still announce all 300000 bytes.
    cut.stallAfterBytes = 1000;
    service.script(u"GET"_qs, u"/media/clip.mkv"_qs, cut);
    bool closed = false;
    // The request does not ask for the connection to be closed, and HTTP/1.1 keeps it open by
    // default, so a close here is the service's own doing.
    const QByteArray raw = rawExchange(service.port(), "GET /media/clip.mkv HTTP/1.1\r\nHost: x\r\n\r\n", &closed);
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0);
    EXPECT_TRUE(raw.left(headEnd).contains("\r\nContent-Length: 300000"));
    EXPECT_EQ(raw.mid(headEnd + 4), content.left(1000));
    EXPECT_TRUE(closed);

    // A chunked body cut after 1000 bytes: no length, 1000 bytes in chunks,
    // then the connection closes without the last (empty) chunk.
    ScriptedResponse cutUnsized = ScriptedResponse::text(200, content, "application/octet-stream");
    cutUnsized.unsized = true;
    cutUnsized.stallAfterBytes = 1000;
    service.script(u"GET"_qs, u"/media/clip.mkv"_qs, cutUnsized);
    // Reset because the previous exchange left it true.
    closed = false;
    const QByteArray chunked = rawExchange(service.port(), "GET /media/clip.mkv HTTP/1.1\r\nHost: x\r\n\r\n", &closed);
    const qsizetype chunkedHeadEnd = chunked.indexOf("\r\n\r\n");
    ASSERT_GT(chunkedHeadEnd, 0);
    // Header names may come in any case, so the block is lowered once before it is searched.
    const QByteArray chunkedHead = chunked.left(chunkedHeadEnd).toLower();
    EXPECT_TRUE(chunkedHead.contains("\r\ntransfer-encoding: chunked"));
    EXPECT_FALSE(chunkedHead.contains("content-length"));
    QByteArray payload;
    bool lastChunk = false;
    // Unpacks the chunks: a size in hex, a line break, the data, a line break. A chunk of 1000
    // bytes at p starts with "3e8", so lineEnd is p+3, the data starts at p+5 and the next chunk
    // at p+1007. The number of chunks does not matter.
    for (qsizetype at = chunkedHeadEnd + 4; at < chunked.size();) {
        const qsizetype lineEnd = chunked.indexOf("\r\n", at);
        // Fails on a missing line end (-1) as well as on an empty size line, either of which would
        // leave no size to read.
        ASSERT_GT(lineEnd, at);
        bool ok = false;
        const qint64 size = chunked.mid(at, lineEnd - at).toLongLong(&ok, 16);
        ASSERT_TRUE(ok);
        // A size of zero marks a complete body, which a cut answer must not send.
        if (size == 0) {
            lastChunk = true;
            break;
        }
        payload += chunked.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    EXPECT_EQ(payload, content.left(1000));
    EXPECT_FALSE(lastChunk);
    EXPECT_TRUE(closed);

    // 50,000 bytes at 100,000 bytes/s take about half a second.
    service.setThrottle(u"/app/"_qs, 100000);
    QElapsedTimer timer;
    timer.start();
    auto slow = fetch(nam, service.url(u"/app/probe.bin"_qs), "GET", {}, {{"Range", "bytes=0-49999"}});
    EXPECT_EQ(slow.body, TestService::probeBytes().left(50000));
    // The full 500 ms is not demanded, which leaves some slack in the pacing. An unthrottled
    // answer over loopback would take far less.
    EXPECT_GE(timer.elapsed(), 400);
    service.setThrottle(u"/app/"_qs, 0);

    struct ImageCase
    {
        QString path;
        int width;
    };
    const ImageCase images[] = {
        {u"/d/320/posters/101.jpg.webp"_qs, 320},
        {u"/cdn-cgi/image/width=640,quality=78,format=auto/posters/101.jpg?v=2"_qs, 640},
        // A picture's own address, as an answer names it or a poster id
        // makes it: the original, unresized.
        {u"/poster/101.jpg"_qs, 320},
        {u"/poster/42.jpeg"_qs, 320},
        {u"/poster/a%20b.jpeg"_qs, 320},
        {u"/backdrop/7.jpg"_qs, 320},
    };
    for (const auto &c : images) {
        auto a = fetch(nam, service.url(c.path));
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("Content-Type"), "image/png");
        const QImage image = QImage::fromData(a.body);
        // Pictures are two wide to three high: 320 gives 320x480 and 640 gives 640x960. Paths that
        // name no width get 320.
        EXPECT_EQ(image.size(), QSize(c.width, c.width * 3 / 2));
        // Compares the middle column near the top and near the bottom. The top must be darker, so
        // a flat or upside-down picture fails.
        EXPECT_LT(qGray(image.pixel(c.width / 2, 2)), qGray(image.pixel(c.width / 2, image.height() - 2)));
    }
    // A width of 99999 is refused with 404 and not scaled down to something smaller.
    EXPECT_EQ(fetch(nam, service.url(u"/d/99999/x.webp"_qs)).status, 404);
    // Only one name below a picture kind.
    EXPECT_EQ(fetch(nam, service.url(u"/poster/a/b.jpg"_qs)).status, 404);
    EXPECT_EQ(fetch(nam, service.url(u"/posters/1.jpg"_qs)).status, 404);
}

TEST(TestServiceProgram, PrintsOriginAndServesUntilTerminated)
{
    QTemporaryDir media;
    QProcess process;
    // Keeps error output out of the stream that the address is read from.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 leaves the choice to the system, so the printed line is the only way to learn where
    // the service listens.
    process.start(QStringLiteral(QV_BIN_DIR "/quorvane-test-service"),
                  {u"--port"_qs, u"0"_qs, u"--media"_qs, media.path()});
    ASSERT_TRUE(process.waitForStarted(5000));
    QByteArray line;
    // A read may deliver part of a line, so pieces are gathered until the line break. If the
    // program exits or prints nothing for 10 s the loop ends, and the checks below fail.
    while (!line.contains('\n') && process.waitForReadyRead(10000))
        line += process.readAllStandardOutput();
    const QUrl origin(QString::fromUtf8(line.trimmed()));
    EXPECT_TRUE(line.trimmed().startsWith("http://127.0.0.1:")) << line.toStdString();
    ASSERT_GT(origin.port(), 0);

    QNetworkAccessManager nam;
    auto home = fetch(nam, QUrl(origin.toString() + u"/svc/api/home"_qs));
    EXPECT_EQ(home.status, 200);
    EXPECT_FALSE(QJsonDocument::fromJson(home.body)["rows"].toArray().isEmpty());

    // On Unix this sends SIGTERM. A process killed by the signal would be reported as a crash, so
    // a normal exit with code 0 shows that the program caught it and shut down in order.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(TestServiceTest, SignInKeepsASessionCookieUntilSignOut)
{
    // The manager's own cookie jar carries the session, as a browser would.
    const auto session = [&] {
        // Signed out, the body is a bare null, which QJsonDocument cannot hold at the top level,
        // so it is wrapped in an array and taken out again. An empty body would give an undefined
        // value, which does not pass as null.
        return QJsonDocument::fromJson("[" + fetch(nam, service.url(u"/svc/api/auth/get-session"_qs)).body + "]")[0];
    };
    EXPECT_TRUE(session().isNull());

    const HeaderList json{{"Content-Type", "application/json"}};
    const auto signIn = service.url(u"/svc/api/auth/sign-in/email"_qs);
    struct Case
    {
        QByteArray body;
        int status;
    };
    // A wrong password, an unknown address and a missing password must all give the same status
    // and message.
    const Case refused[] = {
        {R"({"email":"demo@quorvane.test","password":"wrong"})", 401},
        {R"({"email":"nobody@quorvane.test","password":"demo-password"})", 401},
        {R"({"email":"demo@quorvane.test"})", 401},
    };
    for (const auto &c : refused) {
        auto a = fetch(nam, signIn, "POST", c.body, json);
        EXPECT_EQ(a.status, c.status) << c.body.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(a.body)["message"].toString(), u"Invalid email or password"_qs);
        // A refused sign-in sets no cookie, so the jar is still empty when the accepted one is
        // tried.
        EXPECT_TRUE(a.header("Set-Cookie").isEmpty());
    }

    // The capital D shows that the address is matched without regard to case. The answer gives it
    // in lower case.
    auto ok = fetch(nam, signIn, "POST", R"({"email":"Demo@quorvane.test","password":"demo-password"})", json);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(ok.body)["user"]["email"].toString(), u"demo@quorvane.test"_qs);
    EXPECT_TRUE(ok.header("Set-Cookie").startsWith("qv_session="));
    EXPECT_EQ(session()[u"user"_qs][u"username"_qs].toString(), u"demoviewer"_qs);
    // The last recorded request is the one session() made on the line above, so this shows the jar
    // sending the cookie back by itself.
    EXPECT_TRUE(service.requests(u"GET"_qs, u"/svc/api/auth/get-session"_qs).last().header("cookie").startsWith("qv_session="));

    auto out = fetch(nam, service.url(u"/svc/api/auth/sign-out"_qs), "POST");
    EXPECT_EQ(out.status, 200);
    // An age of zero makes the jar drop the cookie, so the next session() call goes out without
    // it.
    EXPECT_TRUE(out.header("Set-Cookie").contains("Max-Age=0"));
    EXPECT_TRUE(session().isNull());
}
