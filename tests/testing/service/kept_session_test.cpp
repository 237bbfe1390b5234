// A session, and what the user wrote, outlive a restart of the service and of
// the client, as with scripts/run: the service keeps them in a state folder, and the
// client keeps its cookie in the Secret Service (here a private gnome-keyring
// on a private session bus, as scripts/run starts one where none runs).
#include "../../features/auth/auth_test_support.h"

#include "auth_service.h"
#include "catalogue_cache.h"
#include "continue_watching.h"
#include "review_api.h"
#include "cookie_jar.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <csignal>

using namespace qvtest;

namespace {

// dbus-daemon on a bus of its own, and gnome-keyring's Secret Service on it
// with an unlocked keyring in a temporary folder.
class PrivateKeyring {
public:
    bool start()
    {
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbus.isEmpty() || keyring.isEmpty() || !m_dir.isValid())
            return false;
        QProcess bus;
        bus.start(dbus, {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        if (!bus.waitForFinished(10000) || bus.exitCode() != 0)
            return false;
        const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
        if (lines.size() < 2)
            return false;
        m_busPid = lines.at(1).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines.at(0).trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            return false;
        m_keyring.write("a password of this test only\n");
        m_keyring.closeWriteChannel();
        return spinUntil([] {
            QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        }, 15000);
    }
    ~PrivateKeyring()
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.terminate();
            m_keyring.waitForFinished(5000);
        }
        if (m_busPid > 0)
            ::kill(pid_t(m_busPid), SIGTERM);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_keyring;
    qint64 m_busPid = 0;
};

void resetClient()
{
    qv::AuthService::resetInstance();
    qv::ContinueWatching::resetInstance();
    qv::ApiClient::resetInstance();
    qv::CatalogueCache::resetInstance();
    qv::CookieJar::resetInstance();
}

} // namespace

class KeptSessionTest : public ::testing::TestWithParam<bool> {};

// Kept: signed in after both restart. A fresh state folder (scripts/run
// --fresh): the service no longer knows the cookie, and the client is signed out.
TEST_P(KeptSessionTest, SignInSurvivesRestartingServiceAndClientUnlessTheStateIsFresh)
{
    const bool keepState = GetParam();
    PrivateHome home;
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.start()) << "dbus-daemon and gnome-keyring-daemon are needed";
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());

    quint16 port = 0;
    {
        TestService first;
        first.setStateDir(state.path());
        ASSERT_TRUE(first.start());
        port = first.port();
        qputenv("QUORVANE_SITE", first.origin().toUtf8());
        resetClient();
        QCoro::waitFor(qv::AuthService::instance().restore());
        ASSERT_FALSE(qv::AuthService::instance().signedIn());
        QCoro::waitFor(qv::AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"),
                                                          QStringLiteral("demo-password")));
        ASSERT_TRUE(qv::AuthService::instance().signedIn());
        // What the user writes is kept with the session.
        QCoro::waitFor(qv::ReviewApi::putReview(101, qv::RatingEdit{8}, QStringLiteral("Kept across runs."), false));
        QCoro::waitFor(qv::CookieJar::instance().settled());
        first.stop();
    }
    // The client starts again, and so does the service, on the same port.
    resetClient();
    QTemporaryDir freshState;
    TestService second;
    second.setStateDir(keepState ? state.path() : freshState.path());
    ASSERT_TRUE(second.start(port));
    QCoro::waitFor(qv::AuthService::instance().restore());
    ASSERT_TRUE(qv::CookieJar::instance().hasSession()) << "the client lost its cookie";
    ASSERT_TRUE(spinUntil([] { return !qv::AuthService::instance().loading(); }));
    EXPECT_EQ(qv::AuthService::instance().signedIn(), keepState);
    if (keepState) {
        EXPECT_EQ(qv::AuthService::instance().userId(), QStringLiteral("u-1"));
        const qv::MyReviewState mine = QCoro::waitFor(qv::fetchMyReview(101));
        EXPECT_EQ(mine.rating, std::optional<int>(8));
        EXPECT_EQ(mine.body, std::optional<QString>(QStringLiteral("Kept across runs.")));
    }
    // The fresh service holds no review of anyone.
    const qv::ReviewPage page = QCoro::waitFor(qv::fetchReviews(101, qv::ReviewSort::top));
    EXPECT_EQ(std::count_if(page.items.cbegin(), page.items.cend(),
                            [](const qv::ApiReview &r) { return r.body == u"Kept across runs."; }),
              keepState ? 1 : 0);
    EXPECT_TRUE(second.waitForRequests(1, QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session")));
    resetClient();
    qunsetenv("QUORVANE_SITE");
}

INSTANTIATE_TEST_SUITE_P(State, KeptSessionTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Kept" : "Fresh"; });
