/*
 * Checks how the subtitle tracks a service offers for a title are ordered, named, filtered, parsed
 * and fetched, and how the chosen language is remembered. The pure tests build tracks in memory or
 * from literal JSON and need no service. The fixture tests drive each coroutine to its end through
 * finish, then look at the requests the service recorded or at the stored preferences. Those
 * preferences are shared by the steps of a test, so the order of loads and saves matters.
 */
#include "catalogue_subs.h"
#include "tracks_test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace qv;
using namespace trackstest;

namespace {

class CatalogueSubs : public ServiceTest {};

CatalogueSubTrack cat(const char *language, std::optional<qint64> lastCue = std::nullopt)
{
    CatalogueSubTrack t;
    t.key = QStringLiteral("k-") + QString::fromLatin1(language);
    t.language = QString::fromLatin1(language);
    t.label = t.language;
    t.lastCueMs = lastCue;
    return t;
}

QStringList languagesOf(const QList<CatalogueSubTrack> &tracks)
{
    QStringList out;
    for (const CatalogueSubTrack &t : tracks)
        out.append(t.language);
    return out;
}

} // namespace

TEST(CatalogueSubsPure, OrderNamesPickAndFit)
{
    // English comes first whatever the input order, two-letter code before three-letter, plain
    // before numbered. The rest follow alphabetically; here codes and display names sort alike, so
    // either key would give this list.
    EXPECT_EQ(languagesOf(orderCatalogueSubs({cat("fre"), cat("eng-2"), cat("spa"), cat("eng"), cat("xyz-abc"),
                                              cat("ara"), cat("en")})),
              (QStringList{"en", "eng", "eng-2", "ara", "fre", "spa", "xyz-abc"}));
    // A numeric suffix becomes part of the name, as in eng-3 to "English 3", but pt-br has no
    // number after the dash and comes back unchanged. Two codes for one language, fa and per, must
    // share a name.
    struct Name {
        const char *code;
        const char *want;
    } names[] = {{"fa", "Farsi"}, {"per", "Farsi"}, {"eng-3", "English 3"}, {"es", "Spanish"},
                 {"und", "UND"},  {"pt-br", "pt-br"}, {"fre", "French"}};
    for (const Name &n : names)
        EXPECT_EQ(catalogueSubName(QString::fromLatin1(n.code)), QString::fromLatin1(n.want)) << n.code;

    // An unnumbered English track wins over a numbered one even when listed later, and en and eng
    // count equally. Without English there is no pick at all, rather than the first track of
    // another language.
    EXPECT_EQ(pickCatalogueSub({cat("en-2"), cat("eng")})->language, QStringLiteral("eng"));
    EXPECT_EQ(pickCatalogueSub({cat("eng-2"), cat("en")})->language, QStringLiteral("en"));
    EXPECT_FALSE(pickCatalogueSub({cat("fre"), cat("fre-2")}));
    EXPECT_FALSE(pickCatalogueSub({}));

    // The duration is in microseconds while cues are in milliseconds. One hour is 3600000 ms, so a
    // last cue at 3660000 is exactly 60 seconds past the end and still fits; one millisecond more
    // drops the track. A track with no known last cue stays.
    const qint64 hourUs = 3600LL * 1000000;
    EXPECT_EQ(languagesOf(catalogueSubsThatFit({cat("a", 3660000), cat("b", 3660001), cat("c")}, hourUs)),
              (QStringList{"a", "c"}));
    // A duration of 0 means the length is not known yet, so nothing is filtered.
    EXPECT_EQ(catalogueSubsThatFit({cat("a", 3660000), cat("b", 3660001)}, 0).size(), 2);

    // The language part is matched across code variants, but the number must match too: a missing
    // number is not the same as 1.
    EXPECT_TRUE(sameCatalogueLanguage(QStringLiteral("en-2"), QStringLiteral("eng-2")));
    EXPECT_FALSE(sameCatalogueLanguage(QStringLiteral("eng"), QStringLiteral("eng-1")));
    EXPECT_TRUE(sameCatalogueLanguage(QStringLiteral("per"), QStringLiteral("fa")));
    EXPECT_FALSE(sameCatalogueLanguage(QStringLiteral("fre"), QStringLiteral("spa")));
}

TEST(CatalogueSubsPure, ListingRowsAreReadLeniently)
{
    const auto read = [](const char *json) {
        return readCatalogueSubTracks(QJsonDocument::fromJson(QByteArray(json)).object());
    };
    // Five entries give two rows: the empty key, the absent key and the bare 7 are skipped one by
    // one. A row without a language becomes "und", its label falls back to that, and 12.9 is cut
    // to 12, not rounded to 13.
    const auto rows = read(R"({"tracks":[{"key":"a","lastCueMs":12.9},{"key":""},{"language":"eng"},7,
                                         {"key":"b","language":"fre","label":"French"}]})");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).language, QStringLiteral("und"));
    EXPECT_EQ(rows->at(0).label, QStringLiteral("und"));
    EXPECT_EQ(rows->at(0).lastCueMs, std::optional<qint64>(12));
    EXPECT_EQ(rows->at(1).label, QStringLiteral("French"));
    // A field of the wrong type is stricter than a missing one: it voids the whole listing,
    // including the valid row "a".
    EXPECT_FALSE(read(R"({"tracks":[{"key":"a"},{"key":5}]})"));
    EXPECT_FALSE(read(R"({"tracks":[{"key":"a","lastCueMs":"12"}]})"));
    EXPECT_TRUE(read(R"({"tracks":{}})")->isEmpty());
}

TEST_F(CatalogueSubs, ListingAndFilesFromTheService)
{
    const auto tracks = finish(fetchCatalogueSubTracks(7001, std::nullopt, std::nullopt));
    ASSERT_TRUE(tracks);
    EXPECT_EQ(languagesOf(*tracks), (QStringList{"eng", "eng-2", "fre", "fre-2", "spa"}));
    const auto films = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/7001/catalogue-subs"));
    ASSERT_EQ(films.size(), 1);
    EXPECT_TRUE(films[0].query.isEmpty());

    // An episode sends its numbers; a numeric key empties the listing.
    EXPECT_TRUE(finish(fetchCatalogueSubTracks(7002, 2, 5))->isEmpty());
    const auto episodes = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/7002/catalogue-subs"));
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].query.queryItemValue(QStringLiteral("season")), QStringLiteral("2"));
    EXPECT_EQ(episodes[0].query.queryItemValue(QStringLiteral("episode")), QStringLiteral("5"));

    // The key goes fully encoded; WebVTT after blank lines is kept as sent.
    const auto vtt = finish(fetchCatalogueSubVtt(7001, QStringLiteral("subs/fre+2.vtt")));
    ASSERT_TRUE(vtt && *vtt);
    EXPECT_TRUE((*vtt)->startsWith(QStringLiteral("\n\n  \nWEBVTT")));
    const auto files = service.requests(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/7001/catalogue-subs/file"));
    ASSERT_EQ(files.size(), 1);
    // The raw target is compared because a decoded query would hide the escaping. A bare plus
    // could be read as a space by the receiver.
    EXPECT_TRUE(files[0].target.endsWith("?path=subs%2Ffre%2B2.vtt")) << files[0].target.constData();
    // An SRT body, a missing file and a failure give nothing.
    EXPECT_FALSE(finish(fetchCatalogueSubVtt(7001, QStringLiteral("subs/eng.srt"))).value_or(QStringLiteral("failed")).has_value());
    // The fallback text makes a fetch that yields no result at all fail this line, so it passes
    // only when the fetch ended and reported no file.
    EXPECT_FALSE(finish(fetchCatalogueSubVtt(7001, QStringLiteral("nope"))).value_or(QStringLiteral("failed")).has_value());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/premium/stream/7003/catalogue-subs"),
                   qvtest::ScriptedResponse::error(500).withTimes(-1));
    EXPECT_TRUE(finish(fetchCatalogueSubTracks(7003, std::nullopt, std::nullopt))->isEmpty());
}

TEST_F(CatalogueSubs, ChoiceIsRememberedPerTitleAndTheOldKeyGoes)
{
    setPref(QStringLiteral("qv:player:catalogueSubLang:v1"), QStringLiteral("fre"));
    setPref(QStringLiteral("qv:player:catalogueSubLang:v1:7001"), QStringLiteral("eng-2"));
    // The title's own choice wins over the old key without a title id, and loading removes that
    // old key as a side effect.
    EXPECT_EQ(finish(CatalogueSubChoice::load(7001)).value_or(std::nullopt), std::optional<QString>("eng-2"));
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("qv:player:catalogueSubLang:v1")));
    EXPECT_FALSE(finish(CatalogueSubChoice::load(7002)).value_or(QStringLiteral("x")).has_value());
    // Saving a null string forgets the choice by removing the key instead of storing an empty
    // value.
    finishVoid(CatalogueSubChoice::save(7001, QString()));
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("qv:player:catalogueSubLang:v1:7001")));
    finishVoid(CatalogueSubChoice::save(7002, QStringLiteral("fre")));
    EXPECT_EQ(pref(QStringLiteral("qv:player:catalogueSubLang:v1:7002")).toString(), QStringLiteral("fre"));
}
