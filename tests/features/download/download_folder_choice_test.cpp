#include "download_test_support.h"

#include "app_storage.h"
#include "download_location.h"
#include "file_pick.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// A folder panel that answers what the test scripted and remembers what it was asked.
class ScriptedPicker : public FilePicker {
public:
    std::optional<QString> answer;
    int asked = 0;
    QString startFolder;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString start) override
    {
        ++asked;
        startFolder = start;
        std::optional<QString> a = answer;
        co_return a;
    }
};

struct FolderChoice : ::testing::Test {
    qvtest::PrivateHome home;
    ScriptedPicker *picker = nullptr;
    void SetUp() override
    {
        DownloadLocation::resetForTest();
        FilePick::resetForTest();
        auto owned = std::make_unique<ScriptedPicker>();
        picker = owned.get();
        FilePick::setPicker(std::move(owned));
    }
    void TearDown() override
    {
        FilePick::resetForTest();
        DownloadLocation::resetForTest();
    }
    FolderPickOutcome pick(const std::optional<QString> &answer)
    {
        picker->answer = answer;
        auto t = DownloadLocation::instance().pickFolder();
        return dltest::finish(t);
    }
    static std::optional<QString> storedRoot()
    {
        const QVariant v = AppStorage::prefs()->value(QString::fromLatin1(DownloadLocation::kRootKey));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    static QStringList probesIn(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral(".quorvane-write-test-*")}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST(DownloadFolderLabels, ShortLabelsAndTheDefault)
{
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

    const QByteArray oldHome = qgetenv("HOME");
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
    const QString before = DownloadLocation::instance().displayPath();
    EXPECT_EQ(pick(std::nullopt), FolderPickOutcome::cancelled);
    EXPECT_EQ(pick(QString()), FolderPickOutcome::cancelled);
    EXPECT_EQ(picker->startFolder, before);
    // "/" and anything that is not an absolute local path (the panel's URL text of a remote pick).
    for (const char *bad : {"/", "content://media/tree", "smb://host/share", "file:///tmp", "relative/folder"})
        EXPECT_EQ(pick(QString::fromLatin1(bad)), FolderPickOutcome::unusable) << bad;
    EXPECT_EQ(pick(dir.path() + QStringLiteral("/missing")), FolderPickOutcome::unusable);
    EXPECT_FALSE(storedRoot());
    EXPECT_EQ(DownloadLocation::instance().displayPath(), before);

    int changes = 0;
    QObject::connect(&DownloadLocation::instance(), &DownloadLocation::changed, [&] { ++changes; });
    EXPECT_EQ(pick(dir.path()), FolderPickOutcome::chosen);
    EXPECT_EQ(storedRoot(), dir.path());
    EXPECT_EQ(DownloadLocation::instance().displayPath(), dir.path());
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(probesIn(dir.path()).isEmpty()) << "no probe left";
}

TEST_F(FolderChoice, AReadOnlyFolderIsUnusable)
{
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/ro");
    QDir().mkpath(folder);
    bool mounted = false;
    if (::geteuid() == 0) {
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=65536") == 0;
        if (!mounted)
            GTEST_SKIP() << "a read-only mount was refused: " << std::strerror(errno);
    } else {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(pick(folder), FolderPickOutcome::unusable);
    EXPECT_FALSE(storedRoot());
    EXPECT_TRUE(probesIn(folder).isEmpty());
    if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
