/*
 * Checks how AppStorage keeps preferences, creates and protects folders, handles refusals and
 * recognises the site's hosts. Tests that use the standard folders first set up a private home,
 * because those paths follow HOME. Refusals are provoked by putting a plain file where a folder
 * belongs, and StorageWatch then collects what reaches the log and the refusal reporter. Both
 * hooks and the memory of reported kinds are shared by the whole process, so the watch resets them
 * and must exist before the calls it counts.
 */
#include "app_storage.h"
#include "log.h"
#include "site.h"
#include "test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Recorded {
    QStringList lines;
    // Each pair holds the report text first and its context second.
    QList<std::pair<QString, QString>> reports;
};

// Captures log lines and error-box records for the life of the object.
class StorageWatch {
public:
    StorageWatch()
    {
        // Reports are made once per kind, so kinds used up by an earlier test would otherwise hide
        // the reports expected here.
        AppStorage::resetReportedKinds();
        // Both hooks capture this, so the object has to stay where it is until the destructor has
        // removed them.
        setLogSink([this](const QString &line) { rec.lines.append(line); });
        AppStorage::setRefusalReporter(
            [this](const QString &text, const QString &context) { rec.reports.append({text, context}); });
    }
    ~StorageWatch()
    {
        setLogSink(nullptr);
        AppStorage::setRefusalReporter(nullptr);
    }
    int linesStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : rec.lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    Recorded rec;
};

// Puts a plain file where a folder should be, so that it cannot be created.
void blockFolder(const QString &path)
{
    // The parent has to exist first, since opening a file for writing does not create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a folder");
}

} // namespace

TEST(AppStorage, PreferencesRoundTripKeysThatHoldWholeUrls)
{
    qvtest::PrivateHome home;
    auto prefs = AppStorage::prefs();
    ASSERT_TRUE(prefs.has_value());
    // QSettings takes a slash as a group separator and treats a backslash specially, so raw URLs
    // would not survive as keys. The last key already contains percent sequences, which must come
    // back as text and not be decoded once too often.
    const QStringList keys = {
        QStringLiteral("qv:catalogue:v1:e:https://quorvane.app/svc/api/home?limit=24&a=b%2Fc"),
        QStringLiteral("back\\slash/and//double/"),
        QStringLiteral("/leading"),
        QStringLiteral("semi;colon,comma=equals [section] spaces here"),
        QStringLiteral("caf\u00e9 \u65e5\u672c"),
        QStringLiteral("%25 already escaped %2F"),
    };
    for (int i = 0; i < keys.size(); ++i)
        prefs->setValue(keys[i], QStringLiteral("value %1 with \"quotes\"\nand a line").arg(i));
    // The values have to be on disk before a separate QSettings object can read them.
    ASSERT_TRUE(prefs->sync());

    // A second store object reads the file back.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   QCoreApplication::organizationName(), QCoreApplication::applicationName())
                             .fileName();
    ASSERT_TRUE(QFileInfo(file).isFile());
    QSettings raw(file, QSettings::IniFormat);
    QStringList stored;
    // childKeys lists only keys outside any group. A key whose slashes had been stored unescaped
    // would sit inside a group and be missing from this list.
    for (const QString &k : raw.childKeys())
        stored.append(Prefs::unescapeKey(k));
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        EXPECT_TRUE(stored.contains(keys[i]));
        EXPECT_EQ(prefs->string(keys[i]).value_or(QString()),
                  QStringLiteral("value %1 with \"quotes\"\nand a line").arg(i));
    }
    // An equal count shows that no key was split in two, merged with another or joined by a stray
    // one.
    EXPECT_EQ(prefs->keys().size(), keys.size());
    // This is the first key cut off before its first slash; it must not exist as an entry of its
    // own.
    EXPECT_FALSE(prefs->string(QStringLiteral("qv:catalogue:v1:e:https:")).has_value());
}

TEST(AppStorage, RefusedPreferencesLogEachTimeAndReportOnce)
{
    qvtest::PrivateHome home;
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   QCoreApplication::organizationName(), QCoreApplication::applicationName())
                             .fileName();
    // With a file in place of the settings folder, the preferences have nowhere to be written.
    blockFolder(QFileInfo(file).absolutePath());
    StorageWatch watch;

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AppStorage::prefs().has_value());

    // Three refused calls give three log lines but a single report, because the kind is remembered
    // after the first.
    EXPECT_EQ(watch.linesStartingWith(QStringLiteral("[storage] prefs: ")), 3);
    ASSERT_EQ(watch.rec.reports.size(), 1);
    EXPECT_TRUE(watch.rec.reports[0].first.startsWith(QStringLiteral("storage_refused/prefs: ")));
    EXPECT_EQ(watch.rec.reports[0].second, QStringLiteral("storage"));
}

TEST(AppStorage, EachRefusedFolderKindIsReportedOnce)
{
    qvtest::PrivateHome home;
    blockFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    blockFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    StorageWatch watch;

    // The temporary folder is asked for twice, with documents in between, to show that kinds are
    // remembered separately: three log lines in all, but two reports, in the order of first
    // refusal.
    EXPECT_FALSE(AppStorage::temporary().has_value());
    EXPECT_FALSE(AppStorage::documents().has_value());
    EXPECT_FALSE(AppStorage::temporary().has_value());
    // Support was not blocked, so the refusals of other kinds must not affect it.
    EXPECT_TRUE(AppStorage::support().has_value());

    EXPECT_EQ(watch.linesStartingWith(QStringLiteral("[storage] root/temporary: ")), 2);
    EXPECT_EQ(watch.linesStartingWith(QStringLiteral("[storage] root/documents: ")), 1);
    ASSERT_EQ(watch.rec.reports.size(), 2);
    EXPECT_TRUE(watch.rec.reports[0].first.startsWith(QStringLiteral("storage_refused/root/temporary: ")));
    EXPECT_TRUE(watch.rec.reports[1].first.startsWith(QStringLiteral("storage_refused/root/documents: ")));
}

TEST(AppStorage, StandardFoldersAreCreated)
{
    qvtest::PrivateHome home;
    // Each row pairs a resolver with the Qt location it must agree with; the resolvers are plain
    // static functions, so their addresses fit one pointer type.
    const std::pair<std::optional<QString> (*)(), QStandardPaths::StandardLocation> cases[] = {
        {&AppStorage::support, QStandardPaths::AppDataLocation},
        {&AppStorage::temporary, QStandardPaths::CacheLocation},
        {&AppStorage::documents, QStandardPaths::DocumentsLocation},
        {&AppStorage::downloads, QStandardPaths::DownloadLocation},
    };
    for (const auto &[resolve, location] : cases) {
        const auto folder = resolve();
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, QDir(QStandardPaths::writableLocation(location)).absolutePath());
        EXPECT_TRUE(QFileInfo(*folder).isDir());
        // Guards the test setup too: a folder outside the private home would mean that real user
        // folders are being touched.
        EXPECT_TRUE(folder->startsWith(home.path()));
    }
    const auto resume = AppStorage::supportDir();
    ASSERT_TRUE(resume.has_value());
    EXPECT_EQ(*resume, *AppStorage::support() + QStringLiteral("/resume_cache"));
    EXPECT_TRUE(QFileInfo(*resume).isDir());
}

TEST(AppStorage, EnsureCreatesAMissingChainAndRefusesWhatCannotBeAFolder)
{
    // No private home is needed, as ensureSync is given full paths inside this folder.
    QTemporaryDir tmp;
    StorageWatch watch;
    const QString deep = tmp.path() + QStringLiteral("/a/b/c/d");
    auto made = AppStorage::ensureSync(deep);
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // An existing folder is answered as it is.
    EXPECT_EQ(AppStorage::ensureSync(deep), made);

    blockFolder(tmp.path() + QStringLiteral("/file"));
    // The first path needs a folder beneath a plain file, the second names the file itself.
    // Existing is therefore not enough: the path has to be a folder.
    EXPECT_FALSE(AppStorage::ensureSync(tmp.path() + QStringLiteral("/file/sub")).has_value());
    EXPECT_FALSE(AppStorage::ensureSync(tmp.path() + QStringLiteral("/file")).has_value());
    EXPECT_EQ(watch.linesStartingWith(QStringLiteral("[storage] directory: ")), 2);
    // Both refusals are of the kind "directory", so the second is logged but not reported again.
    EXPECT_EQ(watch.rec.reports.size(), 1);
}

TEST(AppStorage, OwnFoldersAreCreatedPrivateAndOlderOnesAreTightened)
{
    // A real tree as an earlier build left it: folders 0755, files 0644.
    const auto open = QFileDevice::Permissions(0x7755);
    // The hex digits of QFileDevice permissions stand for owner, current user, group and others.
    // 0x6644 thus means read and write for the first two and read for the rest, which is 0644 on
    // disk.
    const auto readable = QFileDevice::Permissions(0x6644);
    const auto folderOnly = QFileDevice::Permissions(0x7700);
    const auto fileOnly = QFileDevice::Permissions(0x6600);
    // The mask keeps the permission bits of all four digits, so a bit left over for group or
    // others fails the comparison.
    auto mode = [](const QString &path) {
        return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7777);
    };
    {
        qvtest::PrivateHome home;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Folders made by mkpath get a mode that depends on the umask, so the open modes are set
        // explicitly below.
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/error_box")));
        QFile report(data + QStringLiteral("/error_box/spool.json"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("[]");
        report.close();
        for (const QString &path : {data, data + QStringLiteral("/error_box")})
            ASSERT_TRUE(QFile::setPermissions(path, open));
        ASSERT_TRUE(QFile::setPermissions(report.fileName(), readable));
        // Outside the own folders nothing changes.
        const QString elsewhere = home.path() + QStringLiteral("/shared.txt");
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        ASSERT_TRUE(QFile::setPermissions(elsewhere, readable));

        // Folders must lose group and other access but keep the execute bit, without which they
        // could not be entered; files end up without it.
        AppStorage::tightenOwnFolders();
        EXPECT_EQ(mode(data), folderOnly);
        EXPECT_EQ(mode(data + QStringLiteral("/error_box")), folderOnly);
        EXPECT_EQ(mode(report.fileName()), fileOnly);
        EXPECT_EQ(mode(elsewhere), readable);
    }
    {
        // A fresh home: what the client creates is private from the start.
        qvtest::PrivateHome home;
        // Qt keeps the first settings folder it saw for the whole process.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        // A preferences object kept from an earlier test would still point at that test's settings
        // file.
        AppStorage::forgetPreferencesObject();
        const auto resume = AppStorage::supportDir();
        const auto cache = AppStorage::temporary();
        ASSERT_TRUE(resume && cache);
        auto prefs = AppStorage::prefs();
        ASSERT_TRUE(prefs.has_value());
        prefs->setValue(QStringLiteral("k"), 1);
        // Writing a value and syncing makes sure the settings file and its folder really exist
        // before their mode is read.
        ASSERT_TRUE(prefs->sync());
        const QString prefsFolder = QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope,
                                                        QCoreApplication::organizationName(),
                                                        QCoreApplication::applicationName())
                                                  .fileName())
                                        .absolutePath();
        for (const QString &folder : {*resume, *AppStorage::support(), *cache, prefsFolder})
            EXPECT_EQ(mode(folder), folderOnly) << folder.toStdString();
        // Four paths were checked above, but the resume folder lies inside the support folder.
        EXPECT_EQ(AppStorage::ownFolders().size(), 3);
    }
}

TEST(AppStorage, IsSiteHostTable)
{
    // The variable can replace the site's host, which would make the table below wrong.
    qunsetenv("QUORVANE_SITE");
    const QString host = QString::fromLatin1(site::kBuiltSiteHost);
    const QString alt = QString::fromLatin1(site::kAlternateHost);
    const struct {
        QString host;
        bool expected;
    } cases[] = {
        {host, true},
        {host.toUpper(), true},
        {QStringLiteral("www.") + host, true},
        {QStringLiteral("WWW.") + host.toUpper() + QStringLiteral("."), true},
        {host + QStringLiteral("."), true},
        {alt, true},
        {QStringLiteral("www.") + alt, true},
        {QStringLiteral("cdn.") + host, false},
        {QStringLiteral("www.www.") + host, false},
        {host + QStringLiteral(".."), false},
        {QStringLiteral("evil-") + host, false},
        {host + QStringLiteral(".evil.example"), false},
        {QString(), false},
        {QStringLiteral("www."), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(AppStorage::isSiteHost(c.host), c.expected);
    }
}
