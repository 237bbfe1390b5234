// The software-render switch over the real preferences store of a private home.
#include "app_storage.h"
#include "player_render_prefs.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace qv;

namespace {

const QString kKey = QStringLiteral("player.softwareRender");

PlayerRenderPrefs &prefs() { return PlayerRenderPrefs::instance(); }

void store(const QVariant &value)
{
    auto p = AppStorage::prefs();
    ASSERT_TRUE(p.has_value());
    p->setValue(kKey, value);
    ASSERT_TRUE(p->sync());
}

// Reads the file as a later process would.
QVariant storedOnDisk()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    return settings.value(kKey);
}

// Each test starts as a fresh process would: a home of its own with the
// preferences file in it, and no switch loaded yet; it leaves nothing behind.
class PlayerRenderPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }
    static void fresh()
    {
        // Qt keeps the first settings folder it saw for the whole process.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        AppStorage::forgetPreferencesObject();
        PlayerRenderPrefs::resetInstance();
    }
    qvtest::PrivateHome home;
};

} // namespace

TEST_F(PlayerRenderPrefsTest, LoadsTheStoredSwitchOnce)
{
    store(true);
    QSignalSpy changed(&prefs(), &PlayerRenderPrefs::softwareRenderChanged);
    EXPECT_FALSE(prefs().softwareRender());

    QCoro::waitFor(prefs().load());
    EXPECT_TRUE(prefs().softwareRender());
    EXPECT_TRUE(prefs().isLoaded());
    EXPECT_EQ(changed.count(), 1);

    // Later loads read nothing.
    store(false);
    QCoro::waitFor(prefs().load());
    EXPECT_TRUE(prefs().softwareRender());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PlayerRenderPrefsTest, AbsentOrUnreadableValuesMeanOff)
{
    const QVariant cases[] = {QVariant(), QVariant(QStringLiteral("yes")), QVariant(QStringLiteral("false")),
                              QVariant(1)};
    for (const QVariant &value : cases) {
        if (value.isValid())
            store(value);
        else
            AppStorage::prefs()->remove(kKey);
        PlayerRenderPrefs::resetInstance(); // a new process
        QSignalSpy changed(&prefs(), &PlayerRenderPrefs::softwareRenderChanged);
        QCoro::waitFor(prefs().load());
        EXPECT_FALSE(prefs().softwareRender()) << value.toString().toStdString();
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(PlayerRenderPrefsTest, SetStoresTheSwitchAndALaterLoadKeepsIt)
{
    QSignalSpy changed(&prefs(), &PlayerRenderPrefs::softwareRenderChanged);
    QCoro::waitFor(prefs().setSoftwareRender(true));
    EXPECT_TRUE(prefs().softwareRender());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(storedOnDisk().toString(), QStringLiteral("true"));

    // The store says otherwise, but the switch was set in this process: load reads nothing.
    store(false);
    QCoro::waitFor(prefs().load());
    EXPECT_TRUE(prefs().softwareRender());

    // Setting the same value notifies nobody but is stored again.
    QCoro::waitFor(prefs().setSoftwareRender(true));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(storedOnDisk().toString(), QStringLiteral("true"));

    QCoro::waitFor(prefs().setSoftwareRender(false));
    EXPECT_FALSE(prefs().softwareRender());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(storedOnDisk().toString(), QStringLiteral("false"));
}

TEST_F(PlayerRenderPrefsTest, WithoutAPreferencesStoreTheChangeHoldsForThisProcess)
{
    // A plain file where the preferences folder should be.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                   QCoreApplication::applicationName())
                             .fileName();
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_FALSE(AppStorage::prefs().has_value());

    QCoro::waitFor(prefs().load());
    EXPECT_FALSE(prefs().softwareRender());

    QSignalSpy changed(&prefs(), &PlayerRenderPrefs::softwareRenderChanged);
    QCoro::waitFor(prefs().setSoftwareRender(true));
    EXPECT_TRUE(prefs().softwareRender());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QFileInfo(folder).isFile()); // nothing was written
}
