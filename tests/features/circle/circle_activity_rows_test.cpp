// The activity feed's entries and rows as the feed's state builds them: day
// headings and the lines between groups, the marks and names of each verb,
// what stands at a row's right, the unfolded lines' labels and a stack's
// count. On a virtual clock at a fixed noon.
#include "../auth/auth_test_support.h"

#include "circle_activity_screen_state.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>

using namespace qv;
using namespace qvtest;

namespace {

// Builds items from JSON, groups them with groupActivity, and looks at the result either as a list
// of entries (shape) or as the map of a single row (rowOf).
class ActivityRows : public ::testing::Test {
protected:
    // Noon is set in local time, so in any time zone an hour or two back is still today and 30
    // hours back is yesterday at 06:00. Near midnight the same offsets would fall on other days.
    ActivityRows() { clock->setNow(QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime).toUTC()); }

    QString at(qint64 secondsAgo) const
    {
        // Counts back from the virtual clock and writes UTC, so the text ends in Z and does not
        // depend on the machine's zone: at(3600) is 11:00 local time.
        return Clock::instance().now().toUTC().addSecs(-secondsAgo).toString(Qt::ISODate);
    }
    // Goes through fromJson, so a test covers the parsing as well. An empty actorId leaves the
    // actor out altogether, and extra is merged last, so it would replace a key of the same name.
    ActivityItem item(const QString &id, const QString &verb, const QString &when, const QString &actorId = {},
                      const QJsonObject &extra = {}) const
    {
        QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("verb"), verb}, {QStringLiteral("at"), when}};
        if (!actorId.isEmpty())
            o.insert(QStringLiteral("actor"), QJsonObject{{QStringLiteral("id"), actorId},
                                                          {QStringLiteral("name"), QStringLiteral("Name ") + actorId},
                                                          {QStringLiteral("username"), actorId}});
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return ActivityItem::fromJson(o);
    }
    // Turns the entries into short texts that can be compared in one go: a heading becomes "#
    // Today", a group its key followed by " |" if it ends its day, or by " -" if a line to the
    // next group follows.
    static QStringList shape(const QList<ActivityEntry> &entries)
    {
        QStringList out;
        for (const ActivityEntry &e : entries)
            out << (e.heading ? u"# "_qs + *e.heading : e.group->key + (e.endsDay ? u" |"_qs : u" -"_qs));
        return out;
    }
    // The items must fall into exactly one group, that is, share what groupActivity groups by; the
    // row is made from the first group.
    QVariantMap rowOf(const QList<ActivityItem> &items) const
    {
        const QList<ActivityGroup> groups = groupActivity(items);
        EXPECT_EQ(groups.size(), 1);
        return state.groupRow(groups.first(), false);
    }

    // Declared before the state, so the virtual clock is in place while the state is built and
    // outlives it.
    ScopedVirtualClock clock;
    CircleActivityScreenState state;
};

// Makes an object to pass as item's extra. An empty poster leaves the key out, which is a
// different case from a poster whose address is refused.
QJsonObject content(qint64 id, const QString &title, const QString &poster = {})
{
    QJsonObject c{{QStringLiteral("content_id"), id}, {QStringLiteral("title"), title}};
    if (!poster.isEmpty())
        c.insert(QStringLiteral("poster"), poster);
    return QJsonObject{{QStringLiteral("content"), c}};
}

} // namespace

TEST_F(ActivityRows, TodayThenYesterdayWithLinesBetweenGroupsOfADay)
{
    const QList<ActivityItem> items{item(u"1"_qs, u"watched"_qs, at(3600), u"a"_qs),
                                    item(u"2"_qs, u"rated"_qs, at(7200), u"b"_qs),
                                    item(u"3"_qs, u"watched"_qs, at(30 * 3600), u"c"_qs),
                                    item(u"4"_qs, u"reviewed"_qs, at(31 * 3600), u"c"_qs)};
    // The keys join actor and verb, so c's two entries of yesterday, at 06:00 and 05:00, stay two
    // groups. The last group of each day carries the end mark: b-rated for today, c-reviewed for
    // yesterday.
    EXPECT_EQ(shape(activityEntries(groupActivity(items))),
              (QStringList{u"# Today"_qs, u"a-watched -"_qs, u"b-rated |"_qs, u"# Yesterday"_qs, u"c-watched -"_qs,
                           u"c-reviewed |"_qs}));
}

TEST_F(ActivityRows, AnUnparsableTimeStaysUnderTheHeadingBeforeItAndHasNoneAtTheTop)
{
    // groupActivity puts a time that does not parse last.
    const QList<ActivityItem> lateBad{item(u"1"_qs, u"watched"_qs, at(3600), u"a"_qs),
                                      item(u"2"_qs, u"rated"_qs, u"yesterday-ish"_qs, u"b"_qs)};
    // The bad time neither opens a heading nor ends the day: a-watched still has its line, and
    // b-rated closes Today.
    EXPECT_EQ(shape(activityEntries(groupActivity(lateBad))), (QStringList{u"# Today"_qs, u"a-watched -"_qs, u"b-rated |"_qs}));

    // On their own, unparsable groups stand at the top without a heading.
    ActivityGroup bad;
    // Put together by hand, since groupActivity would move such a group to the end and never leave
    // it at the top.
    bad.key = u"x-watched"_qs;
    bad.verb = u"watched"_qs;
    bad.items = {item(u"9"_qs, u"watched"_qs, u"not a time"_qs)};
    bad.latest = u"not a time"_qs;
    QList<ActivityGroup> groups{bad};
    groups.append(groupActivity({item(u"1"_qs, u"watched"_qs, at(3600), u"a"_qs)}));
    // The heading that follows closes the run without one, so x-watched gets the end mark though
    // it belongs to no day.
    EXPECT_EQ(shape(activityEntries(groups)), (QStringList{u"x-watched |"_qs, u"# Today"_qs, u"a-watched |"_qs}));
    EXPECT_TRUE(activityEntries({}).isEmpty());
}

TEST_F(ActivityRows, EachVerbHasItsMarkNameAndPhrase)
{
    // The last case, "binged", has no phrase of its own: the verb itself is shown, with the
    // sparkles mark. "upvotes" comes without a count here and reads as one.
    const struct {
        const char *verb;
        const char *mark;
        bool accent;
        const char *name;
        const char *phrase;
    } cases[] = {
        {"watched", "play", false, "a", "watched a title"},
        {"rated", "star", false, "a", "rated a title"},
        {"reviewed", "review", false, "a", "reviewed a title"},
        {"followed_you", "follow", true, "a", "started following you"},
        {"circle_joined", "people", true, "a", "joined your circle"},
        {"upvotes", "upvote", true, "Your review", "got 1 upvote"},
        {"binged", "sparkles", false, "a", "binged"},
    };
    for (const auto &c : cases) {
        const QVariantMap row = rowOf({item(u"1"_qs, QString::fromLatin1(c.verb), at(60), u"a"_qs)});
        SCOPED_TRACE(c.verb);
        EXPECT_EQ(row.value(u"mark"_qs).toString(), QLatin1String(c.mark));
        EXPECT_EQ(row.value(u"accent"_qs).toBool(), c.accent);
        // The actor has both a name, "Name a", and a username, "a"; the row shows the username.
        EXPECT_EQ(row.value(u"name"_qs).toString(), QLatin1String(c.name));
        EXPECT_EQ(row.value(u"phrase"_qs).toString(), QLatin1String(c.phrase));
        EXPECT_EQ(row.value(u"time"_qs).toString(), u"1m"_qs);
    }
    // Without an actor: "Someone", no profile; upvotes keep "Your review".
    const QVariantMap nobody = rowOf({item(u"1"_qs, u"watched"_qs, at(60))});
    EXPECT_EQ(nobody.value(u"name"_qs).toString(), u"Someone"_qs);
    EXPECT_FALSE(nobody.value(u"hasActor"_qs).toBool());
    EXPECT_FALSE(nobody.value(u"canOpenProfile"_qs).toBool());
    // With a count of 3 the phrase turns to the plural, against "got 1 upvote" above.
    const QVariantMap upvotes = rowOf({item(u"1"_qs, u"upvotes"_qs, at(60), {}, QJsonObject{{u"count"_qs, 3}})});
    EXPECT_EQ(upvotes.value(u"name"_qs).toString(), u"Your review"_qs);
    EXPECT_EQ(upvotes.value(u"phrase"_qs).toString(), u"got 3 upvotes"_qs);
    EXPECT_FALSE(upvotes.value(u"hasActor"_qs).toBool());
}

TEST_F(ActivityRows, WhatStandsAtTheRight)
{
    const QString poster = u"https://img.example/p.jpg"_qs;
    QJsonObject withPoster = content(5, u"Dune"_qs, poster);
    QJsonObject circle{{u"circle"_qs, QJsonObject{{u"id"_qs, 8}, {u"name"_qs, u"Film club"_qs}}}};
    QJsonObject followedBack{{u"followedBack"_qs, true}};
    // An empty trailing means that nothing stands at the right. A button needs one clear target: a
    // single join opens its circle, two joins offer none, and a follower without an actor cannot
    // be followed. For posters, one is shown as a picture and two as a stack.
    const struct {
        const char *name;
        QList<ActivityItem> items;
        const char *trailing;
    } cases[] = {
        {"follower", {item(u"1"_qs, u"followed_you"_qs, at(60), u"a"_qs)}, "follow"},
        {"follower followed back", {item(u"1"_qs, u"followed_you"_qs, at(60), u"a"_qs, followedBack)}, "friends"},
        {"follower without actor", {item(u"1"_qs, u"followed_you"_qs, at(60))}, ""},
        {"one join", {item(u"1"_qs, u"circle_joined"_qs, at(60), u"a"_qs, circle)}, "openCircle"},
        {"two joins", {item(u"1"_qs, u"circle_joined"_qs, at(60), u"a"_qs, circle),
                       item(u"2"_qs, u"circle_joined"_qs, at(90), u"a"_qs, circle)}, ""},
        {"one poster", {item(u"1"_qs, u"watched"_qs, at(60), u"a"_qs, withPoster)}, "poster"},
        {"two posters", {item(u"1"_qs, u"watched"_qs, at(60), u"a"_qs, withPoster),
                         item(u"2"_qs, u"watched"_qs, at(90), u"a"_qs, withPoster)}, "stack"},
        {"no poster", {item(u"1"_qs, u"rated"_qs, at(60), u"a"_qs, content(5, u"Dune"_qs))}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowOf(c.items).value(u"trailing"_qs).toString(), QLatin1String(c.trailing));
    }
    // Joins of several people: a count and lines naming each circle.
    QJsonObject unnamed{{u"circle"_qs, QJsonObject{{u"id"_qs, 9}, {u"name"_qs, u"  "_qs}}}};
    // All three joins carry the same actor, so the 3 in the phrase is the number of joins, not of
    // different actors.
    const QVariantMap joins = rowOf({item(u"1"_qs, u"circle_joined"_qs, at(60), u"a"_qs, circle),
                                     item(u"2"_qs, u"circle_joined"_qs, at(90), u"a"_qs, unnamed),
                                     item(u"3"_qs, u"circle_joined"_qs, at(120), u"a"_qs)});
    EXPECT_EQ(joins.value(u"phrase"_qs).toString(), u"3 people joined your circles"_qs);
    EXPECT_TRUE(joins.value(u"expandable"_qs).toBool());
    QStringList labels;
    for (const QVariant &l : joins.value(u"lines"_qs).toList())
        labels << l.toMap().value(u"label"_qs).toString();
    // A name of blanks only and a missing circle both fall back to "a circle", and the lines keep
    // the order of the items.
    EXPECT_EQ(labels, (QStringList{u"Film club"_qs, u"a circle"_qs, u"a circle"_qs}));
}

TEST_F(ActivityRows, AStackOfSixCountsSixAndOnlyWebPicturesLoad)
{
    QList<ActivityItem> items;
    const QStringList posters{u"https://img.example/1.jpg"_qs, u"http://img.example/2.jpg"_qs, u"/relative.jpg"_qs,
                              u"file:///etc/passwd"_qs, u"javascript:alert(1)"_qs, u"https://img.example/6.jpg"_qs};
    // Each item is a second older than the one before, and the row's posters are expected in this
    // same order.
    for (int i = 0; i < posters.size(); ++i)
        items << item(QString::number(i), u"watched"_qs, at(60 + i), u"a"_qs, content(10 + i, u"T"_qs, posters[i]));
    const QVariantMap row = rowOf(items);
    EXPECT_EQ(row.value(u"trailing"_qs).toString(), u"stack"_qs);
    EXPECT_EQ(row.value(u"posterCount"_qs).toInt(), 6);
    EXPECT_EQ(row.value(u"phrase"_qs).toString(), u"watched 6 titles"_qs);
    // Refused addresses become empty strings and are not dropped, so the list keeps six places and
    // each poster its own position: only 0, 1 and 5, with http or https, remain.
    EXPECT_EQ(row.value(u"posters"_qs).toStringList(),
              (QStringList{posters[0], posters[1], QString(), QString(), QString(), posters[5]}));
    // Lines without a poster show the verb's mark; a title's label is its title.
    const QVariantList lines = row.value(u"lines"_qs).toList();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[3].toMap().value(u"hasPoster"_qs).toBool());
    EXPECT_EQ(lines[3].toMap().value(u"poster"_qs).toString(), QString());
    EXPECT_EQ(lines[0].toMap().value(u"accessibleName"_qs).toString(), u"Open T"_qs);
}

TEST_F(ActivityRows, ANameOfTenThousandCharactersIsLaidOutFromItsFirstThreeHundred)
{
    const QString longName(10000, u'n');
    // Built without the item helper, which would add a username, and that would be shown in place
    // of the long name.
    const ActivityItem one = ActivityItem::fromJson(
        QJsonObject{{u"id"_qs, u"1"_qs}, {u"verb"_qs, u"watched"_qs}, {u"at"_qs, at(60)},
                    {u"actor"_qs, QJsonObject{{u"id"_qs, u"z"_qs}, {u"name"_qs, longName}}}});
    const QVariantMap row = rowOf({one});
    // Of the 10000 characters the row hands on 300, so the layout never has to measure the full
    // text.
    EXPECT_EQ(row.value(u"name"_qs).toString().size(), 300);
}
