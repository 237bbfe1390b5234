/*
 * Checks which service paths count as catalogue data and how the store of their JSON answers
 * treats change, size, count, age, damage and clearing. The fixture gives its tests a private home
 * folder, a virtual clock and a fresh cache singleton, and blocks on the cache's coroutines with
 * QCoro::waitFor. Tests go in through put and look through peek and indexedUrls, then open the
 * same store directly to see what is on disk or to plant rows before a load. Dropping the
 * singleton and loading again plays the part of a relaunch.
 */
#include "api_test_support.h"
#include "app_storage.h"
#include "clock.h"
#include "catalogue_cache.h"
#include "kv_store.h"
#include "log.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QStandardPaths>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace qv;

namespace {

class CatalogueCacheTest : public ::testing::Test {
protected:
    // The cache is shared by the whole process, so an instance left by another test would bring
    // its entries along. Fixture members are built before SetUp, so the private home and the clock
    // are in place when the next instance is made.
    void SetUp() override { CatalogueCache::resetInstance(); }
    // Runs before the members are destroyed, so the instance goes while its home folder and clock
    // still exist.
    void TearDown() override { CatalogueCache::resetInstance(); }

    static CatalogueCache &cache() { return CatalogueCache::instance(); }
    static QString url(const QString &tail) { return QStringLiteral("https://quorvane.app/svc/api/") + tail; }
    // A list whose JSON text is exactly `chars` characters long.
    static QJsonValue sized(qsizetype chars, char fill = 'x')
    {
        // The brackets and quotes around the text take four characters, so sized(10) holds six
        // fill letters. This counts right only for a fill that JSON doesn't escape.
        return QJsonArray{QString(chars - 4, QLatin1Char(fill))};
    }
    static bool put(const QString &u, const QJsonValue &v) { return QCoro::waitFor(cache().put(u, v)); }
    static void reload()
    {
        // Without the reset, entries still in memory could answer, and a test would prove nothing
        // about the disk.
        CatalogueCache::resetInstance();
        QCoro::waitFor(cache().load());
    }
    KvStore &raw()
    {
        // Opened on first use and kept for the rest of the test. The check is an EXPECT because
        // ASSERT returns without a value and so can't be used in a function that returns a
        // reference.
        if (!m_raw.isOpen())
            EXPECT_TRUE(m_raw.open(*CatalogueCache::storePath()));
        return m_raw;
    }

    // Declared first, so it is destroyed last: m_raw is gone before the folder its file lies in.
    qvtest::PrivateHome home;
    ScopedVirtualClock clock;
    KvStore m_raw;
};

} // namespace

TEST(CatalogueCachePaths, WhichPathsAreCatalogue)
{
    // Accepted and refused paths stand side by side to pin the boundaries. A prefix must end at a
    // whole segment ("/api/home/trending" but not "/api/homepage"), a content id must be digits,
    // and a deeper path counts just for certain endings, such as "similar" but not "files".
    const struct {
        const char *path;
        bool expected;
    } cases[] = {
        {"/api/home", true},
        {"/api/home/trending", true},
        {"/api/homepage", false},
        {"/api/watch-type/anime", true},
        {"/api/watch-type", false},
        {"/api/franchise/cards", true},
        {"/api/content/browse", true},
        {"/api/content/browse/x", false},
        {"/api/content/123", true},
        {"/api/content/123/similar", true},
        {"/api/content/123/files", false},
        {"/api/content/abc", false},
        {"/api/lists/public", true},
        {"/api/lists/77", true},
        {"/api/lists/77/vote", false},
        {"/api/reviews/content/5", true},
        {"/api/reviews/content/5/replies", false},
        {"/api/auth/get-session", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CatalogueCache::isCataloguePath(QString::fromLatin1(c.path)), c.expected);
    }
}

TEST_F(CatalogueCacheTest, PutAnswersWhetherAStoredTextChanged)
{
    const QString u = url(QStringLiteral("home"));
    // True means an earlier text was replaced by a different one. The first put has nothing to
    // differ from and the second repeats it, so both answer false; going from 1 to 2 answers true.
    EXPECT_FALSE(put(u, QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_FALSE(put(u, QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_TRUE(put(u, QJsonObject{{QStringLiteral("a"), 2}}));
    EXPECT_FALSE(put(u, QJsonValue(5)));          // only objects and lists are stored
    EXPECT_FALSE(put(u, QJsonValue::Undefined));
    // A refused value must not disturb what is held, so the text of the third put is still there.
    ASSERT_TRUE(cache().peek(u).has_value());
    EXPECT_EQ(cache().peek(u)->text, QStringLiteral("{\"a\":2}"));
}

TEST_F(CatalogueCacheTest, AnyUrlIsAKeyAndSurvivesARelaunch)
{
    const QStringList urls = {
        url(QStringLiteral("content/browse?genre=sci%2Ffi&sort=new&q=a+b")),
        url(QStringLiteral("lists/public?type=ANIME&q=caf\u00e9 \"quoted\" back\\slash")),
        url(QStringLiteral("home/x/../y//z?%25=%")),
    };
    for (int i = 0; i < urls.size(); ++i)
        put(urls[i], QJsonObject{{QStringLiteral("i"), i}});
    reload();
    // The URLs were put in the order content, lists, home, which isn't alphabetical, so an index
    // that came back sorted by key would fail here.
    EXPECT_EQ(cache().indexedUrls(), urls);
    for (int i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i].toStdString());
        ASSERT_TRUE(cache().peek(urls[i]).has_value());
        // The number in each body ties it to its own URL, so two keys that ran together would show
        // up as a wrong text.
        EXPECT_EQ(cache().peek(urls[i])->text, QStringLiteral("{\"i\":%1}").arg(i));
    }
    // The preferences file holds none of it.
    const auto prefs = AppStorage::prefs();
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->keys().filter(QStringLiteral("qv:catalogue")).isEmpty());
}

TEST_F(CatalogueCacheTest, EntrySizeLimit)
{
    // One character over the limit of 524,288. False is also the answer to a first successful put,
    // so the peek below is what shows the refusal.
    EXPECT_FALSE(put(url(QStringLiteral("home/big")), sized(524289)));
    EXPECT_FALSE(cache().peek(url(QStringLiteral("home/big"))).has_value());
    put(url(QStringLiteral("home/fits")), sized(524288));
    ASSERT_TRUE(cache().peek(url(QStringLiteral("home/fits"))).has_value());
    EXPECT_EQ(cache().peek(url(QStringLiteral("home/fits")))->text.size(), 524288);
}

TEST_F(CatalogueCacheTest, The65thEntryEvictsTheOldest)
{
    for (int i = 0; i < 65; ++i) {
        put(url(QStringLiteral("lists/%1").arg(i)), QJsonObject{{QStringLiteral("i"), i}});
        // A millisecond between puts gives each entry its own age and makes "oldest" definite: 0
        // to 64 are written, and 0 is the one to go.
        clock->advance(1);
    }
    EXPECT_EQ(cache().indexedUrls().size(), 64);
    EXPECT_FALSE(cache().peek(url(QStringLiteral("lists/0"))).has_value());
    // The evicted text must leave the disk too, not just the index.
    EXPECT_FALSE(raw().get(QStringLiteral("qv:catalogue:v1:e:") + url(QStringLiteral("lists/0"))).has_value());
    EXPECT_TRUE(cache().peek(url(QStringLiteral("lists/1"))).has_value());
    EXPECT_TRUE(cache().peek(url(QStringLiteral("lists/64"))).has_value());
}

TEST_F(CatalogueCacheTest, TotalSizeEvictsOldestButNeverTheEntryJustWritten)
{
    for (int i = 0; i < 4; ++i) {
        put(url(QStringLiteral("home/%1").arg(i)), sized(524288, char('a' + i)));
        clock->advance(1);
    }
    EXPECT_EQ(cache().indexedUrls().size(), 4); // exactly 2,097,152 fits
    // Ten characters more than the full 2,097,152 push out home/0, which leaves 3 × 524,288 + 10 =
    // 1,572,874.
    put(url(QStringLiteral("home/small")), sized(10));
    EXPECT_EQ(cache().indexedUrls(),
              (QStringList{url(QStringLiteral("home/1")), url(QStringLiteral("home/2")), url(QStringLiteral("home/3")),
                           url(QStringLiteral("home/small"))}));

    // The oldest entry written again is newest now and stays; others make room.
    clock->advance(1);
    put(url(QStringLiteral("home/1")), sized(524288, 'z'));
    EXPECT_TRUE(cache().peek(url(QStringLiteral("home/1"))).has_value());
    qint64 total = 0;
    for (const QString &u : cache().indexedUrls())
        total += cache().peek(u)->text.size();
    EXPECT_LE(total, 2097152);
    // The entry written last is listed first, so the order of the index is not the order of age
    // and can't be used to find the oldest.
    EXPECT_EQ(cache().indexedUrls().first(), url(QStringLiteral("home/1"))); // keeps its place
}

TEST_F(CatalogueCacheTest, EntriesAreServedFor24Hours)
{
    put(url(QStringLiteral("home")), QJsonObject{});
    // 24 × 3600 × 1000 ms. The limit is inclusive: at exactly this age the entry is still served,
    // and one millisecond later it isn't.
    clock->advance(86400000);
    EXPECT_TRUE(cache().peek(url(QStringLiteral("home"))).has_value());
    clock->advance(1);
    EXPECT_FALSE(cache().peek(url(QStringLiteral("home"))).has_value());
    // The next launch drops it from the disk as well.
    reload();
    EXPECT_TRUE(cache().indexedUrls().isEmpty());
    EXPECT_TRUE(raw().keysWithPrefix(QStringLiteral("qv:catalogue:v1:e:")).isEmpty());
}

TEST_F(CatalogueCacheTest, SuppressHeldHidesEntriesUntilFetchedAgain)
{
    put(url(QStringLiteral("home")), QJsonObject{});
    put(url(QStringLiteral("lists/public")), QJsonObject{});
    // Moving the clock before and after suppressHeld() makes the held entries clearly older than
    // the call and the refetched one clearly newer.
    clock->advance(5);
    cache().suppressHeld();
    EXPECT_FALSE(cache().peek(url(QStringLiteral("home"))).has_value());
    EXPECT_FALSE(cache().peek(url(QStringLiteral("lists/public"))).has_value());
    clock->advance(1);
    // The body is the same as before, so it is the new put that brings the entry back, not a
    // change of text.
    put(url(QStringLiteral("home")), QJsonObject{});
    EXPECT_TRUE(cache().peek(url(QStringLiteral("home"))).has_value());
    EXPECT_FALSE(cache().peek(url(QStringLiteral("lists/public"))).has_value());
}

TEST_F(CatalogueCacheTest, IndexOfAnotherBuildOrDamagedIsSweptAndRewritten)
{
    const QString u = url(QStringLiteral("home"));
    const QString at = QString::number(Clock::instance().nowMs());
    // The first index has a current, well-formed row and fails just on its build stamp. The second
    // isn't JSON, and the third has the right stamp but a list where the entries object belongs.
    const QStringList indexes = {
        QStringLiteral(R"({"app":"1.9.8+2500","entries":{"%1":{"at":%2,"n":2}}})").arg(u, at),
        QStringLiteral("{damaged"),
        QStringLiteral(R"({"app":"1.9.9+2555","entries":[]})"),
    };
    for (const QString &index : indexes) {
        SCOPED_TRACE(index.toStdString());
        CatalogueCache::resetInstance();
        raw().put(QStringLiteral("qv:catalogue:v1:index"), index);
        raw().put(QStringLiteral("qv:catalogue:v1:e:") + u, QStringLiteral("{}"));
        // No index row names this entry, so the sweep has to go by key prefix; following the index
        // would leave it behind.
        raw().put(QStringLiteral("qv:catalogue:v1:e:") + url(QStringLiteral("orphan")), QStringLiteral("[]"));
        QCoro::waitFor(cache().load());
        EXPECT_FALSE(cache().peek(u).has_value());
        EXPECT_TRUE(raw().keysWithPrefix(QStringLiteral("qv:catalogue:v1:e:")).isEmpty());
        const QJsonObject rewritten =
            QJsonDocument::fromJson(raw().get(QStringLiteral("qv:catalogue:v1:index")).value_or(QString()).toUtf8()).object();
        EXPECT_EQ(rewritten.value(QStringLiteral("app")).toString(), QStringLiteral("1.9.9+2555"));
        EXPECT_TRUE(rewritten.value(QStringLiteral("entries")).toObject().isEmpty());
    }
}

TEST_F(CatalogueCacheTest, AMalformedIndexRowIsSkippedAndTheRestSurvive)
{
    const QString now = QString::number(Clock::instance().nowMs());
    const QString good = url(QStringLiteral("home"));
    const QString fraction = url(QStringLiteral("lists/1"));
    const QString bad = url(QStringLiteral("lists/2"));
    const QString notObject = url(QStringLiteral("lists/3"));
    // Row by row: home is sound; lists/1 has a fractional time and no "n" and is still accepted;
    // lists/2 has a text for its time; lists/3 is a number instead of an object.
    raw().put(QStringLiteral("qv:catalogue:v1:index"),
              QStringLiteral(R"({"app":"1.9.9+2555","entries":{"%1":{"at":%4,"n":2},"%2":{"at":%4.7},"%3":{"at":"yesterday","n":2},"%5":7}})")
                  .arg(good, fraction, bad, now, notObject));
    // All four get a body, so the index row alone decides which survive.
    for (const QString &u : {good, fraction, bad, notObject})
        raw().put(QStringLiteral("qv:catalogue:v1:e:") + u, QStringLiteral("{}"));
    QStringList lines;
    setLogSink([&](const QString &line) { lines.append(line); });
    QCoro::waitFor(cache().load());
    // The sink holds a reference to the local list, so it is taken away before the list goes out
    // of scope.
    setLogSink(nullptr);

    EXPECT_TRUE(cache().peek(good).has_value());
    EXPECT_TRUE(cache().peek(fraction).has_value());
    EXPECT_FALSE(cache().peek(bad).has_value());
    EXPECT_FALSE(raw().get(QStringLiteral("qv:catalogue:v1:e:") + bad).has_value());
    // One line for the text time and one for the bare number; the fractional time is not reported.
    EXPECT_EQ(lines.filter(QStringLiteral("[catalogue] skipped a malformed index row")).size(), 2);
}

TEST_F(CatalogueCacheTest, ClearDeletesTheWholeFamily)
{
    put(url(QStringLiteral("home")), QJsonObject{});
    put(url(QStringLiteral("lists/public")), QJsonArray{});
    // Shares the family's prefix but is neither the index nor an entry, so clear() must delete by
    // prefix. The key on the next line lies outside the prefix and must stay.
    raw().put(QStringLiteral("qv:catalogue:v1:stray"), QStringLiteral("x"));
    raw().put(QStringLiteral("other:key"), QStringLiteral("kept"));
    QCoro::waitFor(cache().clear());
    EXPECT_TRUE(cache().indexedUrls().isEmpty());
    EXPECT_FALSE(cache().peek(url(QStringLiteral("home"))).has_value());
    EXPECT_TRUE(raw().keysWithPrefix(QStringLiteral("qv:catalogue:v1:")).isEmpty());
    EXPECT_EQ(raw().get(QStringLiteral("other:key")), QStringLiteral("kept"));
    // Still usable afterwards.
    EXPECT_FALSE(put(url(QStringLiteral("home")), QJsonObject{}));
    EXPECT_TRUE(cache().peek(url(QStringLiteral("home"))).has_value());
}

TEST_F(CatalogueCacheTest, WithoutASupportFolderTheCacheIsInert)
{
    // A plain file where the support folder should be.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Makes just the parent, so that the file below can take the support folder's own path.
    QDir().mkpath(QFileInfo(support).absolutePath());
    QFile block(support);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    setLogSink([](const QString &) {});
    QCoro::waitFor(cache().load());
    // Loading counts as finished even when no store can be opened; later puts and peeks then
    // answer false and empty.
    EXPECT_TRUE(cache().isLoaded());
    EXPECT_FALSE(put(url(QStringLiteral("home")), QJsonObject{}));
    EXPECT_FALSE(cache().peek(url(QStringLiteral("home"))).has_value());
    setLogSink(nullptr);
}
