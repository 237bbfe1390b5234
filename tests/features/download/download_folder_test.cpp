/*
 * Checks how download folders and files are named, how finished files follow a changed root, what
 * is asked or refused before a download starts, and how the quality preference and the queue are
 * stored. Most stateful tests reset the singletons inside a private home, write JSON or plain
 * values straight into the preferences, run one operation to its end and compare the disk, the
 * records and the stored text. The order matters: values have to be in the preferences before the
 * object under test loads them. Tests that need a second device mount a small tmpfs and are
 * skipped where that is refused.
 */
#include "download_test_support.h"

#include "app_dialog.h"
#include "app_storage.h"
#include "disk_worker.h"
#include "desktop_download_engine.h"
#include "download_files.h"
#include "format.h"
#include "download_guards.h"
#include "download_location.h"
#include "download_queue.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Takes the task by reference, so callers keep it in a named variable that lives until the result
// is there.
template <typename T>
T awaitValue(QCoro::Task<T> &task)
{
    return dltest::finish(task);
}

} // namespace

TEST(DownloadLocation, FolderNames)
{
    // Forbidden and control characters become word breaks, and the ends are trimmed. Trimming
    // comes before the reserved name check: "Con." loses its dot, is then a reserved name and gets
    // the underscore. It is also needed after the cut to 80: 79 letters, a space and a letter make
    // 81 characters, the cut leaves a space at the end, and 79 letters remain. No value means that
    // no usable name is left.
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("Star: Wars/Saga"), QStringLiteral("Star Wars Saga")},
        {QStringLiteral("Who?*"), QStringLiteral("Who")},
        {QStringLiteral("Con."), QStringLiteral("_Con")},
        {QStringLiteral("..."), std::nullopt},
        {QString(100, u'a'), QString(80, u'a')},
        {QString(79, u'a') + QStringLiteral(" b"), QString(79, u'a')},
        {QStringLiteral("Line\nbreak\x07here"), QStringLiteral("Line break here")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DownloadLocation::sanitizeFolderName(in), out) << in.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(DownloadLocation, FileNamesAndReservedNames)
{
    // Unlike in folder names, a bad character in a file name becomes an underscore, one for one.
    // Trailing dots and spaces are dropped, and a name with nothing left falls back to a fixed
    // one, so the result is never empty in these cases.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("a/b:c.vtt"), QStringLiteral("a_b_c.vtt")},
        {QStringLiteral("nul.vtt"), QStringLiteral("_nul.vtt")},
        {QStringLiteral("name. "), QStringLiteral("name")},
        {QStringLiteral(""), QStringLiteral("subtitles.vtt")},
        {QStringLiteral(". ."), QStringLiteral("subtitles.vtt")},
        {QStringLiteral("tab\there.vtt"), QStringLiteral("tab_here.vtt")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DownloadLocation::sanitizeFileName(in), out) << in.toStdString();
    // The check ignores case, looks at the part before the extension and disregards a space at the
    // end of that part.
    for (const char *yes : {"COM1.mkv", "lpt3", "CON .mkv"})
        EXPECT_TRUE(DownloadLocation::isWindowsReservedName(QString::fromLatin1(yes))) << yes;
    // Only the whole name counts: a second digit, further letters or a leading space make it an
    // ordinary name.
    for (const char *no : {"COM10", "CONSOLE", " CON"})
        EXPECT_FALSE(DownloadLocation::isWindowsReservedName(QString::fromLatin1(no))) << no;
    // 304 characters in all, so it has to be shortened, and the cut must come out of the stem for
    // the extension to survive.
    const QString longName = QString(300, u'x') + QStringLiteral(".mkv");
    const QString cut = DownloadLocation::sanitizeFileName(longName);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".mkv")));
    // Common file systems limit a name to 255 bytes, not characters, so the UTF-8 size is
    // measured. With 12 bytes kept spare the cut name may have at most 243.
    EXPECT_LE(cut.toUtf8().size() + 12, 255);
}

TEST(DownloadLocation, FolderReady)
{
    QTemporaryDir dir;
    EXPECT_FALSE(DownloadLocation::folderReady(QStringLiteral("relative/path")));
    // Drive and share paths of Windows are not absolute on the system this test runs on, so they
    // are refused like any relative path.
    EXPECT_FALSE(DownloadLocation::folderReady(QStringLiteral("C:/Users/x")));
    EXPECT_FALSE(DownloadLocation::folderReady(QStringLiteral("\\\\server\\share")));
    // A refused relative path must not have been created under the working directory.
    EXPECT_FALSE(QDir(QStringLiteral("relative")).exists());
    // Readiness includes creating the folder together with its missing parents.
    EXPECT_TRUE(DownloadLocation::folderReady(dir.path() + QStringLiteral("/a/b")));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/a/b")).exists());
    dltest::writeFile(dir.path() + QStringLiteral("/file"), "x");
    // A plain file stands where a parent folder would be needed, so the folder cannot be created
    // and the answer is no.
    EXPECT_FALSE(DownloadLocation::folderReady(dir.path() + QStringLiteral("/file/sub")));
}

TEST(DownloadLocation, SeriesGetAFolderFilmsTheRoot)
{
    qvtest::PrivateHome home;
    DownloadLocation::resetForTest();
    QTemporaryDir dir;
    // Stored directly, without a choice, so no migration is involved and the resolved folders
    // depend on this value alone.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadLocation::kRootKey), dir.path());
    DownloadLocation &loc = DownloadLocation::instance();
    EXPECT_EQ(loc.resolveFor(false, QStringLiteral("Film")), dir.path());
    EXPECT_EQ(loc.resolveFor(true, QStringLiteral("Show: One")), dir.path() + QStringLiteral("/Show One"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/Show One")).exists());
    // The title has no usable characters, so there is no folder name and the episode goes to the
    // root like a film.
    EXPECT_EQ(loc.resolveFor(true, QStringLiteral("???")), dir.path());
    DownloadLocation::resetForTest();
}

TEST(DownloadLocation, MigrationMovesFinishedFilesWithoutReplacing)
{
    qvtest::PrivateHome home;
    DownloadLocation::resetForTest();
    DesktopDownloadEngine::resetForTest();
    QTemporaryDir dir;
    // Two sibling folders in one temporary directory, so this test covers moves within one device;
    // the tests with a tmpfs cover the other case.
    const QString oldRoot = dir.path() + QStringLiteral("/old");
    const QString newRoot = dir.path() + QStringLiteral("/new");
    QDir().mkpath(oldRoot);
    QDir().mkpath(newRoot + QStringLiteral("/Show"));
    dltest::writeFile(oldRoot + QStringLiteral("/ep1.mkv"), "episode one");
    dltest::writeFile(oldRoot + QStringLiteral("/film.mkv"), "film");
    // Takes the name the film would get in the new root, with different content so that a
    // replacement would show.
    dltest::writeFile(newRoot + QStringLiteral("/film.mkv"), "someone else's");
    // Three finished records with three different fates: the first can move, the second meets a
    // taken name and the third has no file on disk.
    const QJsonArray tasks = {
        QJsonObject{{"id", "dt_1_0"}, {"url", "u"}, {"dir", oldRoot}, {"name", "ep1.mkv"}, {"status", 3}, {"progress", 100}, {"t", 1}},
        QJsonObject{{"id", "dt_2_1"}, {"url", "u"}, {"dir", oldRoot}, {"name", "film.mkv"}, {"status", 3}, {"progress", 100}, {"t", 2}},
        QJsonObject{{"id", "dt_3_2"}, {"url", "u"}, {"dir", oldRoot}, {"name", "missing.mkv"}, {"status", 3}, {"progress", 100}, {"t", 3}},
    };
    auto prefs = AppStorage::prefs();
    prefs->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey), QString::fromUtf8(QJsonDocument(tasks).toJson()));
    // Marks only the first record as part of a series, so its target is the Show folder while the
    // others aim at the new root itself.
    DownloadMeta series;
    series.series = true;
    series.title = QStringLiteral("Show");
    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), series);
    prefs->setValue(QString::fromLatin1(DownloadLocation::kRootKey), oldRoot);

    // Unreadable metadata: nothing moves (episodes would leave their folder).
    prefs->setValue(QString::fromLatin1(DownloadMetaStore::kKey), QStringLiteral("[broken"));
    // The choice itself still takes effect although no file moves. The later passes rely on that:
    // they name only the old root and find the new one as the current choice.
    auto none = DownloadLocation::instance().choose(newRoot);
    awaitValue(none);
    EXPECT_TRUE(QFile::exists(oldRoot + QStringLiteral("/ep1.mkv")));

    DownloadMetaStore::remember(QStringLiteral("dt_1_0"), series); // keeps the broken text aside, starts anew
    EXPECT_EQ(prefs->string(QString::fromLatin1(DownloadMetaStore::kKey) + QStringLiteral(".unreadable")), QStringLiteral("[broken"));
    auto pass = DownloadLocation::instance().migrateCompletedDownloads(oldRoot);
    // The result counts files that moved. The blocked film and the missing file add nothing, which
    // leaves the episode alone.
    EXPECT_EQ(awaitValue(pass), 1);
    EXPECT_EQ(dltest::readAll(newRoot + QStringLiteral("/Show/ep1.mkv")), "episode one");
    EXPECT_EQ(dltest::readAll(newRoot + QStringLiteral("/film.mkv")), "someone else's") << "a taken name is never replaced";
    EXPECT_EQ(dltest::readAll(oldRoot + QStringLiteral("/film.mkv")), "film");
    // A record changes its folder only when its file has moved. The blocked film must keep the old
    // one or it could no longer be found.
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, newRoot + QStringLiteral("/Show"));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_2_1"))->folder, oldRoot);
    EXPECT_TRUE(QDir(oldRoot).exists()) << "not empty: kept";

    // Leaves the old root empty. The next pass has nothing to move, yet it must still do the
    // cleaning up.
    QFile::remove(oldRoot + QStringLiteral("/film.mkv"));
    auto again = DownloadLocation::instance().migrateCompletedDownloads(oldRoot);
    EXPECT_EQ(awaitValue(again), 0);
    EXPECT_FALSE(QDir(oldRoot).exists()) << "an empty previous root is deleted";
    DownloadLocation::resetForTest();
    DesktopDownloadEngine::resetForTest();
}

// A previous root on the test's own device and a new one on a small tmpfs.
struct AcrossDevices {
    // Declared first, so the mount is there before the other members are built and goes away after
    // them. A test has to look at its refusal text before relying on the new root.
    dltest::SmallTmpfs disk;
    qvtest::PrivateHome home;
    QTemporaryDir dir;
    QString oldRoot;
    QString newRoot;
    // The resets run in the body, when the private home already exists. The two roots are created
    // empty, and each test fills them itself.
    explicit AcrossDevices(qint64 diskBytes) : disk(diskBytes)
    {
        DownloadLocation::resetForTest();
        DesktopDownloadEngine::resetForTest();
        oldRoot = dir.path() + QStringLiteral("/old");
        newRoot = disk.path + QStringLiteral("/new");
        QDir().mkpath(oldRoot);
        QDir().mkpath(newRoot);
    }
};

// The new folder on another device: files are copied there and the source
// removed; a copy that runs out of room leaves nothing behind and the file
// where it was.
TEST(DownloadLocation, MigrationAcrossDevicesCopiesOrLeavesNothing)
{
    // The size decides the outcome: the 8 KiB file fits into 64 KiB and the 200 KiB file cannot,
    // so one pass shows both a finished and a failed copy.
    AcrossDevices across(64 * 1024);
    if (!across.disk.refusal.isEmpty())
        GTEST_SKIP() << across.disk.refusal.toStdString();
    const QString &oldRoot = across.oldRoot;
    const QString &newRoot = across.newRoot;
    // Different seeds keep the two contents distinct, and comparing all the bytes reveals a
    // shortened copy.
    const QByteArray small = dltest::randomBytes(8 * 1024, 1);
    const QByteArray large = dltest::randomBytes(200 * 1024, 2);
    dltest::writeFile(oldRoot + QStringLiteral("/small.mkv"), small);
    dltest::writeFile(oldRoot + QStringLiteral("/large.mkv"), large);
    const QJsonArray tasks = {
        QJsonObject{{"id", "dt_1_0"}, {"url", "u"}, {"dir", oldRoot}, {"name", "small.mkv"}, {"status", 3}, {"progress", 100}, {"t", 1}},
        QJsonObject{{"id", "dt_2_1"}, {"url", "u"}, {"dir", oldRoot}, {"name", "large.mkv"}, {"status", 3}, {"progress", 100}, {"t", 2}},
    };
    auto prefs = AppStorage::prefs();
    prefs->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey), QString::fromUtf8(QJsonDocument(tasks).toJson()));
    // The root is written directly, so the explicit pass below is the only thing that moves files.
    prefs->setValue(QString::fromLatin1(DownloadLocation::kRootKey), newRoot);

    auto pass = DownloadLocation::instance().migrateCompletedDownloads(oldRoot);
    EXPECT_EQ(awaitValue(pass), 1);
    EXPECT_EQ(dltest::readAll(newRoot + QStringLiteral("/small.mkv")), small);
    EXPECT_FALSE(QFile::exists(oldRoot + QStringLiteral("/small.mkv")));
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, newRoot);

    EXPECT_EQ(dltest::readAll(oldRoot + QStringLiteral("/large.mkv")), large) << "a failed copy keeps the source";
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_2_1"))->folder, oldRoot);
    // The listing includes hidden entries and must match exactly, so a temporary copy under
    // whatever name would fail the test.
    EXPECT_EQ(QDir(newRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("small.mkv")})
        << "no half copy is left";
    DownloadLocation::resetForTest();
    DesktopDownloadEngine::resetForTest();
}

// What a process that ended in the middle of a move across devices leaves: a
// whole copy whose record still names the source, and a half copy. The next
// start finishes the first and removes the second.
TEST(DownloadLocation, AMoveCutByTheEndOfTheProcessIsFinishedAtTheNextStart)
{
    // Large enough for the 40 KiB film, so running out of room plays no part here.
    AcrossDevices across(1024 * 1024);
    if (!across.disk.refusal.isEmpty())
        GTEST_SKIP() << across.disk.refusal.toStdString();
    const QString &oldRoot = across.oldRoot;
    const QString &newRoot = across.newRoot;
    const QByteArray bytes = dltest::randomBytes(40 * 1024, 3);
    // The same bytes lie on both sides, as after a complete copy. That sets this case apart from
    // the earlier migration test, where a different file held the name and had to be left alone.
    dltest::writeFile(oldRoot + QStringLiteral("/film.mkv"), bytes);
    dltest::writeFile(newRoot + QStringLiteral("/film.mkv"), bytes);
    // No record mentions this file, so the sweep can recognise it only by its name.
    dltest::writeFile(newRoot + QStringLiteral("/other.mkv.moving-0a1b2c3d"), bytes.left(100));
    const QJsonArray tasks = {
        QJsonObject{{"id", "dt_1_0"}, {"url", "u"}, {"dir", oldRoot}, {"name", "film.mkv"}, {"status", 3}, {"progress", 100}, {"t", 1}},
    };
    auto prefs = AppStorage::prefs();
    prefs->setValue(QString::fromLatin1(DesktopDownloadEngine::kKey), QString::fromUtf8(QJsonDocument(tasks).toJson()));
    prefs->setValue(QString::fromLatin1(DownloadLocation::kRootKey), newRoot);

    // Goes through the entry used at a start, not a direct pass, and the old root is known here
    // only from the record.
    auto start = DownloadLocation::instance().migrateIfNeeded();
    awaitValue(start);
    EXPECT_EQ(DesktopDownloadEngine::instance().record(QStringLiteral("dt_1_0"))->folder, newRoot);
    EXPECT_EQ(dltest::readAll(newRoot + QStringLiteral("/film.mkv")), bytes);
    EXPECT_FALSE(QFile::exists(oldRoot + QStringLiteral("/film.mkv"))) << "the spare source goes once the record names the copy";
    EXPECT_EQ(QDir(newRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("film.mkv")})
        << "the half copy is swept";
    DownloadLocation::resetForTest();
    DesktopDownloadEngine::resetForTest();
}

TEST(DownloadGuards, MeteredQuestionThroughTheDeviceSeam)
{
    qvtest::PrivateHome home;
    DownloadPrefs::resetForTest();
    // The presenter below refers to this list and to the answer, so it has to be taken out again
    // before the test ends.
    QList<MeteredDialog> asked;
    bool answer = true;
    // Stands in for the dialog: it notes the question and gives the answer set at that moment, so
    // no window is needed.
    setMeteredDialogPresenter([&](QQuickItem *, MeteredDialog d) -> QCoro::Task<bool> {
        asked.append(d);
        co_return answer;
    });
    // Unknown (the desktop case): no question, yes.
    auto unknown = confirmMeteredStart(nullptr, 100);
    EXPECT_TRUE(awaitValue(unknown));
    EXPECT_TRUE(asked.isEmpty());
    // From here on the device reports a metered connection, which is what makes the question
    // appear.
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    // 3650722202 divided by 1024 three times is about 3.4, the figure expected in the text.
    auto one = confirmMeteredStart(nullptr, 3650722202LL);
    EXPECT_TRUE(awaitValue(one));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("You're on mobile data"));
    EXPECT_EQ(asked[0].body, QStringLiteral("This download will use about 3.4 GB of your data allowance. Switch on "
                                            "Wi-Fi-only downloads in Settings to always wait for Wi-Fi."));
    EXPECT_EQ(asked[0].cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(asked[0].confirmText, QStringLiteral("Download anyway"));
    answer = false;
    // A batch of two files with size zero: the text then names the number of files and no amount
    // of data.
    auto batch = confirmMeteredStart(nullptr, 0, 2);
    EXPECT_FALSE(awaitValue(batch));
    EXPECT_EQ(asked[1].body, QStringLiteral("2 files will use your data allowance. Switch on Wi-Fi-only downloads in "
                                            "Settings to always wait for Wi-Fi."));
    // Wi-Fi only: yes without asking.
    AppStorage::prefs()->setValue(QString::fromLatin1(DownloadPrefs::kWifiOnlyKey), true);
    // The preference was written behind the back of the existing instance, so that one is dropped
    // and the next reads the stored value.
    DownloadPrefs::resetForTest();
    auto wifi = confirmMeteredStart(nullptr, 100);
    EXPECT_TRUE(awaitValue(wifi));
    // Still the two earlier questions, so the yes came without the presenter being called.
    EXPECT_EQ(asked.size(), 2);
    // Sources and presenter are shared by the whole process and would otherwise affect later
    // tests.
    DownloadDevice::resetSources();
    setMeteredDialogPresenter({});
    DownloadPrefs::resetForTest();
}

TEST(DownloadGuards, TheMeteredQuestionIsAskedInTheWindowsDialog)
{
    qvtest::PrivateHome home;
    DownloadPrefs::resetForTest();
    DownloadDevice::setSources([] { return std::optional<bool>(true); }, {});
    // The index follows the order of the button texts checked below: 1 is the confirmation and 0
    // is Cancel. Running both also shows that the dialog can be asked again after it was answered.
    for (const int button : {1, 0}) {
        // No presenter is installed here, so the question reaches the application's own dialog.
        auto asking = confirmMeteredStart(nullptr, 3650722202LL);
        // The task cannot be awaited yet, because it finishes only after a button is chosen and
        // nobody else would choose one. The event loop is run until the dialog is up.
        ASSERT_TRUE(qvtest::spinUntil([] { return AppDialogs::instance()->active(); }));
        EXPECT_EQ(AppDialogs::instance()->title(), QStringLiteral("You're on mobile data"));
        EXPECT_EQ(AppDialogs::instance()->buttons(),
                  QStringList({QStringLiteral("Cancel"), QStringLiteral("Download anyway")}));
        AppDialogs::instance()->choose(button);
        EXPECT_EQ(awaitValue(asking), button == 1);
    }
    DownloadDevice::resetSources();
    DownloadPrefs::resetForTest();
}

TEST(DownloadGuards, SpaceComplaintsAndBytes)
{
    // 256 times 1024 times 1024 bytes, the 256 MB that the message says are kept free.
    const qint64 reserve = 268435456;
    // Needing nothing is never a complaint here, even with no free space and the reserve unmet.
    EXPECT_FALSE(spaceComplaint(0, 0, 0));
    // The limit is inclusive: free space equal to the need plus the reserve is enough, and one
    // byte less is not.
    EXPECT_FALSE(spaceComplaint(1000 + reserve, 1000, 0));
    EXPECT_TRUE(spaceComplaint(999 + reserve, 1000, 0));
    // The arguments are the free bytes, the needed bytes and the number of files already queued.
    // 1288490189 bytes show as 1.2 GB, and a count of one is worded without a number.
    EXPECT_EQ(*spaceComplaint(1288490189LL, 3650722202LL, 1),
              QStringLiteral("This and the file already queued need 3.4 GB plus 256 MB kept free for the device, and "
                             "only 1.2 GB is free. Clear some space and try again."));
    // The count changes only the opening words: none leaves out the queue, and four is named as a
    // number.
    EXPECT_TRUE(spaceComplaint(0, 10, 0)->startsWith(QStringLiteral("This needs ")));
    EXPECT_TRUE(spaceComplaint(0, 10, 4)->startsWith(QStringLiteral("This and the 4 files already queued need ")));
    // Units step at 1024. Small amounts above plain bytes carry one decimal, as in 1.0 KB, while
    // 256 MB is shown without one.
    EXPECT_EQ(formatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatBytes(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(formatBytes(reserve), QStringLiteral("256 MB"));
}

TEST(DownloadGuards, QualityPreference)
{
    qvtest::PrivateHome home;
    DownloadPrefs::resetForTest();
    DownloadPrefs &prefs = DownloadPrefs::instance();
    int changes = 0;
    QObject::connect(&prefs, &DownloadPrefs::changed, [&] { ++changes; });
    prefs.load();
    // Loading may announce a change of its own, so counting starts after it.
    changes = 0;
    prefs.rememberQuality(QStringLiteral("1080p"));
    // Remembering the value already held must stay silent, which leaves one announcement for the
    // two calls.
    prefs.rememberQuality(QStringLiteral("1080p"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(AppStorage::prefs()->string(QString::fromLatin1(DownloadPrefs::kQualityKey)), QStringLiteral("1080p"));
    prefs.rememberQuality(std::nullopt);
    // Clearing the preference removes its key, so no empty text is left that could be read as a
    // quality.
    EXPECT_FALSE(AppStorage::prefs()->contains(QString::fromLatin1(DownloadPrefs::kQualityKey)));
    DownloadPrefs::resetForTest();
}

TEST(DownloadQueueStore, ListsLoadElementByElement)
{
    qvtest::PrivateHome home;
    DownloadQueue::resetForTest();
    auto prefs = AppStorage::prefs();
    // The first element lacks the "ch" field and is therefore invalid, while the second is
    // complete.
    const QJsonArray pending = {QJsonObject{{"id", "q_1_1"}, {"msg", 1}, {"name", "a"}, {"t", 1}},
                                QJsonObject{{"id", "q_2_2"}, {"ch", 1}, {"msg", 2}, {"name", "b"}, {"t", 2}}};
    prefs->setValue(QString::fromLatin1(DownloadQueue::kPendingKey), QString::fromUtf8(QJsonDocument(pending).toJson()));
    // This text cannot be split into elements at all, so the list starts empty and the text is
    // kept under a second key.
    prefs->setValue(QString::fromLatin1(DownloadQueue::kFailedKey), QStringLiteral("not json"));
    DownloadQueue &q = DownloadQueue::instance();
    q.load();
    ASSERT_EQ(q.pending().size(), 1) << "the bad element alone is skipped";
    EXPECT_EQ(q.pending().first().id, QStringLiteral("q_2_2"));
    EXPECT_EQ(prefs->string(QString::fromLatin1(DownloadQueue::kFailedKey) + QStringLiteral(".unreadable")),
              QStringLiteral("not json"));
    // Same file key answers the same item and writes nothing.
    const QueuedDownload again = q.add(1, 2, QStringLiteral("b"), {}, {}, {}, {}, false);
    EXPECT_EQ(again.id, QStringLiteral("q_2_2"));
    const QueuedDownload fresh = q.add(1, 3, QStringLiteral("c"), {}, {}, {}, {}, true);
    // Writes are handed to a worker, so the test waits for them to finish before it reads the
    // file.
    DiskWorker::instance().drain();
    // Read as raw JSON and not through the preferences, to see what really reached the disk.
    QFile file(*DownloadQueue::storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll())
                                   .object()
                                   .value(QLatin1String(DownloadQueue::kPendingKey))
                                   .toArray()
                                   .last()
                                   .toObject();
    // An item that has not been tried yet leaves the field out.
    EXPECT_FALSE(stored.contains(u"tries"));
    EXPECT_EQ(stored.value(u"series"), QJsonValue(true));
    // Requeue of an earlier item puts it first; markFailed twice keeps one entry, first.
    auto taken = q.takeFirst();
    ASSERT_TRUE(taken);
    // The delay keeps this item from being taken for a while although it stands first, and the
    // requeue counts as one attempt.
    q.requeue(*taken, 10000);
    EXPECT_EQ(q.pending().first().id, taken->id);
    EXPECT_EQ(q.pending().first().attempts, 1);
    auto next = q.takeFirst();
    EXPECT_EQ(next->id, fresh.id) << "an item waiting for its back-off is passed over";
    q.markFailed(*next);
    q.markFailed(*next);
    // The failed list was unreadable at load and began empty, so the single entry can only be this
    // item.
    EXPECT_EQ(q.failed().size(), 1);
    DownloadQueue::resetForTest();
}
