// A rail's heading opens its see-all listing with the rail's cards flying
// into their cells, in the real shell under Xvfb against the test service;
// with reduced motion the listing opens plainly.
#include "home_test_support.h"
#include "../shell/shell_test_support.h"

#include "app_image_cache.h"
#include "app_motion.h"
#include "card_flight.h"
#include "rail_expand_screen_state.h"
#include "stack_navigation.h"

#include <QtTest/QTest>

#include <cstdio>

namespace {

class CardFlightSeeAllTest : public qvtest::HomeFixture {
protected:
    std::unique_ptr<qvtest::ShellWindow> openHome()
    {
        finish(qv::AuthService::instance().restore()); // signed out: the guest feed
        auto w = std::make_unique<qvtest::ShellWindow>(
            1280, 900, [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
        return w;
    }
    // The Latest section, loaded, with its rail in the window and its posters in.
    static qv::HomeTypeSlicedSection *latestInView(qvtest::ShellWindow &w)
    {
        QQuickItem *screen = w.find(QStringLiteral("homeScreen"));
        auto *state = screen ? screen->property("homeState").value<qv::HomeScreenState *>() : nullptr;
        if (!state || !w.waitFor([&] { return state->phase() == u"loaded"; }))
            return nullptr;
        auto *latest = qobject_cast<qv::HomeTypeSlicedSection *>(state->section(QStringLiteral("row-latest")));
        if (!latest || !w.waitFor([&] { return !latest->titleList().isEmpty(); }))
            return nullptr;
        QQuickItem *feedList = w.find(QStringLiteral("homeFeed"));
        if (!feedList)
            return nullptr;
        // Sections above may still change height as they fill: bring the
        // heading back near the top whenever it has moved.
        auto headingNearTop = [&] {
            QQuickItem *heading = latestHeading(w);
            if (!heading)
                return false;
            const qreal off = heading->mapToScene(QPointF(0, 0)).y() - 120;
            if (std::abs(off) < 1)
                return true;
            const qreal before = feedList->property("contentY").toDouble();
            feedList->setProperty("contentY", before + off);
            // At the end of the feed it can go no further.
            return std::abs(feedList->property("contentY").toDouble() - before) < 1;
        };
        const bool postersIn = w.waitFor([&] {
            if (!headingNearTop())
                return false;
            const auto spots = qv::flightSpots(screen, QStringLiteral("expand/latest/"), true);
            if (spots.size() < 4)
                return false;
            for (const qv::FlightSpot &spot : spots) {
                QQuickItem *picture = spot.box->findChild<QQuickItem *>(QStringLiteral("cardPicture"));
                if (!picture || !picture->property("loaded").toBool())
                    return false;
            }
            return true;
        });
        return postersIn ? latest : nullptr;
    }
    static QQuickItem *latestHeading(qvtest::ShellWindow &w)
    {
        for (QQuickItem *text : w.findAll(QStringLiteral("railHeadingText")))
            if (text->isVisible() && text->property("text").toString() == u"Latest")
                return text;
        return nullptr;
    }
    static void tap(qvtest::ShellWindow &w, QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
    }
    static QRectF rectOf(QQuickItem *copy, const char *name) { return copy->property(name).toRectF(); }
    // The copies as they are made, with what they were given: on a loaded
    // machine a whole flight can pass between two looks of the test.
    struct CaughtFlight {
        QPointer<QQuickItem> item;
        QString tag;
        QRectF from;
        QRectF to;
        QUrl source;
        int decodeWidth = 0;
        bool sourceHidden = false;
        int duration = 0;
        // Where the copy's origin lay as the copy was made: the page it leaves
        // may have moved on by the time a loaded machine looks.
        QRectF sourceRect;
    };
    struct FlightCatcher {
        QList<CaughtFlight> flights;
        QMetaObject::Connection watch;
        QMetaObject::Connection follow;
        explicit FlightCatcher(QQuickWindow &window, const QHash<QString, qv::FlightSpot> &sources)
        {
            QQuickItem *root = window.contentItem();
            // The landing follows the page while it lays out: keep its last place.
            follow = QObject::connect(&window, &QQuickWindow::afterAnimating, root, [this] {
                for (CaughtFlight &f : flights)
                    if (f.item)
                        f.to = rectOf(f.item, "to");
            });
            watch = QObject::connect(root, &QQuickItem::childrenChanged, root, [this, root, sources] {
                for (QQuickItem *child : root->childItems()) {
                    if (child->objectName() != u"cardFlight" || known(child))
                        continue;
                    const QString tag = child->property("flightTag").toString();
                    const qv::FlightSpot origin = sources.value(tag);
                    flights.append({child, tag, rectOf(child, "from"), rectOf(child, "to"), child->property("source").toUrl(),
                                    child->property("decodeWidth").toInt(), false,
                                    child->property("duration").toInt(),
                                    origin.box ? origin.sceneRect() : QRectF()});
                    const qsizetype index = flights.size() - 1;
                    // The origin hides as its copy starts, once the copy is in place.
                    QTimer::singleShot(0, root, [this, index, box = sources.value(tag).box] {
                        flights[index].sourceHidden = box && box->opacity() == 0.0;
                    });
                }
            });
        }
        ~FlightCatcher()
        {
            QObject::disconnect(watch);
            QObject::disconnect(follow);
        }
        bool known(QQuickItem *item) const
        {
            for (const CaughtFlight &f : flights)
                if (f.item == item)
                    return true;
            return false;
        }
    };
    // Waits for a frame a quarter of the way or more, saves it under `shot`
    // and checks that the copy lies on the straight line between its rectangles.
    static void checkMidFlight(qvtest::ShellWindow &w, QQuickItem *copy, const char *shot)
    {
        const QPointer<QQuickItem> watched = copy;
        ASSERT_TRUE(w.waitFor([&] {
            return !watched || !watched->property("flying").toBool() || copy->property("progress").toDouble() > 0.25;
        }));
        // A loaded machine may draw no frame mid-way: the landing is checked either way.
        if (!watched || !watched->property("flying").toBool())
            return;
        const QImage mid = w.window.grabWindow();
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        ASSERT_TRUE(mid.save(dir + QLatin1Char('/') + QString::fromLatin1(shot) + QStringLiteral(".png")));
        QQuickItem *copyItem = copy->findChild<QQuickItem *>(QStringLiteral("cardFlightCopy"));
        ASSERT_TRUE(copyItem);
        const double p = copy->property("progress").toDouble();
        const QRectF from = rectOf(copy, "from");
        const QRectF to = rectOf(copy, "to");
        EXPECT_NEAR(copyItem->x(), from.x() + (to.x() - from.x()) * p, 1.0);
        EXPECT_NEAR(copyItem->y(), from.y() + (to.y() - from.y()) * p, 1.0);
    }
};

bool cardFlightNear(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
        && std::abs(a.height() - b.height()) < 0.5;
}

} // namespace

TEST_F(CardFlightSeeAllTest, RailCardsFlyIntoTheirCellsAndReducedMotionOpensPlainly)
{
    auto w = openHome();
    ASSERT_TRUE(latestInView(*w));
    QQuickItem *home = w->find(QStringLiteral("homeScreen"));
    const QHash<QString, qv::FlightSpot> sources = qv::flightSpots(home, QStringLiteral("expand/latest/"), true);
    QHash<QString, QRectF> startRects;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        startRects.insert(it.key(), it.value().sceneRect());

    FlightCatcher catcher(w->window, sources);
    tap(*w, latestHeading(*w));
    // The flight starts once the listing's page is built, a frame or more
    // after the tap on a loaded machine.
    ASSERT_TRUE(w->waitFor([&] { return !catcher.flights.isEmpty(); }));
    w->settle(0);
    ASSERT_EQ(catcher.flights.size(), sources.size()) << "every rail card on screen flies";
    QQuickItem *page = w->visibleItem(QStringLiteral("railExpandScreen"));
    ASSERT_TRUE(page);
    for (const CaughtFlight &flight : catcher.flights) {
        const QString tag = flight.tag;
        ASSERT_TRUE(startRects.contains(tag)) << tag.toStdString();
        EXPECT_TRUE(cardFlightNear(flight.from, startRects.value(tag))) << tag.toStdString();
        // The copy asks for the very image the rail card shows.
        QQuickItem *picture = sources.value(tag).box->findChild<QQuickItem *>(QStringLiteral("cardPicture"));
        EXPECT_EQ(flight.source, picture->property("source").toUrl());
        EXPECT_EQ(flight.decodeWidth, picture->property("decodeWidth").toInt());
        EXPECT_TRUE(flight.sourceHidden) << "the rail's card is hidden while its copy flies";
    }
    const QList<QQuickItem *> copies = qv::flyingCopies(home);
    if (copies.isEmpty()) {
        // The machine was too slow to see the flight mid-way: its landing is
        // still checked below.
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("railExpandScreen")) != nullptr; }));
    } else {
        EXPECT_LT(page->opacity(), 1.0) << "the listing fades in";
    }

    // Mid-flight: each copy lies on the straight line between its rectangles.
    const CaughtFlight &first = catcher.flights.first();
    if (first.item)
        ASSERT_NO_FATAL_FAILURE(checkMidFlight(*w, first.item, "card-flight-see-all-mid"));

    // The copies land on the grid's cards (at a rail card's width), then go.
    auto *state = page->property("expandState").value<qv::RailExpandScreenState *>();
    ASSERT_TRUE(state);
    const QHash<QString, qv::FlightSpot> targets = qv::flightSpots(page, QStringLiteral("expand/latest/"), false);
    const QString firstTag = first.tag;
    ASSERT_TRUE(targets.contains(firstTag));
    if (first.item && first.item->property("flying").toBool())
        EXPECT_EQ(targets.value(firstTag).box->opacity(), 0.0) << "the landing card waits for its copy";
    const QRectF landing = first.item ? rectOf(first.item, "to") : first.to;
    EXPECT_TRUE(cardFlightNear(landing, targets.value(firstTag).sceneRect()));
    EXPECT_NEAR(targets.value(firstTag).sceneRect().width(), 153.6, 0.01);
    ASSERT_TRUE(w->waitFor([&] { return qv::flyingCopies(home).isEmpty(); }));
    EXPECT_EQ(targets.value(firstTag).box->opacity(), 1.0);
    EXPECT_EQ(sources.value(firstTag).box->opacity(), 1.0);
    ASSERT_TRUE(w->waitFor([&] { return !state->inFlight(); }));
    EXPECT_DOUBLE_EQ(page->opacity(), 1.0);

    // Reduced motion: back home, the same heading opens the listing plainly.
    qv::nav::pop(qv::nav::nearestNavigator(page));
    ASSERT_TRUE(w->idle());
    w->settle(200);
    qv::AppMotion::instance()->setReducedMotion(true);
    QQuickItem *heading = latestHeading(*w);
    ASSERT_TRUE(heading);
    tap(*w, heading);
    EXPECT_TRUE(qv::flyingCopies(home).isEmpty());
    QQuickItem *plain = nullptr;
    ASSERT_TRUE(w->waitFor([&] { return (plain = w->visibleItem(QStringLiteral("railExpandScreen"))) != nullptr; }));
    auto *plainState = plain->property("expandState").value<qv::RailExpandScreenState *>();
    EXPECT_FALSE(plainState->inFlight());
    EXPECT_EQ(plainState->heroScope(), QString());
    EXPECT_DOUBLE_EQ(plain->property("cardWidth").toDouble(), plain->property("cellWidth").toDouble());
}

// A card tapped while the listing comes in opens nothing; once it is in, the
// same tap opens the title page. Leaving the listing, its cards drop to a rail
// card's width at once and fly back onto the rail's cards on screen while the
// page fades out; a page pushed over the listing leaves its cards alone. With
// reduced motion the listing pops with the navigator's own transition.
TEST_F(CardFlightSeeAllTest, TapsWaitForTheEntranceAndTheCardsFlyBackOnLeaving)
{
    auto w = openHome();
    ASSERT_TRUE(latestInView(*w));
    QQuickItem *home = w->find(QStringLiteral("homeScreen"));
    QQuickItem *navigator = qv::nav::nearestNavigator(home);
    const int homeDepth = qv::nav::depth(navigator);
    const QString prefix = QStringLiteral("expand/latest/");

    QPointer<QQuickItem> page;
    qv::RailExpandScreenState *state = nullptr;
    QString cardTag;
    QQuickItem *cardBox = nullptr;
    // A loaded machine can finish the entrance before the test has found a
    // card to tap: leave and open the listing again until a tap lands during it.
    // On a machine loaded far beyond its cores even that can fail every time;
    // then only the tap during the entrance goes unchecked, and says so.
    constexpr int kSeeAllEntranceTries = 5;
    for (int attempt = 0; attempt < kSeeAllEntranceTries; ++attempt) {
        tap(*w, latestHeading(*w));
        ASSERT_TRUE(w->waitFor([&] { return (page = w->visibleItem(QStringLiteral("railExpandScreen"))) != nullptr; }));
        state = page->property("expandState").value<qv::RailExpandScreenState *>();
        ASSERT_TRUE(state);
        const QHash<QString, qv::FlightSpot> landings = qv::flightSpots(page, prefix, false);
        ASSERT_FALSE(landings.isEmpty());
        // The first card of the grid (at the top left).
        cardTag.clear();
        for (auto it = landings.cbegin(); it != landings.cend(); ++it) {
            const QRectF r = it.value().sceneRect();
            const QRectF best = cardTag.isEmpty() ? QRectF() : landings.value(cardTag).sceneRect();
            if (cardTag.isEmpty() || r.y() < best.y() - 1 || (std::abs(r.y() - best.y()) <= 1 && r.x() < best.x()))
                cardTag = it.key();
        }
        cardBox = landings.value(cardTag).box;
        if (navigator->property("busy").toBool())
            break;
        cardBox = nullptr;
        if (attempt == kSeeAllEntranceTries - 1)
            break; // the listing stays open for the rest of the test
        qv::nav::pop(navigator);
        ASSERT_TRUE(w->waitFor([&] {
            return qv::nav::depth(navigator) == homeDepth && !navigator->property("busy").toBool()
                && qv::flyingCopies(home).isEmpty();
        }));
        ASSERT_TRUE(w->idle());
    }
    if (cardBox) {
        tap(*w, cardBox);
        ASSERT_TRUE(w->idle());
        EXPECT_EQ(qv::nav::depth(navigator), homeDepth + 1) << "a tap during the entrance opens nothing";
        EXPECT_FALSE(w->visibleItem(QStringLiteral("contentDetailScreen")));
    } else {
        std::fprintf(stderr, "no tap landed while the listing was coming in (%d tries): that check is left out\n",
                     kSeeAllEntranceTries);
    }

    ASSERT_TRUE(w->waitFor([&] { return !state->inFlight() && qv::flyingCopies(home).isEmpty(); }));
    ASSERT_TRUE(w->waitFor([&] {
        return page->property("shownCardWidth").toDouble() == page->property("cellWidth").toDouble();
    }));
    // The fetched page of the rail's type lands after the entrance (and the cards are made anew).
    ASSERT_TRUE(w->waitFor([&] { return state->totalCount() >= 0; }));
    EXPECT_GT(state->totalCount(), 0);
    EXPECT_EQ(state->countText(), QStringLiteral("%1 titles").arg(state->totalCount()));
    QQuickItem *card = qv::flightSpots(page, cardTag, false).value(cardTag).box;
    ASSERT_TRUE(card);
    tap(*w, card);
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(QStringLiteral("contentDetailScreen")) != nullptr; }));
    ASSERT_TRUE(w->idle());
    EXPECT_FALSE(state->closing()) << "covered, not leaving";
    EXPECT_DOUBLE_EQ(page->property("shownCardWidth").toDouble(), page->property("cellWidth").toDouble());
    EXPECT_TRUE(qv::flyingCopies(home).isEmpty());
    qv::nav::pop(navigator);
    ASSERT_TRUE(w->idle());
    ASSERT_TRUE(w->waitFor([&] { return page->isVisible(); }));
    EXPECT_TRUE(qv::flyingCopies(home).isEmpty()) << "nothing flies when the title page goes";

    // Leaving the listing with its Back button.
    QHash<QString, QRectF> railRects;
    const QHash<QString, qv::FlightSpot> railSpots = qv::flightSpots(home, prefix, false);
    for (auto it = railSpots.cbegin(); it != railSpots.cend(); ++it)
        railRects.insert(it.key(), it.value().sceneRect());
    QQuickItem *back = nullptr;
    for (QQuickItem *b : w->findAll(QStringLiteral("backButton")))
        if (b->isVisible() && page->isAncestorOf(b))
            back = b;
    ASSERT_TRUE(back);
    const QHash<QString, qv::FlightSpot> leaving = qv::flightSpots(page, prefix, false);
    FlightCatcher backCatcher(w->window, leaving);
    tap(*w, back);
    EXPECT_DOUBLE_EQ(page->property("shownCardWidth").toDouble(), 153.6) << "the cards drop at once";
    // The copies are caught as they are made: the tap's own event processing
    // can run a whole flight on a loaded machine.
    ASSERT_GE(backCatcher.flights.size(), 4) << "the cards on screen fly back";
    for (const CaughtFlight &flight : backCatcher.flights) {
        const QString tag = flight.tag;
        ASSERT_TRUE(leaving.contains(tag) && railSpots.contains(tag)) << tag.toStdString();
        EXPECT_TRUE(cardFlightNear(flight.from, flight.sourceRect)) << tag.toStdString();
        EXPECT_NEAR(flight.from.width(), 153.6, 0.01);
        EXPECT_TRUE(cardFlightNear(flight.to, railRects.value(tag))) << tag.toStdString();
        EXPECT_EQ(flight.duration, 300);
        // The copy draws the rail's card it lands on.
        QQuickItem *railPicture = railSpots.value(tag).box->findChild<QQuickItem *>(QStringLiteral("cardPicture"));
        EXPECT_EQ(flight.source, railPicture->property("source").toUrl());
        if (flight.item && flight.item->property("flying").toBool())
            EXPECT_EQ(railSpots.value(tag).box->opacity(), 0.0) << "the rail's card waits for its copy";
    }
    const CaughtFlight &first = backCatcher.flights.first();
    const QString firstTag = first.tag;
    const bool seenFlying = first.item && first.item->property("flying").toBool();
    if (seenFlying) {
        ASSERT_NO_FATAL_FAILURE(checkMidFlight(*w, first.item, "card-flight-see-all-back-mid"));
        if (page)
            EXPECT_LT(page->opacity(), 1.0) << "the listing fades out";
    }
    ASSERT_TRUE(w->waitFor([&] { return qv::flyingCopies(home).isEmpty() && !page; }));
    EXPECT_EQ(railSpots.value(firstTag).box->opacity(), 1.0);
    EXPECT_EQ(qv::nav::depth(navigator), homeDepth);

    // Reduced motion while the listing is open: it pops with the navigator's own transition.
    QObject *route = navigator->findChild<QObject *>(QStringLiteral("qvFlightRoute"));
    ASSERT_TRUE(route);
    const QVariant plainExit = navigator->property("popExit");
    ASSERT_TRUE(w->idle());
    tap(*w, latestHeading(*w));
    ASSERT_TRUE(w->waitFor([&] { return (page = w->visibleItem(QStringLiteral("railExpandScreen"))) != nullptr; }));
    ASSERT_TRUE(w->idle());
    EXPECT_EQ(navigator->property("popExit"), route->property("leave"));
    qv::AppMotion::instance()->setReducedMotion(true);
    EXPECT_EQ(navigator->property("popExit"), plainExit);
    qv::nav::pop(navigator);
    EXPECT_TRUE(qv::flyingCopies(home).isEmpty());
    EXPECT_DOUBLE_EQ(page->opacity(), 1.0);
    ASSERT_TRUE(w->idle());
    qv::AppMotion::instance()->setReducedMotion(false);
}
