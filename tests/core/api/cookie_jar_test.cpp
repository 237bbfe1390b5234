/*
 * Checks how session cookies are read from Set-Cookie texts, sent, expired and saved, and how the
 * jar copes when the keychain works, fails or stays silent. Fixture tests put an in-memory store
 * under the CookieJar singleton: cookies go in through store(), settled() waits for the save, and
 * the test looks at the header, the saved JSON item and the log. Resetting the singleton and
 * loading from the same store plays a later launch. The CookieJarKeychain tests use the real
 * keychain code against a session bus that is unreachable, absent, private with a keyring, or held
 * by a service that never answers.
 */
#include "api_test_support.h"
#include "app_storage.h"
#include "auth_service.h"
#include "catalogue_cache.h"
#include "cookie_jar.h"
#include "error_box.h"
#include "log.h"
#include "private_session_bus.h"
#include "virtual_clock.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusVirtualObject>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using qvtest::MemorySecureStore;

namespace {

class CookieJarTest : public ::testing::Test {
protected:
    // The memory store has to be set on the fresh jar before anything loads or saves, or the jar
    // would turn to the desktop keychain.
    void SetUp() override
    {
        CookieJar::resetInstance();
        memory = std::make_shared<MemorySecureStore>();
        jar().setSecureStore(memory);
        setLogSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        // The sink captures the fixture, so it is removed before the fixture goes away.
        setLogSink(nullptr);
        CookieJar::resetInstance();
    }
    static CookieJar &jar() { return CookieJar::instance(); }
    // Stores all headers as one batch, which makes one save, and waits for it so that the memory
    // store can be inspected straight away. A header that doesn't parse ends this helper but not
    // the calling test.
    void storeHeaders(std::initializer_list<const char *> headers)
    {
        QList<Cookie> cookies;
        for (const char *h : headers) {
            auto c = Cookie::fromSetCookie(h);
            ASSERT_TRUE(c.has_value()) << h;
            cookies.append(*c);
        }
        jar().store(cookies);
        QCoro::waitFor(jar().settled());
    }
    // A missing or unreadable item gives an empty object, so a contains() check on it is simply
    // false.
    QJsonObject storedItem() const
    {
        return QJsonDocument::fromJson(memory->items.value(QStringLiteral("session_cookies_v2")).toUtf8()).object();
    }
    // Also used the other way round, to show that no cookie value reaches the log.
    bool anyLineContains(const QString &needle) const
    {
        for (const QString &l : lines)
            if (l.contains(needle))
                return true;
        return false;
    }

    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    // Shared with the jar, so the saved items outlive resetInstance() and can be given to the next
    // jar.
    std::shared_ptr<MemorySecureStore> memory;
    QStringList lines;
};

} // namespace

TEST_F(CookieJarTest, SetCookieVariantsThatDelete)
{
    // Four ways to delete: an empty value, a Max-Age of zero, a negative one, and an Expires in
    // the past.
    const char *deleting[] = {
        "sid=; Path=/",
        "sid=gone; Max-Age=0",
        "sid=gone; Max-Age=-5",
        "sid=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
    };
    for (const char *header : deleting) {
        SCOPED_TRACE(header);
        // The round before deleted sid, so it is set again here.
        storeHeaders({"keep=1", "sid=abc123; Path=/; HttpOnly; Secure"});
        // Counted after the setup, so the one extra write belongs to the deletion alone.
        const int writesBefore = memory->writes;
        storeHeaders({header});
        EXPECT_EQ(jar().header(), QStringLiteral("keep=1"));
        EXPECT_EQ(memory->writes, writesBefore + 1);
        EXPECT_FALSE(storedItem().contains(QStringLiteral("sid")));
        EXPECT_TRUE(storedItem().contains(QStringLiteral("keep")));
    }
    // Deleting a cookie the jar does not hold changes nothing and saves nothing.
    const int writes = memory->writes;
    storeHeaders({"other=; Max-Age=0"});
    EXPECT_EQ(memory->writes, writes);
}

TEST_F(CookieJarTest, MaxAgeIsSavedAsAnExpiryFromTheMomentOfEachSave)
{
    storeHeaders({"sid=abc; Max-Age=3600"});
    // The virtual clock moves only when told to, so this is still the time of the save. The saved
    // expiry is then 3600 × 1000 = 3,600,000 ms later.
    const qint64 firstSave = Clock::instance().nowMs();
    EXPECT_EQ(storedItem()[QStringLiteral("sid")].toObject()[QStringLiteral("expires")].toInteger(),
              firstSave + 3600 * 1000);
    EXPECT_EQ(storedItem()[QStringLiteral("sid")].toObject()[QStringLiteral("value")].toString(),
              QStringLiteral("abc"));

    // Still sent two hours later in the same run: only the saved form expires.
    clock->advance(2 * 3600 * 1000);
    EXPECT_EQ(jar().header(), QStringLiteral("sid=abc"));
    // Saving another cookie writes the whole item again, and the lifetime of sid starts over. Its
    // expiry is now 7,200,000 + 3,600,000 = 10,800,000 ms after the first save.
    storeHeaders({"other=x"});
    EXPECT_EQ(storedItem()[QStringLiteral("sid")].toObject()[QStringLiteral("expires")].toInteger(),
              Clock::instance().nowMs() + 3600 * 1000);
    // With neither Max-Age nor Expires there is no expiry to save, and the field is left out.
    EXPECT_FALSE(storedItem()[QStringLiteral("other")].toObject().contains(QStringLiteral("expires")));
}

TEST_F(CookieJarTest, ExpiresInTheFutureIsKeptUntilItPasses)
{
    // The text form drops the milliseconds, so the cookie ends between nine and ten seconds from
    // now, and a step of 11,000 ms is past it in either case.
    const QDateTime in10s = Clock::instance().now().addSecs(10);
    const QByteArray header = "sid=abc; Expires=" + in10s.toString(Qt::RFC2822Date).toUtf8();
    storeHeaders({header.constData()});
    EXPECT_EQ(jar().header(), QStringLiteral("sid=abc"));
    clock->advance(11000);
    // Unlike a Max-Age, an Expires time also takes effect within the running session. With no
    // cookie left the header is absent, not an empty text.
    EXPECT_FALSE(jar().header().has_value());
    EXPECT_FALSE(jar().hasSession());
}

TEST_F(CookieJarTest, HeaderKeepsTheOrderCookiesWereFirstSetInAndAcrossLaunches)
{
    EXPECT_FALSE(jar().header().has_value());
    storeHeaders({"zeta=1", "alpha=2", "mid=3"});
    // A new value keeps the old place. The name zeta comes last in the alphabet, so a jar sorted
    // by name would fail here and again after the reload below.
    storeHeaders({"zeta=changed"});
    EXPECT_EQ(jar().header(), QStringLiteral("zeta=changed; alpha=2; mid=3"));

    // A later launch reads the keychain item back in the same order.
    CookieJar::resetInstance();
    // The new jar knows nothing of the memory store, so it is handed over again before load().
    jar().setSecureStore(memory);
    QCoro::waitFor(jar().load());
    EXPECT_EQ(jar().header(), QStringLiteral("zeta=changed; alpha=2; mid=3"));
}

TEST_F(CookieJarTest, KeychainItemForms)
{
    const qint64 now = Clock::instance().nowMs();
    // An entry is a plain text or an object with a value and an optional expiry in milliseconds.
    // An expired entry is left out, a missing value reads as empty, and an entry that is a bare
    // number is passed over. A wrong type inside an object, a name with a space, a value with a
    // semicolon or a document that isn't an object voids the whole item, even the sound "a" beside
    // it.
    const struct {
        QString item;
        std::optional<QString> header;
    } cases[] = {
        {QStringLiteral(R"({"sid":"plain","b":{"value":"v"}})"), QStringLiteral("sid=plain; b=v")},
        {QStringLiteral(R"({"a":{"value":"1","expires":%1},"b":{"value":"2","expires":%2}})").arg(now + 1000).arg(now - 1),
         QStringLiteral("a=1")},
        {QStringLiteral(R"({"a":{},"n":5,"b":"2"})"), QStringLiteral("a=; b=2")},
        {QStringLiteral(R"({"a":"1","b":{"value":"2","expires":"tomorrow"}})"), std::nullopt},
        {QStringLiteral(R"({"a":"1","b":{"value":7}})"), std::nullopt},
        {QStringLiteral(R"({"a":"1","b":{"value":"2","expires":1.5}})"), std::nullopt},
        {QStringLiteral(R"({"a":"1","bad name":"2"})"), std::nullopt},
        {QStringLiteral(R"({"a":"1","b":"semi;colon"})"), std::nullopt},
        {QStringLiteral("{not json"), std::nullopt},
        {QStringLiteral("[1,2]"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        CookieJar::resetInstance();
        jar().setSecureStore(memory);
        // Planted after the reset and before load(), which is the call that reads it.
        memory->items.insert(QStringLiteral("session_cookies_v2"), c.item);
        QCoro::waitFor(jar().load());
        EXPECT_EQ(jar().header(), c.header);
    }
}

TEST_F(CookieJarTest, LegacyPreferenceIsMigratedAndRemoved)
{
    const struct {
        bool keychainWorks;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keychainWorks);
        CookieJar::resetInstance();
        // A new store for each round, so that what the first round migrated can't be found in the
        // second.
        memory = std::make_shared<MemorySecureStore>();
        memory->failWrites = !c.keychainWorks;
        jar().setSecureStore(memory);
        auto prefs = AppStorage::prefs();
        ASSERT_TRUE(prefs.has_value());
        // One cookie in the plain form and one in the object form, so both have to be understood
        // in the old preference too.
        prefs->setValue(QStringLiteral("session_cookies"),
                        QStringLiteral(R"({"sid":"s3cr3tvalue","csrf":{"value":"t0ken"}})"));
        lines.clear();

        QCoro::waitFor(jar().load());

        EXPECT_EQ(jar().header(), QStringLiteral("sid=s3cr3tvalue; csrf=t0ken"));
        // The old preference goes even when the keychain refused the write; the cookies then last
        // for this run alone.
        EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("session_cookies")));
        EXPECT_EQ(storedItem().contains(QStringLiteral("sid")), c.keychainWorks);
        // The count is that of the cookies taken over from the preference, and the line appears in
        // both rounds.
        EXPECT_TRUE(anyLineContains(QStringLiteral("[cookies] migrated 2 to the keystore")));
        EXPECT_EQ(anyLineContains(QStringLiteral("[cookies] secure write failed: ")), !c.keychainWorks);
        // The log may tell that a migration or a failure happened, but neither cookie value may
        // appear in it.
        EXPECT_FALSE(anyLineContains(QStringLiteral("s3cr3tvalue")));
        EXPECT_FALSE(anyLineContains(QStringLiteral("t0ken")));
    }
}

TEST_F(CookieJarTest, WithoutAKeychainTheSessionLivesInMemoryForTheRun)
{
    memory->failReads = true;
    memory->failWrites = true;
    // A failed read is logged and load() still finishes, leaving an empty jar that can take new
    // cookies.
    QCoro::waitFor(jar().load());
    EXPECT_TRUE(anyLineContains(QStringLiteral("[cookies] secure read failed: ")));
    EXPECT_FALSE(jar().hasSession());

    storeHeaders({"sid=abc123"});
    // The save failed, yet the cookie is sent: the copy in memory doesn't depend on the keychain.
    EXPECT_EQ(jar().header(), QStringLiteral("sid=abc123"));
    EXPECT_TRUE(anyLineContains(QStringLiteral("[cookies] secure write failed: ")));
    EXPECT_FALSE(anyLineContains(QStringLiteral("abc123")));
    // Nothing reached the preferences file either.
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("session_cookies")));
    EXPECT_TRUE(memory->items.isEmpty());
}

TEST_F(CookieJarTest, ClearForgetsEverywhere)
{
    storeHeaders({"sid=abc"});
    // Planted after the cookie was stored, so clear() itself has to remove the old preference as
    // well as the saved item.
    AppStorage::prefs()->setValue(QStringLiteral("session_cookies"), QStringLiteral(R"({"old":"x"})"));
    QCoro::waitFor(jar().clear());
    EXPECT_FALSE(jar().hasSession());
    EXPECT_FALSE(memory->items.contains(QStringLiteral("session_cookies_v2")));
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("session_cookies")));
}

TEST_F(CookieJarTest, AdoptCleansWhatTheRulesRefuse)
{
    // Semicolons, commas, line breaks and control characters are taken out and the rest is used,
    // so "ab;c,d" becomes "abcd". Nothing is left of a value made of control characters, so it is
    // refused. A space is not taken out but refuses the cookie, in the name as in the value, and
    // an empty name or value is refused too.
    const struct {
        QString name;
        QString value;
        bool accepted;
        QString header;
    } cases[] = {
        {QStringLiteral("sid"), QStringLiteral("abc"), true, QStringLiteral("sid=abc")},
        {QStringLiteral("sid"), QStringLiteral("ab;c,d"), true, QStringLiteral("sid=abcd")},
        {QStringLiteral("sid"), QStringLiteral("ab\r\nc"), true, QStringLiteral("sid=abc")},
        {QStringLiteral("sid"), QStringLiteral("\x01\x02\x7f"), false, QString()},
        {QStringLiteral("sid"), QStringLiteral("has space"), false, QString()},
        {QStringLiteral("sid"), QString(), false, QString()},
        {QString(), QStringLiteral("v"), false, QString()},
        {QStringLiteral("bad name"), QStringLiteral("secret42"), false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // A new jar for each case, so the header shows what this adopt() did and nothing from the
        // one before.
        CookieJar::resetInstance();
        jar().setSecureStore(memory);
        lines.clear();
        EXPECT_EQ(QCoro::waitFor(jar().adopt(c.name, c.value)), c.accepted);
        EXPECT_EQ(jar().header().value_or(QString()), c.header);
        // The log line is expected just where both a name and a value were given. It must report
        // the refusal without quoting the value.
        if (!c.accepted && !c.name.isEmpty() && !c.value.isEmpty()) {
            EXPECT_TRUE(anyLineContains(QStringLiteral("[cookies] refused an adopted cookie: ")));
            EXPECT_FALSE(anyLineContains(c.value));
        }
    }
}

TEST(CookieJarKeychain, WithNoSecretServiceTheRealKeychainFailsAndTheSessionStaysInMemory)
{
    // Point the session bus at nothing, so that no keyring can answer.
    const QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // qgetenv gives an empty text for an unset variable as well, so this flag is what decides
    // between putting the address back and unsetting it.
    const bool hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-test-bus");
    qvtest::PrivateHome home;
    CookieJar::resetInstance();
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    // No store was set on this jar, so it uses the real keychain.
    QCoro::waitFor(CookieJar::instance().load());
    CookieJar::instance().store({*Cookie::fromSetCookie("sid=abc123; Max-Age=60")});
    QCoro::waitFor(CookieJar::instance().settled());
    setLogSink(nullptr);

    EXPECT_EQ(CookieJar::instance().header(), QStringLiteral("sid=abc123"));
    // Exactly one line for the load and, below, one for the save, so a dead keychain isn't
    // reported over and over.
    EXPECT_TRUE(lines.filter(QStringLiteral("[cookies] secure read failed: ")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("[cookies] secure write failed: ")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("abc123")).isEmpty());
    CookieJar::resetInstance();
    if (hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

namespace {

// Sets environment variables for one test and puts them back afterwards.
class CookieJarBusEnvironment {
public:
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~CookieJarBusEnvironment()
    {
        // Goes backwards so that a variable changed twice ends as it began: setting X to 1 and
        // then to 2 saves the original and then 1, and undoing in reverse puts back 1 first and
        // the original last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Just the pointer is kept, so the name must outlive this object, as a string literal
        // does.
        const char *name;
        // Tells an unset variable from an empty one, which look the same in the saved value.
        bool had;
        QByteArray value;
    };
    // Has to run before the variable is changed, or the new value would be saved as the old one.
    void remember(const char *name) { m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }
    std::vector<Saved> m_saved;
};

} // namespace

// Without a session bus (no address, no socket in the runtime folder) the
// keychain fails at once: no bus is launched on the way (the D-Bus libraries
// would run "dbus-launch" from PATH, here one that leaves a mark), and the
// session lives in memory for the run.
TEST(CookieJarKeychain, WithNoSessionBusNoBusIsLaunchedAndTheSessionStaysInMemory)
{
    qvtest::PrivateHome home;
    QTemporaryDir runtime;
    QTemporaryDir bin;
    const QString mark = bin.filePath(QStringLiteral("launched"));
    QFile launcher(bin.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    // Adds its arguments to the mark file and fails, so the file exists if anything ran it.
    launcher.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexit 1\n").arg(mark).toUtf8());
    launcher.close();
    // Without the right to execute it, a search through PATH would pass over the script and the
    // test could never fail.
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Declared after the temporary folders, so the environment is put back before the folders it
    // names are deleted.
    CookieJarBusEnvironment environment;
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    // An empty runtime folder, so no bus socket is found there when the address is missing.
    environment.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The script's folder comes first, so it is found before a real dbus-launch, while other
    // programs can still be found.
    environment.set("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
    // GLib launches a bus only for an X display.
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        environment.set("DISPLAY", ":0");

    KeychainSecureStore store;
    const SecureStore::ReadResult read = QCoro::waitFor(store.read(QStringLiteral("probe")));
    EXPECT_EQ(read.status, SecureStore::ReadResult::Failed);
    EXPECT_TRUE(read.error.contains(QStringLiteral("no session bus"))) << read.error.toStdString();
    // write() answers with an error text or nothing, so having a value here means that it failed.
    EXPECT_TRUE(QCoro::waitFor(store.write(QStringLiteral("probe"), QStringLiteral("x"))).has_value());

    CookieJar::resetInstance();
    QCoro::waitFor(CookieJar::instance().load());
    CookieJar::instance().store({*Cookie::fromSetCookie("sid=abc123; Max-Age=60")});
    QCoro::waitFor(CookieJar::instance().settled());
    EXPECT_EQ(CookieJar::instance().header(), QStringLiteral("sid=abc123"));
    CookieJar::resetInstance();
    // Looked at last, after both the direct calls and the jar's own load and save had their chance
    // to launch a bus.
    EXPECT_FALSE(QFile::exists(mark)) << "a bus was launched";
}

TEST(CookieJarKeychain, RealKeyringRoundTrip)
{
    qvtest::PrivateHome home;
    qvtest::PrivateSessionBus bus;
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // The keyring is looked for first, so no bus is started when there is nothing to run on it.
    // Without either one the test is skipped, not failed.
    if (keyring.isEmpty() || !bus.start())
        GTEST_SKIP() << "no session bus or GNOME keyring here";
    QProcess &daemon = bus.spawn(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                           QStringLiteral("--components=secrets")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // The password of the throw-away login keyring it creates.
    daemon.write("qv-test");
    // The daemon reads the password from its input until the end, so the channel has to be closed
    // before it can unlock the keyring.
    daemon.closeWriteChannel();
    // The process runs before its service has a name on the bus; a call made too early could fail
    // for that reason alone.
    ASSERT_TRUE(bus.waitForName(QStringLiteral("org.freedesktop.secrets")));
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    CookieJar::resetInstance();
    CookieJar::instance().store({*Cookie::fromSetCookie("sid=abc123; Max-Age=60"), *Cookie::fromSetCookie("b=2")});
    QCoro::waitFor(CookieJar::instance().settled());
    // Drops the copy in memory, so the cookies seen after the load can only have come from the
    // keyring.
    CookieJar::resetInstance();
    QCoro::waitFor(CookieJar::instance().load());
    EXPECT_EQ(CookieJar::instance().header(), QStringLiteral("sid=abc123; b=2"));
    QCoro::waitFor(CookieJar::instance().clear());
    // Reset once more, so that the load asks the keyring whether the item is really gone.
    CookieJar::resetInstance();
    QCoro::waitFor(CookieJar::instance().load());
    EXPECT_FALSE(CookieJar::instance().hasSession());
    setLogSink(nullptr);
    // The log lines for failed reads and writes both contain this word, so an empty result means
    // each step went through.
    EXPECT_TRUE(lines.filter(QStringLiteral("secure")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    CookieJar::resetInstance();
}

namespace {

// Owns "org.freedesktop.secrets" and takes every call without ever answering.
class SilentSecretService : public QDBusVirtualObject {
public:
    std::atomic<int> calls{0};
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        // Claims the message, so Qt sends no error reply in its place and the caller is left
        // waiting. With false the caller would get an error at once, and the time limit would not
        // be tested.
        return true; // taken, never answered
    }
    QString introspect(const QString &) const override { return {}; }
};

} // namespace

TEST(CookieJarKeychain, AKeychainThatNeverAnswersIsLeftAfterThirtySecondsAndNeverWritten)
{
    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    qvtest::PrivateSessionBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no session bus here";
    SilentSecretService silent;
    QDBusConnection connection = bus.connection();
    // SubPath makes the object at the root take calls for the paths below it too. It is registered
    // before the service name is claimed, so no call can arrive ahead of it.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.secrets")));
    ErrorBox::init();
    CookieJar::resetInstance();
    AuthService::resetInstance();

    // Starts the restore without blocking, so the test can look at the state in between and move
    // the clock. The wrapper returns a bool because the probe keeps a value, which a task without
    // a result doesn't have. The lambda captures nothing, since the closure itself is gone before
    // the coroutine ends.
    qvtest::Probe<bool> launch([]() -> QCoro::Task<bool> {
        auto restoring = AuthService::instance().restore();
        co_await restoring;
        co_return true;
    }());
    // The clock may move only once the call has reached the bus; before that the wait for an
    // answer might not have begun.
    ASSERT_TRUE(qvtest::spinUntil([&] { return silent.calls > 0; })) << "the keychain was asked";
    EXPECT_FALSE(launch.done());
    EXPECT_TRUE(AuthService::instance().loading());
    // Passes the whole time limit in one step, so the test doesn't really wait for it.
    clock->advance(KeychainSecureStore::kAnswerMs);
    ASSERT_TRUE(launch.waitDone());
    EXPECT_FALSE(AuthService::instance().loading());
    EXPECT_FALSE(AuthService::instance().signedIn());
    QStringList reported;
    for (const QJsonObject &e : ErrorBox::pendingEnvelopes())
        reported << e.value(QStringLiteral("message")).toString();
    // The silence is reported once, and the launch ends signed out instead of staying in the
    // loading state.
    EXPECT_EQ(reported.filter(QStringLiteral("keychain")).size(), 1) << reported.join(QLatin1Char('\n')).toStdString();

    // What the keychain holds stays as it is for the rest of the run.
    const int asked = silent.calls;
    CookieJar::instance().store({*Cookie::fromSetCookie("sid=new; Max-Age=60")});
    QCoro::waitFor(CookieJar::instance().settled());
    QCoro::waitFor(CookieJar::instance().clear());
    qvtest::spinUntil([] { return false; }, 200); // a write would be on the bus by now
    EXPECT_EQ(silent.calls, asked);
    // The singletons are dropped while the bus and the silent service still exist, as those are
    // destroyed at the end of the test.
    AuthService::resetInstance();
    CatalogueCache::resetInstance();
    CookieJar::resetInstance();
    ErrorBox::resetForTest();
}
