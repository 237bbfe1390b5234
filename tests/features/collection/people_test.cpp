// The person and studio pages against the test service: reading the answers,
// the age and biography rules, share links, and the pages with screenshots.
#include "../home/home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "json_read.h"
#include "person_page.h"
#include "collection_screen_state.h"
#include "search_routes.h"
#include "studio_page.h"

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// Fixture for the person and studio tests. The two helpers serve the page tests; the tests of the
// plain functions use only the setup, and one of them reads the service's origin.
class PeopleTest : public HomeFixture {
protected:
    // Runs for each test, so every one starts with its own HomeFixture setup and the search routes
    // added on top of it.
    void SetUp() override
    {
        HomeFixture::SetUp();
        installSearchRoutes(service);
    }
    // Settles the window before capturing, so the picture is not taken in the middle of a change.
    // The result is only printed: no test compares the image.
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(1500);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // Gives null when the page has no such property or it holds another type. The page itself must
    // not be null, so callers assert it first.
    static CollectionScreenState *listOf(QQuickItem *page)
    {
        return page->property("collectionState").value<CollectionScreenState *>();
    }
};

} // namespace

TEST_F(PeopleTest, AgeAndMetaLine)
{
    PersonItem p;
    p.dateOfBirth = QDate(1980, 6, 15);
    EXPECT_EQ(p.dobLabel(), QStringLiteral("June 15, 1980"));
    // The age changes on the birthday itself: 44 on June 14, 2025 and 45 a day later. May 30 has a
    // higher day number than 15 but an earlier month, so it still gives 44. A day before the birth
    // gives no age, and neither does a result of 130: 129 is the highest shown here.
    const struct {
        QDate today;
        std::optional<int> age;
    } cases[] = {
        {QDate(2025, 6, 14), 44},
        {QDate(2025, 6, 15), 45},
        {QDate(2025, 5, 30), 44},
        {QDate(1979, 1, 1), std::nullopt},
        {QDate(2110, 6, 15), std::nullopt},
        {QDate(2109, 6, 14), 128},
        {QDate(2109, 6, 15), 129},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.age(c.today), c.age) << c.today.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(p.metaLine(QDate(2025, 6, 15)), QStringLiteral("June 15, 1980 \u00b7 45 years old"));
    // Without a valid age the line keeps the date alone, with no separator; without a birth date
    // there is no line at all.
    EXPECT_EQ(p.metaLine(QDate(1970, 1, 1)), QStringLiteral("June 15, 1980"));
    EXPECT_EQ(PersonItem{}.metaLine(QDate(2025, 1, 1)), std::nullopt);
}

TEST_F(PeopleTest, BiographyCutAndShareLinks)
{
    // Exactly 300 characters is still short enough to be shown whole, with no ellipsis.
    const QString exact(300, QLatin1Char('a'));
    EXPECT_EQ(shownBiography(exact, false), exact);
    // 302 characters: a cut at 300 leaves 299 letters and one space, and that space is dropped
    // before the ellipsis is added. Passing true returns the text untouched, both spaces included.
    const QString longer = QString(299, QLatin1Char('b')) + QStringLiteral("  c");
    EXPECT_EQ(shownBiography(longer, false), QString(299, QLatin1Char('b')) + QStringLiteral("\u2026"));
    EXPECT_EQ(shownBiography(longer, true), longer);
    // A cut that would split a character (an emoji's two halves, a flag, a
    // letter and its accent) is made before that character.
    const QList<std::pair<QString, QString>> characters = {
        {QStringLiteral("\U0001F3AC"), QStringLiteral("surrogate pair")},
        {QStringLiteral("\U0001F1F3\U0001F1F1"), QStringLiteral("flag")},
        {QStringLiteral("e\u0301"), QStringLiteral("combining accent")},
    };
    // Each character starts at index 299 and takes two or four UTF-16 units, so a plain cut at 300
    // would keep only its first unit. The expected text therefore ends after the 299 letters.
    for (const auto &[character, name] : characters) {
        const QString text = QString(299, QLatin1Char('d')) + character + QStringLiteral(" and more after it");
        EXPECT_EQ(shownBiography(text, false), QString(299, QLatin1Char('d')) + QStringLiteral("\u2026")) << name.toStdString();
    }

    const QString site = service.origin();
    // The name must stay a single path segment, so a slash, question mark, hash or percent sign in
    // it is escaped; left raw, they would change how the link is parsed.
    EXPECT_EQ(pageShareLink(QStringLiteral("person"), QStringLiteral("Mara de Vries")), site + QStringLiteral("/person/Mara%20de%20Vries"));
    EXPECT_EQ(pageShareLink(QStringLiteral("studio"), QStringLiteral("A/B Films")), site + QStringLiteral("/studio/A%2FB%20Films"));
    EXPECT_EQ(pageShareLink(QStringLiteral("person"), QStringLiteral("50% a?b#c")), site + QStringLiteral("/person/50%25%20a%3Fb%23c"));
    // These names give no link: an empty one names no page, and dot segments are resolved away in
    // a URL path even if the dots are escaped.
    for (const char *none : {"", ".", ".."})
        EXPECT_FALSE(pageShareLink(QStringLiteral("person"), QString::fromLatin1(none))) << none;
    // The initial is the whole first character, so the accent stays with its letter when that is
    // made upper case.
    EXPECT_EQ(nameInitial(QStringLiteral("e\u0301mile")), QStringLiteral("E\u0301"));
    EXPECT_EQ(nameInitial(QString()), QStringLiteral("?"));
}

TEST_F(PeopleTest, AnswersOfEveryShape)
{
    // Unusable values inside a well-formed answer are dropped without an error: the unreadable
    // date, the blank biography and the list entry that is not an object. The roles come from the
    // caller, not from the answer.
    const PersonItem full = readPersonAnswer(QJsonDocument::fromJson(
        R"({"person": {"name": "N", "dob": "bad", "biography": "  "}, "knownFor": [{"content_id": 1, "title": "A"}, 3]})").object(), {"Actor"});
    EXPECT_EQ(full.name, QStringLiteral("N"));
    EXPECT_FALSE(full.dateOfBirth);
    EXPECT_FALSE(full.biography);
    EXPECT_EQ(full.knownFor.size(), 1);
    EXPECT_EQ(full.roles, QStringList{"Actor"});
    // An answer that is not an object at all reads as an empty person, whereas a wrong kind inside
    // an object throws, as the next loop checks.
    EXPECT_EQ(readPersonAnswer(QJsonValue(QJsonArray{1}), {}).name, QString());
    for (const char *bad : {R"({"person": []})", R"({"person": {"image": 1}})", R"({"knownFor": {}})"})
        EXPECT_THROW(readPersonAnswer(QJsonDocument::fromJson(bad).object(), {}), JsonTypeError) << bad;
    for (const char *bad : {R"({"studio": "x"})", R"({"studio": {"photo": false}})", R"({"titles": 4})"})
        EXPECT_THROW(readStudioAnswer(QJsonDocument::fromJson(bad).object()), JsonTypeError) << bad;
    EXPECT_EQ(readStudioAnswer(QJsonValue(7)).title, QString());
}

TEST_F(PeopleTest, PersonPageLoadsTheHeaderAndTitles)
{
    finish(AuthService::instance().restore());
    ShellWindow w(1100, 900, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    QQuickItem *page = openPerson(w.shell(), QString(), QStringLiteral("Mara"), 1, QString(), {QStringLiteral("Director")});
    ASSERT_TRUE(page);
    auto *ps = page->property("personState").value<PersonScreenState *>();
    ASSERT_TRUE(ps);
    // Until the answer arrives the page shows the name passed by the caller; after loading, the
    // fuller name from the service replaces it.
    EXPECT_EQ(ps->name(), QStringLiteral("Mara"));
    CollectionScreenState *list = listOf(page);
    // Header and list are separate state objects, so both are waited for before either is checked.
    ASSERT_TRUE(w.waitFor([&] { return ps->loaded() && list->visibleCount() == 6; }));
    EXPECT_EQ(ps->name(), QStringLiteral("Mara de Vries"));
    // Only the start is compared, because the age after the separator depends on the day the test
    // runs.
    EXPECT_TRUE(ps->metaLine().startsWith(QStringLiteral("June 15, 1980 \u00b7 ")));
    EXPECT_TRUE(ps->biographyCut());
    EXPECT_TRUE(ps->biography().endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(list->title(), QStringLiteral("Known For"));
    EXPECT_EQ(list->countText(), QStringLiteral("6 titles"));
    shot(w, "person-page");
    ASSERT_TRUE(w.click(QStringLiteral("personReadMore")));
    EXPECT_TRUE(ps->expanded());
    EXPECT_FALSE(ps->biography().endsWith(QStringLiteral("\u2026")));
}

TEST_F(PeopleTest, WrongKindsKeepTheCallersNameAndNonObjectsShowAQuestionMark)
{
    finish(AuthService::instance().restore());
    ShellWindow w(1000, 800, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    QQuickItem *page = openPerson(w.shell(), QString(), QStringLiteral("Caller Name"), 2);
    ASSERT_TRUE(page);
    auto *ps = page->property("personState").value<PersonScreenState *>();
    CollectionScreenState *list = listOf(page);
    // The failure is reported by the list's state, while the name stays in the person state and is
    // still the caller's.
    ASSERT_TRUE(w.waitFor([&] { return list->failed(); }));
    EXPECT_EQ(ps->name(), QStringLiteral("Caller Name"));
    EXPECT_EQ(list->messageTitle(), QStringLiteral("Couldn't load this page."));
    // The first page is popped and the window left to go idle before the next one opens, so the
    // two cases don't overlap.
    nav::pop(nav::nearestNavigator(w.shell()));
    ASSERT_TRUE(w.idle());

    QQuickItem *odd = openPerson(w.shell(), QString(), QStringLiteral("Caller"), 3);
    ASSERT_TRUE(odd);
    auto *os = odd->property("personState").value<PersonScreenState *>();
    // This answer counts as loaded, not failed, and it replaces the caller's name: the initial
    // would otherwise be "C". With no name there is also nothing to build a share link from.
    ASSERT_TRUE(w.waitFor([&] { return os->loaded(); }));
    EXPECT_EQ(os->initial(), QStringLiteral("?"));
    EXPECT_FALSE(os->canShare());
}

TEST_F(PeopleTest, StudioWithAndWithoutLogo)
{
    finish(AuthService::instance().restore());
    ShellWindow w(1000, 800, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    QQuickItem *page = openStudio(w.shell(), QString(), QStringLiteral("Harbour"), 1);
    ASSERT_TRUE(page);
    auto *ss = page->property("studioState").value<StudioScreenState *>();
    ASSERT_TRUE(w.waitFor([&] { return ss->loaded() && listOf(page)->visibleCount() == 7; }));
    EXPECT_EQ(ss->title(), QStringLiteral("Harbour Pictures"));
    // Loaded state alone doesn't prove that the logo is on screen, so the visible item is waited
    // for separately.
    ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("studioLogoCard")) != nullptr; }));
    shot(w, "studio-with-logo");
    nav::pop(nav::nearestNavigator(w.shell()));
    ASSERT_TRUE(w.idle());

    // Both ids must end with the name in place of a logo. The caller passes "A/B", so seeing "A/B
    // Films" proves that the text comes from the answer.
    for (qint64 id : {2, 3}) {
        QQuickItem *plain = openStudio(w.shell(), QString(), QStringLiteral("A/B"), id);
        ASSERT_TRUE(plain);
        auto *ps = plain->property("studioState").value<StudioScreenState *>();
        ASSERT_TRUE(w.waitFor([&] { return ps->loaded(); }));
        ASSERT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("studioLogoName")) != nullptr; })) << id;
        EXPECT_EQ(w.visibleItem(QStringLiteral("studioLogoName"))->property("text").toString(), QStringLiteral("A/B Films"));
        if (id == 2)
            shot(w, "studio-without-logo");
        // Lookups go by item name across the window, so a page left open could satisfy the next
        // round's search for studioLogoName.
        nav::pop(nav::nearestNavigator(w.shell()));
        ASSERT_TRUE(w.idle());
    }
}
