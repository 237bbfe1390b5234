/*
 * Follows a report from the moment it is recorded, through scrubbing, clipping and queueing, to
 * the JSON spool on disk and back after a restart. The box is reached through static functions, so
 * its queue is shared state: cases call init() or restart() first, act, then read back the queue,
 * the log lines or the spool file. Where a process has to die, startChild() runs this same program
 * again on a disabled ErrorBoxChild case, and the parent inspects the spool that the child left.
 */
#include "api_exception.h"
#include "telemetry_fixture.h"

#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QTest>

using namespace qv;

namespace {

using ErrorBoxTest = TelemetryTest;

// The continuation writes through a reference to a local, so it has to run before this function
// returns. If the id were resolved later, callers would get an empty string and the continuation
// would write to a variable that no longer exists.
QString resolvedInstallId()
{
    QString id;
    auto task = ErrorBox::installId();
    task.then([&id](const QString &value) { id = value; });
    return id; // installId() resolves synchronously
}

// Marks a process as a child. The child cases skip themselves without it, so a plain run with
// disabled tests switched on neither loops for ever nor terminates.
constexpr auto kChildVar = "QV_ERRORBOX_CHILD";

// Runs this test program again, as a separate process with the same home
// folder, on one child case.
QProcess *startChild(const QString &testName)
{
    // The caller owns the returned process. start() does not wait for the program to run, so
    // callers follow up with waitForStarted() or waitForFinished().
    auto *child = new QProcess;
    // Starts from a copy of the current environment, because setProcessEnvironment() replaces the
    // whole set: with the marker alone the child would lose the home folder and write its spool
    // elsewhere.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("1"));
    child->setProcessEnvironment(env);
    // The child's error output goes straight to the parent's, so its messages show up in the test
    // log.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both arguments are needed: the filter picks the one child case, but its DISABLED_ prefix
    // would still keep it from running without the second flag.
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ErrorBoxChild.") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
    return child;
}

} // namespace

TEST_F(ErrorBoxTest, EnvelopeCarriesTheReportScrubbedAndClipped)
{
    // A report made before init() is discarded, not kept for later: the count of three further
    // down does not include it.
    ErrorBox::record(QStringLiteral("before init"), QString());
    EXPECT_TRUE(ErrorBox::pendingEnvelopes().isEmpty());

    // The user id belongs to the moment of recording. The provider is swapped before the third
    // report, so the first keeps u-42 while the third, given an empty id, carries null.
    ErrorBox::setUserIdProvider([] { return QStringLiteral("u-42"); });
    ErrorBox::init();
    ErrorBox::record(QStringLiteral("GET https://cdn.example.com/s/1.mkv?sig=abc failed"), QStringLiteral("storage"));
    ErrorBox::record(std::runtime_error(QString(2500, QLatin1Char('x')).toStdString()), QString(), ErrorBox::Warning);
    ErrorBox::setUserIdProvider([] { return QString(); });
    ErrorBox::record(QStringLiteral("third"), QStringLiteral("file_pick"));

    const QList<QJsonObject> sent = ErrorBox::pendingEnvelopes();
    ASSERT_EQ(sent.size(), 3);
    const QJsonObject first = sent.at(0);
    EXPECT_EQ(first.value(QStringLiteral("install_id")).toString(), resolvedInstallId());
    EXPECT_EQ(first.value(QStringLiteral("user_id")).toString(), QStringLiteral("u-42"));
    EXPECT_EQ(first.value(QStringLiteral("surface")).toString(), QStringLiteral("linux"));
    EXPECT_EQ(first.value(QStringLiteral("platform")).toString(), QStringLiteral("linux"));
    EXPECT_FALSE(first.value(QStringLiteral("os")).toString().isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.9.9"));
    EXPECT_EQ(first.value(QStringLiteral("build")).toInt(), 2555);
    // Severities are plain numbers in the envelope. These cases see 13 for Warning, 17 when no
    // severity is passed and 21 for Fatal.
    EXPECT_EQ(first.value(QStringLiteral("severity")).toInt(), 17);
    // The context goes in front with a colon, and the whole link including its query becomes
    // [url], so the sig value is not in the message.
    EXPECT_EQ(first.value(QStringLiteral("message")).toString(), QStringLiteral("storage: GET [url] failed"));
    // isNull() is false for a missing key, so this also demands that the envelope has a stack
    // entry holding an explicit null.
    EXPECT_TRUE(first.value(QStringLiteral("stack")).isNull());
    EXPECT_EQ(first.value(QStringLiteral("at")).toString(), QStringLiteral("2026-01-01T12:00:00.000Z"));

    // A 2,500-character text is a single long token: scrubbed whole. A long
    // text of words is clipped to 2,000 characters and an ellipsis.
    EXPECT_EQ(sent.at(1).value(QStringLiteral("message")).toString(), QStringLiteral("[redacted]"));
    EXPECT_EQ(sent.at(1).value(QStringLiteral("severity")).toInt(), 13);
    EXPECT_TRUE(sent.at(2).value(QStringLiteral("user_id")).isNull());

    QString words;
    // Five characters are added each time, so the text ends at exactly 2,500. Four-letter words
    // are too short to be redacted, which leaves the length limit as the one rule at work.
    while (words.size() < 2500)
        words += QStringLiteral("word ");
    ErrorBox::record(words, QString());
    const QString clipped = ErrorBox::pendingEnvelopes().last().value(QStringLiteral("message")).toString();
    // 2,000 characters plus one for the ellipsis. The cut falls just after a space, since 2,000 is
    // a multiple of five, and that space must stay: clipping does not trim.
    EXPECT_EQ(clipped.size(), 2001);
    EXPECT_EQ(clipped, words.left(2000) + QChar(0x2026));
}

// The split is at the last plus sign, so "a+b+7" gives "a+b" and 7. A build part that is not a
// number counts as 0 but is still cut from the name, as "1.0+beta" shows.
TEST_F(ErrorBoxTest, VersionTextSplitsIntoNameAndBuild)
{
    const struct {
        const char *text;
        const char *name;
        int build;
    } cases[] = {
        {"1.9.9+2555", "1.9.9", 2555}, {"1.9.9", "1.9.9", 0}, {"1.0+beta", "1.0", 0}, {"a+b+7", "a+b", 7}, {"", "", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ErrorBox::versionNameOf(QString::fromLatin1(c.text)), QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(ErrorBox::buildNumberOf(QString::fromLatin1(c.text)), c.build) << c.text;
    }
}

TEST_F(ErrorBoxTest, QueueKeepsTheNewestWithinCountAndWeight)
{
    ErrorBox::init();
    // 205 reports against a limit of 200: the five oldest, 0 to 4, have to go, which makes "error
    // 5" the first one kept.
    for (int i = 0; i < 205; ++i)
        ErrorBox::record(QStringLiteral("error %1").arg(i), QString());
    QStringList kept = messages();
    ASSERT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.first(), QStringLiteral("error 5"));
    EXPECT_EQ(kept.last(), QStringLiteral("error 204"));

    restart();
    // Words, so that scrubbing leaves them: about 2,300 characters of JSON each.
    const QString big = QStringLiteral("long words ").repeated(150);
    // Each text has 11 * 150 = 1,650 characters plus its number, below the clipping limit, so the
    // number at the end survives for the last check. With 150 reports the count limit of 200 is
    // out of play and the weight alone can drop any.
    for (int i = 0; i < 150; ++i)
        ErrorBox::record(big + QString::number(i), QString());
    kept = messages();
    // Weight is measured as compact JSON bytes plus one for each report, and is compared with the
    // box's own limit.
    qint64 weight = 0;
    for (const QJsonObject &e : ErrorBox::pendingEnvelopes())
        weight += QJsonDocument(e).toJson(QJsonDocument::Compact).size() + 1;
    EXPECT_LT(kept.size(), 150);
    EXPECT_LE(weight, ErrorBox::kMaxWeight);
    // Putting back one more report, at under 2,400 bytes, would pass the limit, so no report was
    // dropped that still had room.
    EXPECT_GT(weight + 2400, ErrorBox::kMaxWeight); // nothing dropped beyond the bound
    EXPECT_TRUE(kept.last().endsWith(QLatin1String(" 149")));
}

TEST_F(ErrorBoxTest, SpoolSurvivesARestartAheadOfNewReports)
{
    ErrorBox::init();
    ErrorBox::record(QStringLiteral("one"), QString());
    ErrorBox::record(QStringLiteral("two"), QString());
    EXPECT_FALSE(QFile::exists(spoolPath())); // written from the event loop
    // settle() lets the queued write happen. Before it the file must not exist, after it the spool
    // holds both reports and no temporary file is left beside it.
    settle();
    EXPECT_EQ(spoolEvents().size(), 2);
    EXPECT_FALSE(QFile::exists(spoolPath() + QLatin1String(".tmp")));

    // From here on "one" and "two" have to come from the spool. They stay ahead of the new report,
    // so the queue keeps the order of recording across a restart.
    restart();
    ErrorBox::record(QStringLiteral("three"), QString());
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

// Numbers lose their fraction (21.9 becomes 21), names match whatever their case or surrounding
// spaces, and anything else, be it an unknown name, null or a boolean, falls back to 17.
TEST_F(ErrorBoxTest, SpooledSeveritiesAreMadeNumeric)
{
    // The spool is written by hand before init(), so the folder has to be made here or the file
    // could not be opened.
    QDir().mkpath(supportPath() + QStringLiteral("/error_box"));
    const struct {
        QJsonValue stored;
        int loaded;
    } cases[] = {
        {13, 13},
        {21.9, 21},
        {QStringLiteral("Warning "), 13},
        {QStringLiteral("FATAL"), 21},
        {QStringLiteral("error"), 17},
        {QStringLiteral("odd"), 17},
        {QJsonValue(), 17},
        {true, 17},
    };
    QJsonArray events;
    for (const auto &c : cases)
        events.append(QJsonObject{{QStringLiteral("message"), QStringLiteral("m")}, {QStringLiteral("severity"), c.stored}});
    // A ninth entry of the wrong type: it is skipped without costing the eight good ones, which
    // the size check below confirms.
    events.append(QStringLiteral("not an object"));
    QFile file(spoolPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson());
    file.close();

    ErrorBox::init();
    const QList<QJsonObject> loaded = ErrorBox::pendingEnvelopes();
    ASSERT_EQ(loaded.size(), int(std::size(cases)));
    // Compares JSON values, not toInt() results, so a severity still stored as text or with a
    // fraction would fail.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(loaded.at(int(i)).value(QStringLiteral("severity")), QJsonValue(cases[i].loaded)) << i;
}

TEST_F(ErrorBoxTest, UnreadableSpoolIsSkipped)
{
    QDir().mkpath(supportPath() + QStringLiteral("/error_box"));
    // Three kinds of damage: text that breaks off, an array where an object belongs, and an events
    // entry that is not a list. Each one must load as an empty queue.
    for (const QByteArray &content : {QByteArray("{\"events\": [ {\"mess"), QByteArray("[1,2]"), QByteArray("{\"events\": 3}")}) {
        QFile file(spoolPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        restart();
        EXPECT_TRUE(ErrorBox::pendingEnvelopes().isEmpty()) << content.constData();
    }
    // One log line for three starts: the first text fails to parse, while the other two are valid
    // JSON of the wrong shape.
    EXPECT_TRUE(logLines.filter(QStringLiteral("[errorbox] spool not readable: ")).size() == 1);
}

TEST_F(ErrorBoxTest, WillCloseWriteIsSynchronous)
{
    ErrorBox::init();
    ErrorBox::flushToDiskNow(); // nothing queued: no spool
    EXPECT_FALSE(QFile::exists(spoolPath()));
    ErrorBox::record(QStringLiteral("pending at close"), QString());
    // There is no settle() before the spool is read: the report must be on disk by the time
    // flushToDiskNow() returns.
    ErrorBox::flushToDiskNow();
    const QJsonArray spooled = spoolEvents();
    ASSERT_EQ(spooled.size(), 1);
    EXPECT_EQ(spooled.first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("pending at close"));
    EXPECT_FALSE(QFile::exists(spoolPath() + QLatin1String(".now")));
}

TEST_F(ErrorBoxTest, TheSpoolIsWrittenOffTheUiThreadAndTheCloseWaitsForIt)
{
    // The worker's write is held until the UI thread lets it go.
    QSemaphore entered;
    // The two semaphores form a handshake: entered tells the UI thread that a write has begun, and
    // release keeps the writer waiting in the hook until the test hands out permits.
    QSemaphore release;
    QList<QThread *> writers;
    QMutex lock;
    ErrorBox::setSpoolWriteHook([&] {
        {
            // Guards the list, which the writing thread fills and the test reads. The inner block
            // gives the lock back before the wait below, so no thread sleeps while holding it.
            QMutexLocker locked(&lock);
            writers << QThread::currentThread();
        }
        entered.release();
        release.acquire();
    });
    ErrorBox::init();
    ErrorBox::record(QStringLiteral("first"), QString());
    // Delivers posted calls without blocking, which is enough to get the write started. It is
    // repeated because a delivered call may post another.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::sendPostedEvents();
    // The UI thread is free while the write is held.
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    // Recorded while the first write is still held in the hook. The hook runs before the spool
    // file appears, so nothing may be visible on disk yet.
    ErrorBox::record(QStringLiteral("second"), QString());
    EXPECT_FALSE(QFile::exists(spoolPath()));

    // The close lets the held write finish first, then writes the whole queue.
    release.release(10);
    // Each pass through the hook uses up one permit. Ten were released so that writes after the
    // held one get through too; with a single permit a second pass would wait for ever.
    ErrorBox::flushToDiskNow();
    QStringList spooled;
    for (const QJsonValue &e : spoolEvents())
        spooled << e.toObject().value(QStringLiteral("message")).toString();
    EXPECT_EQ(spooled, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QMutexLocker locked(&lock);
    ASSERT_FALSE(writers.isEmpty());
    // Each write that passed the hook must have run on some thread other than the application's
    // own.
    for (QThread *writer : std::as_const(writers))
        EXPECT_NE(writer, QCoreApplication::instance()->thread());
}

TEST_F(ErrorBoxTest, LeftoverTemporaryFilesDoNotSpoilTheSpool)
{
    ErrorBox::init();
    ErrorBox::record(QStringLiteral("kept"), QString());
    ErrorBox::flushToDiskNow();
    // What a crash in the middle of the next writes leaves behind.
    for (const char *suffix : {".tmp", ".now"}) {
        // Both temporary names get JSON that stops in the middle of a string, while the finished
        // spool stays intact. Reading either of them in its place would lose "kept".
        QFile half(spoolPath() + QLatin1String(suffix));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("{\"events\": [{\"message\": \"hal");
    }
    restart();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("kept")});
    // ... and they are removed at the next start.
    for (const char *suffix : {".tmp", ".now"})
        EXPECT_FALSE(QFileInfo::exists(spoolPath() + QLatin1String(suffix))) << suffix;
}

TEST_F(ErrorBoxTest, ACrashWhileWritingNeverLeavesAnUnreadableSpool)
{
    // A separate process rewrites the spool as fast as it can; it is killed
    // at arbitrary moments, and every time the spool must still parse.
    for (int round = 0; round < 6; ++round) {
        std::unique_ptr<QProcess> child(startChild(QStringLiteral("DISABLED_RewritesTheSpoolForever")));
        ASSERT_TRUE(child->waitForStarted(10000));
        // Let the child rewrite the spool a different number of times per
        // round, so that the kill lands at different points of the write.
        for (int rewrite = 0; rewrite <= round * 3; ++rewrite) {
            // A changed modification time stands for one finished rewrite. Round 0 waits for one
            // and round 5 for sixteen. The existence check matters at first, when there is no
            // spool and its time is invalid.
            const QDateTime before = QFileInfo(spoolPath()).lastModified();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(spoolPath()) && QFileInfo(spoolPath()).lastModified() != before, 20000);
        }
        // kill() ends the child at once, with no chance to finish or tidy up a write.
        child->kill();
        // A killed child in the middle of an fsync ends only when the disk
        // has taken the write; beside a busy build that can take a while.
        ASSERT_TRUE(child->waitForFinished(120000));
        QFile file(spoolPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << round;
        // Parsing is not enough: an empty list would mean that reports were lost. The spool is
        // left in place, so the next round's child starts from it.
        EXPECT_FALSE(doc.object().value(QStringLiteral("events")).toArray().isEmpty());
    }
    // Finally the box itself has to load what the last killed child left behind.
    restart();
    EXPECT_FALSE(ErrorBox::pendingEnvelopes().isEmpty());
}

TEST_F(ErrorBoxTest, UncaughtErrorsAreCaptured)
{
    ErrorBox::init();
    // Ordinary warnings and information from Qt's logging are not reports; qCritical() is the
    // level that becomes one.
    qWarning("an ordinary warning");
    qInfo("some information");
    EXPECT_TRUE(ErrorBox::pendingEnvelopes().isEmpty());

    qCritical("renderer lost its context");
    // The return value tells whether the exception was dealt with by dropping it. It is false here
    // because this one is recorded.
    EXPECT_TRUE(ErrorBox::reportUncaught(std::make_exception_ptr(std::runtime_error("task escaped"))) == false);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The call to the missing function fails while create() completes the item. The case connects
    // nothing from the engine to the box, so the script error has to arrive by itself, although
    // plain warnings are ignored.
    component.setData("import QtQuick\nItem { Component.onCompleted: missingFunction() }", QUrl(QStringLiteral("file:///probe.qml")));
    std::unique_ptr<QObject> item(component.create());

    const QList<QJsonObject> sent = ErrorBox::pendingEnvelopes();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent.at(0).value(QStringLiteral("message")).toString().endsWith(QLatin1String("renderer lost its context")));
    EXPECT_EQ(sent.at(0).value(QStringLiteral("severity")).toInt(), 17);
    EXPECT_EQ(sent.at(1).value(QStringLiteral("message")).toString(), QStringLiteral("task escaped"));
    // An exception that nobody caught counts as 21, above the 17 of a critical log message.
    EXPECT_EQ(sent.at(1).value(QStringLiteral("severity")).toInt(), 21);
    EXPECT_TRUE(sent.at(2).value(QStringLiteral("message")).toString().contains(QLatin1String("missingFunction")))
        << sent.at(2).value(QStringLiteral("message")).toString().toStdString();
}

TEST_F(ErrorBoxTest, ClientRefusalsReachingTheHookAreDropped)
{
    ErrorBox::init();
    // 400, 404 and 499 are refusals and are dropped. 401 is reported although it lies in the same
    // range, and so are 500 and an exception without any status.
    const struct {
        std::optional<int> status;
        bool reported;
    } cases[] = {{404, false}, {400, false}, {499, false}, {401, true}, {500, true}, {std::nullopt, true}};
    for (const auto &c : cases) {
        // The queue carries over from one row to the next, so each row checks the growth and not
        // the total.
        const int before = int(ErrorBox::pendingEnvelopes().size());
        const bool handled = ErrorBox::reportUncaught(std::make_exception_ptr(ApiException(QStringLiteral("List not found"), c.status)));
        EXPECT_EQ(handled, !c.reported) << c.status.value_or(0);
        EXPECT_EQ(int(ErrorBox::pendingEnvelopes().size()) - before, c.reported ? 1 : 0) << c.status.value_or(0);
    }
    EXPECT_TRUE(logLines.contains(QStringLiteral("[errorbox] dropped a client refusal: ApiException(List not found, 404)")));

    // An explicit record of a refusal is reported like anything else.
    ErrorBox::record(ApiException(QStringLiteral("List not found"), 404), QStringLiteral("list"));
    EXPECT_EQ(messages().last(), QStringLiteral("list: ApiException(List not found, 404)"));
}

TEST_F(ErrorBoxTest, GuardedTasksReportWhatEscapesThem)
{
    ErrorBox::init();
    // Both tasks suspend first, so their exceptions come up after guard() has returned and not
    // during the call.
    auto failing = []() -> QCoro::Task<> {
        co_await sleepFor(10);
        throw std::runtime_error("late failure");
    };
    auto refused = []() -> QCoro::Task<> {
        co_await sleepFor(10);
        throw ApiException(QStringLiteral("Not yours"), 403);
    };
    // A guarded task finishes normally even when the inner one throws. What escapes follows the
    // same rule as uncaught errors: the plain failure is recorded, the 403 is dropped with a log
    // line.
    auto first = ErrorBox::guard(failing());
    auto second = ErrorBox::guard(refused());
    advance(10);
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("late failure")});
    EXPECT_TRUE(logLines.contains(QStringLiteral("[errorbox] dropped a client refusal: ApiException(Not yours, 403)")));
}

TEST_F(ErrorBoxTest, WebViewFaultsAreReportedOncePerKind)
{
    ErrorBox::init();
    // The kind decides, not the text: the second "creation" fault is worded differently and is
    // still dropped as a repeat, leaving just a log line.
    ErrorBox::recordWebViewFault(QStringLiteral("creation"), QStringLiteral("render process crashed"));
    ErrorBox::recordWebViewFault(QStringLiteral("creation"), QStringLiteral("render process crashed again"));
    ErrorBox::recordWebViewFault(QStringLiteral("detached"), QStringLiteral("view gone"), ErrorBox::Fatal);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("WebView2 (creation): render process crashed"),
                                       QStringLiteral("WebView2 (detached): view gone")}));
    EXPECT_EQ(ErrorBox::pendingEnvelopes().last().value(QStringLiteral("severity")).toInt(), 21);
    EXPECT_TRUE(logLines.contains(QStringLiteral("[errorbox] dropped a repeat WebView2 creation fault: render process crashed again")));
}

TEST_F(ErrorBoxTest, StorageRefusalsAreRecordedOncePerKind)
{
    ErrorBox::init();
    // The memory of kinds already reported outlives a single case, so it is cleared here or an
    // earlier refusal could swallow the expected report.
    AppStorage::resetReportedKinds();
    // An ordinary file stands where a parent folder would have to be. Creating a folder below it
    // fails even for a user whom file permissions would not stop.
    QFile blocker(supportPath() + QStringLiteral("/not_a_folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = blocker.fileName() + QStringLiteral("/inside");
    EXPECT_FALSE(AppStorage::ensureSync(impossible).has_value());
    EXPECT_FALSE(AppStorage::ensureSync(impossible).has_value());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("storage: storage_refused/directory: cannot create ") + impossible});
}

TEST_F(ErrorBoxTest, TerminateIsSpooledBeforeTheProcessEnds)
{
    std::unique_ptr<QProcess> child(startChild(QStringLiteral("DISABLED_Terminates")));
    ASSERT_TRUE(child->waitForFinished(30000));
    // Any abnormal end will do, whether a crash or a non-zero exit code. A clean exit with 0 is
    // the one outcome that fails.
    EXPECT_NE(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, true);
    const QJsonArray spooled = spoolEvents();
    ASSERT_EQ(spooled.size(), 1);
    EXPECT_EQ(spooled.first().toObject().value(QStringLiteral("message")).toString(), QStringLiteral("escaped everything"));
    EXPECT_EQ(spooled.first().toObject().value(QStringLiteral("severity")).toInt(), 21);
}

TEST_F(ErrorBoxTest, InstallIdIsStableHex)
{
    ErrorBox::init();
    const QString id = resolvedInstallId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch()) << id.toStdString();
    // The id has to come back from the store after a restart and not be made anew.
    restart();
    EXPECT_EQ(resolvedInstallId(), id);

    // A store that refuses: a fresh id for this process, and a log line.
    ErrorBox::resetForTest();
    // The store is a pair of functions, one to read and one to write. An empty read makes the box
    // create an id, and the exception from the write must not get out: the id stays usable and the
    // text lands in the log.
    ErrorBox::setInstallIdStore({[] { return QString(); }, [](const QString &) { throw std::runtime_error("read-only"); }});
    ErrorBox::init();
    EXPECT_NE(resolvedInstallId(), id);
    EXPECT_TRUE(logLines.contains(QStringLiteral("[errorbox] install id not persisted: read-only")));
}

// ---- child processes of the cases above (run only through startChild) ----

TEST(ErrorBoxChild, DISABLED_RewritesTheSpoolForever)
{
    if (qEnvironmentVariable(kChildVar).isEmpty())
        GTEST_SKIP();
    ErrorBox::init();
    // 30 * 60 = 1,800 characters, just under the clipping limit, so each write takes longer and a
    // kill is more likely to land inside one.
    const QString words = QStringLiteral("a report that takes some room ").repeated(60);
    // Has no exit of its own: the parent's kill() ends it.
    for (int i = 0;; ++i) {
        ErrorBox::record(words + QString::number(i), QString());
        ErrorBox::flushToDiskNow();
        QCoreApplication::sendPostedEvents(); // the asynchronous writer too
    }
}

TEST(ErrorBoxChild, DISABLED_Terminates)
{
    if (qEnvironmentVariable(kChildVar).isEmpty())
        GTEST_SKIP();
    ErrorBox::init();
    ErrorBox::flushToDiskNow(); // the support folder is known from here on
    try {
        throw std::runtime_error("escaped everything");
    } catch (...) {
        // Called inside the handler while the exception is still the current one, so a terminate
        // handler can read its text through std::current_exception().
        std::terminate(); // as an exception leaving a noexcept function would
    }
}
