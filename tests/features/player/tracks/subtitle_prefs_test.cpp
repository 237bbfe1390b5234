/*
 * Checks how subtitle language lists, code pages, styles and delays are cleaned, stored and kept
 * in step with the account. The first test calls plain functions with fixed input; the others run
 * against a local service and a private preference store that the fixture sets up. Values are
 * often written straight into storage, past the save functions, to show that loading repairs them
 * too. The sync tests change what the service answers, run a sync, then compare the local list and
 * the PUT requests that arrived. The client's remembered answers are dropped between syncs so that
 * each changed route is really asked.
 */
#include "subtitle_prefs.h"
#include "player_screen_state.h"
#include "tracks_test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace qv;
using namespace trackstest;

namespace {

// The empty subclass gives these tests a suite name of their own while keeping ServiceTest's start
// of the service and reset of the client before each test.
class SubtitlePrefs : public ServiceTest {};

QStringList loaded()
{
    // The marker matches no language list, so a load that threw or ran out of time fails the
    // comparison instead of passing for an empty list.
    return finish(SubtitleLanguagePrefs::load()).value_or(QStringList{"<failed>"});
}

} // namespace

TEST(SubtitlePrefsPure, SeededListsAndSlots)
{
    // A two-letter device language becomes the stocked three-letter code, with English behind it
    // as fallback. English itself is not listed twice, and a language that is unknown or not
    // stocked leaves English alone.
    EXPECT_EQ(seededSubtitleLanguages(QStringLiteral("fr")), (QStringList{"fre", "eng"}));
    EXPECT_EQ(seededSubtitleLanguages(QStringLiteral("fa")), (QStringList{"per", "eng"}));
    EXPECT_EQ(seededSubtitleLanguages(QStringLiteral("en")), QStringList{"eng"});
    EXPECT_EQ(seededSubtitleLanguages(QStringLiteral("am")), QStringList{"eng"}); // Amharic is not stocked
    EXPECT_EQ(seededSubtitleLanguages(QString()), QStringList{"eng"});

    const QStringList four = {"eng", "fre", "spa", "ger"};
    // Three slots count, so "ger" in the fourth place drops out of a changed list. Putting "eng"
    // in slot 2 gives eng, fre, eng; the older copy goes and fre, eng remain. Clearing slot 1
    // closes the gap. Clearing slot 0 or naming slot 3 is refused, and the list comes back
    // untouched, all four entries included.
    struct Case {
        int slot;
        const char *code;
        QStringList want;
    } cases[] = {
        {2, "eng", {"fre", "eng"}},
        {0, "", four},
        {1, "", {"eng", "spa"}},
        {3, "ita", four},
        {0, "spa", {"spa", "fre"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(subtitleLanguagesWith(four, c.slot, QString::fromLatin1(c.code)), c.want) << c.slot << c.code;

    // The result is an index into the first list, chosen by the order of the second: "eng" is
    // wanted most and sits at 1. Regional tags such as en-US count as their base language, and -1
    // means no match.
    EXPECT_EQ(pickByLanguage({"fre", "eng"}, {"eng", "fre"}), 1);
    EXPECT_EQ(pickByLanguage({"fre", "en-US"}, {"eng"}), 1);
    EXPECT_EQ(pickByLanguage({"fre"}, {"eng"}), -1);
    // A lower rank is better. No match gives the length of the wanted list, here 2, so it sorts
    // behind every real match; "fra" equals "fre" and ranks 1.
    EXPECT_EQ(bestLanguageRank({}, {"eng", "fre"}), 2);
    EXPECT_EQ(bestLanguageRank({"fra", "xx"}, {"eng", "fre"}), 1);

    EXPECT_EQ(subCodepageProperty(QStringLiteral("utf-8")), QStringLiteral("+utf-8"));
    EXPECT_EQ(subCodepageProperty(QStringLiteral("auto")), QStringLiteral("auto"));
    EXPECT_EQ(subtitleCodepages().size(), 9);
    EXPECT_EQ(subtitleColors().size(), 9);
    EXPECT_EQ(subtitleLanguageOptions().first().second, QStringLiteral("Abkhazian"));
    EXPECT_EQ(subtitleLanguageOptions().last().second, QStringLiteral("Welsh"));
    EXPECT_EQ(subtitleLanguageOptions().size(), stockedSubtitleLanguages().size());
    // The stock does not keep to one ISO 639-2 variant: "per" is the bibliographic code for
    // Persian, "isl" the terminological one for Icelandic. Converting the whole list to either
    // variant would break one of these two checks.
    EXPECT_TRUE(stockedSubtitleLanguages().contains(QStringLiteral("per")));
    EXPECT_TRUE(stockedSubtitleLanguages().contains(QStringLiteral("isl")));
}

TEST_F(SubtitlePrefs, StoredListsAreCleanedAndSeededWhenEmpty)
{
    SubtitleLanguagePrefs::setDeviceLanguageForTest(QStringLiteral("fr"));
    EXPECT_EQ(loaded(), (QStringList{"fre", "eng"}));
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("player.subtitle.languages"))); // the seed is not stored
    // Raw text is split at commas and trimmed, then en becomes eng, fra becomes fre, the unknown
    // xx is dropped and the second eng is a duplicate.
    setPref(QStringLiteral("player.subtitle.languages"), QStringLiteral("en, fra,xx,eng"));
    EXPECT_EQ(loaded(), (QStringList{"eng", "fre"}));
    // The override belongs to no test object, so the "fr" set above is taken back here rather than
    // left for the next test.
    SubtitleLanguagePrefs::setDeviceLanguageForTest(QString());
}

TEST_F(SubtitlePrefs, CodePagesStylesAndClamps)
{
    EXPECT_EQ(SubtitleCodepagePrefs::loadNow(), QStringLiteral("auto"));
    finishVoid(SubtitleCodepagePrefs::save(QStringLiteral("cp1256")));
    EXPECT_EQ(SubtitleCodepagePrefs::loadNow(), QStringLiteral("cp1256"));
    // Unknown code pages are turned into "auto" on both sides: "koi8-r" while saving, so it never
    // reaches storage, and "latin9", planted in storage below, while loading.
    finishVoid(SubtitleCodepagePrefs::save(QStringLiteral("koi8-r")));
    EXPECT_EQ(pref(QStringLiteral("player.subtitle.codepage")).toString(), QStringLiteral("auto"));
    setPref(QStringLiteral("player.subtitle.codepage"), QStringLiteral("latin9"));
    EXPECT_EQ(SubtitleCodepagePrefs::loadNow(), QStringLiteral("auto"));

    EXPECT_EQ(SubtitleStylePrefs::loadNow(), SubtitleStyle{});
    // Size 52, opacity 0 and lift 180 are limits of their ranges, as the clamping further down
    // shows, so this also proves that the limits themselves survive a round trip.
    SubtitleStyle style{52, 0, 180, QColor::fromRgba(0xFFFFD54Au)};
    finishVoid(SubtitleStylePrefs::save(style));
    AppStorage::forgetPreferencesObject();
    EXPECT_EQ(SubtitleStylePrefs::loadNow(), style);
    // White is stored unsigned and comes back as white.
    finishVoid(SubtitleStylePrefs::save(SubtitleStyle{}));
    AppStorage::forgetPreferencesObject();
    // Opaque white needs all 32 bits and would read as -1 in a signed int, hence the comparison as
    // an unsigned 64-bit number.
    EXPECT_EQ(pref(QStringLiteral("player.subtitle.color")).toULongLong(), 0xFFFFFFFFull);
    EXPECT_EQ(SubtitleStylePrefs::loadNow().color, QColor(Qt::white));

    // Numbers outside their range move to the nearest limit: 80 to 52, -2 to 0, 500 to 180. A
    // colour has no nearest limit, so one that is not offered falls back to white.
    setPref(QStringLiteral("player.subtitle.size"), 80);
    setPref(QStringLiteral("player.subtitle.bg"), -2);
    setPref(QStringLiteral("player.subtitle.lift"), 500);
    setPref(QStringLiteral("player.subtitle.color"), 0x12345678);
    const SubtitleStyle clamped = SubtitleStylePrefs::loadNow();
    EXPECT_EQ(clamped.fontSize, 52);
    EXPECT_EQ(clamped.backgroundOpacity, 0);
    EXPECT_EQ(clamped.lift, 180);
    EXPECT_EQ(clamped.color, QColor(Qt::white));

    setPref(QStringLiteral("player.subtitle.delay.5"), 12.5);
    EXPECT_EQ(SubtitleDelayMemory::load(5), 10);
    // Delays are held within 10 seconds either way, on loading as well as on saving. Zero is the
    // default, so saving it removes the key instead of storing a 0.
    SubtitleDelayMemory::save(5, 0);
    EXPECT_FALSE(AppStorage::prefs()->contains(QStringLiteral("player.subtitle.delay.5")));
    SubtitleDelayMemory::save(5, -30);
    EXPECT_EQ(SubtitleDelayMemory::load(5), -10);

    finishVoid(AudioLanguagePrefs::save(QStringLiteral("fre")));
    // The finished task holds an optional inside an optional. Flattening it makes a failed load
    // and an unset language both differ from "fre".
    EXPECT_EQ(finish(AudioLanguagePrefs::load()).value_or(std::nullopt), std::optional<QString>("fre"));
}

TEST_F(SubtitlePrefs, SyncFollowsTheAccount)
{
    const QString path = QStringLiteral("/api/me/playback-prefs");
    // The account's list wins and is not pushed back.
    qvtest::setPlaybackPrefs(service, QString(), QJsonObject{{QStringLiteral("subtitleLanguages"), QStringLiteral("ara,en")}});
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    EXPECT_EQ(loaded(), (QStringList{"ara", "eng"}));
    EXPECT_EQ(count(QStringLiteral("PUT"), path), 0);

    // An empty "prefs" object changes nothing.
    qvtest::setPlaybackPrefs(service, QString(), QJsonObject{});
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    EXPECT_EQ(loaded(), (QStringList{"ara", "eng"}));
    EXPECT_EQ(count(QStringLiteral("PUT"), path), 0);

    // "prefs" null, then missing: the local list is pushed.
    qvtest::setPlaybackPrefs(service, QString(), QJsonValue(QJsonValue::Null));
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    // The push is waited for separately, since the end of the sync task does not show that the PUT
    // has arrived.
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("PUT"), QStringLiteral("/svc") + path));
    EXPECT_EQ(service.requests(QStringLiteral("PUT"), QStringLiteral("/svc") + path).last().json().toObject(),
              (QJsonObject{{QStringLiteral("subtitleLanguages"), QStringLiteral("ara,eng")}}));
    qvtest::spinUntil([] { return SubtitleLanguagePrefs::pushIdle(); });

    qvtest::resetTracksRoutes(service);
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    // The service counts requests over the whole test, so the second push brings the total to 2.
    ASSERT_TRUE(service.waitForRequests(2, QStringLiteral("PUT"), QStringLiteral("/svc") + path));

    // An empty text from the account is stored empty: the next load seeds.
    qvtest::spinUntil([] { return SubtitleLanguagePrefs::pushIdle(); });
    qvtest::setPlaybackPrefs(service, QString(), QJsonObject{{QStringLiteral("subtitleLanguages"), QString()}});
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    // Storage is read directly because loaded() would show the seeded list instead of the stored
    // text.
    EXPECT_EQ(pref(QStringLiteral("player.subtitle.languages")).toString(), QString());

    // A failing or non-object answer leaves the local list alone.
    setPref(QStringLiteral("player.subtitle.languages"), QStringLiteral("spa"));
    service.script(QStringLiteral("GET"), QStringLiteral("/svc") + path, qvtest::ScriptedResponse::error(500));
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    service.script(QStringLiteral("GET"), QStringLiteral("/svc") + path, qvtest::ScriptedResponse::json(200, QByteArray("[1]")));
    ApiClient::instance().forgetAnswers();
    finishVoid(SubtitleLanguagePrefs::syncFromServer());
    // One check covers both bad answers: "spa" has to outlive the 500 and the JSON array.
    EXPECT_EQ(loaded(), QStringList{"spa"});
}

TEST_F(SubtitlePrefs, QuickSavesEndWithTheNewestListOnTheService)
{
    const QString path = QStringLiteral("/svc/api/me/playback-prefs");
    // The first push is slow; two more saves arrive while it is in flight.
    service.script(QStringLiteral("PUT"), path,
                   qvtest::ScriptedResponse::json(200, QByteArray("{}")).withDelay(600));
    finishVoid(SubtitleLanguagePrefs::save({"eng"}));
    finishVoid(SubtitleLanguagePrefs::save({"fre", "eng"}));
    // While "eng" is in flight the waiting place holds one list: "fre,eng" enters it and "spa"
    // replaces it. When the slow PUT ends, "spa" is sent.
    finishVoid(SubtitleLanguagePrefs::save({"spa"}));
    ASSERT_TRUE(qvtest::spinUntil([] { return SubtitleLanguagePrefs::pushIdle(); }, 10000));
    const auto puts = service.requests(QStringLiteral("PUT"), path);
    ASSERT_EQ(puts.size(), 2); // never two in flight; the middle list was overtaken
    EXPECT_EQ(puts[0].json().toObject().value(QStringLiteral("subtitleLanguages")).toString(), QStringLiteral("eng"));
    EXPECT_EQ(puts[1].json().toObject().value(QStringLiteral("subtitleLanguages")).toString(), QStringLiteral("spa"));
    EXPECT_EQ(qvtest::storedSubtitleLanguages(service, QString()), std::optional<QString>("spa"));
    EXPECT_EQ(pref(QStringLiteral("player.subtitle.languages")).toString(), QStringLiteral("spa"));

    // A failed push is dropped, not retried.
    service.script(QStringLiteral("PUT"), path, qvtest::ScriptedResponse::error(400).withTimes(-1));
    finishVoid(SubtitleLanguagePrefs::save({"ger"}));
    ASSERT_TRUE(qvtest::spinUntil([] { return SubtitleLanguagePrefs::pushIdle(); }, 30000));
    // Saving locally does not depend on the push, so the account keeps "spa" while the device has
    // "ger".
    EXPECT_EQ(qvtest::storedSubtitleLanguages(service, QString()), std::optional<QString>("spa"));
    EXPECT_EQ(pref(QStringLiteral("player.subtitle.languages")).toString(), QStringLiteral("ger"));
}
