// The circle settings sheet and "New circle" against the test service's
// circles, signed in as the demo viewer: what each sends (bodies, encoded
// member paths), the spinners of requests in flight, the searches on the
// virtual clock (only the newest applies, never after a clear), refusals
// that leave the lists as they were, and how each sheet closes.
#include "circle_sheets_test_support.h"

#include "circle_api.h"
#include "circle_settings_sheet_state.h"
#include "new_circle_sheet_state.h"
#include "social_routes.h"
#include "virtual_clock.h"

#include <QtCore/QMutex>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using namespace qv;
using namespace qvtest;

namespace {

// The recorded path with its "/svc" prefix, as service.requestCount() and service.route() take it
// here. setSocialDelay() and setSocialFailure() are given the same kind of path without that
// prefix, so the two spellings can't be swapped.
const QString kSearchUsers = QStringLiteral("/svc/api/social/search-users");

// Signs in before a test starts, then works in pairs: open() shows the sheet and hands back the
// probe of its answer, state() reaches the object behind the sheet that is on screen.
// NewCircleTest derives from it for the sign-in and detailOf().
class CircleSettingsTest : public CircleSheetsFixture {
protected:
    // The viewer's identity matters to the tests below: whether this account owns a circle decides
    // if the sheet offers renaming and removing, or just leaving.
    void SetUp() override
    {
        CircleSheetsFixture::SetUp();
        finish(AuthService::instance().signIn(QStringLiteral("demo@quorvane.test"), QStringLiteral("demo-password")));
    }
    // Reads the circle through the client's own API. Tests call it before opening a sheet and
    // again afterwards, to see what the service really stored. A failed read is recorded as a test
    // failure and yields an empty detail, because value() is not asked for when there is an error.
    CircleDetail detailOf(qint64 id)
    {
        Probe<CircleDetail> p(CircleApi::detail(id));
        EXPECT_TRUE(p.waitDone());
        EXPECT_FALSE(p.error());
        return p.error() ? CircleDetail{} : p.value();
    }
    // Returns the probe on the heap so it outlives this helper; its value arrives when the sheet
    // closes. The checks are EXPECT because gtest's ASSERT macros return without a value and won't
    // compile in a function that returns one.
    std::unique_ptr<Probe<bool>> open(ShellWindow &w, const CircleDetail &detail)
    {
        auto p = std::make_unique<Probe<bool>>(showCircleSettingsSheet(w.shell(), detail));
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(u"circleSettingsSheet"_qs) != nullptr; }));
        // Taps are aimed at an item's position at that moment, so the sheet must have come to rest
        // first.
        w.settle(300);
        return p;
    }
    // Climbs the QObject parents from the sheet's body until one carries a "sheetState" property
    // of the right type. An object without that property gives an invalid QVariant, which converts
    // to null, so the climb goes on. Null means no sheet is visible.
    CircleSettingsSheetState *state(ShellWindow &w)
    {
        for (QObject *o = w.visibleItem(u"circleSettingsSheet"_qs); o; o = o->parent())
            if (auto *s = o->property("sheetState").value<CircleSettingsSheetState *>())
                return s;
        return nullptr;
    }
    // The texts of the visible rows of one kind. Member rows and found rows both name their label
    // "personLabel", so ancestry, not the label's name, tells which list a label belongs to.
    static QStringList labels(ShellWindow &w, const QString &rowName)
    {
        QStringList out;
        for (QQuickItem *row : w.findAll(rowName))
            if (row->isVisible())
                for (QQuickItem *l : w.findAll(u"personLabel"_qs))
                    if (row->isAncestorOf(l))
                        out << l->property("text").toString();
        return out;
    }
    // The visible item named `child` inside the row whose label is `label`.
    static QQuickItem *inRow(ShellWindow &w, const QString &rowName, const QString &label, const QString &child)
    {
        // A row matches on its label text, but it is the child that must be visible: if a matching
        // row's child is hidden, the search moves on to the next row.
        for (QQuickItem *row : w.findAll(rowName)) {
            bool match = false;
            for (QQuickItem *l : w.findAll(u"personLabel"_qs))
                match = match || (row->isAncestorOf(l) && l->property("text").toString() == label);
            if (!match)
                continue;
            for (QQuickItem *c : w.findAll(child))
                if (row->isAncestorOf(c) && c->isVisible())
                    return c;
        }
        // Null when no row fits. tap() asserts its item, so a missing button is reported there
        // instead of being dereferenced.
        return nullptr;
    }
    // The JSON bodies of the PATCH requests sent to this circle. An empty list therefore proves
    // that no rename was sent.
    QList<QJsonObject> renames(qint64 id)
    {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : service.requests(u"PATCH"_qs, u"/svc/api/social/circles/%1"_qs.arg(id)))
            out << r.json().toObject();
        return out;
    }
    // Types the query and lets the window settle. Under a virtual clock the request doesn't go out
    // until the test advances that clock by 300 ms.
    void search(ShellWindow &w, const QString &q) { retype(w, input(w, u"circleSettingsSearch"_qs), q); }
};

} // namespace

// One sheet goes through the whole test: what it shows, the copy button, the dismissals it
// ignores, and last the Escape that closes it. The rename has to stay at the end because it ends
// the sheet.
TEST_F(CircleSettingsTest, OwnerSeesEveryMemberRemoveAndCopiesTheEncodedInvite)
{
    // Not const: three handles are cleared below in this local copy. The sheet draws the detail it
    // is given, so the service's own data stays as it was.
    CircleDetail club = detailOf(kFilmClub);
    ASSERT_TRUE(club.isOwner);
    // People go by their handle; three members without one show their names:
    // emoji first, markup and 10,000 characters.
    for (CircleMember &m : club.members)
        if (m.user.id == u"u-11"_qs || m.user.id == u"u-13"_qs || m.user.id == u"u-14"_qs)
            m.user.displayUsername.reset();
    auto w = window();
    auto p = open(*w, club);
    EXPECT_EQ(text(*w, u"circleSheetTitle"_qs), u"Circle"_qs);
    EXPECT_EQ(input(*w, u"circleSettingsName"_qs)->property("text").toString(), u"Film Club"_qs);
    EXPECT_FALSE(input(*w, u"circleSettingsName"_qs)->property("readOnly").toBool());
    EXPECT_EQ(text(*w, u"circleSettingsMembersHeading"_qs), u"MEMBERS · 5"_qs);
    const QStringList shown = labels(*w, u"memberRow"_qs);
    // Fatal, since the checks on single rows below mean little if the list has the wrong length.
    ASSERT_EQ(shown.size(), 5);
    // Markup stays text, a nameless member is "Someone", a long name is cut.
    EXPECT_TRUE(shown.contains(u"<b>x</b>"_qs)) << shown.join(u'|').left(200).toStdString();
    EXPECT_TRUE(shown.contains(u"Someone"_qs));
    // Both items can exist hidden in a row, so ancestry and visibility are tested together.
    // Comparing with the owner flag checks both directions: the owner has the tag and no remove
    // button, the others have the button and no tag.
    for (QQuickItem *row : w->findAll(u"memberRow"_qs)) {
        const QVariantMap r = row->property("row").toMap();
        const bool owner = r.value(u"owner"_qs).toBool();
        bool tag = false, removeShown = false;
        for (QQuickItem *t : w->findAll(u"memberOwnerTag"_qs))
            tag = tag || (row->isAncestorOf(t) && t->isVisible());
        for (QQuickItem *t : w->findAll(u"memberRemove"_qs))
            removeShown = removeShown || (row->isAncestorOf(t) && t->isVisible());
        EXPECT_EQ(tag, owner);
        EXPECT_EQ(removeShown, !owner);
    }
    // Two separate cuts are checked. The 10,000 character name reaches the label as 300
    // characters, and "truncated" then says that even those do not fit and end in an ellipsis.
    QQuickItem *longLabel = nullptr;
    for (QQuickItem *l : w->findAll(u"personLabel"_qs))
        if (l->property("text").toString().size() == 300)
            longLabel = l;
    ASSERT_TRUE(longLabel);
    EXPECT_TRUE(longLabel->property("truncated").toBool());
    // Ren's emoji-first name: the whole emoji is the initial.
    const CircleMember *ren = nullptr;
    for (const CircleMember &m : club.members)
        if (m.user.id == u"u-11"_qs)
            ren = &m;
    ASSERT_TRUE(ren);
    // U+1F98A takes two UTF-16 units, so an initial made from the first QChar would be half a
    // character. The expected string holds both units.
    EXPECT_EQ(ren->user.initial(), QString::fromUcs4(U"\U0001F98A"));
    EXPECT_EQ(text(*w, u"circleSettingsInviteUrl"_qs), club.inviteUrl().value());
    // text() answers "<hidden>" for an item that isn't visible, so an empty string here means the
    // button is on screen and keeps its wording elsewhere, in "label".
    EXPECT_EQ(text(*w, u"circleSettingsCopy"_qs), QString());
    EXPECT_EQ(w->visibleItem(u"circleSettingsCopy"_qs)->property("label").toString(), u"Copy"_qs);
    shot(*w, "circle_settings_owner");
    ASSERT_TRUE(w->click(u"circleSettingsCopy"_qs));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), club.inviteUrl().value());
    EXPECT_EQ(w->visibleItem(u"circleSettingsCopy"_qs)->property("label").toString(), u"Copied"_qs);
    shot(*w, "circle_settings_copied");
    // The barrier and a drag leave it open; "Copied" stays.
    tapOutside(*w);
    // Gives a sheet that was wrongly closing the time to finish, so that the next check can notice
    // it.
    w->settle(300);
    EXPECT_FALSE(p->done());
    EXPECT_FALSE(w->visibleItem(u"sheetHandle"_qs));
    EXPECT_EQ(w->visibleItem(u"circleSettingsCopy"_qs)->property("label").toString(), u"Copied"_qs);
    // A file: or javascript: picture, and the markup name, fetched nothing.
    for (const RecordedRequest &r : service.requests())
        EXPECT_FALSE(r.target.contains("javascript") || r.target.contains("evil")) << r.target.toStdString();

    // Escape renames (trimmed) and answers false.
    retype(*w, input(*w, u"circleSettingsName"_qs), u"  Movie Club  "_qs);
    w->key(Qt::Key_Escape);
    // The answer must be in before the renames are counted. False tells the opener that the viewer
    // is still in the circle; leaving answers true.
    ASSERT_TRUE(p->waitDone());
    EXPECT_FALSE(p->value());
    ASSERT_EQ(renames(kFilmClub).size(), 1);
    // Compares the whole object, so an extra key in the body would fail as well as a name with its
    // spaces left on.
    EXPECT_EQ(renames(kFilmClub).first(), (QJsonObject{{u"name"_qs, u"Movie Club"_qs}}));
    EXPECT_EQ(detailOf(kFilmClub).name, u"Movie Club"_qs);
}

// The three names stand for the cases that send nothing: unchanged, changed by outer spaces alone
// ("  Quiet Corner " trims to the current name), and blank, which trims to nothing.
TEST_F(CircleSettingsTest, CloseSendsOnlyARealRenameAndClosesAfterAFailedOne)
{
    const CircleDetail quiet = detailOf(kQuietCorner);
    auto w = window();
    const QString same[] = {u"Quiet Corner"_qs, u"  Quiet Corner "_qs, u"   "_qs};
    // Guards the premise. If the service's circle had another name, the first two entries would be
    // real renames.
    ASSERT_EQ(quiet.name, u"Quiet Corner"_qs);
    for (const QString &name : same) {
        auto p = open(*w, quiet);
        retype(*w, input(*w, u"circleSettingsName"_qs), name);
        ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
        ASSERT_TRUE(p->waitDone());
        EXPECT_FALSE(p->value());
    }
    // Checked after the loop, so it covers the three closings together.
    EXPECT_TRUE(renames(kQuietCorner).isEmpty());

    // A refused rename: the snack bar, and the sheet still closes with false.
    setSocialFailure(service, u"PATCH"_qs, u"/api/social/circles/%1"_qs.arg(kQuietCorner), 500);
    auto p = open(*w, quiet);
    retype(*w, input(*w, u"circleSettingsName"_qs), u"Loud Corner"_qs);
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(p->waitDone());
    EXPECT_FALSE(p->value());
    // waitSnack() also hides the bar once it has been seen, so a later check can't match this
    // message again.
    EXPECT_TRUE(waitSnack(*w, u"error|That name didn't save|The circle keeps its old name."_qs));
    // The failure was set for PATCH alone, so this GET of the same circle still gets its answer
    // and shows the stored name.
    EXPECT_EQ(detailOf(kQuietCorner).name, u"Quiet Corner"_qs);
}

// The member's side of the sheet: ownership is what hides the remove buttons and locks the name,
// while the invite row depends on the circle having a link.
TEST_F(CircleSettingsTest, AMemberSeesTheNameReadOnlyNoRemoveAndCanLeave)
{
    const CircleDetail party = detailOf(kRensParty);
    ASSERT_FALSE(party.isOwner);
    auto w = window();
    auto p = open(*w, party);
    EXPECT_TRUE(input(*w, u"circleSettingsName"_qs)->property("readOnly").toBool());
    EXPECT_FALSE(w->visibleItem(u"memberRemove"_qs));
    EXPECT_TRUE(w->visibleItem(u"circleSettingsInvite"_qs));
    shot(*w, "circle_settings_member");
    // Leaving fails first: the sheet stays.
    setSocialFailure(service, u"POST"_qs, u"/api/social/circles/%1/leave"_qs.arg(kRensParty), 500);
    ASSERT_TRUE(w->click(u"circleSettingsLeave"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|Couldn't leave that circle|Check your connection and try again."_qs));
    // A refused leave must not close the sheet, or the opener would take the viewer for gone.
    EXPECT_FALSE(p->done());
    // Status 0 lifts the failure set above, so the same button now succeeds.
    setSocialFailure(service, u"POST"_qs, u"/api/social/circles/%1/leave"_qs.arg(kRensParty), 0);
    ASSERT_TRUE(w->click(u"circleSettingsLeave"_qs));
    ASSERT_TRUE(p->waitDone());
    // True is the answer for having left; closing the sheet gives false, as the second half shows.
    EXPECT_TRUE(p->value());

    // Without an invite code there is no invite row.
    const CircleDetail late = detailOf(kLateShift);
    // The premise of this half: the invite row is hidden because the detail carries no link.
    ASSERT_FALSE(late.inviteUrl());
    auto q = open(*w, late);
    EXPECT_FALSE(w->visibleItem(u"circleSettingsInvite"_qs));
    shot(*w, "circle_settings_no_invite");
    // The drag area is there although no handle is drawn (dragHandleDown() asserts it finds one),
    // and pulling it must still leave this sheet open.
    dragHandleDown(*w);
    EXPECT_FALSE(q->done());
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(q->waitDone());
    EXPECT_FALSE(q->value());
}

TEST_F(CircleSettingsTest, AddsTwoPeopleAtOnceWithASpinnerEachAndKeepsARefusedOne)
{
    // Declared before the window, so it is destroyed after it: the sheet's timers have the virtual
    // clock for as long as the window lives.
    ScopedVirtualClock clock;
    const CircleDetail quiet = detailOf(kQuietCorner);
    auto w = window();
    auto p = open(*w, quiet);
    CircleSettingsSheetState *s = state(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(text(*w, u"circleSettingsMembersHeading"_qs), u"MEMBERS · 1"_qs);
    search(*w, u"r"_qs);
    // The search waits for 300 ms without typing. At 299 ms nothing may have gone out; the one
    // millisecond added below reaches the limit and sends it.
    clock->advance(299);
    // Lets a request that was sent too early reach the service before it is counted.
    w->settle();
    EXPECT_EQ(service.requestCount(u"GET"_qs, kSearchUsers), 0);
    clock->advance(1);
    // found() is empty-handed in two ways: no value means no search has been answered, a value
    // with an empty list means nobody was found.
    ASSERT_TRUE(w->waitFor([&] { return s->found().has_value(); }));
    QStringList found = labels(*w, u"foundRow"_qs);
    ASSERT_TRUE(found.contains(u"ren"_qs)) << found.join(u'|').left(200).toStdString();
    // The demo viewer never finds themself (the service leaves them out) and
    // members are left out by the sheet.
    retype(*w, input(*w, u"circleSettingsSearch"_qs), u"long"_qs);
    clock->advance(300);
    // The number counts from the start of the test: "r" was the first search, "long" is the
    // second.
    ASSERT_TRUE(service.waitForRequests(2, u"GET"_qs, kSearchUsers));
    ASSERT_TRUE(w->waitFor([&] { return labels(*w, u"foundRow"_qs).contains(u"longname"_qs); }));

    // Long enough for the first add to be still running while the test searches again and taps a
    // second person.
    setSocialDelay(service, u"/api/social/circles/%1/members"_qs.arg(kQuietCorner), 3000);
    search(*w, u"ren"_qs);
    clock->advance(300);
    // retype() empties the field before it types, and an empty field drops the old rows at once,
    // so the single row seen here belongs to the new search.
    ASSERT_TRUE(w->waitFor([&] { return labels(*w, u"foundRow"_qs).size() == 1; }));
    const QString renLabel = labels(*w, u"foundRow"_qs).first();
    tap(*w, inRow(*w, u"foundRow"_qs, renLabel, u"foundAdd"_qs));
    // Busy is kept by user id in the state, not in the row, which is why it can survive the next
    // search replacing the rows.
    EXPECT_TRUE(s->isBusy(u"u-11"_qs));
    EXPECT_TRUE(inRow(*w, u"foundRow"_qs, renLabel, u"foundSpinner"_qs));
    // A second tap while it runs sends nothing.
    s->add(u"u-11"_qs);
    shot(*w, "circle_settings_found_spinner");
    // A refused add meanwhile (someone who does not follow back).
    search(*w, u"longn"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->waitFor([&] { return labels(*w, u"foundRow"_qs).contains(u"longname"_qs); }));
    tap(*w, inRow(*w, u"foundRow"_qs, u"longname"_qs, u"foundAdd"_qs));
    EXPECT_TRUE(s->isBusy(u"u-14"_qs));
    // The second add must not end or replace the first one's busy mark: u-11 is still running
    // although its row has left the list.
    EXPECT_TRUE(s->isBusy(u"u-11"_qs));
    // First both requests must have arrived, then both marks must clear; the outcome of the two
    // adds is looked at after that.
    ASSERT_TRUE(service.waitForRequests(2, u"POST"_qs, u"/svc/api/social/circles/%1/members"_qs.arg(kQuietCorner)));
    ASSERT_TRUE(w->waitFor([&] { return !s->isBusy(u"u-11"_qs) && !s->isBusy(u"u-14"_qs); }));
    EXPECT_TRUE(waitSnack(*w, u"error|Couldn't add longname|You can only add people who follow you back."_qs));
    // Two in total: the tap on Ren and the tap on longname. Had the direct add() of the busy u-11
    // gone out, there would be three.
    EXPECT_EQ(service.requestCount(u"POST"_qs, u"/svc/api/social/circles/%1/members"_qs.arg(kQuietCorner)), 2);
    QStringList bodies;
    for (const RecordedRequest &r : service.requests(u"POST"_qs, u"/svc/api/social/circles/%1/members"_qs.arg(kQuietCorner)))
        bodies << r.json().toObject().value(u"userId"_qs).toString();
    EXPECT_EQ(bodies, (QStringList{u"u-11"_qs, u"u-14"_qs}));
    // Ren moved to the end of the members; "longname" stays found.
    ASSERT_EQ(s->members().size(), 2);
    // Appended without reading the circle again in the test: one member before, one accepted, one
    // refused, which makes two.
    EXPECT_EQ(s->members().last().user.id, u"u-11"_qs);
    EXPECT_EQ(s->members().last().role, u"member"_qs);
    EXPECT_EQ(text(*w, u"circleSettingsMembersHeading"_qs), u"MEMBERS · 2"_qs);
    EXPECT_TRUE(labels(*w, u"foundRow"_qs).contains(u"longname"_qs));
    EXPECT_FALSE(w->visibleItem(u"foundSpinner"_qs));

    // Clearing removes the rows at once and sends nothing.
    const int asked = service.requestCount(u"GET"_qs, kSearchUsers);
    search(*w, QString());
    // Read without advancing the clock, so the rows can't be waiting for the 300 ms pause.
    EXPECT_TRUE(labels(*w, u"foundRow"_qs).isEmpty());
    // Far beyond the pause, so a search still pending for the cleared field would have been sent
    // by now.
    clock->advance(1000);
    EXPECT_EQ(service.requestCount(u"GET"_qs, kSearchUsers), asked);
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(p->waitDone());
}

TEST_F(CircleSettingsTest, OnlyTheNewestSearchAppliesAndNeverAfterAClear)
{
    ScopedVirtualClock clock;
    // Each query answers one person, "slow" after 700 ms.
    service.route(u"GET"_qs, kSearchUsers, [](const RecordedRequest &r) {
        // Fully decoded because one query below is markup, which travels percent-encoded; the name
        // sent back must hold the characters that were typed.
        const QString q = r.query.queryItemValue(u"q"_qs, QUrl::FullyDecoded);
        const QJsonArray items{QJsonObject{{u"id"_qs, u"p-"_qs + q}, {u"name"_qs, u"Person "_qs + q}}};
        if (q == u"fail"_qs)
            return ScriptedResponse::error(500, u"down"_qs);
        // The prefix covers "slow" and "slower", the two queries whose answers must come too late.
        // The other successful ones answer without delay.
        return ScriptedResponse::json(200, QJsonObject{{u"items"_qs, items}}).withDelay(q.startsWith(u"slow"_qs) ? 700 : 0);
    });
    auto w = window();
    auto p = open(*w, detailOf(kQuietCorner));
    CircleSettingsSheetState *s = state(*w);
    search(*w, u"slow"_qs);
    clock->advance(300);
    ASSERT_TRUE(service.waitForRequests(1, u"GET"_qs, kSearchUsers));
    search(*w, u"fast"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->waitFor([&] { return labels(*w, u"foundRow"_qs) == QStringList{u"Person fast"_qs}; }));
    // The service's delay runs in real time, not on the virtual clock, so 1200 ms of waiting is
    // enough for the 700 ms answer.
    w->settle(1200); // the older answer arrives
    EXPECT_EQ(labels(*w, u"foundRow"_qs), QStringList{u"Person fast"_qs});

    // A found name with markup shows its characters.
    search(*w, u"<i>y</i>"_qs);
    clock->advance(300);
    ASSERT_TRUE(w->waitFor([&] { return labels(*w, u"foundRow"_qs) == QStringList{u"Person <i>y</i>"_qs}; }));
    for (QQuickItem *l : w->findAll(u"personLabel"_qs))
        EXPECT_EQ(l->property("textFormat").toInt(), 0); // Text.PlainText

    // An answer after the field was cleared shows nothing (a query of its
    // own: the client may answer a repeated search from what it kept).
    search(*w, u"slower"_qs);
    clock->advance(300);
    // The fourth request: slow, fast, the markup query and slower. Waiting for it ensures the
    // field is cleared while the answer is on its way, not before the search was sent.
    ASSERT_TRUE(service.waitForRequests(4, u"GET"_qs, kSearchUsers));
    search(*w, QString());
    w->settle(1200);
    // The late answer must not even leave an empty result behind: the sheet is back to having no
    // search.
    EXPECT_FALSE(s->found().has_value());
    EXPECT_TRUE(labels(*w, u"foundRow"_qs).isEmpty());

    // A failed search: no rows, no message.
    search(*w, u"fail"_qs);
    clock->advance(300);
    // The client tries a failing read again after pauses on the same clock.
    for (int i = 0; i < 40 && !s->found().has_value(); ++i) {
        // The real wait comes first, so that the failed answer can arrive and the client can start
        // its next pause before the clock jumps. Forty rounds of 500 ms allow 20 virtual seconds
        // in all.
        w->settle(50);
        clock->advance(500);
    }
    // A search that finally fails ends as an empty result, so it looks the same as finding nobody.
    ASSERT_TRUE(s->found().has_value());
    EXPECT_TRUE(s->found()->isEmpty());
    EXPECT_EQ(snack(), QString());
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(p->waitDone());
}

// Removing must treat the id as one path segment, and the row may leave the list only once the
// service has agreed.
TEST_F(CircleSettingsTest, RemoveSendsTheEncodedIdAndARefusalKeepsTheMember)
{
    CircleDetail club = detailOf(kFilmClub);
    // One member whose id needs encoding (the service knows no such person
    // and refuses).
    club.members.append(CircleMember{SocialUser{u"u/9 z?"_qs, u"Odd Id"_qs, std::nullopt, std::nullopt}, u"member"_qs});
    auto w = window();
    auto p = open(*w, club);
    CircleSettingsSheetState *s = state(*w);
    setSocialDelay(service, u"/api/social/circles/%1/members"_qs.arg(kFilmClub), 600);
    tap(*w, inRow(*w, u"memberRow"_qs, u"Odd Id"_qs, u"memberRemove"_qs));
    EXPECT_TRUE(inRow(*w, u"memberRow"_qs, u"Odd Id"_qs, u"memberSpinner"_qs));
    // The busy mark uses the raw id; the encoded form belongs to the request path alone.
    ASSERT_TRUE(w->waitFor([&] { return !s->isBusy(u"u/9 z?"_qs); }));
    EXPECT_TRUE(waitSnack(*w, u"error|Couldn't remove Odd Id|Check your connection and try again."_qs));
    // Asks for DELETE requests without naming a path, so a wrongly encoded one would be caught
    // here too.
    const QList<RecordedRequest> deletes = service.requests(u"DELETE"_qs, {});
    ASSERT_EQ(deletes.size(), 1);
    // In "u/9 z?" the slash becomes %2F, the space %20 and the question mark %3F. Left as they
    // are, the slash would split the segment and the question mark would start a query.
    EXPECT_EQ(deletes.first().target, QByteArray("/svc/api/social/circles/1/members/u%2F9%20z%3F"));
    // Five members of the club plus the one appended above: the refusal took nobody away.
    EXPECT_EQ(s->members().size(), 6);

    // A member who can go: the row leaves, the count drops.
    tap(*w, inRow(*w, u"memberRow"_qs, u"Someone"_qs, u"memberRemove"_qs));
    ASSERT_TRUE(w->waitFor([&] { return s->members().size() == 5; }));
    // Five again, because the odd member is still in the list while the nameless one has gone.
    EXPECT_EQ(text(*w, u"circleSettingsMembersHeading"_qs), u"MEMBERS · 5"_qs);
    EXPECT_FALSE(labels(*w, u"memberRow"_qs).contains(u"Someone"_qs));
    ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
    ASSERT_TRUE(p->waitDone());
}

namespace {

// Takes the signed-in viewer and detailOf() from the settings tests; the new sheet answers an
// optional id instead of a bool.
class NewCircleTest : public CircleSettingsTest {
protected:
    // Waits for the focus as well as the sheet, so that typing and keys sent right afterwards go
    // to the name field. input() is null until the field is visible, hence the check before asking
    // for its focus.
    std::unique_ptr<Probe<std::optional<qint64>>> openNew(ShellWindow &w)
    {
        auto p = std::make_unique<Probe<std::optional<qint64>>>(showNewCircleSheet(w.shell()));
        EXPECT_TRUE(w.waitFor([&] { return w.visibleItem(u"newCircleSheet"_qs) != nullptr; }));
        // The sheet gives the name field the focus once it has opened.
        EXPECT_TRUE(w.waitFor([&] {
            QQuickItem *name = input(w, u"newCircleName"_qs);
            return name && name->hasActiveFocus();
        }));
        return p;
    }
    // A running total for the test, so a later check has to include the earlier attempts.
    int creates() const { return service.requestCount(u"POST"_qs, u"/svc/api/social/circles"_qs); }
    // Needs the sheet to be open: the button is used without a null check.
    static bool allowed(ShellWindow &w) { return w.visibleItem(u"newCircleCreate"_qs)->property("allowed").toBool(); }
};

} // namespace

// A name counts after trimming. Both ways to submit, Return and the button, are tried with a blank
// name and again with a good one.
TEST_F(NewCircleTest, BlankNamesCannotCreateAndATrimmedNameMakesTheCircle)
{
    auto w = window();
    auto p = openNew(*w);
    EXPECT_EQ(text(*w, u"circleSheetTitle"_qs), u"New circle"_qs);
    QQuickItem *name = input(*w, u"newCircleName"_qs);
    EXPECT_TRUE(name->hasActiveFocus());
    EXPECT_EQ(name->property("placeholderText").toString(), u"Name it — \"Movie night\", \"The gang\"…"_qs);
    EXPECT_FALSE(allowed(*w));
    shot(*w, "circle_new_circle_empty");
    retype(*w, name, u"   "_qs);
    EXPECT_FALSE(allowed(*w));
    w->key(Qt::Key_Return);
    ASSERT_TRUE(w->click(u"newCircleCreate"_qs));
    // The click above did land on the button, so it is the blank name that stopped the request,
    // not a missing item.
    EXPECT_EQ(creates(), 0);

    // Keeps the creation in flight long enough to see the spinner and to tap a second time.
    setSocialDelay(service, u"/api/social/circles"_qs, 700);
    retype(*w, name, u"  Movie night  "_qs);
    EXPECT_TRUE(allowed(*w));
    w->key(Qt::Key_Return);
    EXPECT_TRUE(w->visibleItem(u"circleSheetButtonSpinner"_qs));
    // A second tap while creating does nothing.
    ASSERT_TRUE(w->click(u"newCircleCreate"_qs));
    shot(*w, "circle_new_circle_creating");
    ASSERT_TRUE(p->waitDone());
    // Return sent the one request; the tap during it added none.
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(service.requests(u"POST"_qs, u"/svc/api/social/circles"_qs).first().json().toObject(),
              (QJsonObject{{u"name"_qs, u"Movie night"_qs}}));
    ASSERT_TRUE(p->value().has_value());
    setSocialDelay(service, u"/api/social/circles"_qs, 0);
    // Uses the id that the sheet answered, which shows that it belongs to the circle just made and
    // that the service stored the trimmed name.
    EXPECT_EQ(detailOf(*p->value()).name, u"Movie night"_qs);
}

// Unlike the settings sheet, this one reports a failure inside itself and stays open, so the typed
// name is still there for another try.
TEST_F(NewCircleTest, AFailureShowsUnderTheFieldAndTheRetryWorks)
{
    auto w = window();
    auto p = openNew(*w);
    setSocialFailure(service, u"POST"_qs, u"/api/social/circles"_qs, 500);
    retype(*w, input(*w, u"newCircleName"_qs), u"The gang"_qs);
    ASSERT_TRUE(w->click(u"newCircleCreate"_qs));
    ASSERT_TRUE(w->waitFor([&] { return text(*w, u"newCircleError"_qs) == u"Couldn't make that circle."_qs; }));
    EXPECT_EQ(w->visibleItem(u"newCircleError"_qs)->property("color").value<QColor>(), AppColors::instance()->danger());
    EXPECT_TRUE(allowed(*w));
    EXPECT_FALSE(p->done());
    EXPECT_EQ(creates(), 1); // never retried by the client
    shot(*w, "circle_new_circle_failed");
    setSocialFailure(service, u"POST"_qs, u"/api/social/circles"_qs, 0);
    ASSERT_TRUE(w->click(u"newCircleCreate"_qs));
    // The old message goes as soon as the new attempt starts; the sheet's answer is waited for
    // afterwards.
    EXPECT_FALSE(w->visibleItem(u"newCircleError"_qs));
    ASSERT_TRUE(p->waitDone());
    ASSERT_TRUE(p->value().has_value());
    // One refused attempt and one that succeeded.
    EXPECT_EQ(creates(), 2);
}

TEST_F(NewCircleTest, AnAnswerWithoutAnIdAndEveryDismissAnswerNothing)
{
    auto w = window();
    // The creation itself succeeds, but the answer has no id to hand on, so the sheet closes with
    // nothing.
    setSocialCreateWithoutId(service, true);
    auto p = openNew(*w);
    retype(*w, input(*w, u"newCircleName"_qs), u"No id"_qs);
    ASSERT_TRUE(w->click(u"newCircleCreate"_qs));
    ASSERT_TRUE(p->waitDone());
    EXPECT_EQ(creates(), 1);
    EXPECT_FALSE(p->value().has_value());
    // Barrier, drag and close button in turn. The settings sheet ignores the first two; this one
    // closes for each of them.
    for (int way = 0; way < 3; ++way) {
        auto q = openNew(*w);
        if (way == 0)
            tapOutside(*w);
        else if (way == 1)
            dragHandleDown(*w);
        else
            ASSERT_TRUE(w->click(u"circleSheetClose"_qs));
        ASSERT_TRUE(q->waitDone()) << way;
        EXPECT_FALSE(q->value().has_value()) << way;
    }
    // Still the one request from the start: the three dismissals created nothing.
    EXPECT_EQ(creates(), 1);
}
