// The resume cache store over a real cache folder in a private home: the
// eviction plan, the sweep of the folder and its manifest, and a manifest
// written by someone else that tries to reach outside the folder. Time is
// virtual.
#include "app_storage.h"
#include "resume_cache_store.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "test_support.h"

using namespace qv;

namespace {

constexpr qint64 kNow = 1767268800000; // 2026-01-01 12:00 UTC
constexpr qint64 kDay = 86400000;
constexpr qint64 kMiB = 1048576;

// Builds an entry whose runs add up to the byte total, with one file name per run. Without names
// it gets a single run called after its key, so "a" is stored in "a.head". Tests vary only the
// touch time, size and names; the creation time is fixed at ten days before kNow.
CacheEntry entry(const char *key, qint64 touchedAtMs, qint64 bytes, QStringList fileNames = {})
{
    CacheEntry e;
    e.fileKey = QString::fromLatin1(key);
    e.totalBytes = bytes;
    e.createdAtMs = kNow - 10 * kDay;
    e.touchedAtMs = touchedAtMs;
    if (fileNames.isEmpty())
        fileNames << e.fileKey + QStringLiteral(".head");
    qint64 left = bytes;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        // The last run takes whatever integer division leaves over, so the lengths always sum to
        // the total. Ten bytes over seven names gives six runs of 1 and a last run of 4.
        const qint64 length = i + 1 == fileNames.size() ? left : bytes / fileNames.size();
        e.runs.append({i == 0 ? CachedRunKind::head : CachedRunKind::window, i * 4096, length, fileNames.at(i)});
        left -= length;
    }
    return e;
}

// Tests compare this text byte for byte with the file the store writes, so key order, spacing and
// entry order all matter. An empty list gives an empty entries array.
QByteArray manifestText(const QList<CacheEntry> &entries)
{
    QByteArray text = "{\"version\":1,\"entries\":[";
    for (qsizetype i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries.at(i).toJsonText();
    return text + "]}";
}

// Members are destroyed in reverse order after TearDown, so the store is reset while the private
// home and the virtual clock still exist.
class ResumeCacheStoreTest : public ::testing::Test {
protected:
    void SetUp() override { clock->setNow(QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC)); }
    // The store is a process-wide instance that keeps its loaded manifest; without the reset the
    // next test would see this test's entries instead of its own folder.
    void TearDown() override { ResumeCacheStore::resetInstance(); }

    static ResumeCacheStore &store() { return ResumeCacheStore::instance(); }
    static QString folder() { return AppStorage::support().value_or(QString()) + QStringLiteral("/resume_cache"); }
    static QString pathOf(const QString &name) { return folder() + QLatin1Char('/') + name; }

    // Creates missing parent folders and replaces existing content. A failed ASSERT returns only
    // from this helper: the calling test is marked failed but runs on.
    static void put(const QString &path, const QByteArray &bytes = "bytes")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty content also proves
    // that the file exists.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden files and folders are listed too, so a leftover of either kind makes a comparison
    // fail. Sorting makes the result independent of directory order.
    static QStringList filesInFolder()
    {
        QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // Writes a manifest of these entries and a file for each of their runs.
    static void seed(const QList<CacheEntry> &entries)
    {
        // The run files hold a few bytes whatever length the entry records, so the sizes tests
        // work with are those in the manifest, not those on disk.
        put(pathOf(QStringLiteral("manifest.json")), manifestText(entries));
        for (const CacheEntry &e : entries) {
            for (const CachedRun &run : e.runs) {
                // Names with a path in them are left unwritten, otherwise seeding would itself
                // overwrite the files outside the folder that a test wants to see untouched. A
                // name already taken by a folder is skipped because it cannot be opened for
                // writing.
                if (ResumeCacheStore::isPlainFileName(run.fileName) && !QFileInfo(pathOf(run.fileName)).isDir())
                    put(pathOf(run.fileName));
            }
        }
    }

    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
};

} // namespace

// Checks the plan alone, with no files involved: the keys to evict, in order, for a given list,
// time and pinned set.
TEST(ResumeCachePlan, EvictsIdleAndFutureEntriesThenTheLeastRecentlyUsed)
{
    const qint64 idle = ResumeCacheStore::kMaxIdleMs;
    const struct {
        const char *name;
        // The sizes sit around a budget of 256 MiB: 128 + 128 stays, one byte more evicts the
        // older entry. In the stale case the 300 MiB idle entry goes first, leaving 300 MiB, so
        // "y", the older of the two left, goes as well and 200 MiB remain.
        QList<CacheEntry> entries;
        // Pinned entries are never planned but their bytes still count. With "old" pinned at 200
        // MiB the total is 400, so "mid" and then "new" must go; if pinned bytes were ignored, the
        // other 200 MiB would fit and nothing would be evicted.
        QSet<QString> pinned;
        // Order is part of the expectation: idle and future entries in list order, then the least
        // recently used. In the extreme case "small" goes before "big" because it was touched 1 ms
        // earlier, and "big" follows since it exceeds the budget on its own.
        QStringList plan;
    } cases[] = {
        {"nothing to do", {entry("a", kNow, 100 * kMiB), entry("b", kNow - idle + 1, 156 * kMiB)}, {}, {}},
        {"idle for exactly five days, and touched in the future",
         {entry("a", kNow - idle, 1), entry("b", kNow - idle + 1, 1), entry("c", kNow + 1, 1), entry("d", kNow, 1)},
         {},
         {"a", "c"}},
        {"over budget: oldest first until the rest fit",
         {entry("new", kNow - 1 * kDay, 100 * kMiB), entry("old", kNow - 3 * kDay, 100 * kMiB),
          entry("mid", kNow - 2 * kDay, 100 * kMiB)},
         {},
         {"old"}},
        {"idle entries come first and no longer count",
         {entry("stale", kNow - 6 * kDay, 300 * kMiB), entry("x", kNow - 2 * kDay, 200 * kMiB),
          entry("y", kNow - 3 * kDay, 100 * kMiB)},
         {},
         {"stale", "y"}},
        {"pinned entries are spared",
         {entry("old", kNow - 3 * kDay, 200 * kMiB), entry("mid", kNow - 2 * kDay, 100 * kMiB),
          entry("new", kNow - 1 * kDay, 100 * kMiB)},
         {QStringLiteral("old")},
         {"mid", "new"}},
        {"exactly the budget stays",
         {entry("a", kNow - 2 * kDay, 128 * kMiB), entry("b", kNow - 1 * kDay, 128 * kMiB)},
         {},
         {}},
        {"one byte over",
         {entry("a", kNow - 2 * kDay, 128 * kMiB + 1), entry("b", kNow - 1 * kDay, 128 * kMiB)},
         {},
         {"a"}},
        {"equal times keep the list order",
         {entry("p", kNow - kDay, 200 * kMiB), entry("q", kNow - kDay, 200 * kMiB)},
         {},
         {"p"}},
        {"a shared key is planned once",
         {entry("k", kNow - 7 * kDay, 1), entry("k", kNow + 5, 1)},
         {},
         {"k"}},
        {"extreme times and sizes neither overflow nor wrap",
         {entry("min", std::numeric_limits<qint64>::min(), 1), entry("max", std::numeric_limits<qint64>::max(), 1),
          entry("big", kNow, std::numeric_limits<qint64>::max()), entry("small", kNow - 1, 1)},
         {},
         {"min", "max", "small", "big"}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        for (const QString &k : c.plan)
            expected << k;
        EXPECT_EQ(planEviction(c.entries, kNow, c.pinned), expected) << c.name;
    }
}

TEST(ResumeCacheStoreFiles, PlainFileNames)
{
    // Colons have to pass because default run names contain the key, as in "2:20.head". Three dots
    // are an ordinary name, unlike one or two.
    for (const char *name : {"a.bin", "11:22.head", ".hidden", "...", "a b"})
        EXPECT_TRUE(ResumeCacheStore::isPlainFileName(QString::fromLatin1(name))) << name;
    // Both kinds of slash are refused on every platform, so a manifest means the same wherever it
    // is read.
    for (const char *name : {"", ".", "..", "../x", "/etc/passwd", "a/b", "a\\b", "..\\x"})
        EXPECT_FALSE(ResumeCacheStore::isPlainFileName(QString::fromLatin1(name))) << name;
    // The name is joined from pieces because a C string literal would end at the zero character
    // and test only "a".
    EXPECT_FALSE(ResumeCacheStore::isPlainFileName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST_F(ResumeCacheStoreTest, SweepDropsStaleEntriesTheirRunsAndStrayFilesAndRewritesTheManifest)
{
    // The file names use an underscore where the key has a colon, so the sweep has to take names
    // from the runs rather than derive them from the key.
    const CacheEntry fresh = entry("1:10", kNow - kDay, 2 * kMiB, {QStringLiteral("1_10.head"), QStringLiteral("1_10.w")});
    // Two days is within the idle limit, so this entry stays on its age alone.
    CacheEntry serving = entry("2:20", kNow - 2 * kDay, kMiB);
    serving.servingSinceMs = kNow - 2 * kDay;
    // Exactly five days already counts as idle.
    const CacheEntry idle = entry("3:30", kNow - 5 * kDay, kMiB);
    const CacheEntry future = entry("4:40", kNow + 60000, kMiB);
    seed({fresh, serving, idle, future});
    put(pathOf(QStringLiteral("stray.bin")));
    put(pathOf(QStringLiteral("manifest.json.tmp")));
    put(pathOf(QStringLiteral(".hidden")));
    put(pathOf(QStringLiteral("nested/inside.bin")));

    QCoro::waitFor(store().sweep());

    EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("1_10.head"), QStringLiteral("1_10.w"),
                                            QStringLiteral("2:20.head"), QStringLiteral("manifest.json"),
                                            QStringLiteral("nested")}));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("nested/inside.bin")))); // folders are left alone
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({fresh, serving}));
    EXPECT_EQ(store().loadedEntries(), (QList<CacheEntry>{fresh, serving}));

    // A second sweep in the same process finds nothing more to do.
    QCoro::waitFor(store().sweep());
    // Three run files, the manifest and the nested folder.
    EXPECT_EQ(filesInFolder().size(), 5);
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({fresh, serving}));
}

TEST_F(ResumeCacheStoreTest, RunNamesFromTheManifestNeverReachOutsideTheFolder)
{
    const QString support = AppStorage::support().value_or(QString());
    ASSERT_FALSE(support.isEmpty());
    // The cache folder sits directly inside the support folder, so "../precious.txt" from there
    // resolves to this file.
    const QString precious = support + QStringLiteral("/precious.txt");
    const QString outside = home.path() + QStringLiteral("/outside.bin");
    put(precious, "keep me");
    put(outside, "keep me too");

    // Evicted (idle) entries whose runs name paths outside the folder, and a
    // kept one that names one too.
    const CacheEntry reaching = entry("evil", kNow - 9 * kDay, 10,
                                      {QStringLiteral("../precious.txt"), outside, QStringLiteral(".."),
                                       QStringLiteral("."), QStringLiteral("sub/../../precious.txt"),
                                       QStringLiteral("..\\precious.txt"), QStringLiteral("nested")});
    // One foreign run name does not cost an entry its place: it stays in the manifest unchanged,
    // and its plain run "k.bin" stays on disk.
    const CacheEntry kept = entry("kept", kNow - kDay, 10, {QStringLiteral("../precious.txt"), QStringLiteral("k.bin")});
    // Must come before seed(), which would otherwise create a plain file called "nested" for the
    // last run above.
    put(pathOf(QStringLiteral("nested/inside.bin")));
    seed({reaching, kept});
    // A stray link inside the folder goes; what it points at stays.
    ASSERT_TRUE(QFile::link(outside, pathOf(QStringLiteral("link.bin"))));

    QCoro::waitFor(store().sweep());

    EXPECT_EQ(read(precious), QByteArray("keep me"));
    EXPECT_EQ(read(outside), QByteArray("keep me too"));
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("nested/inside.bin"))));
    // Asks about the link itself; exists() follows links and would also be false if the link
    // stayed and its target were gone.
    EXPECT_FALSE(QFileInfo(pathOf(QStringLiteral("link.bin"))).isSymLink());
    EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("k.bin"), QStringLiteral("manifest.json"),
                                            QStringLiteral("nested")}));
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({kept}));
}

TEST_F(ResumeCacheStoreTest, AMissingOrMalformedManifestCountsAsEmpty)
{
    // No value means no file at all, while the empty array is a file of zero bytes. The last case
    // has a key that is not valid UTF-8.
    const std::optional<QByteArray> cases[] = {
        std::nullopt,
        QByteArray(),
        QByteArray("not json"),
        QByteArray("[1,2]"),
        QByteArray(R"({"version":1})"),
        QByteArray(R"({"version":1,"entries":{"a":1}})"),
        QByteArray(R"({"version":1,"entries":[1,"x",null]})"),
        QByteArray("{\"version\":1,\"entries\":[{\"fileKey\":\"\xff\xfe\"}]}"),
    };
    for (const auto &text : cases) {
        QFile::remove(pathOf(QStringLiteral("manifest.json")));
        if (text)
            put(pathOf(QStringLiteral("manifest.json")), *text);
        // With no entries to claim it, this file is a stray and must be swept.
        put(pathOf(QStringLiteral("run.bin")));
        // Without this the later cases would reuse the list loaded in the first one and never read
        // their own text.
        ResumeCacheStore::resetInstance(); // a new process

        QCoro::waitFor(store().sweep());

        const std::string label = text ? text->toStdString() : "<no manifest>";
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("manifest.json")}) << label;
        // The sweep writes a valid empty manifest even where there was none before.
        EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), QByteArray(R"({"version":1,"entries":[]})")) << label;
        EXPECT_EQ(store().loadedEntries(), QList<CacheEntry>{}) << label;
    }
}

TEST_F(ResumeCacheStoreTest, TheManifestIsLoadedOncePerProcess)
{
    const CacheEntry first = entry("1:1", kNow - kDay, kMiB);
    seed({first});
    QCoro::waitFor(store().warm());
    EXPECT_EQ(store().loadedEntries(), QList<CacheEntry>{first});

    // Someone rewrites the manifest: this process keeps what it loaded.
    const CacheEntry second = entry("2:2", kNow - kDay, kMiB);
    // The first entry's run file is still there, so the folder now holds the files of both
    // entries.
    seed({second});
    QCoro::waitFor(store().warm());
    // Works from the entries in memory: "2:2.head" is a stray to it, and the manifest is written
    // back with the first entry only.
    QCoro::waitFor(store().sweep());

    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({first}));
    EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("1:1.head"), QStringLiteral("manifest.json")}));
}

TEST_F(ResumeCacheStoreTest, LargeManifestsLoadOnAWorkerWhileCallersShareTheLoadAndSweepsQueue)
{
    // Over 64 KiB of manifest: decoded off the UI thread.
    QList<CacheEntry> entries;
    QList<CacheEntry> fresh;
    // Odd entries are one day old and stay, even ones are six days old and go, 300 of each. At
    // 1000 bytes apiece the budget plays no part.
    for (int i = 0; i < 600; ++i) {
        const QByteArray key = "key-" + QByteArray::number(i);
        const CacheEntry e = entry(key.constData(), i % 2 ? kNow - kDay : kNow - 6 * kDay, 1000);
        entries << e;
        if (i % 2)
            fresh << e;
    }
    // No run files are created, so this also shows that entries are kept when their files are
    // absent.
    put(pathOf(QStringLiteral("manifest.json")), manifestText(entries));
    // Guards the test's premise: a smaller manifest would not take the worker path.
    ASSERT_GT(QFileInfo(pathOf(QStringLiteral("manifest.json"))).size(), 65536);

    // QCoro tasks start running when called, so all three are under way before anything is
    // awaited.
    QCoro::Task<> warming = store().warm();
    QCoro::Task<> firstSweep = store().sweep();
    QCoro::Task<> secondSweep = store().sweep();
    // Has to come before the first waitFor(), which runs the event loop and lets the load finish.
    EXPECT_FALSE(store().loadedEntries().has_value()); // still decoding

    // Awaited in reverse, so finishing must not depend on the order in which callers wait.
    QCoro::waitFor(secondSweep);
    QCoro::waitFor(firstSweep);
    QCoro::waitFor(warming);

    EXPECT_EQ(store().loadedEntries(), fresh);
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText(fresh));
}

TEST_F(ResumeCacheStoreTest, AFailedManifestWriteKeepsThePreviousManifest)
{
    const CacheEntry fresh = entry("f", kNow - kDay, 10);
    const CacheEntry idle = entry("i", kNow - 8 * kDay, 10);
    seed({fresh, idle});
    // The temporary manifest cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("manifest.json.tmp"))));

    QCoro::waitFor(store().sweep());

    // After the failed write the file still lists the idle entry, although its run file is deleted
    // and memory has dropped it.
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({fresh, idle}));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("i.head"))));
    EXPECT_EQ(store().loadedEntries(), QList<CacheEntry>{fresh});
}

TEST_F(ResumeCacheStoreTest, WithoutASupportFolderNothingHappensAndTheNextCallLooksAgain)
{
    // A plain file where the cache folder should be.
    put(folder(), "not a folder");
    QCoro::waitFor(store().sweep());
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    EXPECT_EQ(read(folder()), QByteArray("not a folder"));

    // The file has to go before seed() can create the folder in its place.
    ASSERT_TRUE(QFile::remove(folder()));
    const CacheEntry e = entry("e", kNow - kDay, 10);
    seed({e});
    put(pathOf(QStringLiteral("stray")));
    // Same store instance, with no reset in between: the earlier failure must not be remembered as
    // an empty manifest, or "e.head" would be swept as a stray.
    QCoro::waitFor(store().sweep());
    EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("e.head"), QStringLiteral("manifest.json")}));
    EXPECT_EQ(read(pathOf(QStringLiteral("manifest.json"))), manifestText({e}));
}
