// The chat's plain modal views in the client's window: the message actions
// sheet (quick reactions and rows), the delete question, the composer's
// reply/edit strip, the attach menu and the emoji sheet. Each answers its
// exact value to its opener, or nothing when dismissed.
#include "circle_sheets_test_support.h"

#include "composer_sheets.h"
#include "message_actions.h"

#include <QtQml/QQmlComponent>
#include <QtTest/QSignalSpy>

using namespace qv;
using namespace qvtest;

namespace {

// Builds straight on the sheets' fixture without signing in, since the views are given what they
// show by their openers. A test opens one, acts on it and reads the typed answer from a probe.
class MessageSheetsTest : public CircleSheetsFixture {
protected:
    using Choice = std::optional<MessageActionsChoice>;

    // The set holds the emoji already given, which appear as selected; the three flags decide
    // which rows join "reply". The probe's answer has either an emoji or an action, and no value
    // at all after a dismissal.
    std::unique_ptr<Probe<Choice>> openActions(ShellWindow &w, QSet<QString> reacted, bool edit, bool copy, bool del)
    {
        auto p = std::make_unique<Probe<Choice>>(showMessageActions(w.shell(), reacted, edit, copy, del));
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(QStringLiteral("messageActionsSheet")) != nullptr; }));
        w.settle(250);
        return p;
    }
    // Asks for the four possible rows in a fixed order and keeps those on screen, so the result
    // compares directly with a case's expected list.
    static QStringList rowKeys(ShellWindow &w)
    {
        QStringList keys;
        for (const char *k : {"reply", "edit", "copy", "delete"})
            if (w.visibleItem(QStringLiteral("messageAction_") + QLatin1String(k)))
                keys << QLatin1String(k);
        return keys;
    }
    // Waits until the popup of that name is gone.
    static bool closed(ShellWindow &w, const char *popupBody)
    {
        return w.waitFor([&] { return w.visibleItem(QString::fromLatin1(popupBody)) == nullptr; });
    }
};

// The heart is two characters: U+2764 and the variation selector U+FE0F, which asks for the colour
// form. Answers are compared exactly, so dropping the selector would count as a different
// reaction.
const QString kHeart = QStringLiteral("\u2764\uFE0F");

} // namespace

// "reply" needs no flag, so it appears in each case; the other rows follow their own flag.
TEST_F(MessageSheetsTest, RowsFollowTheFlagsInTheirOrderAndDeleteIsDanger)
{
    auto w = window();
    struct Case {
        bool edit, copy, del;
        QStringList rows;
    };
    const Case cases[] = {
        {false, false, false, {"reply"}},
        {true, false, false, {"reply", "edit"}},
        {false, true, true, {"reply", "copy", "delete"}},
        {true, true, true, {"reply", "edit", "copy", "delete"}},
    };
    for (const Case &c : cases) {
        auto p = openActions(*w, {}, c.edit, c.copy, c.del);
        EXPECT_EQ(rowKeys(*w), c.rows);
        // The six reactions always show.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(w->visibleItem(QStringLiteral("quickReaction%1").arg(i))) << i;
        // The case with four rows is the one that has both "delete" and "reply" to compare, so
        // colours and spoken names are checked there.
        if (c.rows.size() == 4) {
            QQuickItem *del = w->visibleItem(QStringLiteral("messageAction_delete"));
            QQuickItem *reply = w->visibleItem(QStringLiteral("messageAction_reply"));
            EXPECT_EQ(del->property("tint").value<QColor>(), AppColors::instance()->danger());
            EXPECT_EQ(reply->property("tint").value<QColor>(), AppColors::instance()->text());
            EXPECT_EQ(accessibleName(del), u"Delete"_qs);
            EXPECT_EQ(accessibleRole(del), QAccessible::Button);
            EXPECT_EQ(accessibleName(w->visibleItem(u"messageAction_copy"_qs)), u"Copy text"_qs);
            shot(*w, "circle_message_actions_all_rows");
        } else if (c.rows.size() == 1) {
            shot(*w, "circle_message_actions_reply_only");
        }
        // Ends the case, so the next one starts with no sheet on screen and openActions() can't
        // find an old one.
        tapOutside(*w);
        ASSERT_TRUE(p->waitDone());
        EXPECT_FALSE(p->value().has_value());
    }
}

TEST_F(MessageSheetsTest, EveryReactionAndRowAnswersItsExactValue)
{
    auto w = window();
    const QStringList expected = {kHeart, QString::fromUcs4(U"\U0001F602"), QString::fromUcs4(U"\U0001F62E"),
                                  QString::fromUcs4(U"\U0001F622"), QString::fromUcs4(U"\U0001F44D"),
                                  QString::fromUcs4(U"\U0001F525")};
    // Fatal, because the loop relies on it: quickReactionN is expected to answer the entry at
    // index N.
    ASSERT_EQ(quickReactions(), expected);
    for (int i = 0; i < 6; ++i) {
        auto p = openActions(*w, {}, true, true, true);
        tap(*w, w->visibleItem(QStringLiteral("quickReaction%1").arg(i)));
        ASSERT_TRUE(p->waitDone());
        ASSERT_TRUE(p->value().has_value());
        EXPECT_EQ(p->value()->emoji, expected[i]);
        // Just one half of the choice is filled: a reaction carries no action, and a row, below,
        // carries no emoji.
        EXPECT_FALSE(p->value()->action);
    }
    const std::pair<const char *, MessageAction> rows[] = {{"reply", MessageAction::Reply},
                                                          {"edit", MessageAction::Edit},
                                                          {"copy", MessageAction::Copy},
                                                          {"delete", MessageAction::Delete}};
    // The sheet closes with its answer, so it is opened afresh for each row, with the three flags
    // on to make the tapped row exist.
    for (const auto &[key, action] : rows) {
        auto p = openActions(*w, {}, true, true, true);
        tap(*w, w->visibleItem(QStringLiteral("messageAction_") + QLatin1String(key)));
        ASSERT_TRUE(p->waitDone());
        ASSERT_TRUE(p->value().has_value()) << key;
        EXPECT_EQ(p->value()->action, action) << key;
        EXPECT_FALSE(p->value()->emoji);
    }
    // Escape and a drag down dismiss it without an answer.
    {
        auto p = openActions(*w, {}, false, false, false);
        w->key(Qt::Key_Escape);
        ASSERT_TRUE(p->waitDone());
        EXPECT_FALSE(p->value().has_value());
    }
    {
        auto p = openActions(*w, {}, false, false, false);
        dragHandleDown(*w);
        ASSERT_TRUE(p->waitDone());
        EXPECT_FALSE(p->value().has_value());
    }
}

// Selection has to show in three places that could drift apart: the item's property, the checked
// state that assistive technology reads, and the colour of the fill.
TEST_F(MessageSheetsTest, AGivenReactionIsTintedAndAnnouncedSelected)
{
    auto w = window();
    auto p = openActions(*w, {QString::fromUcs4(U"\U0001F602")}, false, true, false);
    for (int i = 0; i < 6; ++i) {
        QQuickItem *r = w->visibleItem(QStringLiteral("quickReaction%1").arg(i));
        ASSERT_TRUE(r);
        // U+1F602 is the second quick reaction, index 1, so the other five must stay unselected.
        const bool mine = i == 1;
        EXPECT_EQ(r->property("selected").toBool(), mine) << i;
        EXPECT_EQ(accessibleName(r), u"React "_qs + quickReactions()[i]);
        QAccessibleInterface *a = accessible(r);
        ASSERT_TRUE(a);
        // The accessibility state keeps this flag as a one-bit field; the cast makes it a bool to
        // compare with.
        EXPECT_EQ(bool(a->state().checked), mine) << i;
        QQuickItem *target = nullptr;
        // The six reactions share this item name, so the right one is found by looking inside the
        // reaction.
        for (QQuickItem *c : w->findAll(u"quickReactionTarget"_qs))
            if (r->isAncestorOf(c))
                target = c;
        ASSERT_TRUE(target);
        const QColor fill = target->property("color").value<QColor>();
        // A warm tint has clearly more red than blue. With red 200 and blue 100, 200 > 160 holds;
        // an even grey of 100 gives 100 > 160, which doesn't.
        EXPECT_EQ(fill.red() > fill.blue() + 60, mine) << i << " " << fill.name(QColor::HexArgb).toStdString();
        // The emoji itself is drawn in colour (once the sheet has faded in).
        EXPECT_TRUE(w->waitFor([&] { return drawsInColour(*w, r); })) << i;
    }
    shot(*w, "circle_message_actions_reacted");
    tapOutside(*w);
    ASSERT_TRUE(p->waitDone());
}

// The question answers a plain bool, so a dismissal can't be told from "Cancel": both must come
// out as false, and nothing but the delete button may give true.
TEST_F(MessageSheetsTest, DeleteQuestionAnswersTrueOnlyForDelete)
{
    auto w = window();
    // Delete
    {
        // This opener takes no shell, unlike the sheets', so the window must already exist for the
        // dialog to appear in it.
        Probe<bool> p(confirmMessageDelete());
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"appDialog"_qs) != nullptr; }));
        w->settle(250);
        EXPECT_EQ(text(*w, u"dialogTitle"_qs), u"Delete this message?"_qs);
        EXPECT_EQ(text(*w, u"dialogText"_qs), u"It disappears for everyone in the circle."_qs);
        EXPECT_EQ(accessibleName(w->visibleItem(u"dialogButton0"_qs)), u"Cancel"_qs);
        EXPECT_EQ(accessibleName(w->visibleItem(u"dialogButton1"_qs)), u"Delete"_qs);
        QQuickItem *scrim = w->visibleItem(u"dialogScrim"_qs);
        ASSERT_TRUE(scrim);
        // The scrim's opacity, with room for rounding: from 0.69 to 0.71 passes.
        EXPECT_NEAR(scrim->property("color").value<QColor>().alphaF(), 0.7, 0.01);
        // "Delete" is a filled danger pill, "Cancel" plain text.
        int fills = 0;
        // Hidden fills are skipped, since a button may own one without showing it. The count
        // afterwards catches the case of no visible fill, where the checks in the loop would not
        // run at all.
        for (QQuickItem *f : w->findAll(u"dialogButtonFill"_qs))
            if (f->isVisible()) {
                ++fills;
                EXPECT_EQ(f->property("color").value<QColor>(), AppColors::instance()->danger());
                EXPECT_TRUE(w->visibleItem(u"dialogButton1"_qs)->isAncestorOf(f));
            }
        EXPECT_EQ(fills, 1);
        shot(*w, "circle_delete_question");
        ASSERT_TRUE(w->click(u"dialogButton1"_qs));
        ASSERT_TRUE(p.waitDone());
        EXPECT_TRUE(p.value());
    }
    // Cancel, a tap outside, Escape: false.
    for (int way = 0; way < 3; ++way) {
        Probe<bool> p(confirmMessageDelete());
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"appDialog"_qs) != nullptr; }));
        w->settle(200);
        if (way == 0)
            ASSERT_TRUE(w->click(u"dialogButton0"_qs));
        else if (way == 1)
            tapOutside(*w);
        else
            w->key(Qt::Key_Escape);
        ASSERT_TRUE(p.waitDone()) << way;
        EXPECT_FALSE(p.value()) << way;
        // Lets the answered dialog leave the screen. Otherwise the next round's wait could find
        // this one and act on it.
        w->settle(200);
    }
}

// The strip is not a sheet: it is created from its QML file and placed in the window by hand, and
// it reports through a signal instead of a probe.
TEST_F(MessageSheetsTest, ComposerStripReadsReplyOrEditAndCancels)
{
    auto w = window(700, 300);
    QQmlComponent component(&w->engine, QUrl(u"qrc:/qt/qml/Quorvane/features/circle/widgets/ComposerModeStrip.qml"_qs));
    // What goes in, then what must come out. Editing leaves the author empty, as its heading
    // doesn't use one; an empty shotName means no screenshot.
    struct Case {
        bool editing;
        QString author, excerpt, heading, icon, shotName;
    };
    const Case cases[] = {
        {false, u"Someone"_qs, u"See you at nine?"_qs, u"Reply to Someone"_qs, u"reply"_qs, u"circle_composer_reply_strip"_qs},
        {true, QString(), u"Dune tonight, anyone?"_qs, u"Edit message"_qs, u"pen"_qs, u"circle_composer_edit_strip"_qs},
        // Markup stays text; a long author is cut with an ellipsis.
        {false, u"<b>x</b> "_qs + QString(10000, u'n'), u"<i>y</i>"_qs, u"Reply to <b>x</b> "_qs + QString(10000, u'n'),
         u"reply"_qs, QString()},
    };
    for (const Case &c : cases) {
        // The caller owns what the component creates. Holding it here deletes the strip at the end
        // of the round, so the lookups by name in the next round find the new strip.
        std::unique_ptr<QQuickItem> strip(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"editing"_qs, c.editing}, {u"author"_qs, c.author}, {u"excerpt"_qs, c.excerpt}})));
        // Null if the QML failed to load or its root is not an item; the component's error text
        // says which.
        ASSERT_TRUE(strip) << component.errorString().toStdString();
        // Without a parent item it would not be drawn. This sets the visual parent and leaves
        // ownership with the unique_ptr above.
        strip->setParentItem(w->window.contentItem());
        strip->setPosition(QPointF(20, 100));
        strip->setWidth(520);
        strip->setZ(2000);
        // The string form of the signal is needed because it is declared in QML and has no C++
        // member to point to.
        QSignalSpy cancels(strip.get(), SIGNAL(cancelled()));
        w->settle(100);
        EXPECT_EQ(strip->property("heading").toString(), c.heading);
        QQuickItem *heading = w->visibleItem(u"composerModeHeading"_qs);
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->property("textFormat").toInt(), 0 /* Text.PlainText */);
        // The property above keeps the whole heading, 10,018 characters in the long case, but the
        // drawn text is limited: 300 for the author plus the 9 of "Reply to ".
        EXPECT_TRUE(heading->property("text").toString().size() <= 300 + 9);
        if (c.heading.size() > 300)
            EXPECT_TRUE(heading->property("truncated").toBool());
        EXPECT_EQ(text(*w, u"composerModeExcerpt"_qs), c.excerpt);
        EXPECT_EQ(w->visibleItem(u"composerModeIcon"_qs)->property("kind").toString(), c.icon);
        QQuickItem *cancel = w->visibleItem(u"composerModeCancel"_qs);
        EXPECT_EQ(accessibleName(cancel), u"Cancel"_qs);
        EXPECT_EQ(accessibleRole(cancel), QAccessible::Button);
        if (!c.shotName.isEmpty())
            shot(*w, c.shotName.toLatin1().constData());
        tap(*w, cancel);
        EXPECT_EQ(cancels.count(), 1);
    }
}

// The entries at one index belong together: the item is named "attach_" plus its result, and the
// title is what is read aloud.
TEST_F(MessageSheetsTest, AttachMenuAnswersEachEntryOrNothing)
{
    auto w = window();
    const QStringList results = {u"share"_qs, u"watch"_qs, u"poll"_qs};
    const QStringList titles = {u"Share a title"_qs, u"Watch together"_qs, u"Poll"_qs};
    for (int i = 0; i < 3; ++i) {
        Probe<std::optional<QString>> p(showAttachMenu(w->shell()));
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"attachMenu"_qs) != nullptr; }));
        w->settle(250);
        // Names and roles don't depend on which entry is tapped, so they are checked at the first
        // opening.
        if (i == 0) {
            for (int k = 0; k < 3; ++k) {
                QQuickItem *entry = w->visibleItem(u"attach_"_qs + results[k]);
                EXPECT_EQ(accessibleName(entry), titles[k]);
                EXPECT_EQ(accessibleRole(entry), QAccessible::Button);
            }
            shot(*w, "circle_attach_menu");
        }
        tap(*w, w->visibleItem(u"attach_"_qs + results[i]));
        ASSERT_TRUE(p.waitDone());
        EXPECT_EQ(p.value(), std::optional<QString>(results[i]));
    }
    Probe<std::optional<QString>> p(showAttachMenu(w->shell()));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"attachMenu"_qs) != nullptr; }));
    w->settle(250);
    tapOutside(*w);
    ASSERT_TRUE(p.waitDone());
    EXPECT_FALSE(p.value().has_value());
}

// Goes through the data first, then opens the sheet once per emoji and compares the answered text
// with the entry, code unit by code unit.
TEST_F(MessageSheetsTest, EveryEmojiAnswersItsExactTextInColour)
{
    const QList<EmojiSection> &sections = emojiSections();
    // Fatal because the four sections are indexed directly below.
    ASSERT_EQ(sections.size(), 4);
    QStringList all;
    for (const EmojiSection &s : sections)
        all += s.emoji;
    // The total of the sections that follow: 16 + 24 + 12 + 12 = 64.
    EXPECT_EQ(all.size(), 64);
    EXPECT_EQ(sections[0].emoji.size(), 16);
    EXPECT_EQ(sections[1].emoji.size(), 24);
    EXPECT_EQ(sections[2].emoji.size(), 12);
    EXPECT_EQ(sections[3].emoji.size(), 12);
    QStringList withSelector;
    for (const QString &e : all)
        if (e.endsWith(QChar(0xFE0F)))
            withSelector << e;
    // Five of the 64 end in U+FE0F. They are listed in section order, so a selector that is lost,
    // added or moved to another emoji shows up here.
    EXPECT_EQ(withSelector, (QStringList{u"\u2764\uFE0F"_qs, QString::fromUcs4(U"\U0001F39E\uFE0F"),
                                         u"\u23ED\uFE0F"_qs, u"\u26A0\uFE0F"_qs, u"\u2600\uFE0F"_qs}));

    // The cells are tapped at their centres without scrolling, so the window must be tall enough
    // to show the whole grid.
    auto w = window(1100, 1000);
    for (int i = 0; i < all.size(); ++i) {
        Probe<std::optional<QString>> p(showEmojiSheet(w->shell()));
        ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"emojiSheet"_qs) != nullptr; }));
        w->settle(i == 0 ? 300 : 200);
        // The cell's name contains the emoji itself, selector included, so finding it already
        // proves that the sheet kept the exact text.
        QQuickItem *cell = w->visibleItem(u"emoji_"_qs + all[i]);
        ASSERT_TRUE(cell) << i;
        EXPECT_EQ(accessibleName(cell), all[i]);
        if (i == 0) {
            QStringList titles;
            for (QQuickItem *t : w->findAll(u"emojiSectionTitle"_qs))
                titles << t->property("text").toString();
            EXPECT_EQ(titles, (QStringList{u"Reactions"_qs, u"Faces"_qs, u"Film"_qs, u"Other"_qs}));
            shot(*w, "circle_emoji_sheet");
        }
        // Those named in the issue as drawn black-and-white without the colour face.
        if (all[i] == u"\u2764\uFE0F"_qs || all[i] == u"\u26A0\uFE0F"_qs || all[i] == u"\u2600\uFE0F"_qs)
            EXPECT_TRUE(w->waitFor([&] { return drawsInColour(*w, cell); })) << i;
        tap(*w, cell);
        ASSERT_TRUE(p.waitDone()) << i;
        EXPECT_EQ(p.value(), std::optional<QString>(all[i])) << i;
    }
    Probe<std::optional<QString>> p(showEmojiSheet(w->shell()));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"emojiSheet"_qs) != nullptr; }));
    w->settle(250);
    tapOutside(*w);
    ASSERT_TRUE(p.waitDone());
    EXPECT_FALSE(p.value().has_value());
}

// With little height the sheet must stop growing and scroll its content instead, while leaving
// part of the chat in view.
TEST_F(MessageSheetsTest, EmojiSheetOnAShortWindowIsHalfItsHeightAndScrolls)
{
    auto w = window(1100, 600);
    Probe<std::optional<QString>> p(showEmojiSheet(w->shell()));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"emojiSheet"_qs) != nullptr; }));
    w->settle(300);
    QQuickItem *body = w->visibleItem(u"emojiSheet"_qs);
    // The sheet's whole panel (handle and body) is its content item.
    QQuickItem *panel = body->parentItem()->parentItem();
    EXPECT_GT(panel->height(), 200);
    // Half of the 600 pixel window is 300; the extra half pixel is for rounding.
    EXPECT_LE(panel->height(), 300.5);
    EXPECT_LE(body->width(), 720);
    // The content is taller than the view, so there is something to scroll; without this the wheel
    // check below would prove nothing.
    EXPECT_GT(body->property("contentHeight").toReal(), body->height());
    shot(*w, "circle_emoji_sheet_short_window");
    // A wheel turn scrolls it.
    const QPoint at = centreOf(body);
    // Three notches of 120 units each. The negative y turns the wheel towards the user, which
    // moves down the content, so contentY must grow from 0.
    QWheelEvent wheel(at, w->window.mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w->window, &wheel);
    // Waited for, since the view may move over several frames after the event.
    ASSERT_TRUE(w->waitFor([&] { return body->property("contentY").toReal() > 0; }));
    w->key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitDone());
    EXPECT_FALSE(p.value().has_value());
}
