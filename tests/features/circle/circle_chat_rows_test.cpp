// The chat's rows: day separators, system lines and bubbles with their run
// flags; the row model following the message list in place (inserts,
// removals and changes by message id, never a reset); and the bounds that
// keep one message from outside from holding up the list.
#include "circle_chat_rows.h"

#include <QtCore/QPersistentModelIndex>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Builds a plain user message. The user id doubles as the author's id, and "me" is the id the
// tests pass as the viewer, so it alone decides whether a bubble counts as one's own. Times are
// given here without a zone, so the expected days and clock labels hold whatever time zone the
// machine runs in.
CircleMessage msg(qint64 id, const QString &user, const QString &at, const QString &body = QStringLiteral("hi"))
{
    CircleMessage m;
    m.id = id;
    m.userId = user;
    m.author->id = user;
    m.author->name = user == u"me" ? QStringLiteral("Me") : QStringLiteral("Nora");
    m.body = body;
    m.createdAt = at;
    return m;
}

CircleMessage systemMsg(qint64 id, const QString &at)
{
    CircleMessage m = msg(id, QStringLiteral("u-9"), at, QString());
    // msg() has stored an empty string by now; reset() makes the body absent, which is a different
    // state from present but empty.
    m.body.reset();
    m.kind = QStringLiteral("system");
    m.systemLine = QStringLiteral("Nora joined the circle");
    return m;
}

// Each row as "D:<date>", "S:<id>" or "M:<id>:<flags>" with flags a (author),
// f (face), m (mine).
QStringList shape(const QList<CircleChatRow> &rows)
{
    // Day rows are read only through their date and the other two kinds only through their
    // message, so no message is dereferenced on a separator. Flags are appended in the fixed order
    // a, f, m: a lone message from someone else with id 1 gives "M:1:af", and a bubble inside a
    // run gives "M:2:" with nothing after the colon.
    QStringList out;
    for (const CircleChatRow &r : rows) {
        switch (r.kind) {
        case CircleChatRow::Kind::day:
            out << u"D:"_qs + r.day.toString(Qt::ISODate);
            break;
        case CircleChatRow::Kind::system:
            out << u"S:"_qs + QString::number(r.message->id);
            break;
        case CircleChatRow::Kind::message:
            out << u"M:"_qs + QString::number(r.message->id) + u':' + (r.showAuthor ? u"a"_qs : u""_qs) + (r.showFace ? u"f"_qs : u""_qs)
                       + (r.mine ? u"m"_qs : u""_qs);
            break;
        }
    }
    return out;
}

} // namespace

TEST(CircleChatRows, RunsOfOneAuthorAndSystemLinesSplittingThem)
{
    const QString day = QStringLiteral("2026-03-05T");
    // The author stands on the first bubble of a run and the face on the last, so the middle one
    // has neither. The gap from 10:01 to 18:30 doesn't split the run: only the author, the day or
    // a system line does in these cases.
    const QList<CircleMessage> three{msg(1, u"u-2"_qs, day + u"10:00:00"_qs), msg(2, u"u-2"_qs, day + u"10:01:00"_qs),
                                     msg(3, u"u-2"_qs, day + u"18:30:00"_qs)};
    EXPECT_EQ(shape(circleChatRows(three, u"me"_qs)),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:a"_qs, u"M:2:"_qs, u"M:3:f"_qs}));

    // Messages 2 and 4 share an author, but the system line between them ends one run and starts
    // another: 2 gets the face and 4 shows the author again.
    const QList<CircleMessage> split{msg(1, u"u-2"_qs, day + u"10:00:00"_qs), msg(2, u"u-2"_qs, day + u"10:01:00"_qs),
                                     systemMsg(3, day + u"10:02:00"_qs), msg(4, u"u-2"_qs, day + u"10:03:00"_qs),
                                     msg(5, u"u-2"_qs, day + u"10:04:00"_qs)};
    EXPECT_EQ(shape(circleChatRows(split, u"me"_qs)),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:a"_qs, u"M:2:f"_qs, u"S:3"_qs, u"M:4:a"_qs, u"M:5:f"_qs}));

    // Another author breaks a run; own messages never show author or face.
    const QList<CircleMessage> mixed{msg(1, u"u-2"_qs, day + u"10:00:00"_qs), msg(2, u"me"_qs, day + u"10:01:00"_qs),
                                     msg(3, u"me"_qs, day + u"10:02:00"_qs), msg(4, u"u-3"_qs, day + u"10:03:00"_qs)};
    EXPECT_EQ(shape(circleChatRows(mixed, u"me"_qs)),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:af"_qs, u"M:2:m"_qs, u"M:3:m"_qs, u"M:4:af"_qs}));
    // Nobody signed in: no message is one's own.
    EXPECT_EQ(shape(circleChatRows(mixed, QString())),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:af"_qs, u"M:2:a"_qs, u"M:3:f"_qs, u"M:4:af"_qs}));
}

TEST(CircleChatRows, DaysAtMidnightAndUnknownTimes)
{
    // Local midnight splits the days and the run.
    const QList<CircleMessage> midnight{msg(1, u"u-2"_qs, u"2026-03-05T23:59:00"_qs),
                                        msg(2, u"u-2"_qs, u"2026-03-06T00:01:00"_qs)};
    EXPECT_EQ(shape(circleChatRows(midnight, u"me"_qs)),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:af"_qs, u"D:2026-03-06"_qs, u"M:2:af"_qs}));

    // A time that does not parse adds no separator and keeps the day; as
    // "another day" it still breaks runs on both sides.
    const QList<CircleMessage> unknown{msg(1, u"u-2"_qs, u"2026-03-05T10:00:00"_qs), msg(2, u"u-2"_qs, u"yesterday"_qs),
                                       msg(3, u"u-2"_qs, u"2026-03-05T11:00:00"_qs),
                                       msg(4, u"u-2"_qs, u"2026-03-07T09:00:00"_qs)};
    // Message 3 returns to 5 March without a second separator, since the unreadable time of
    // message 2 left the current day as it was. 6 March has no messages and so gets no separator
    // either.
    EXPECT_EQ(shape(circleChatRows(unknown, u"me"_qs)),
              (QStringList{u"D:2026-03-05"_qs, u"M:1:af"_qs, u"M:2:af"_qs, u"M:3:af"_qs, u"D:2026-03-07"_qs,
                           u"M:4:af"_qs}));

    // Several days oldest first: one separator before each day's first message.
    QList<CircleMessage> days;
    // Gives ids 10, 11, 20, 21, 30 and 31, two a day at 10:00 and 11:00. Six messages and three
    // separators make the nine rows expected below.
    for (int d = 1; d <= 3; ++d)
        for (int i = 0; i < 2; ++i)
            days << msg(d * 10 + i, i ? u"u-2"_qs : u"me"_qs,
                        QStringLiteral("2026-03-0%1T1%2:00:00").arg(d).arg(i));
    const QStringList s = shape(circleChatRows(days, u"me"_qs));
    EXPECT_EQ(s.filter(u"D:"_qs), (QStringList{u"D:2026-03-01"_qs, u"D:2026-03-02"_qs, u"D:2026-03-03"_qs}));
    EXPECT_EQ(s.size(), 9);
}

TEST(CircleChatRows, ModelFollowsMessagesInPlaceWithoutReset)
{
    CircleChatRowsModel model;
    // The tester and the spies are attached before the first apply(), so they see every change the
    // model announces. In Fatal mode the tester aborts the run as soon as the model's signals and
    // its contents disagree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QList<CircleMessage> page;
    // Authors alternate, so each message is a run by itself and its flags don't depend on its
    // neighbours. Later inserts and removals can then be checked without flag changes mixed in.
    for (int i = 0; i < 6; ++i)
        page << msg(100 + i, i % 2 ? u"me"_qs : u"u-2"_qs, QStringLiteral("2026-03-06T10:0%1:00").arg(i));
    model.apply(page, u"me"_qs);
    ASSERT_EQ(model.rowCount(), 7);
    // Row 0 is the day separator, so message 105 sits in row 6. A persistent index follows its row
    // only through proper insert and remove signals, which makes it a witness that the rows were
    // kept and not rebuilt.
    const QPersistentModelIndex last = model.index(6);
    EXPECT_EQ(model.data(last, CircleChatRowsModel::MessageIdRole).toLongLong(), 105);

    // Paging back: older messages (and their day) come in above, nothing else moves.
    inserted.clear();
    changed.clear();
    QList<CircleMessage> older{msg(90, u"u-2"_qs, u"2026-03-05T09:00:00"_qs),
                               msg(91, u"u-2"_qs, u"2026-03-05T09:30:00"_qs)};
    model.apply(older + page, u"me"_qs);
    EXPECT_EQ(model.rowCount(), 10);
    // The spy counts signals, not rows: the 5 March separator, 90 and 91 are announced one by one.
    // Message 100 keeps its author line although 91 is by the same user, because the 6 March
    // separator still stands between them, hence no change signal. The last row moves from 6 to 9.
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(last.isValid());
    EXPECT_EQ(last.row(), 9);

    // A reaction changes one row where it stands.
    QList<CircleMessage> reacted = older + page;
    // Index 4 of the list is message 102, after 90, 91, 100 and 101. With two day separators above
    // it, it stands in row 6.
    reacted[4].reactions = {MessageReaction{u"🔥"_qs, 1, true}};
    inserted.clear();
    model.apply(reacted, u"me"_qs);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(model.rowOfMessage(reacted[4].id), 6);

    // A message deleted on the service goes; the row after it becomes the
    // end of its run and changes too.
    reacted.removeAt(reacted.size() - 1);
    changed.clear();
    model.apply(reacted, u"me"_qs);
    EXPECT_EQ(removed.size(), 1);
    // The index becomes invalid because its own row was removed, and looking up an id that is no
    // longer listed gives -1.
    EXPECT_FALSE(last.isValid());
    EXPECT_EQ(model.rowOfMessage(105), -1);
    EXPECT_EQ(resets.size(), 0);

    // An empty page empties it, still without a reset.
    model.apply({}, u"me"_qs);
    // Zero rows means the day separators went along with their messages.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.size(), 0);
}

TEST(CircleChatRows, WhatABubbleDrawsIsBounded)
{
    CircleChatRowsModel model;
    CircleMessage big = msg(1, u"u-2"_qs, u"2026-03-06T10:00:00"_qs);
    // A megabyte of text whose cut would fall inside an emoji.
    big.body = QString(kCircleBodyShownUnits - 1, u'x') + u"😀"_qs + QString(1 << 20, u'y');
    for (int i = 0; i < 500; ++i)
        big.reactions << MessageReaction{QString::number(i), i + 1, false};
    MessagePoll poll;
    poll.question = u"Pick"_qs;
    for (int i = 0; i < 100; ++i)
        poll.options << PollOption{QString::number(i), 1};
    poll.totalVotes = 100;
    // Beyond the 100 options, so no option may come out as selected.
    poll.myVote = 250;
    big.poll = poll;
    MessageRef ref;
    ref.type = u"content"_qs;
    ref.id = 7;
    ref.image = u"file:///etc/passwd"_qs;
    // Present but empty, unlike the absent meta in the next test, where the subtitle is shown in
    // its place.
    ref.meta = QString();
    ref.subtitle = u"Series"_qs;
    big.ref = ref;
    model.apply({big}, u"me"_qs);
    // Row 0 is the day separator; the bubble is row 1.
    const QModelIndex row = model.index(1);

    const QString body = model.data(row, CircleChatRowsModel::BodyRole).toString();
    EXPECT_EQ(body, QString(kCircleBodyShownUnits - 1, u'x') + u"…"_qs);
    EXPECT_EQ(model.data(row, CircleChatRowsModel::ReactionsRole).toList().size(), kCircleChipsShown);
    const QVariantList options = model.data(row, CircleChatRowsModel::PollOptionsRole).toList();
    ASSERT_EQ(options.size(), kCirclePollOptionsShown);
    for (const QVariant &o : options)
        EXPECT_FALSE(o.toMap().value(u"selected"_qs).toBool());
    // The poster loads only from http(s); a present but empty meta hides the line.
    EXPECT_EQ(model.data(row, CircleChatRowsModel::RefPosterRole).toString(), QString());
    EXPECT_EQ(model.data(row, CircleChatRowsModel::RefLineRole).toString(), QString());
    // The reference was given no title, so a stock word stands in. It can still be opened, as its
    // type is "content" and its id isn't 0.
    EXPECT_EQ(model.data(row, CircleChatRowsModel::RefTitleRole).toString(), u"Shared"_qs);
    EXPECT_TRUE(model.data(row, CircleChatRowsModel::RefOpenableRole).toBool());
}

TEST(CircleChatRows, BubbleTextsAndWidths)
{
    // One case edits a fresh message, then compares a single role of its bubble with the expected
    // value.
    struct Case {
        const char *name;
        std::function<void(CircleMessage &)> edit;
        int role;
        QVariant expected;
    };
    // The returned function keeps its own copy of the list, because it runs long after this call
    // has ended.
    const auto reactions = [](QList<MessageReaction> list) {
        return [list](CircleMessage &m) { m.reactions = list; };
    };
    // Blankness is judged on the trimmed body, but the text itself is drawn with its spaces. The
    // footer shows the time of writing, 15:40 as 3:40 PM, even when the edit came later. A
    // reaction count of 1 gives an empty label, and the poster address is trimmed before use.
    const QList<Case> cases{
        {"blank body not drawn", [](CircleMessage &m) { m.body = u"  \n "_qs; }, CircleChatRowsModel::HasBodyRole, false},
        {"body drawn untrimmed", [](CircleMessage &m) { m.body = u"  hi  "_qs; }, CircleChatRowsModel::BodyRole,
         u"  hi  "_qs},
        {"never edited", [](CircleMessage &) {}, CircleChatRowsModel::FooterRole, u"3:40 PM"_qs},
        {"edited", [](CircleMessage &m) { m.editedAt = u"2026-03-06T16:00:00Z"_qs; }, CircleChatRowsModel::FooterRole,
         u"3:40 PM · edited"_qs},
        {"count 1 alone", reactions({{u"👍"_qs, 1, false}}), CircleChatRowsModel::ReactionsRole,
         QVariantList{QVariantMap{{u"emoji"_qs, u"👍"_qs}, {u"count"_qs, QString()}, {u"mine"_qs, false}}}},
        {"count 2 shown", reactions({{u"👍"_qs, 2, true}}), CircleChatRowsModel::ReactionsRole,
         QVariantList{QVariantMap{{u"emoji"_qs, u"👍"_qs}, {u"count"_qs, u"2"_qs}, {u"mine"_qs, true}}}},
        {"poster over https", [](CircleMessage &m) { m.ref = MessageRef{u"content"_qs, 3, u"Dune"_qs, u" https://img.test/p.jpg"_qs}; },
         CircleChatRowsModel::RefPosterRole, u"https://img.test/p.jpg"_qs},
        {"meta absent: subtitle", [](CircleMessage &m) { m.ref = MessageRef{u"list"_qs, 3, {}, {}, u"Series"_qs}; },
         CircleChatRowsModel::RefLineRole, u"Series"_qs},
        {"not content: not openable", [](CircleMessage &m) { m.ref = MessageRef{u"list"_qs, 3}; },
         CircleChatRowsModel::RefOpenableRole, false},
        {"id 0: not openable", [](CircleMessage &m) { m.ref = MessageRef{u"content"_qs, 0}; },
         CircleChatRowsModel::RefOpenableRole, false},
        {"no votes", [](CircleMessage &m) { m.poll = MessagePoll{u"Q"_qs, {{u"a"_qs, 0}}}; },
         CircleChatRowsModel::PollTotalLabelRole, u"0 votes"_qs},
        {"one vote", [](CircleMessage &m) { m.poll = MessagePoll{u"Q"_qs, {{u"a"_qs, 1}}, 0, 1}; },
         CircleChatRowsModel::PollTotalLabelRole, u"1 vote"_qs},
    };
    for (const Case &c : cases) {
        CircleMessage m = msg(1, u"u-2"_qs, u"2026-03-06T15:40:00"_qs);
        c.edit(m);
        // A new model for each case, so nothing carries over from the one before.
        CircleChatRowsModel model;
        model.apply({m}, u"me"_qs);
        EXPECT_EQ(model.data(model.index(1), c.role), c.expected) << c.name;
    }
    // A poll's shares: votes over the total; none without votes.
    CircleMessage p = msg(1, u"u-2"_qs, u"2026-03-06T15:40:00"_qs);
    // One vote of four gives the first option a share of 0.25. The user's vote is a position
    // counted from 0, so 1 marks the second option.
    p.poll = MessagePoll{u"Q"_qs, {{u"a"_qs, 1}, {u"b"_qs, 3}}, 1, 4};
    CircleChatRowsModel model;
    model.apply({p}, u"me"_qs);
    const QVariantList options = model.data(model.index(1), CircleChatRowsModel::PollOptionsRole).toList();
    EXPECT_DOUBLE_EQ(options[0].toMap().value(u"share"_qs).toDouble(), 0.25);
    EXPECT_TRUE(options[1].toMap().value(u"selected"_qs).toBool());

    // The bubble takes 72% of the width up to 560: 600 gives 432, 778 would give 560.16 and is
    // already held at 560, and 1400 stays there too.
    EXPECT_DOUBLE_EQ(circleBubbleMaxWidth(600), 432);
    EXPECT_DOUBLE_EQ(circleBubbleMaxWidth(778), 560);
    EXPECT_DOUBLE_EQ(circleBubbleMaxWidth(1400), 560);
}
