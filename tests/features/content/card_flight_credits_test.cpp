// A credited person's portrait on the title page flies into the person page
// it opens (its rounded square turning into the page's circle), in the real
// shell under Xvfb against the test service; with reduced motion the person
// page is pushed plainly.
#include "../auth/auth_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "app_motion.h"
#include "card_flight.h"
#include "content_detail.h"
#include "content_detail_screen_state.h"
#include "person_page.h"
#include "search_routes.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

namespace {

// Runs one story against a single title record: out to the person page, back again, then once more
// with reduced motion. SetUp scripts the session and the record before any page opens, so the
// credits can load their portraits from the test service. The test measures the portrait's spot
// first, taps the card, and compares the flying copy with both ends while it moves and after it
// lands. The outward measurements are kept, because the return flight must end where the first one
// began.
class CardFlightCreditsTest : public qvtest::ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // Needs the service already running, since its origin is only known after the base SetUp.
        // The portrait addresses below are built on the same origin. TearDown removes the variable
        // again so that it does not reach later tests in the process.
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/auth/get-session"),
                       qvtest::ScriptedResponse::json(200, QByteArray("null")).withTimes(-1));
        finish(qv::AuthService::instance().refresh());
        qvtest::installSearchRoutes(service); // the person page's answers
        // A title whose credited people have portraits on the image host.
        const QString images = service.origin() + QStringLiteral("/d/400/people/");
        const auto credit = [&](int id, const char *name, const char *role, const char *picture) {
            return QJsonObject{{QStringLiteral("person_id"), id}, {QStringLiteral("name"), QString::fromLatin1(name)},
                               {QStringLiteral("role"), QString::fromLatin1(role)},
                               {QStringLiteral("photo"), images + QString::fromLatin1(picture)}};
        };
        // One director and two actors on purpose: the flight test counts the spots under the
        // directors' scope and expects exactly one, while the actors' grid serves the reduced
        // motion part.
        const QJsonObject record{{QStringLiteral("content_id"), 101},
                                 {QStringLiteral("title"), QStringLiteral("The Lantern Keeper")},
                                 {QStringLiteral("content_type"), QStringLiteral("MOVIE")},
                                 {QStringLiteral("cast"), QJsonArray{credit(1101, "Ada Marsh", "director", "ada.jpg"),
                                                                     credit(4001, "Bruno Okafor", "actor", "bruno.jpg"),
                                                                     credit(4002, "Chiara Lindqvist", "actor", "chiara.jpg")}}};
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/content/101"),
                       qvtest::ScriptedResponse::json(200, record).withTimes(-1));
    }
    void TearDown() override
    {
        qunsetenv("QUORVANE_CDN");
        ServiceFixture::TearDown();
    }
    // The first card of a credits grid ("directorsGrid", "actorsGrid") once its portrait is in.
    static QQuickItem *loadedCard(qvtest::ShellWindow &w, const char *grid)
    {
        // Polled afresh each round, because the grid, the card and its image may appear at
        // different times. Status 1 is Image.Ready, and the width check also waits for layout to
        // give the picture a size. The result is null when the last round found no grid or no
        // card, so callers assert on it.
        QQuickItem *card = nullptr;
        w.waitFor([&] {
            QQuickItem *g = w.visibleItem(QString::fromLatin1(grid));
            card = g ? creditsFirstCard(g) : nullptr;
            QQuickItem *portrait = card ? card->findChild<QQuickItem *>(QStringLiteral("personCardPortrait")) : nullptr;
            QQuickItem *image = portrait ? portrait->findChild<QQuickItem *>(QStringLiteral("personCardImage")) : nullptr;
            return image && image->property("status").toInt() == 1 && image->width() > 0;
        });
        // Scroll the page so the card is in the window.
        for (QQuickItem *i = card; i; i = i->parentItem()) {
            // Takes the nearest ancestor that can scroll vertically; a sideways list is passed
            // over because moving its contentY would not scroll the page. The sum places the
            // card's top 300 below the window's top: with contentY 0 and the card at 1700,
            // contentY becomes 1400 and the card lands at 300.
            if (i->inherits("QQuickFlickable") && !i->property("contentY").isNull()
                && i->property("flickableDirection").toInt() != 1 /* horizontal */) {
                const double y = card ? card->mapToScene(QPointF(0, 0)).y() : 0;
                i->setProperty("contentY", i->property("contentY").toDouble() + y - 300);
                w.settle(300);
                break;
            }
        }
        return card;
    }
    // Searches depth first, testing an item before its children. It follows childItems, the visual
    // tree, because delegates made by a view need not be QObject children of the grid, and
    // findChild would then miss them.
    static QQuickItem *creditsFirstCard(QQuickItem *item)
    {
        if (item->objectName() == u"personCard")
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = creditsFirstCard(child))
                return found;
        return nullptr;
    }
    static void tap(qvtest::ShellWindow &w, QQuickItem *item)
    {
        // Half the width serves for the vertical offset too, so a card 120 wide is hit 60 below
        // its top however tall it is.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->width() / 2));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
    }
};

bool creditsFlightNear(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
        && std::abs(a.height() - b.height()) < 0.5;
}

} // namespace

TEST_F(CardFlightCreditsTest, PortraitFliesIntoThePersonPageAndReducedMotionPushesPlainly)
{
    qvtest::ShellWindow w(1280, 1500, [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
    QQuickItem *detail = qv::openContentDetail(w.rootNavigator(), 101, {});
    ASSERT_TRUE(detail);
    ASSERT_TRUE(w.idle());
    w.settle(800); // the page's sections settle
    QQuickItem *director = loadedCard(w, "directorsGrid");
    ASSERT_TRUE(director);
    const QString scope = QStringLiteral("credits/101/directors");
    // Measured after loadedCard has scrolled the page and before the tap, because scrolling would
    // move the spot and the flight hides it. The trailing slash closes the scope, giving
    // "person/credits/101/directors/".
    const QHash<QString, qv::FlightSpot> sources = qv::flightSpots(detail, QStringLiteral("person/%1/").arg(scope), true);
    ASSERT_EQ(sources.size(), 1) << "one director with a portrait";
    const QString tag = sources.cbegin().key();
    const qv::FlightSpot source = sources.cbegin().value();
    // Stored as a plain rectangle, so it still holds the resting position when the return flight
    // is checked against it. Nothing may scroll the credits in between.
    const QRectF start = source.sceneRect();

    tap(w, director);
    // The flight starts once the person page is built, a frame or more after
    // the tap on a loaded machine.
    ASSERT_TRUE(w.waitFor([&] { return !qv::flyingCopies(detail).isEmpty(); }));
    const QList<QQuickItem *> copies = qv::flyingCopies(detail);
    ASSERT_EQ(copies.size(), 1);
    QQuickItem *copy = copies.first();
    EXPECT_EQ(copy->property("flightTag").toString(), tag);
    EXPECT_TRUE(creditsFlightNear(copy->property("from").toRectF(), start));
    EXPECT_EQ(copy->property("source").toUrl(), source.source) << "the portrait the credits show";
    EXPECT_DOUBLE_EQ(copy->property("fromRadius").toDouble(), 24);
    // The landing portrait is 96 across, so a radius of 48 is half its side and makes a full
    // circle.
    EXPECT_DOUBLE_EQ(copy->property("toRadius").toDouble(), 48);
    // The card's own portrait is hidden while the copy flies, as is the landing one below;
    // otherwise the same picture would show twice.
    EXPECT_EQ(source.box->opacity(), 0.0);
    QQuickItem *person = w.visibleItem(QStringLiteral("personScreen"));
    ASSERT_TRUE(person);
    auto *ps = person->property("personState").value<qv::PersonScreenState *>();
    ASSERT_TRUE(ps);
    // The scope handed to the person page, joined with the person's id, must rebuild the very tag
    // found in the credits. That shared tag pairs the two ends.
    EXPECT_EQ(ps->heroScope(), scope);
    EXPECT_EQ(qv::personHeroTag(scope, ps->personId()), tag);
    const QHash<QString, qv::FlightSpot> targets = qv::flightSpots(person, tag, false);
    ASSERT_EQ(targets.size(), 1);
    QQuickItem *landing = targets.value(tag).box;
    EXPECT_EQ(landing->objectName(), QStringLiteral("personPortrait"));
    EXPECT_EQ(landing->opacity(), 0.0);

    // Mid-flight the corner radius lies between the two.
    const QPointer<QQuickItem> watched = copy;
    // Also stops when the copy is gone, so a flight that ended unseen fails the next assertion
    // instead of reading a dead item.
    ASSERT_TRUE(w.waitFor([&] { return !watched || copy->property("progress").toDouble() > 0.3; }));
    ASSERT_TRUE(watched);
    const QImage mid = w.window.grabWindow();
    const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
    // QImage::save does not create directories.
    QDir().mkpath(dir);
    ASSERT_TRUE(mid.save(dir + QStringLiteral("/card-flight-credits-mid.png")));
    QQuickItem *copyItem = copy->findChild<QQuickItem *>(QStringLiteral("cardFlightCopy"));
    ASSERT_TRUE(copyItem);
    // Progress and radius are read with no event loop turn between them, so they belong to the
    // same moment. At progress 0.5 the radius should be 24 + 12 = 36.
    const double p = copy->property("progress").toDouble();
    QQuickItem *copyPicture = copyItem->findChild<QQuickItem *>(QStringLiteral("cardFlightPicture"));
    ASSERT_TRUE(copyPicture);
    EXPECT_EQ(copyPicture->property("status").toInt(), 1) << "the copy shows the decoded portrait";
    EXPECT_NEAR(copyItem->property("radius").toDouble(), 24 + 24 * p, 0.5);
    QRectF end;
    ASSERT_TRUE(w.waitFor([&] {
        // Reread on every poll while the copy lives, leaving the last target it had before it was
        // destroyed.
        if (watched)
            end = copy->property("to").toRectF();
        return !watched;
    }));
    EXPECT_TRUE(creditsFlightNear(end, landing->mapRectToScene(QRectF(0, 0, 96, 96))));
    EXPECT_EQ(landing->opacity(), 1.0);
    EXPECT_EQ(source.box->opacity(), 1.0);

    // Back: the page fades out while the portrait flies back into the credits.
    ASSERT_TRUE(w.idle());
    QQuickItem *back = nullptr;
    // The search covers the whole window, so a button counts only if it is visible and sits inside
    // the person page.
    for (QQuickItem *b : w.findAll(QStringLiteral("backButton")))
        if (b->isVisible() && person->isAncestorOf(b))
            back = b;
    ASSERT_TRUE(back);
    // Taken before the click, while the portrait is still at rest on the open page.
    const QRectF portraitRect = landing->mapRectToScene(QRectF(0, 0, 96, 96));
    const QPointF backCentre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, backCentre.toPoint());
    // No wait here: the person page already exists, so the return flight must have begun by the
    // time the click has been handled.
    const QList<QQuickItem *> returning = qv::flyingCopies(detail);
    ASSERT_EQ(returning.size(), 1);
    QQuickItem *home = returning.first();
    EXPECT_EQ(home->property("flightTag").toString(), tag);
    EXPECT_TRUE(creditsFlightNear(home->property("from").toRectF(), portraitRect));
    EXPECT_TRUE(creditsFlightNear(home->property("to").toRectF(), start));
    EXPECT_DOUBLE_EQ(home->property("fromRadius").toDouble(), 48);
    EXPECT_DOUBLE_EQ(home->property("toRadius").toDouble(), 24);
    EXPECT_EQ(home->property("duration").toInt(), 300);
    EXPECT_EQ(home->property("source").toUrl(), source.source);
    EXPECT_EQ(source.box->opacity(), 0.0);
    ASSERT_TRUE(w.waitFor([&] { return qv::flyingCopies(detail).isEmpty(); }));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(source.box->opacity(), 1.0);
    EXPECT_FALSE(w.visibleItem(QStringLiteral("personScreen")));

    // Reduced motion: an actor opens the person page plainly.
    qv::AppMotion::instance()->setReducedMotion(true);
    QQuickItem *actor = loadedCard(w, "actorsGrid");
    ASSERT_TRUE(actor);
    tap(w, actor);
    // An empty list right after the tap could just mean that the page is not built yet. The checks
    // after the wait settle it: the page has no scope and offers no tagged spot to land on.
    EXPECT_TRUE(qv::flyingCopies(detail).isEmpty());
    QQuickItem *plain = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (plain = w.visibleItem(QStringLiteral("personScreen"))) != nullptr; }));
    auto *plainState = plain->property("personState").value<qv::PersonScreenState *>();
    EXPECT_EQ(plainState->heroScope(), QString());
    EXPECT_TRUE(qv::flightSpots(plain, QStringLiteral("person/"), false).isEmpty());
}
