// The title picker and the poll composer in the client's window, against the
// test service on the virtual clock: the search after a 300 ms pause, only
// the newest search's answer shown (whatever the order of arrival, and never
// after a clear), franchise entries left out, rows as plain text, posters
// only from web addresses; the poll's options, numbering and answer.
#include "app_colors.h"
#include "circle_sheets_test_support.h"

#include "pick_title_sheet_state.h"
#include "rounded_picture_check.h"
#include "poll_composer_state.h"
#include "virtual_clock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QMutex>

using namespace qv;
using namespace qvtest;

namespace {

const QString kSearchPath = QStringLiteral("/svc/api/search");

// Builds one row as the search service would send it. An empty date leaves release_date out
// altogether, which gives a row without a year; the poster is a QJsonValue so that a test can pass
// null as well as a string.
QJsonObject title(int id, const QString &name, const QString &type, const QJsonValue &poster, const QString &date = {})
{
    QJsonObject t{{QStringLiteral("content_id"), id},
                  {QStringLiteral("content_type"), type},
                  {QStringLiteral("title"), name},
                  {QStringLiteral("poster"), poster}};
    if (!date.isEmpty())
        t.insert(QStringLiteral("release_date"), date);
    return t;
}

// The route handler and the test bodies share three maps keyed by the query text: its rows, its
// delay and whether it fails. A test fills them before typing the query, because the handler looks
// them up when the request arrives.
class PickTitleTest : public CircleSheetsFixture {
protected:
    void SetUp() override
    {
        CircleSheetsFixture::SetUp();
        // Each query answers its own titles, after its own delay.
        service.route(QStringLiteral("GET"), kSearchPath, [this](const RecordedRequest &r) {
            // Fully decoded, so that the text equals the key the test used even if the client
            // escaped it in the address.
            const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
            QMutexLocker lock(&mutex);
            // A query that was never given rows yields an empty array, so it answers 200 with
            // nothing found; "zzz" below relies on that.
            ScriptedResponse answer = ScriptedResponse::json(200, QJsonObject{{QStringLiteral("results"), answers.value(q)}});
            if (failing.contains(q))
                answer = ScriptedResponse::error(500, QStringLiteral("down"));
            // The delay also applies to a failing query. A query with no entry gets 0 and is
            // answered without delay.
            return answer.withDelay(delays.value(q));
        });
    }
    // Takes the lock because the handler reads the same maps while requests come in. A second call
    // for the same query replaces both its rows and its delay.
    void answer(const QString &q, const QJsonArray &rows, int delayMs = 0)
    {
        QMutexLocker lock(&mutex);
        answers.insert(q, rows);
        delays.insert(q, delayMs);
    }
    // An address on the test service's own origin, so a poster is a web address that the picker
    // accepts and the service can answer.
    QString poster(int n) const { return service.origin() + QStringLiteral("/d/76/poster/%1.jpg").arg(n); }
    // Starts the picker and hands back a probe holding its pending answer, which the test reads
    // after the sheet closes. The check is an EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    std::unique_ptr<Probe<std::optional<ApiContent>>> open(ShellWindow &w, const QString &header)
    {
        auto p = std::make_unique<Probe<std::optional<ApiContent>>>(showPickTitleSheet(w.shell(), header));
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(u"pickTitleSheet"_qs) != nullptr; }));
        w.settle(250);
        return p;
    }
    // Finds the sheet's state by climbing the QObject parents of the visible sheet until one has a
    // sheetState property of the right type. Gives null when the sheet is not shown or no parent
    // has one, so callers check before use.
    PickTitleSheetState *state(ShellWindow &w)
    {
        QQuickItem *body = w.visibleItem(u"pickTitleSheet"_qs);
        // The popup's sheetState, read through the frame's title binding's owner.
        for (QObject *o = body; o; o = o->parent())
            if (auto *s = o->property("sheetState").value<PickTitleSheetState *>())
                return s;
        return nullptr;
    }
    // Reads the titles from the state's rows and not from the drawn items, so it does not depend
    // on which rows have been laid out. Without a state the list is empty, which lets a waiting
    // condition simply go on waiting.
    QStringList shownTitles(ShellWindow &w)
    {
        QStringList out;
        PickTitleSheetState *s = state(w);
        if (s)
            for (const QVariant &row : s->rows())
                out << row.toMap().value(u"title"_qs).toString();
        return out;
    }
    void typeQuery(ShellWindow &w, const QString &q) { retype(w, input(w, u"pickTitleSearch"_qs), q); }

    // Guards the three maps below; the handler holds it while it builds an answer.
    QMutex mutex;
    QHash<QString, QJsonArray> answers;
    QHash<QString, int> delays;
    // Queries answered with a 500 error. This wins over any rows set for the same query.
    QSet<QString> failing;
};

} // namespace

TEST_F(PickTitleTest, SearchesAfterAPauseAndShowsRowsWithoutFranchises)
{
    ScopedVirtualClock clock;
    // Five rows cover both forms of franchise entry: row 2 has the type FRANCHISE, while row 3 is
    // a MOVIE that carries a franchise_slug. Both must go, leaving 1, 4 and 5.
    answer(u"dune"_qs, QJsonArray{title(1, u"Dune"_qs, u"MOVIE"_qs, poster(1), u"2021-10-22"_qs),
                                  title(2, u"Dune Saga"_qs, u"FRANCHISE"_qs, poster(2)),
                                  [&] {
                                      QJsonObject t = title(3, u"Dune Collection"_qs, u"MOVIE"_qs, poster(3));
                                      t.insert(u"franchise_slug"_qs, u"dune"_qs);
                                      return t;
                                  }(),
                                  title(4, u"Dune: Prophecy"_qs, u"SERIES"_qs, QJsonValue()),
                                  title(5, u"Dune Talk"_qs, u"SERIES"_qs, poster(5), u"2024-01-01"_qs)});
    auto w = window();
    auto p = open(*w, u"Watch together"_qs);
    EXPECT_EQ(text(*w, u"circleSheetTitle"_qs), u"Watch together"_qs);
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Find something to watch together."_qs);
    EXPECT_EQ(accessibleName(w->visibleItem(u"circleSheetClose"_qs)), u"Close"_qs);
    // The sheet gives its field the focus once it has opened.
    EXPECT_TRUE(w->waitFor([&] { return input(*w, u"pickTitleSearch"_qs)->hasActiveFocus(); }));
    shot(*w, "circle_pick_title_hint");

    // Typed and cleared within 300 ms: nothing asked.
    typeQuery(*w, u"du"_qs);
    // The message changes at the first letter, while the pause is still running and before any
    // request has been sent.
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Searching…"_qs);
    clock->advance(200);
    typeQuery(*w, QString());
    // 200 + 400 ms is well past the 300 ms pause, so a timer that the clear had failed to stop
    // would have sent "du" by now.
    clock->advance(400);
    w->settle();
    EXPECT_EQ(service.requestCount(u"GET"_qs, kSearchPath), 0);
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Find something to watch together."_qs);

    typeQuery(*w, u"dune"_qs);
    shot(*w, "circle_pick_title_searching");
    // One millisecond short of the pause: still no request. The next single millisecond completes
    // the 300 and sends it.
    clock->advance(299);
    w->settle();
    EXPECT_EQ(service.requestCount(u"GET"_qs, kSearchPath), 0);
    clock->advance(1);
    ASSERT_TRUE(w->waitFor([&] { return !state(*w)->searching(); }));
    const RecordedRequest sent = service.requests(u"GET"_qs, kSearchPath).first();
    EXPECT_EQ(sent.query.queryItemValue(u"q"_qs), u"dune"_qs);
    EXPECT_EQ(sent.query.queryItemValue(u"limit"_qs), u"20"_qs);
    // The request does not narrow the types, and the service sent all five rows, so it is the
    // client that leaves the franchises out.
    EXPECT_FALSE(sent.query.hasQueryItem(u"content_type"_qs));
    EXPECT_EQ(shownTitles(*w), (QStringList{u"Dune"_qs, u"Dune: Prophecy"_qs, u"Dune Talk"_qs}));
    w->settle(300);
    // The first row's date, 2021-10-22, is cut down to its year and follows the type label.
    EXPECT_EQ(text(*w, u"pickTitleMeta"_qs), u"Movie  ·  2021"_qs);
    // No year: the type label alone; no poster: a plain placeholder.
    QList<QQuickItem *> metas = w->findAll(u"pickTitleMeta"_qs);
    // Stops here on a wrong count, since the lines below index into the list in row order.
    ASSERT_EQ(metas.size(), 3);
    EXPECT_EQ(metas[1]->property("text").toString(), u"TV Show"_qs);
    QList<QQuickItem *> posters = w->findAll(u"pickTitlePoster"_qs);
    // 1 is Image.Ready in Qt Quick: the picture has been fetched and decoded.
    ASSERT_TRUE(w->waitFor([&] { return posters[0]->property("status").toInt() == 1; }));
    EXPECT_EQ(posters[1]->property("source").toUrl(), QUrl());
    EXPECT_FALSE(posters[1]->isVisible());
    // The picture is decoded at the size it is drawn, 38 logical pixels wide times the screen's
    // ratio; at a ratio of 2 that is 76. The product is rounded because the ratio may be a
    // fraction.
    EXPECT_EQ(posters[0]->property("sourceSize").toSize().width(), qRound(38 * w->window.devicePixelRatio()));
    shot(*w, "circle_pick_title_results");
    // The poster stays inside its thumbnail's rounded corners.
    EXPECT_EQ(cornerFaults(w->window, posters[0]->parentItem(), AppColors::instance()->raised()).toStdString(), "");

    // Tapping a row answers that title.
    tap(*w, w->visibleItem(u"pickTitleRow2"_qs));
    ASSERT_TRUE(p->waitDone());
    ASSERT_TRUE(p->value().has_value());
    EXPECT_EQ(p->value()->contentId, 5);
    EXPECT_EQ(p->value()->title, u"Dune Talk"_qs);
}

TEST_F(PickTitleTest, OnlyTheNewestSearchCountsAndAClearIsNotRefilled)
{
    ScopedVirtualClock clock;
    // 700 ms is long enough for "new" to be typed, sent and answered while this one is still out.
    answer(u"old"_qs, QJsonArray{title(1, u"Old One"_qs, u"MOVIE"_qs, QJsonValue())}, 700);
    answer(u"new"_qs, QJsonArray{title(2, u"New One"_qs, u"MOVIE"_qs, QJsonValue())}, 0);
    // A query of its own: the client may answer a repeated search from what it kept.
    answer(u"older"_qs, QJsonArray{title(3, u"Older One"_qs, u"MOVIE"_qs, QJsonValue())}, 700);
    auto w = window();
    auto p = open(*w, u"Share a title"_qs);
    PickTitleSheetState *s = state(*w);
    ASSERT_TRUE(s);

    // "old" is sent first and answers last: "new" stays.
    typeQuery(*w, u"old"_qs);
    clock->advance(300);
    // The request must have reached the service before the next query is typed. Otherwise "old"
    // might never be sent and the two answers could not arrive in the wrong order.
    ASSERT_TRUE(service.waitForRequests(1, u"GET"_qs, kSearchPath));
    typeQuery(*w, u"new"_qs);
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(2, u"GET"_qs, kSearchPath));
    ASSERT_TRUE(w->waitFor([&] { return shownTitles(*w) == QStringList{u"New One"_qs}; }));
    // Longer than the 700 ms delay, so the late answer has had its chance to overwrite the list.
    w->settle(1200); // the older answer arrives meanwhile
    EXPECT_EQ(shownTitles(*w), QStringList{u"New One"_qs});

    // A clear while a search is out: the answer does not fill the list again.
    typeQuery(*w, u"older"_qs);
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(3, u"GET"_qs, kSearchPath));
    typeQuery(*w, QString());
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Find something to watch together."_qs);
    w->settle(1200);
    // No results at all, as opposed to an empty list: the first shows the opening hint, the second
    // "Nothing matched that."
    EXPECT_FALSE(s->results().has_value());
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Find something to watch together."_qs);

    // Nothing found, and a failed search: "Nothing matched that."
    typeQuery(*w, u"zzz"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->waitFor([&] { return text(*w, u"pickTitleMessage"_qs) == u"Nothing matched that."_qs; }));
    shot(*w, "circle_pick_title_nothing");
    {
        QMutexLocker lock(&mutex);
        failing.insert(u"broken"_qs);
    }
    typeQuery(*w, u"broken"_qs);
    clock->advance(300);
    // The fifth request is the first try of "broken", after old, new, older and zzz.
    ASSERT_TRUE(service.waitForRequests(5, u"GET"_qs, kSearchPath));
    // The client tries a failing read again after pauses on the same clock.
    for (int i = 0; i < 40 && s->searching(); ++i) {
        w->settle(50);
        clock->advance(500);
    }
    ASSERT_FALSE(s->searching());
    EXPECT_EQ(text(*w, u"pickTitleMessage"_qs), u"Nothing matched that."_qs);

    // Closing drops a search still out; Close answers nothing.
    typeQuery(*w, u"old"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(p->waitDone());
    EXPECT_FALSE(p->value().has_value());
}

TEST_F(PickTitleTest, BadTitlesStayTextAndFetchNothing)
{
    ScopedVirtualClock clock;
    // The picture's address lies on the test service, so if the title were drawn as rich text the
    // fetch would show up among the recorded requests.
    const QString markup = u"<img src=\"%1/evil.png\">"_qs.arg(service.origin());
    answer(u"bad"_qs, QJsonArray{title(1, markup, u"MOVIE"_qs, u"javascript:alert(1)"_qs),
                                 title(2, QString(10000, u'W'), u"MOVIE"_qs, u"file:///etc/passwd"_qs),
                                 title(3, u"Fine"_qs, u"MOVIE"_qs, u"ftp://example.com/p.jpg"_qs)});
    auto w = window();
    auto p = open(*w, u"Share a title"_qs);
    typeQuery(*w, u"bad"_qs);
    clock->advance(300);
    // A refused poster does not cost the row: all three titles are still listed.
    ASSERT_TRUE(w->waitFor([&] { return shownTitles(*w).size() == 3; }));
    w->settle(500);
    QList<QQuickItem *> names = w->findAll(u"pickTitleName"_qs);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0]->property("text").toString(), markup);
    // 0 is Text.PlainText. Qt Quick's default, AutoText, would recognise the tag and render it.
    EXPECT_EQ(names[0]->property("textFormat").toInt(), 0);
    // The 10000 letters are cut to 300 before they reach the item, and even those do not fit, so
    // the text is elided as well.
    EXPECT_EQ(names[1]->property("text").toString().size(), 300);
    EXPECT_TRUE(names[1]->property("truncated").toBool());
    for (QQuickItem *poster : w->findAll(u"pickTitlePoster"_qs))
        EXPECT_EQ(poster->property("source").toUrl(), QUrl());
    // The window's own pages load pictures of their own; none of these addresses is asked.
    for (const RecordedRequest &r : service.requests())
        EXPECT_FALSE(r.path.endsWith(u"/evil.png"_qs) || r.path.contains(u"passwd"_qs) || r.path.endsWith(u"p.jpg"_qs))
            << r.path.toStdString();
    w->key(Qt::Key_Escape);
    ASSERT_TRUE(p->waitDone());
    EXPECT_FALSE(p->value().has_value());
}

namespace {

// The helpers look the items up afresh on each call, because adding or removing an option changes
// which fields and buttons exist or show.
class PollComposerTest : public CircleSheetsFixture {
protected:
    std::unique_ptr<Probe<std::optional<PollDraft>>> open(ShellWindow &w)
    {
        auto p = std::make_unique<Probe<std::optional<PollDraft>>>(showPollComposer(w.shell()));
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(u"pollComposer"_qs) != nullptr; }));
        w.settle(250);
        return p;
    }
    // Gives the inner text inputs of the option fields now visible, first option first; the tests
    // index into this list by option position.
    static QList<QQuickItem *> optionInputs(ShellWindow &w)
    {
        QList<QQuickItem *> out;
        for (QQuickItem *f : w.findAll(u"pollOptionField"_qs))
            if (f->isVisible())
                out << f->property("input").value<QQuickItem *>();
        return out;
    }
    // The numbering is read from the placeholders, which stay available through the property even
    // when a field has text in it.
    static QStringList hints(ShellWindow &w)
    {
        QStringList out;
        for (QQuickItem *i : optionInputs(w))
            out << i->property("placeholderText").toString();
        return out;
    }
    static int removeButtons(ShellWindow &w)
    {
        int n = 0;
        for (QQuickItem *b : w.findAll(u"pollRemoveOption"_qs))
            n += b->isVisible() ? 1 : 0;
        return n;
    }
    // The post button must be on screen when this is called, since the item found is used without
    // a null check.
    static bool postAllowed(ShellWindow &w) { return w.visibleItem(u"pollPost"_qs)->property("allowed").toBool(); }
};

} // namespace

TEST_F(PollComposerTest, OptionsAddRemoveRenumberAndPostTrimmedFilledOnes)
{
    auto w = window();
    auto p = open(*w);
    EXPECT_EQ(text(*w, u"circleSheetTitle"_qs), u"New poll"_qs);
    // The question takes the focus once the sheet has opened.
    EXPECT_TRUE(w->waitFor([&] { return input(*w, u"pollQuestion"_qs)->hasActiveFocus(); }));
    EXPECT_EQ(input(*w, u"pollQuestion"_qs)->property("placeholderText").toString(), u"Ask something…"_qs);
    EXPECT_EQ(hints(*w), (QStringList{u"Option 1"_qs, u"Option 2"_qs}));
    // Two options are the least a poll can have, so neither of them offers a remove button.
    EXPECT_EQ(removeButtons(*w), 0);
    EXPECT_FALSE(postAllowed(*w));
    shot(*w, "circle_poll_composer_two");

    // Up to six; "Add option" then goes.
    for (int n = 3; n <= 6; ++n) {
        ASSERT_TRUE(w->click(u"pollAddOption"_qs));
        EXPECT_EQ(optionInputs(*w).size(), n);
    }
    // At six options the add button is no longer visible, so the lookup gives null.
    EXPECT_FALSE(w->visibleItem(u"pollAddOption"_qs));
    EXPECT_EQ(removeButtons(*w), 6);
    QStringList names;
    for (QQuickItem *b : w->findAll(u"pollRemoveOption"_qs))
        names << accessibleName(b);
    EXPECT_EQ(names.last(), u"Remove option 6"_qs);
    for (int i = 0; i < 6; ++i)
        retype(*w, optionInputs(*w)[i], u"Choice %1"_qs.arg(i + 1));
    shot(*w, "circle_poll_composer_six");

    // Down to three; removing the second renumbers the third.
    for (int i = 0; i < 3; ++i) {
        QList<QQuickItem *> buttons;
        for (QQuickItem *b : w->findAll(u"pollRemoveOption"_qs))
            if (b->isVisible())
                buttons << b;
        tap(*w, buttons.last());
    }
    EXPECT_EQ(hints(*w), (QStringList{u"Option 1"_qs, u"Option 2"_qs, u"Option 3"_qs}));
    QList<QQuickItem *> buttons;
    for (QQuickItem *b : w->findAll(u"pollRemoveOption"_qs))
        if (b->isVisible())
            buttons << b;
    // Takes out Choice 2. Choice 3 moves up with its text and is now hinted as Option 2.
    tap(*w, buttons[1]);
    EXPECT_EQ(hints(*w), (QStringList{u"Option 1"_qs, u"Option 2"_qs}));
    EXPECT_EQ(optionInputs(*w)[1]->property("text").toString(), u"Choice 3"_qs);
    EXPECT_EQ(removeButtons(*w), 0);

    // A blank question, or one filled option, keeps "Post poll" off.
    ASSERT_TRUE(w->click(u"pollAddOption"_qs));
    retype(*w, optionInputs(*w)[1], u"   "_qs);
    retype(*w, input(*w, u"pollQuestion"_qs), u"  "_qs);
    EXPECT_FALSE(postAllowed(*w));
    retype(*w, input(*w, u"pollQuestion"_qs), u"  Which night? "_qs);
    EXPECT_FALSE(postAllowed(*w));
    // Clicking the button while it is off must neither close the composer nor give an answer.
    ASSERT_TRUE(w->click(u"pollPost"_qs));
    EXPECT_FALSE(p->done());
    retype(*w, optionInputs(*w)[2], u"  Saturday  "_qs);
    EXPECT_TRUE(postAllowed(*w));
    ASSERT_TRUE(w->click(u"pollPost"_qs));
    ASSERT_TRUE(p->waitDone());
    ASSERT_TRUE(p->value().has_value());
    EXPECT_EQ(p->value()->question, u"Which night?"_qs);
    // The blank second option is skipped and the third is trimmed, so two options are posted out
    // of three fields.
    EXPECT_EQ(p->value()->options, (QStringList{u"Choice 1"_qs, u"Saturday"_qs}));
}

TEST_F(PollComposerTest, BarrierDragAndCloseAnswerNothing)
{
    auto w = window();
    // One window serves all four ways of leaving, so the composer must also open again after each.
    // The number of the way is printed with a failure.
    for (int way = 0; way < 4; ++way) {
        auto p = open(*w);
        // Something is typed first, to show that a draft already begun is dropped and not
        // answered.
        retype(*w, input(*w, u"pollQuestion"_qs), u"Q"_qs);
        if (way == 0)
            tapOutside(*w);
        else if (way == 1)
            dragHandleDown(*w);
        else if (way == 2)
            ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
        else
            w->key(Qt::Key_Escape);
        ASSERT_TRUE(p->waitDone()) << way;
        EXPECT_FALSE(p->value().has_value()) << way;
    }
}
