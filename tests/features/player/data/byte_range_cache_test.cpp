// The object forms of the resume cache's entries and runs.
#include "byte_range_cache.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Malformed text gives an empty object, not an error, so a typo in a row's JSON would show up as
// default values.
QJsonObject parse(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

} // namespace

TEST(ByteRangeCache, RunsReadLenientlyWithTheirDefaults)
{
    // Fractions are cut towards zero (2.9 to 2, -7.9 to -7), and a number in quotes is not
    // converted but falls back to -1, as null and a missing member do. An unknown kind, one in the
    // wrong case or one that is no string reads as head. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so the row fails if whole numbers are read through a double.
    const struct {
        const char *json;
        CachedRun run;
    } cases[] = {
        {R"({"kind":"seekIndex","start":1024,"length":4096,"fileName":"a.bin"})",
         {CachedRunKind::seekIndex, 1024, 4096, QStringLiteral("a.bin")}},
        {R"({"kind":"window","start":2.9,"length":-7.9e0,"fileName":"w"})",
         {CachedRunKind::window, 2, -7, QStringLiteral("w")}},
        {R"({})", {CachedRunKind::head, -1, -1, QString()}},
        {R"({"kind":"Window","start":"5","length":null,"fileName":12})", {CachedRunKind::head, -1, -1, QString()}},
        {R"({"kind":3,"start":1e3,"length":9007199254740993})",
         {CachedRunKind::head, 1000, 9007199254740993LL, QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CachedRun::fromJson(parse(c.json)), c.run) << c.json;
}

TEST(ByteRangeCache, EntriesReadLenientlyAndSkipRunsThatAreNotObjects)
{
    const CacheEntry full = CacheEntry::fromJson(parse(
        R"({"fileKey":"7:9","totalBytes":5e6,"runs":[{"kind":"head","start":0,"length":100,"fileName":"h"},
            3,"x",null,{"kind":"window","start":500,"length":50.5,"fileName":"w"}],
            "createdAtMs":10,"touchedAtMs":20.7,"servingSinceMs":15})"));
    EXPECT_EQ(full.fileKey, QStringLiteral("7:9"));
    EXPECT_EQ(full.totalBytes, 5000000);
    // Of the five array elements only the two objects survive. This must stop the test on failure,
    // because the next check indexes the list.
    ASSERT_EQ(full.runs.size(), 2);
    EXPECT_EQ(full.runs[1], (CachedRun{CachedRunKind::window, 500, 50, QStringLiteral("w")}));
    EXPECT_EQ(full.createdAtMs, 10);
    EXPECT_EQ(full.touchedAtMs, 20);
    EXPECT_EQ(full.servingSinceMs, 15);
    // 100 + 50, as the second run's 50.5 was cut when it was read.
    EXPECT_EQ(full.bytesOnDisk(), 150);

    // Each member here has the wrong type and falls back on its own, so the result equals an entry
    // that was never filled in.
    const CacheEntry empty = CacheEntry::fromJson(
        parse(R"({"fileKey":5,"totalBytes":"9","runs":{"a":1},"createdAtMs":true,"servingSinceMs":"1"})"));
    EXPECT_EQ(empty, CacheEntry{});
    EXPECT_EQ(empty.bytesOnDisk(), 0);

    // Lengths from a foreign manifest cannot overflow the total.
    CacheEntry huge;
    huge.runs = {{CachedRunKind::head, 0, std::numeric_limits<qint64>::max(), QStringLiteral("a")},
                 {CachedRunKind::head, 0, 10, QStringLiteral("b")}};
    // The sum stops at the largest value; plain addition of the 10 would overflow a signed
    // integer, which is undefined behaviour.
    EXPECT_EQ(huge.bytesOnDisk(), std::numeric_limits<qint64>::max());
}

TEST(ByteRangeCache, WrittenFormsKeepTheirMemberOrderAndRoundTrip)
{
    CacheEntry entry;
    // The quotes in the key make the written text depend on correct escaping.
    entry.fileKey = QStringLiteral("11:\"22\"");
    entry.totalBytes = 734003200;
    entry.runs = {{CachedRunKind::head, 0, 1048576, QStringLiteral("11_22.head")},
                  {CachedRunKind::seekIndex, 733000000, 1003200, QStringLiteral("11_22.idx")}};
    entry.createdAtMs = 1767268800000;
    entry.touchedAtMs = 1767269000000;

    // Compared as bytes because QJsonObject keeps its keys sorted, so comparing objects could not
    // show the order in which members are written.
    EXPECT_EQ(entry.toJsonText(),
              QByteArray(R"({"fileKey":"11:\"22\"","totalBytes":734003200,"runs":[)"
                         R"({"kind":"head","start":0,"length":1048576,"fileName":"11_22.head"},)"
                         R"({"kind":"seekIndex","start":733000000,"length":1003200,"fileName":"11_22.idx"}],)"
                         R"("createdAtMs":1767268800000,"touchedAtMs":1767269000000})"));
    // An unset time is left out altogether, not written as null or zero.
    EXPECT_FALSE(entry.toJson().contains(QStringLiteral("servingSinceMs")));
    EXPECT_EQ(CacheEntry::fromJson(entry.toJson()), entry);
    EXPECT_EQ(CacheEntry::fromJson(QJsonDocument::fromJson(entry.toJsonText()).object()), entry);

    // Once set, the member comes last, and both ways of reading back must restore it.
    entry.servingSinceMs = 1767268900000;
    EXPECT_TRUE(entry.toJsonText().endsWith(R"("touchedAtMs":1767269000000,"servingSinceMs":1767268900000})"));
    EXPECT_EQ(CacheEntry::fromJson(QJsonDocument::fromJson(entry.toJsonText()).object()), entry);
    // The text and the object are two separate forms of one entry; this comparison ignores order
    // and catches a member that only one of them has.
    EXPECT_EQ(QJsonDocument::fromJson(entry.toJsonText()).object(), entry.toJson());
}
