#include "boxed.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

using qv::Boxed;
using qv::Shared;

namespace {
struct Card {
    QString title;
    int votes = 0;
    bool operator==(const Card &) const = default;
};
} // namespace

// Copies share one value until one of them changes it; the change stays
// with that copy.
TEST(Boxed, ACopyChangedAloneLeavesTheOthersAsTheyWere)
{
    Boxed<Card> first(Card{QStringLiteral("Dune"), 1});
    const Boxed<Card> second = first;
    Boxed<Card> third = first;
    EXPECT_EQ(&*second, &*std::as_const(first)) << "a copy shares the value";

    third->votes = 5;
    EXPECT_EQ(first->votes, 1);
    EXPECT_EQ(second->votes, 1);
    EXPECT_EQ(third->votes, 5);
    EXPECT_NE(&*std::as_const(third), &*second);

    // The last holder of a value changes it in place.
    const Card *before = &*std::as_const(third);
    (*third).title = QStringLiteral("Arrival");
    EXPECT_EQ(&*std::as_const(third), before);
    EXPECT_EQ(second->title, QStringLiteral("Dune"));
}

TEST(Boxed, EmptyValuesAndEquality)
{
    const Boxed<Card> none;
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(none);
    EXPECT_EQ(none.value_or(Card{QStringLiteral("fallback")}).title, QStringLiteral("fallback"));

    Boxed<Card> a(Card{QStringLiteral("Dune"), 1});
    const Boxed<Card> b(Card{QStringLiteral("Dune"), 1});
    EXPECT_EQ(a, b) << "equal values in separate boxes";
    EXPECT_NE(a, none);
    EXPECT_NE(a, Boxed<Card>(Card{QStringLiteral("Dune"), 2}));
    a = std::nullopt;
    EXPECT_EQ(a, none);

    const std::optional<Card> absent;
    EXPECT_FALSE(Boxed<Card>(absent).has_value());
    EXPECT_EQ(Boxed<Card>(std::optional<Card>(Card{QStringLiteral("Up")}))->title, QStringLiteral("Up"));
}

// A shared value always holds one: records given none share the default,
// and a change to one of them never reaches the default the others hold.
TEST(Shared, DefaultsShareOneValueThatAChangeLeavesAlone)
{
    Shared<Card> first;
    const Shared<Card> second;
    EXPECT_TRUE(first.isSharedWith(second));
    EXPECT_EQ(second->title, QString());

    first->title = QStringLiteral("Dune");
    EXPECT_FALSE(first.isSharedWith(second));
    EXPECT_EQ(second->title, QString());
    EXPECT_EQ(Shared<Card>()->title, QString()) << "the default stays as it was";

    // Copies share until one changes; equality is by value.
    const Shared<Card> copy = first;
    EXPECT_TRUE(copy.isSharedWith(first));
    EXPECT_EQ(copy, Shared<Card>(Card{QStringLiteral("Dune")}));
    Shared<Card> changed = copy;
    changed->votes = 3;
    EXPECT_EQ(copy->votes, 0);
    EXPECT_NE(changed, copy);
}
