/*
 * Drives the choice of a download folder from a scripted panel answer to what is stored, shown and
 * moved on disk. An answer goes through the picker installed in FilePick to DownloadLocation, and
 * the tests then compare the outcome with the stored root key, the display path, the change signal
 * and the folder's contents. These singletons outlive a single test, so they are reset around the
 * tests while a private home is in place. Cases that need an unwritable folder use a read-only
 * mount as root and permission bits otherwise.
 */
#include "download_test_support.h"

#include "app_storage.h"
#include "desktop_download_engine.h"
#include "download_location.h"
#include "file_pick.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// A folder panel that answers what the test scripted and remembers what it was asked.
class ScriptedPicker : public FilePicker {
public:
    // No value stands for a dismissed panel. It is a different answer from an empty string, and
    // the tests script both.
    std::optional<QString> answer;
    int asked = 0;
    QString startFolder;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QStringList) override { co_return std::nullopt; }
    // The body awaits nothing, so the answer is ready as soon as it has run. The start folder is
    // recorded first so that a test can check where the panel would open.
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString start) override
    {
        ++asked;
        startFolder = start;
        std::optional<QString> a = answer;
        co_return a;
    }
};

struct FolderChoice : ::testing::Test {
    // As a member it is built before SetUp and destroyed after TearDown, so both rounds of resets
    // run inside the private home.
    qvtest::PrivateHome home;
    // Borrowed: FilePick receives the owning pointer in SetUp, so this must not be used once
    // TearDown has reset FilePick.
    ScriptedPicker *picker = nullptr;
    void SetUp() override
    {
        DownloadLocation::resetForTest();
        FilePick::resetForTest();
        auto owned = std::make_unique<ScriptedPicker>();
        // Taken before the move below, which leaves the owning pointer null.
        picker = owned.get();
        FilePick::setPicker(std::move(owned));
    }
    void TearDown() override
    {
        FilePick::resetForTest();
        DownloadLocation::resetForTest();
    }
    // Scripts the answer before the pick starts, because the picker reads it when it is called,
    // then runs the task to its end and returns the outcome.
    FolderPickOutcome pick(const std::optional<QString> &answer)
    {
        picker->answer = answer;
        auto t = DownloadLocation::instance().pickFolder();
        return dltest::finish(t);
    }
    // Tells a missing key from a stored empty string: only an invalid variant gives no value, so a
    // test can check that nothing was written.
    static std::optional<QString> storedRoot()
    {
        const QVariant v = AppStorage::prefs()->value(QString::fromLatin1(DownloadLocation::kRootKey));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    // The probe names start with a dot, so the listing must ask for hidden entries. Without that
    // flag a leftover probe would go unnoticed and the checks would pass wrongly.
    static QStringList probesIn(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral(".quorvane-write-test-*")}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST(DownloadFolderLabels, ShortLabelsAndTheDefault)
{
    // A label is the last two path parts, split at either kind of slash: C:, Media and Films give
    // Media/Films. A single part stands alone, a trailing slash adds nothing, and a path with no
    // parts gets the default name.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("/Users/ann/Downloads/Quorvane"), QStringLiteral("Downloads/Quorvane")},
        {QStringLiteral("/Movies"), QStringLiteral("Movies")},
        {QStringLiteral("C:\\Media\\Films"), QStringLiteral("Media/Films")},
        {QStringLiteral(""), QStringLiteral("Quorvane")},
        {QStringLiteral("///"), QStringLiteral("Quorvane")},
        {QStringLiteral("/srv/films/"), QStringLiteral("srv/films")}};
    for (const auto &[path, label] : cases)
        EXPECT_EQ(DownloadLocation::shortLabel(path), label) << path.toStdString();

    qvtest::PrivateHome home;
    DownloadLocation::resetForTest();
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Quorvane");
    EXPECT_EQ(DownloadLocation::instance().displayPath(), expected);
    EXPECT_EQ(DownloadLocation::instance().defaultLabel(), DownloadLocation::shortLabel(expected));
    EXPECT_FALSE(QFileInfo::exists(expected)) << "naming the default creates nothing";

    // Kept so that the real value can be put back before the private home is destroyed.
    const QByteArray oldHome = qgetenv("HOME");
    // Unset and set but empty are different states of the environment. The instance is not reset
    // in between, so it has to work out the default again on each call instead of keeping the path
    // it gave above.
    for (const bool unset : {true, false}) {
        if (unset)
            qunsetenv("HOME");
        else
            qputenv("HOME", "");
        EXPECT_EQ(DownloadLocation::instance().displayPath(), QStringLiteral("Quorvane"));
        EXPECT_EQ(DownloadLocation::instance().defaultLabel(), QStringLiteral("Quorvane"));
        EXPECT_EQ(DownloadLocation::instance().displayLabel(), QStringLiteral("Quorvane"));
    }
    qputenv("HOME", oldHome);
    DownloadLocation::resetForTest();
}

TEST_F(FolderChoice, CancelledUnusableAndChosen)
{
    QTemporaryDir dir;
    // Serves twice: as the folder the panel must open at, and as the path that must still be shown
    // after the refused picks.
    const QString before = DownloadLocation::instance().displayPath();
    EXPECT_EQ(pick(std::nullopt), FolderPickOutcome::cancelled);
    EXPECT_EQ(pick(QString()), FolderPickOutcome::cancelled);
    EXPECT_EQ(picker->startFolder, before);
    // "/" and anything that is not an absolute local path (the panel's URL text of a remote pick).
    for (const char *bad : {"/", "content://media/tree", "smb://host/share", "file:///tmp", "relative/folder"})
        EXPECT_EQ(pick(QString::fromLatin1(bad)), FolderPickOutcome::unusable) << bad;
    // This path is absolute and local but its folder does not exist, and picking it is no request
    // to create it.
    EXPECT_EQ(pick(dir.path() + QStringLiteral("/missing")), FolderPickOutcome::unusable);
    // None of the eight picks so far, two cancelled and six unusable, may leave a trace in the
    // preferences.
    EXPECT_FALSE(storedRoot());
    EXPECT_EQ(DownloadLocation::instance().displayPath(), before);

    int changes = 0;
    QObject::connect(&DownloadLocation::instance(), &DownloadLocation::changed, [&] { ++changes; });
    EXPECT_EQ(pick(dir.path()), FolderPickOutcome::chosen);
    EXPECT_EQ(storedRoot(), dir.path());
    EXPECT_EQ(DownloadLocation::instance().displayPath(), dir.path());
    // At least one announcement is required; the exact number is left open.
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(probesIn(dir.path()).isEmpty()) << "no probe left";
}

TEST_F(FolderChoice, AReadOnlyFolderIsUnusable)
{
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/ro");
    QDir().mkpath(folder);
    bool mounted = false;
    // Root is not held back by permission bits, so only a read-only mount makes the folder
    // unwritable for it. Where mounting is refused, the test is skipped.
    if (::geteuid() == 0) {
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=65536") == 0;
        if (!mounted)
            GTEST_SKIP() << "a read-only mount was refused: " << std::strerror(errno);
    } else {
        // Read and execute stay, so the folder can still be entered and listed and only creating a
        // file in it fails.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(pick(folder), FolderPickOutcome::unusable);
    EXPECT_FALSE(storedRoot());
    EXPECT_TRUE(probesIn(folder).isEmpty());
    // Undone before the temporary folder is removed at the end of the test. The lazy unmount works
    // even if something still holds the mount.
    if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The preferences file's folder turned read-only (a read-only mount as root,
// else its permissions) after one choice was stored: a second choice cannot be
// stored, so the first stands, a change is announced, the pick fails and no
// finished file moves.
TEST_F(FolderChoice, AChoiceThatCannotBeStoredPutsTheOldOneBack)
{
    QTemporaryDir first;
    QTemporaryDir second;
    EXPECT_EQ(pick(first.path()), FolderPickOutcome::chosen);
    ASSERT_EQ(storedRoot(), first.path());
    dltest::writeFile(first.path() + QStringLiteral("/Film.mkv"), "x");

    // Asks QSettings for the file of this organisation and application, so no path is written down
    // here.
    const QString prefsFolder =
        QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                            QCoreApplication::applicationName())
                      .fileName())
            .absolutePath();
    ASSERT_TRUE(QFileInfo(prefsFolder).isDir());
    bool mounted = false;
    if (::geteuid() == 0) {
        // The mount also hides the preferences file beneath it, which is why the stored value is
        // checked only after the unmount.
        mounted = ::mount("tmpfs", QFile::encodeName(prefsFolder).constData(), "tmpfs", MS_RDONLY, "size=65536") == 0;
        if (!mounted)
            GTEST_SKIP() << "a read-only mount was refused: " << std::strerror(errno);
    } else {
        // Both levels are closed: replacing the file through a rename needs a writable folder,
        // while writing in place needs a writable file.
        QFile::setPermissions(prefsFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        for (const QFileInfo &f : QDir(prefsFolder).entryInfoList(QDir::Files))
            QFile::setPermissions(f.absoluteFilePath(), QFileDevice::ReadOwner);
    }
    int changes = 0;
    QObject::connect(&DownloadLocation::instance(), &DownloadLocation::changed, [&] { ++changes; });
    picker->answer = second.path();
    bool failed = false;
    // The failure arrives as an exception at the await, so it is turned into a flag inside the
    // coroutine. The flag is a parameter because captures live in the lambda object and not in the
    // coroutine's frame.
    QCoro::waitFor([](bool &failed) -> QCoro::Task<> {
        try {
            auto picking = DownloadLocation::instance().pickFolder();
            co_await picking;
        } catch (const std::exception &) {
            failed = true;
        }
    }(failed));
    EXPECT_TRUE(failed) << "the pick fails";
    // The preferences cannot be written yet, so these two lines check the root held by the running
    // instance.
    EXPECT_EQ(DownloadLocation::instance().chosenRoot(), first.path());
    EXPECT_EQ(DownloadLocation::instance().displayPath(), first.path());
    EXPECT_GE(changes, 2) << "the new choice, then the old one back";
    EXPECT_TRUE(QFile::exists(first.path() + QStringLiteral("/Film.mkv")));
    EXPECT_TRUE(QDir(second.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing moved and no probe left";
    if (mounted) {
        ::umount2(QFile::encodeName(prefsFolder).constData(), MNT_DETACH);
    } else {
        QFile::setPermissions(prefsFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QFileInfo &f : QDir(prefsFolder).entryInfoList(QDir::Files))
            QFile::setPermissions(f.absoluteFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Once the file can be written again, the old choice is what was stored.
    EXPECT_EQ(storedRoot(), first.path());
}

// Choosing the root in use again stores it and moves nothing; choosing none
// after it moves the finished file back under the default root and removes
// the emptied custom root.
TEST_F(FolderChoice, TheSameRootMovesNothingAndNoneMovesBackUnderTheDefault)
{
    DesktopDownloadEngine::resetForTest();
    QTemporaryDir dir;
    const QString custom = dir.path() + QStringLiteral("/custom");
    QDir().mkpath(custom);
    dltest::writeFile(custom + QStringLiteral("/Film.mkv"), "film");
    const QJsonArray tasks{QJsonObject{{"id", "dt_1_0"}, {"url", "u"}, {"dir", custom}, {"name", "Film.mkv"},
                                       {"status", 3}, {"progress", 100}, {"t", 1}}};
    // The task list and the root are written before the tasks are loaded, so the engine starts
    // from this one record.
    AppStorage::prefs()->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey),
                                  QString::fromUtf8(QJsonDocument(tasks).toJson()));
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kMigratedKey), true);
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), custom);
    auto loading = DesktopDownloadEngine::instance().loadTasks();
    ASSERT_EQ(dltest::finish(loading).size(), 1);
    // A vanished record gives an empty string, so the comparison fails instead of reading an empty
    // optional.
    const auto folderOf = [] {
        const std::optional<DownloadRecord> r = DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"));
        return r ? r->folder : QString();
    };

    auto same = DownloadLocation::instance().choose(custom);
    dltest::finish(same);
    EXPECT_EQ(storedRoot(), custom);
    EXPECT_EQ(dltest::readAll(custom + QStringLiteral("/Film.mkv")), QByteArray("film"));
    EXPECT_EQ(folderOf(), custom);

    auto none = DownloadLocation::instance().choose(std::nullopt);
    dltest::finish(none);
    // Choosing none removes the key; it does not store an empty path.
    EXPECT_FALSE(storedRoot());
    const QString back = DownloadLocation::instance().resolveRoot();
    // Makes sure the next checks look in a different folder from the one the file started in.
    EXPECT_NE(back, custom);
    EXPECT_EQ(dltest::readAll(back + QStringLiteral("/Film.mkv")), QByteArray("film"));
    EXPECT_EQ(folderOf(), back);
    EXPECT_FALSE(QDir(custom).exists()) << "the emptied custom root goes";
    DesktopDownloadEngine::resetForTest();
}
