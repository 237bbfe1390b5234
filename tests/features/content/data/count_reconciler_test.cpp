// The count reconciler: local changes move the counts at once, a settled
// change asks for a reload, and a reload's answer takes off only what it
// already holds; older reloads are dropped and counts never go below 0.
#include "count_reconciler.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

InteractionChange change(Interaction kind, qint64 id, bool active, bool settled = false, bool rollback = false)
{
    return {kind, id, active, settled, rollback};
}

} // namespace

TEST(CountReconciler, UnsettledChangesMoveTheCountsAndSettledOnesAskForAReload)
{
    CountReconciler r;
    struct Step {
        const char *name;
        std::optional<InteractionChange> change;
        bool reload;
        qint64 watched;
        qint64 watchlist;
        qint64 newly;
    } steps[] = {
        {"mark watched", change(Interaction::watched, 7, true), false, 1, 0, 1},
        {"its watchlist removal", change(Interaction::watchlist, 7, false), false, 1, -1, 1},
        {"the write settles", change(Interaction::watched, 7, true, true), true, 1, -1, 1},
        {"another title", change(Interaction::watched, 8, true), false, 2, -1, 2},
        {"its write fails: rolled back", change(Interaction::watched, 8, false, false, true), false, 1, -1, 1},
        {"the watchlist again", change(Interaction::watchlist, 7, true), false, 1, 0, 1},
        {"wholesale", std::nullopt, true, 1, 0, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(r.observe(s.change), s.reload);
        EXPECT_EQ(r.delta(Interaction::watched), s.watched);
        EXPECT_EQ(r.delta(Interaction::watchlist), s.watchlist);
        EXPECT_EQ(r.newlyWatched(), s.newly);
    }
    EXPECT_EQ(r.delta(Interaction::liked), 0);
}

TEST(CountReconciler, AReloadTakesOffWhatItsAnswerHoldsAndKeepsLaterChanges)
{
    CountReconciler r;
    r.observe(change(Interaction::watched, 1, true));
    r.observe(change(Interaction::liked, 1, true));
    r.observe(change(Interaction::watchlist, 2, true));
    // The watchlist write is still in flight: its whole delta stays.
    const auto snap = r.begin({{Interaction::watchlist, 1}, {Interaction::liked, 0}});
    EXPECT_EQ(snap.deltas, (std::map<Interaction, qint64>{{Interaction::watched, 1}, {Interaction::liked, 1}}));
    // Marked while the read is out.
    r.observe(change(Interaction::watched, 3, true));
    EXPECT_EQ(r.count(Interaction::watched, 10), 12);
    EXPECT_EQ(r.thisYear(4), 6);
    ASSERT_TRUE(r.settle(snap));
    EXPECT_EQ(r.delta(Interaction::watched), 1);
    EXPECT_EQ(r.delta(Interaction::liked), 0);
    EXPECT_EQ(r.delta(Interaction::watchlist), 1);
    EXPECT_EQ(r.newlyWatched(), 1); // title 3 only
    const auto again = r.begin({});
    ASSERT_TRUE(r.settle(again));
    EXPECT_TRUE(r.isEmpty());
}

TEST(CountReconciler, OnlyTheNewestReloadApplies)
{
    CountReconciler r;
    r.observe(change(Interaction::watched, 1, true));
    const auto first = r.begin({});
    const auto second = r.begin({});
    EXPECT_LT(first.request, second.request);
    EXPECT_FALSE(r.settle(first));
    EXPECT_EQ(r.delta(Interaction::watched), 1);
    EXPECT_TRUE(r.settle(second));
    EXPECT_EQ(r.delta(Interaction::watched), 0);
    // A reset (another account) drops the reads begun before it.
    r.observe(change(Interaction::liked, 4, true));
    const auto before = r.begin({});
    r.reset();
    EXPECT_TRUE(r.isEmpty());
    r.observe(change(Interaction::liked, 5, true));
    EXPECT_FALSE(r.settle(before));
    EXPECT_EQ(r.delta(Interaction::liked), 1);
}

TEST(CountReconciler, ShownCountsStayAtOrAbove0AndDoNotOverflow)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 base;
        qint64 delta;
        qint64 shown;
    } cases[] = {
        {0, -1, 0}, {3, -5, 0}, {3, 2, 5}, {2147483647, 1, 2147483648LL}, {max, 1, max}, {-4, 1, 0}, {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " + " << c.delta);
        EXPECT_EQ(CountReconciler::shown(c.base, c.delta), c.shown);
    }
    // An unmarked counted title: the service's count of 0 never shows -1.
    CountReconciler r;
    r.observe(change(Interaction::liked, 9, false));
    EXPECT_EQ(r.delta(Interaction::liked), -1);
    EXPECT_EQ(r.count(Interaction::liked, 0), 0);
}
