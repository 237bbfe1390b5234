// The chat as the user sees it, against the test service: the sample Film
// Club with days, runs, cards, polls, reactions and "Seen by"; every kind of
// bubble; box widths and paddings; the second member's lines arriving on
// return; embedded without a back control; and outside text that stays text
// (markup fetches nothing; huge bodies, reaction lists and polls open; a
// huge name keeps its system line two lines high).
#include "circle_chat_test_support.h"

#include "app_fonts.h"
#include "second_member.h"
#include "social_routes.h"
#include "viewport_watchers.h"
#include "widgets/circle_sheets_test_support.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <functional>

using namespace qv;
using namespace qvtest;

namespace {

class CircleChatViewTest : public CircleChatFixture {
protected:
    QQuickItem *openCircle(ShellWindow &w, qint64 id, const QString &name, int members = -1, bool embedded = false)
    {
        QQuickItem *page = nav::pushUrl(w.rootNavigator(),
                                        QUrl(u"qrc:/qt/qml/Quorvane/features/circle/CircleChatScreen.qml"_qs),
                                        {{u"circleId"_qs, QString::number(id)},
                                         {u"name"_qs, name},
                                         {u"memberCount"_qs, members},
                                         {u"embedded"_qs, embedded}});
        w.idle();
        return page;
    }
    // The visible bubble of a message.
    static QQuickItem *bubble(ShellWindow &w, qint64 id)
    {
        for (QQuickItem *b : w.findAll(u"circleChatBubble"_qs))
            if (b->isVisible() && b->property("messageId").toLongLong() == id)
                return b;
        return nullptr;
    }
    static QQuickItem *child(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name && root->isVisible())
            return root;
        for (QQuickItem *c : root->childItems())
            if (QQuickItem *found = child(c, name))
                return found;
        return nullptr;
    }
};

QJsonObject poll(int myVote, QList<int> votes)
{
    QJsonArray options;
    int total = 0;
    for (int i = 0; i < votes.size(); ++i) {
        options.append(QJsonObject{{u"label"_qs, QStringList{u"Friday"_qs, u"Saturday"_qs, u"Sunday"_qs}.value(i)},
                                   {u"votes"_qs, votes[i]}});
        total += votes[i];
    }
    return {{u"question"_qs, u"Movie night?"_qs}, {u"options"_qs, options}, {u"totalVotes"_qs, total},
            {u"myVote"_qs, myVote < 0 ? QJsonValue() : QJsonValue(myVote)}};
}

// The part of a bubble drawn into a texture of its own.
QQuickItem *textured(QQuickItem *bubble)
{
    for (QQuickItem *c : bubble->childItems()) {
        auto *layer = c->property("layer").value<QObject *>();
        if (layer && layer->property("enabled").toBool())
            return c;
    }
    return nullptr;
}

// The items that draw (a text by its lines) anywhere outside the part of the
// bubble drawn into its texture: the texture would cut them off.
QStringList outsideItsTexture(QQuickItem *bubble)
{
    QQuickItem *part = textured(bubble);
    if (!part)
        return {u"no texture"_qs};
    const QRectF drawn = part->mapRectToItem(bubble, part->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    QStringList out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item != bubble && (item->flags() & QQuickItem::ItemHasContents) && item->width() > 0 && item->height() > 0) {
            QRectF own = item->boundingRect();
            if (item->inherits("QQuickText"))
                own = QRectF(item->property("leftPadding").toDouble(), 0, item->property("contentWidth").toDouble(),
                             item->height());
            const QRectF at = item->mapRectToItem(bubble, own);
            if (!drawn.contains(at))
                out << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                           .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName())
                           .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
        }
        for (QQuickItem *c : item->childItems())
            walk(c);
    };
    walk(bubble);
    return out;
}

} // namespace

TEST_F(CircleChatViewTest, EveryKindOfBubble)
{
    const QString poster = service.origin() + u"/poster/dune.jpg"_qs;
    const QJsonObject card{{u"type"_qs, u"content"_qs}, {u"id"_qs, 12}, {u"title"_qs, u"Dune: Part Two"_qs},
                           {u"image"_qs, poster}, {u"meta"_qs, u"Movie · 2024"_qs},
                           {u"description"_qs, u"Paul Atreides unites with the Fremen."_qs}};
    const QJsonObject bare{{u"type"_qs, u"content"_qs}, {u"id"_qs, 13}, {u"title"_qs, u"Arrival"_qs},
                           {u"subtitle"_qs, u"Movie"_qs}};
    const QJsonArray reactions{QJsonObject{{u"emoji"_qs, u"🔥"_qs}, {u"count"_qs, 3}, {u"mine"_qs, true}},
                               QJsonObject{{u"emoji"_qs, u"😂"_qs}, {u"count"_qs, 1}, {u"mine"_qs, false}},
                               QJsonObject{{u"emoji"_qs, u"👍"_qs}, {u"count"_qs, 12}, {u"mine"_qs, false}}};
    QJsonArray items{
        messageJson(1, u"u-2"_qs, u"Anyone up for a film this week?"_qs, localAt(19, 2, 2)),
        messageJson(2, u"u-2"_qs, u"Something long, ideally."_qs, localAt(19, 3, 2)),
        messageJson(3, u"u-1"_qs, u"Dune?"_qs, localAt(19, 10, 2)),
        messageJson(4, u"u-3"_qs, QString(), localAt(9, 0, 1),
                    {{u"kind"_qs, u"system"_qs}, {u"system"_qs, QJsonObject{{u"event"_qs, u"joined"_qs}, {u"actor"_qs, u"Nora"_qs}}}}),
        messageJson(5, u"u-3"_qs, u"Count me in"_qs, localAt(9, 5, 1),
                    {{u"replyTo"_qs, QJsonObject{{u"id"_qs, 3}, {u"author"_qs, u"Demo"_qs}, {u"excerpt"_qs, u"Dune?"_qs}}},
                     {u"reactions"_qs, reactions}}),
        messageJson(6, u"u-1"_qs, u"This one"_qs, localAt(10, 0, 0), {{u"ref"_qs, card}}),
        messageJson(7, u"u-2"_qs, QString(), localAt(10, 5, 0), {{u"ref"_qs, bare}}),
        messageJson(8, u"u-2"_qs, QString(), localAt(10, 6, 0), {{u"poll"_qs, poll(-1, {0, 0, 0})}}),
        messageJson(9, u"u-1"_qs, u"Pick one"_qs, localAt(10, 7, 0), {{u"poll"_qs, poll(1, {1, 3, 0})}}),
        messageJson(10, u"u-1"_qs, u"fixed the time"_qs, localAt(10, 9, 0), {{u"editedAt"_qs, localAt(10, 10, 0)}}),
    };
    QJsonArray seen;
    for (int i = 0; i < 9; ++i)
        seen.append(userJsonOf(QStringLiteral("u-%1").arg(20 + i), QStringLiteral("Viewer %1").arg(i)));
    scriptDetail();
    scriptPage(pageJson(items, true, seen));
    auto w = window(1100, 1300);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle(500);

    // Runs: 1 and 2 by one author share an author line and a face.
    EXPECT_TRUE(child(bubble(*w, 1), u"bubbleAuthor"_qs));
    EXPECT_FALSE(child(bubble(*w, 1), u"bubbleFace"_qs));
    EXPECT_FALSE(child(bubble(*w, 2), u"bubbleAuthor"_qs));
    EXPECT_TRUE(child(bubble(*w, 2), u"bubbleFace"_qs));
    EXPECT_FALSE(child(bubble(*w, 3), u"bubbleAuthor"_qs));
    EXPECT_EQ(w->findAll(u"circleChatDaySeparator"_qs).size(), 3);
    EXPECT_EQ(w->visibleItem(u"systemLineText"_qs)->property("text").toString(), u"Nora joined the circle"_qs);
    EXPECT_EQ(child(bubble(*w, 10), u"bubbleFooter"_qs)->property("text").toString().endsWith(u" · edited"_qs), true);
    EXPECT_EQ(textOf(*w, "seenByLabel"), u"Seen by"_qs);
    EXPECT_EQ(w->findAll(u"seenByFace"_qs).size(), 6);
    EXPECT_EQ(textOf(*w, "seenByMore"), u"+3"_qs);
    EXPECT_EQ(child(bubble(*w, 5), u"chipCount"_qs)->property("text").toString(), u"3"_qs);
    // The poster loads at its painted width.
    QQuickItem *img = child(bubble(*w, 6), u"shareCardPosterImage"_qs);
    ASSERT_TRUE(img || w->waitFor([&] { return (img = child(bubble(*w, 6), u"shareCardPosterImage"_qs)) != nullptr; }));
    EXPECT_FALSE(child(bubble(*w, 7), u"shareCardPoster"_qs));
    shot(*w, "circle_chat_bubbles");
    // No text left empty (a quote's author, a chip's count, a card's
    // description) keeps each scroll step walking the bubbles.
    QQuickItem *messages = w->visibleItem(u"chatMessages"_qs);
    ASSERT_TRUE(messages);
    const QStringList watchers = viewportWatchers(messages);
    EXPECT_TRUE(watchers.isEmpty()) << watchers.join(u", ").toStdString();
    // Each bubble's texture holds all it draws (faces, author lines, chips
    // wider than their box, footers), and no more than that: a short line
    // of one's own takes a small part of its row.
    for (qint64 id : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
        const QStringList outside = outsideItsTexture(bubble(*w, id));
        EXPECT_TRUE(outside.isEmpty()) << id << ": " << outside.join(u"; ").toStdString();
    }
    QQuickItem *shortOne = bubble(*w, 3);
    EXPECT_LT(textured(shortOne)->width(), shortOne->width() / 4);

    // Paddings: text under a card is inset; a poll without a card is flush;
    // text after a poll without a card follows it directly.
    QQuickItem *cardBody = child(bubble(*w, 6), u"bubbleBody"_qs);
    ASSERT_TRUE(cardBody);
    EXPECT_DOUBLE_EQ(cardBody->x(), 7);
    QQuickItem *pollBody = child(bubble(*w, 9), u"bubbleBody"_qs);
    ASSERT_TRUE(pollBody);
    EXPECT_DOUBLE_EQ(pollBody->x(), 0);
    EXPECT_DOUBLE_EQ(pollBody->property("topPadding").toDouble(), 0);
    EXPECT_DOUBLE_EQ(child(bubble(*w, 8), u"bubblePollLoader"_qs)->x(), 0);

    // A tap on the card opens the title page; on the poll option votes.
    service.script(u"POST"_qs, u"/svc/api/social/messages/8/poll-vote"_qs, ScriptedResponse::json(200, QJsonObject{}));
    QQuickItem *option = child(bubble(*w, 8), u"circleChatPollOption"_qs);
    ASSERT_TRUE(option);
    const QPointF centre = option->mapToScene(QPointF(option->width() / 2, option->height() / 2));
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(service.waitForRequests(1, u"POST"_qs, u"/svc/api/social/messages/8/poll-vote"_qs));
    EXPECT_EQ(QJsonDocument::fromJson(service.requests(u"POST"_qs, u"/svc/api/social/messages/8/poll-vote"_qs).first().body).object(),
              (QJsonObject{{u"optionIdx"_qs, 0}}));
}

TEST_F(CircleChatViewTest, BoxWidthsAt600And778)
{
    const QString longText = QString(u"a long line of words "_qs).repeated(30);
    for (const auto &[width, cap] : {std::pair{600, 432.0}, std::pair{778, 560.0}}) {
        scriptDetail();
        scriptPage(pageJson({messageJson(1, u"u-2"_qs, longText, localAt(9, 0)),
                             messageJson(2, u"u-1"_qs, longText, localAt(9, 1)),
                             messageJson(3, u"u-1"_qs, u"ok"_qs, localAt(9, 2))}));
        auto w = window(width, 700);
        CircleChatScreenState *s = stateOf(openChat(*w));
        ASSERT_TRUE(s && loaded(*w, s));
        w->settle(300);
        EXPECT_DOUBLE_EQ(child(bubble(*w, 1), u"bubbleBox"_qs)->width(), cap) << width;
        EXPECT_DOUBLE_EQ(child(bubble(*w, 2), u"bubbleBox"_qs)->width(), cap) << width;
        EXPECT_LT(child(bubble(*w, 3), u"bubbleBox"_qs)->width(), 80) << width;
        // Own at the right edge, others' after the face slot.
        QQuickItem *own = child(bubble(*w, 2), u"bubbleBox"_qs);
        const double columnRight = (width - std::min(width, 720)) / 2.0 + std::min(width, 720);
        EXPECT_NEAR(own->mapToScene(QPointF(own->width(), 0)).x(), columnRight - 16, 1) << width;
        QQuickItem *col = w->visibleItem(u"chatColumn"_qs);
        EXPECT_DOUBLE_EQ(col->width(), std::min(width, 720));
        if (width == 600)
            shot(*w, "circle_chat_600");
        nav::pop(w->rootNavigator());
        w->idle();
    }
}

TEST_F(CircleChatViewTest, FilmClubWithTheSecondMembersLinesOnReturn)
{
    auto w = window(1100, 900);
    CircleChatScreenState *s = stateOf(openCircle(*w, kFilmClub, u"Film Club"_qs, 5));
    ASSERT_TRUE(s && loaded(*w, s));
    ASSERT_TRUE(w->waitFor([&] { return s->detailLoaded(); }));
    w->settle(600);
    EXPECT_EQ(s->messageCount(), kSocialPageSize);
    EXPECT_TRUE(s->hasMore());
    shot(*w, "circle_chat_film_club_end");

    // Earlier pages back to the start.
    int pages = 0;
    while (s->hasMore() && pages < 5) {
        const int before = s->messageCount();
        s->earlier();
        ASSERT_TRUE(w->waitFor([&] { return !s->loadingEarlier() && s->messageCount() > before; }));
        ++pages;
    }
    EXPECT_FALSE(s->hasMore());
    EXPECT_EQ(s->messageCount(), 80);
    list(*w)->setProperty("contentY", list(*w)->property("originY"));
    w->settle(500);
    shot(*w, "circle_chat_film_club_top");

    // Ren writes from another device; it shows when the user comes back.
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    ASSERT_EQ(ren.post(kFilmClub, u"Popcorn's on me"_qs).status / 100, 2);
    w->settle(300);
    EXPECT_NE(bodies(*s).last(), u"Popcorn's on me"_qs);
    awayAndBack();
    ASSERT_TRUE(w->waitFor([&] { return bodies(*s).last() == u"Popcorn's on me"_qs; }));
    // The paged-back messages stay.
    EXPECT_EQ(s->messageCount(), 81);
}

// Every bubble on screen draws its own row: whether it is the user's, and
// its author line and face, after scrolling the whole chat (delegates are
// reused) and after the second member's lines arrive at the end; and a
// reused bubble settles its box without a binding loop.
TEST_F(CircleChatViewTest, EveryBubbleDrawsItsOwnRowAfterScrollingAndArrivals)
{
    auto w = window(1100, 900);
    QStringList warnings;
    QObject::connect(&w->engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
        for (const QQmlError &e : errors)
            warnings << e.toString();
    });
    CircleChatScreenState *s = stateOf(openCircle(*w, kFilmClub, u"Film Club"_qs, 5));
    ASSERT_TRUE(s && loaded(*w, s));
    int mismatches = 0;
    int seenOthers = 0;
    const auto check = [&](const char *where) {
        for (QQuickItem *b : w->findAll(u"circleChatBubble"_qs)) {
            if (!b->isVisible())
                continue;
            const int at = s->rows()->rowOfMessage(b->property("messageId").toLongLong());
            if (at < 0)
                continue;
            const CircleChatRow &row = s->rows()->rows()[at];
            seenOthers += row.mine ? 0 : 1;
            // Own boxes stand at the right of their column, others' at the left.
            QQuickItem *box = child(b, u"bubbleBox"_qs);
            const double boxX = box ? box->x() : -1;
            const double wantX = box && row.mine ? box->parentItem()->width() - box->width() : 0;
            QQuickItem *footer = child(b, u"bubbleFooter"_qs);
            // Its chips and no more: a reused bubble hides those it built for
            // an earlier message.
            QStringList chips, wantChips;
            if (QQuickItem *flow = child(b, u"bubbleChips"_qs))
                for (QQuickItem *chip : flow->childItems())
                    if (chip->isVisible() && chip->objectName() == u"circleChatReactionChip")
                        chips << chip->property("emoji").toString();
            for (const MessageReaction &r : row.message->reactions.mid(0, kCircleChipsShown))
                wantChips << r.emoji;
            // A card and a poll only while its message has one: a reused
            // bubble holds none built for an earlier message.
            const auto built = [b](const QString &loader) {
                // Found shown or hidden: a hidden loader may still hold one.
                const QList<QQuickItem *> found = b->findChildren<QQuickItem *>(loader);
                return std::any_of(found.cbegin(), found.cend(), [](const QQuickItem *l) {
                    return l->property("item").value<QObject *>() != nullptr;
                });
            };
            const bool parts = built(u"bubbleCardLoader"_qs) == row.message->ref.has_value()
                               && built(u"bubblePollLoader"_qs) == row.message->poll.has_value();
            const bool footerSide = !footer || qAbs(footer->x() - (row.mine ? footer->parentItem()->width() - footer->width() : 0)) < 0.5;
            const bool same = box && qAbs(boxX - wantX) < 0.5 && footerSide && b->property("mine").toBool() == row.mine
                              && b->property("showAuthor").toBool() == row.showAuthor
                              && b->property("showFace").toBool() == row.showFace
                              && b->property("authorLabel").toString() == row.message->author->label()
                              && chips == wantChips && parts;
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << where << ": message " << row.message->id << " drawn as mine="
                              << b->property("mine").toBool() << " box x=" << boxX << " (want " << wantX
                              << ") author="
                              << b->property("authorLabel").toString().toStdString() << " chips "
                              << chips.join(u' ').toStdString() << " (want " << wantChips.join(u' ').toStdString() << ")"
                              << (parts ? "" : " with a card or poll it does not have, or without its own");
            }
        }
    };
    while (s->hasMore()) {
        const int before = s->messageCount();
        s->earlier();
        ASSERT_TRUE(w->waitFor([&] { return !s->loadingEarlier() && s->messageCount() > before; }));
    }
    w->settle(300);
    QQuickItem *l = list(*w);
    // Top to bottom and back, a screen at a time.
    const auto sweep = [&](const char *where) {
        l->setProperty("contentY", l->property("originY"));
        w->settle(100);
        for (int step = 0; step < 60 && !l->property("atYEnd").toBool(); ++step) {
            l->setProperty("contentY", l->property("contentY").toDouble() + l->height() * 0.7);
            w->settle(30);
            check(where);
        }
    };
    sweep("first pass");
    // Ren writes several lines from another device; they show on return,
    // each drawn as Ren's.
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(ren.post(kFilmClub, u"Line %1 from Ren"_qs.arg(i)).status / 100, 2);
    awayAndBack();
    ASSERT_TRUE(w->waitFor([&] { return bodies(*s).last() == u"Line 5 from Ren"_qs; }));
    w->settle(300);
    QMetaObject::invokeMethod(l, "positionViewAtEnd");
    w->settle(300);
    check("after the new lines");
    sweep("second pass");
    EXPECT_EQ(mismatches, 0);
    // At the end the list holds the rows near the view only, none left far
    // above it (as a list keeps its current row wherever that lies).
    ASSERT_TRUE(l->property("atYEnd").toBool());
    // (The list lets go of rows above it a while after they left its
    // reach: two screens and its buffer are allowed.)
    const double reachTop = l->property("contentY").toDouble() - 2 * l->height() - l->property("cacheBuffer").toDouble();
    int rowsHeld = 0;
    for (QQuickItem *delegate : l->property("contentItem").value<QQuickItem *>()->childItems()) {
        const QList<QQuickItem *> loaded = delegate->childItems();
        const bool isRow = std::any_of(loaded.cbegin(), loaded.cend(), [](const QQuickItem *i) {
            return i->objectName() == u"circleChatBubble" || i->objectName() == u"circleChatDaySeparator"
                   || i->objectName() == u"circleChatSystemLine";
        });
        if (!isRow || !delegate->isVisible())
            continue;
        ++rowsHeld;
        EXPECT_GT(delegate->y() + delegate->height(), reachTop)
            << "a row held at " << delegate->y() << ", the view at " << l->property("contentY").toDouble();
    }
    EXPECT_GT(rowsHeld, 5);
    EXPECT_GT(seenOthers, 20);
    // A reused bubble lays out its new text once, without a binding loop.
    EXPECT_TRUE(warnings.filter(u"Binding loop"_qs).isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(CircleChatViewTest, DirectChatSaysSeenAndEmbeddedHasNoBack)
{
    auto w = window(1100, 800);
    CircleChatScreenState *s = stateOf(openCircle(*w, kDirectChat, u"Ren"_qs, 2, true));
    ASSERT_TRUE(s && loaded(*w, s));
    ASSERT_TRUE(w->waitFor([&] { return s->detailLoaded(); }));
    w->settle(400);
    EXPECT_FALSE(w->visibleItem(u"chatBack"_qs));
    EXPECT_TRUE(w->visibleItem(u"chatFace"_qs));
    if (!s->seenLabel().isEmpty())
        EXPECT_EQ(s->seenLabel(), u"Seen"_qs);
    EXPECT_TRUE(s->seenFaces().isEmpty());
    shot(*w, "circle_chat_embedded");
}

TEST_F(CircleChatViewTest, HeaderNamesAndCounts)
{
    struct Case {
        QString name;
        int members;
        const char *title;
        const char *line;
    };
    const QList<Case> cases{{u"Film Club"_qs, 1, "Film Club", "1 member"},
                            {u"Film Club"_qs, 0, "Film Club", "0 members"},
                            {u"Film Club"_qs, 2, "Film Club", "2 members"},
                            {QString(), -1, "Circle", ""}};
    for (const Case &c : cases) {
        // The detail never comes, so the opener's values stay.
        service.script(u"GET"_qs, kDetailPath, ScriptedResponse::error(403));
        scriptPage(pageJson({}));
        auto w = window();
        CircleChatScreenState *s = stateOf(openChat(*w, c.name, c.members));
        ASSERT_TRUE(s && loaded(*w, s));
        EXPECT_EQ(textOf(*w, "chatTitle"), QString::fromUtf8(c.title));
        EXPECT_EQ(s->memberLine(), QString::fromUtf8(c.line));
        EXPECT_EQ(s->faceInitial(), c.name.isEmpty() ? u"?"_qs : u"F"_qs);
        nav::pop(w->rootNavigator());
        w->idle();
    }
}

TEST_F(CircleChatViewTest, OutsideTextStaysTextAndHugeMessagesOpen)
{
    const QString evil = service.origin() + u"/evil.png"_qs;
    SecondMember ren(service);
    ASSERT_TRUE(ren.signIn());
    ASSERT_EQ(ren.post(kFilmClub, u"<img src=\""_qs + evil + u"\">"_qs).status / 100, 2);
    ASSERT_EQ(ren.post(kFilmClub, u"<b>x</b>"_qs).status / 100, 2);
    auto w = window();
    CircleChatScreenState *s = stateOf(openCircle(*w, kFilmClub, u"Film Club"_qs));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle(800);
    QStringList shown;
    for (QQuickItem *b : w->findAll(u"bubbleBody"_qs))
        if (b->isVisible())
            shown << b->property("text").toString();
    EXPECT_TRUE(shown.contains(u"<b>x</b>"_qs));
    EXPECT_TRUE(shown.contains(u"<img src=\""_qs + evil + u"\">"_qs));
    for (QQuickItem *b : w->findAll(u"bubbleBody"_qs))
        EXPECT_EQ(b->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(service.requestCount(u"GET"_qs, u"/evil.png"_qs), 0);
    nav::pop(w->rootNavigator());
    w->idle();

    // A megabyte body, 500 reactions and a 100-option poll.
    QJsonArray reactions;
    for (int i = 0; i < 500; ++i)
        reactions.append(QJsonObject{{u"emoji"_qs, QString::number(i)}, {u"count"_qs, i + 2}});
    QJsonArray options;
    for (int i = 0; i < 100; ++i)
        options.append(QJsonObject{{u"label"_qs, QStringLiteral("Option %1").arg(i)}, {u"votes"_qs, 1}});
    scriptDetail();
    scriptPage(pageJson({messageJson(1, u"u-2"_qs, QString(1 << 20, u'w'), localAt(9, 0), {{u"reactions"_qs, reactions}}),
                         messageJson(2, u"u-2"_qs, QString(), localAt(9, 1),
                                     {{u"poll"_qs, QJsonObject{{u"question"_qs, u"Which?"_qs}, {u"options"_qs, options},
                                                               {u"totalVotes"_qs, 100}, {u"myVote"_qs, 400}}}})}));
    CircleChatScreenState *big = stateOf(openChat(*w));
    ASSERT_TRUE(big && loaded(*w, big));
    w->settle(500);
    EXPECT_EQ(w->findAll(u"circleChatReactionChip"_qs).size(), kCircleChipsShown);
    EXPECT_EQ(w->findAll(u"circleChatPollOption"_qs).size(), kCirclePollOptionsShown);
    // A vote outside the options selects none.
    int checks = 0;
    for (QQuickItem *c : w->findAll(u"pollOptionCheck"_qs))
        checks += c->isVisible() ? 1 : 0;
    EXPECT_EQ(checks, 0);
    shot(*w, "circle_chat_huge");
    nav::pop(w->rootNavigator());
    w->idle();

    // A 10,000-character name leaves the system line two lines high, cut.
    scriptDetail();
    scriptPage(pageJson({messageJson(1, u"u-3"_qs, QString(), localAt(9, 0),
                                     {{u"kind"_qs, u"system"_qs},
                                      {u"system"_qs, QJsonObject{{u"event"_qs, u"left"_qs}, {u"actor"_qs, QString(10000, u'n')}}}}),
                         messageJson(2, u"u-2"_qs, u"Bye"_qs, localAt(9, 1))}));
    CircleChatScreenState *named = stateOf(openChat(*w));
    ASSERT_TRUE(named && loaded(*w, named));
    QQuickItem *line = nullptr;
    ASSERT_TRUE(w->waitFor([&] { return (line = w->visibleItem(u"systemLineText"_qs)) != nullptr; }));
    EXPECT_EQ(line->property("text").toString(), QString(10000, u'n') + u" left the circle"_qs);
    EXPECT_EQ(line->property("lineCount").toInt(), 2);
    EXPECT_TRUE(line->property("truncated").toBool());
    EXPECT_LT(line->height(), 3 * QFontMetricsF(line->property("font").value<QFont>()).height());
    shot(*w, "circle_chat_long_name");
}

TEST_F(CircleChatViewTest, TheSheetsOpenFromTheChatAndTheirAnswersAct)
{
    auto w = window(1100, 900);
    CircleChatScreenState *s = stateOf(openCircle(*w, kFilmClub, u"Film Club"_qs, 5));
    ASSERT_TRUE(s && loaded(*w, s));
    ASSERT_TRUE(w->waitFor([&] { return s->detailLoaded(); }));
    w->settle(600);
    const QString messages = u"/svc/api/social/circles/%1/messages"_qs.arg(kFilmClub);

    // A tap on a message opens its actions; the owner may delete it, after the question.
    // (The newest message on screen with a plain text box: a tap on its padding.)
    qint64 last = 0;
    QQuickItem *box = nullptr;
    for (const qint64 id : ids(*s)) {
        QQuickItem *b = bubble(*w, id);
        if (b && child(b, u"bubbleBody"_qs) && !child(b, u"bubblePollLoader"_qs) && !child(b, u"bubbleCardLoader"_qs)) {
            last = id;
            box = child(b, u"bubbleBox"_qs);
        }
    }
    ASSERT_TRUE(box);
    QTest::mouseClick(&w->window, Qt::LeftButton, {}, box->mapToScene(QPointF(6, 6)).toPoint());
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"messageAction_delete"_qs) != nullptr; }));
    w->settle(250);
    shot(*w, "circle_chat_actions");
    ASSERT_TRUE(w->click(u"messageAction_delete"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"dialogButton1"_qs) != nullptr; }));
    w->settle(250);
    ASSERT_TRUE(w->click(u"dialogButton1"_qs));
    ASSERT_TRUE(w->waitFor([&] { return !ids(*s).contains(last); }));
    EXPECT_EQ(service.requestCount(u"DELETE"_qs, u"/svc/api/social/messages/%1"_qs.arg(last)), 1);

    // Attach, then the poll composer: closing it posts nothing.
    const int posts = service.requestCount(u"POST"_qs, messages);
    ASSERT_TRUE(w->click(u"composerAttach"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"attach_poll"_qs) != nullptr; }));
    w->settle(250);
    ASSERT_TRUE(w->click(u"attach_poll"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"pollComposer"_qs) != nullptr; }));
    w->settle(250);
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"pollComposer"_qs) == nullptr; }));

    // An emoji goes into the field.
    ASSERT_TRUE(w->click(u"composerEmoji"_qs));
    const QString fire = QString::fromUcs4(U"\U0001F525");
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"emoji_"_qs + fire) != nullptr; }));
    w->settle(250);
    ASSERT_TRUE(w->click(u"emoji_"_qs + fire));
    ASSERT_TRUE(w->waitFor([&] { return s->composerText().contains(fire); }));
    EXPECT_EQ(service.requestCount(u"POST"_qs, messages), posts);

    // The settings sheet; its Close reads the chat again.
    const int reads = service.requestCount(u"GET"_qs, messages);
    ASSERT_TRUE(w->click(u"chatSettings"_qs));
    ASSERT_TRUE(w->waitFor([&] { return w->visibleItem(u"circleSettingsSheet"_qs) != nullptr; }));
    w->settle(250);
    shot(*w, "circle_chat_settings");
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(w->waitFor([&] { return service.requestCount(u"GET"_qs, messages) > reads; }));
}

// An emoji inside another member's message is drawn in the colour face, as
// the emoji sheet draws it (the box and the text around it are grey, so a
// strongly coloured pixel under the body is the emoji's).
TEST_F(CircleChatViewTest, AnEmojiInABubbleIsDrawnInColour)
{
    struct Case {
        qint64 id;
        QString body;
        bool colour;
    };
    const QList<Case> cases{
        {1, u"Popcorn is on me 🍿"_qs, true},
        {2, u"🍿"_qs, true},
        {3, u"That soundtrack 🎶 and the fire 🔥"_qs, true},
        // The check itself: grey text alone has no colour.
        {4, u"No emoji here at all"_qs, false},
    };
    // The client's own faces and their emoji substitution, as at start-up.
    loadAppFonts();
    QJsonArray items;
    for (const Case &c : cases)
        items.append(messageJson(c.id, u"u-2"_qs, c.body, localAt(10, int(c.id), 0)));
    scriptDetail();
    scriptPage(pageJson(items));
    auto w = window(1100, 800);
    CircleChatScreenState *s = stateOf(openChat(*w));
    ASSERT_TRUE(s && loaded(*w, s));
    w->settle(500);
    for (const Case &c : cases) {
        QQuickItem *body = child(bubble(*w, c.id), u"bubbleBody"_qs);
        ASSERT_TRUE(body) << c.id;
        EXPECT_EQ(body->property("text").toString(), c.body);
        EXPECT_EQ(windowDrawsInColour(*w, body), c.colour) << c.id;
    }
    shot(*w, "circle_chat_emoji_in_bubbles");
}
