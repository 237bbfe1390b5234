// The Import card in the client's window against the test service, on the
// virtual clock: closed and open per source, attaching exports through the
// file panel (a scripted one: no panel can open here), a job run to its end
// with each tick's poll in the request log, the latest job at start, and the
// faults: a lost start answer, one poll at a time, a late answer after the
// end, a job failing midway, bad exports.
#include "../me_view_support.h"

#include "app_colors.h"
#include "error_box.h"
#include "file_pick.h"
#include "import_routes.h"
#include "import_section_state.h"
#include "interaction_events.h"
#include "interactions_store.h"
#include "virtual_clock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

// Jobs of the IMDb tests are started and polled here too, despite the last segment. A POST to this
// path starts a job and a GET of the path plus the job's id is one poll, so the trailing slash has
// to stay: the tests build the poll path by plain joining.
const QString kImportStart = QStringLiteral("/svc/api/imports/letterboxd/");

// A file panel that answers what the test scripted.
class ImportScriptedFilePicker : public FilePicker {
public:
    // What the next pick gives back. Empty stands for a dismissed panel, because both pick calls
    // then return no value. It stays in place after a pick, so a test that wants another answer
    // must set it again.
    QStringList answer;
    QStringList filters;
    // Counts file picks of both kinds, but not folder picks. attach() waits for it to rise by one.
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList f) override
    {
        ++asked;
        filters = f;
        std::optional<QString> a;
        // A single pick takes the first scripted path and leaves the rest unused.
        if (!answer.isEmpty())
            a = answer.first();
        co_return a;
    }
    // Nothing is awaited in here, so the body runs to its end during the call and the answer is
    // ready at once. The section still gets it through a Task, as it would from a real panel.
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QStringList f) override
    {
        ++asked;
        filters = f;
        std::optional<QStringList> a;
        if (!answer.isEmpty())
            a = answer;
        co_return a;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString) override { co_return std::nullopt; }
};

QString importSample(const char *rel)
{
    // The two literals are joined by the compiler, so QV_TEST_DATA_DIR has to be defined as a
    // quoted string.
    return QStringLiteral(QV_TEST_DATA_DIR "/imports/") + QString::fromLatin1(rel);
}

QByteArray importBytesOf(const QString &path)
{
    QFile f(path);
    // A path that can't be opened gives the same empty array as an empty file, so a comparison
    // with this result proves something only for a sample that exists and holds data.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ImportSectionTest : public MeViewFixture {
protected:
    void SetUp() override
    {
        MeViewFixture::SetUp();
        // Installed after the base set-up, so nothing done there can replace it. FilePick becomes
        // the owner; the raw pointer is taken before the move, because `owned` is null afterwards,
        // and it may be used only while FilePick still holds the picker.
        auto owned = std::make_unique<ImportScriptedFilePicker>();
        picker = owned.get();
        FilePick::setPicker(std::move(owned));
    }
    void resetAll() override
    {
        MeViewFixture::resetAll();
        // These are shared by the whole process, so marks, a picker or an error left by one test
        // would otherwise be seen by the next.
        InteractionsStore::resetInstance();
        FilePick::resetForTest();
        ErrorBox::resetForTest();
    }
    ImportSectionState *section(ShellWindow &w)
    {
        QQuickItem *s = w.find(QStringLiteral("importSection"));
        // Gives null when the card isn't in the window, or when the property holds something other
        // than an ImportSectionState. The pointer is borrowed from the item and is not to be
        // deleted.
        return s ? s->property("sectionState").value<ImportSectionState *>() : nullptr;
    }
    // Presses the card's header.
    void pressHeader(ShellWindow &w)
    {
        QQuickItem *card = w.find(QStringLiteral("importCard"));
        reveal(w, card);
        // The point is fixed near the card's top left corner, because the card grows when it opens
        // and its middle would no longer be the header. It is mapped only after reveal(), which
        // may scroll the card to another place in the scene.
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, card->mapToScene(QPointF(60, 30)).toPoint());
        w.settle(300);
    }
    // Attaches these files through the panel.
    void attach(ShellWindow &w, const QStringList &paths)
    {
        // Read before the press, so that the wait below is for this press's pick and not satisfied
        // by an earlier one.
        const int before = picker->asked;
        picker->answer = paths;
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks of the attached files.
        ASSERT_TRUE(press(w, "importAttach"));
        ASSERT_TRUE(w.waitFor([&] { return picker->asked == before + 1; }));
        // The count rises as soon as the panel is asked. The section still has to check and read
        // the files after that, so a test may look at them only once this has passed.
        w.settle(200);
    }
    // Moves the clock one poll on and waits for that poll's answer.
    void tick(ScopedVirtualClock &clock, ShellWindow &w, ImportSectionState *s)
    {
        // The advance has to come first: it is what sends the poll, and before it no poll is in
        // flight, so the wait would pass at once. The wait's result is dropped, which leaves a
        // poll that never ends to the caller's checks.
        clock->advance(ImportSectionState::kPollMs);
        w.waitFor([&] { return !s->pollInFlight(); });
        w.settle(30);
    }
    QStringList optionTitles(ShellWindow &w)
    {
        QStringList out;
        // Hidden titles are skipped, so the list holds what the chosen source shows, in the order
        // findAll() gives.
        for (QQuickItem *t : w.findAll(QStringLiteral("importOptionTitle")))
            if (t->isVisible())
                out << t->property("text").toString();
        return out;
    }
    ImportScriptedFilePicker *picker = nullptr;
    // Removed together with the fixture, which also clears away the 2 GB file and the oddly named
    // copy that tests put here.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImportSectionTest, ClosedThenOpenPerSource)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    ASSERT_TRUE(s);
    // The look-up of the latest job has to be sent before the closed state means anything, because
    // a running job found by it opens the card by itself.
    ASSERT_TRUE(w.waitFor([&] { return count("GET", "/api/imports/letterboxd/latest") == 1; }));
    EXPECT_FALSE(s->expanded());
    EXPECT_FALSE(shows(w, "importBody"));
    QQuickItem *chevron = w.find(QStringLiteral("importChevron"));
    ASSERT_TRUE(chevron);
    EXPECT_DOUBLE_EQ(chevron->rotation(), 0);
    reveal(w, w.find(QStringLiteral("importCard")));
    w.screenshot(QStringLiteral("import_card_closed"));

    pressHeader(w);
    EXPECT_TRUE(s->expanded());
    EXPECT_TRUE(shows(w, "importForm"));
    EXPECT_FALSE(shows(w, "importJobPanel"));
    EXPECT_DOUBLE_EQ(chevron->rotation(), 180);
    // Letterboxd stands last on purpose: the link and review checks after the loop rely on it
    // still being the chosen source.
    struct Case {
        const char *pill;
        QStringList rows;
        int steps;
        const char *attach;
    } cases[] = {
        {"imdb", {"Watched", "Watchlist", "Ratings"}, 4, "Attach IMDb CSV"},
        {"trakt", {"Watched", "Watchlist", "Ratings", "Likes"}, 3, "Attach Trakt ZIP"},
        {"letterboxd", {"Watched", "Watchlist", "Ratings", "Likes", "Review text (optional)"}, 2, "Attach Letterboxd ZIP"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(press(w, (std::string("importPill_") + c.pill).c_str()));
        EXPECT_EQ(s->sourceName(), QLatin1String(c.pill));
        // Only the chosen pill is drawn raised.
        for (const Case &other : cases) {
            QQuickItem *pill = w.find(QStringLiteral("importPill_") + QLatin1String(other.pill));
            QQuickItem *fill = pill ? pill->findChild<QQuickItem *>(QStringLiteral("importPillFill")) : nullptr;
            ASSERT_TRUE(fill) << other.pill;
            // Both sides are booleans, so the check works in both directions. With trakt chosen,
            // the trakt pill must have the raised colour (true and true) and the imdb pill must
            // not have it (false and false).
            EXPECT_EQ(fill->property("color").value<QColor>() == AppColors::instance()->raised(),
                      std::string(other.pill) == c.pill)
                << other.pill << " with " << c.pill << " chosen";
        }
        EXPECT_EQ(optionTitles(w), c.rows) << c.pill;
        EXPECT_EQ(w.findAll(QStringLiteral("importStep")).size(), c.steps) << c.pill;
        EXPECT_EQ(w.find(QStringLiteral("importAttach"))->property("label").toString(), QLatin1String(c.attach));
        // No file is attached yet, and that alone keeps Start unusable, whichever options are on.
        EXPECT_FALSE(w.find(QStringLiteral("importStart"))->property("usable").toBool());
        reveal(w, w.find(QStringLiteral("importCard")));
        w.screenshot(QStringLiteral("import_card_open_") + QLatin1String(c.pill));
    }
    // The links of the steps: their labels drawn as plain text; a press gives the opener the https address.
    QList<QUrl> opened;
    // The lambda holds `opened` by reference, so this opener is good only while the test's body
    // runs. Returning true reports the address as opened.
    setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    QList<QQuickItem *> links = w.findAll(QStringLiteral("importStepLink"));
    ASSERT_EQ(links.size(), 1);
    // The label leaves out the scheme and the closing slash, while the address opened below has
    // both. The two are therefore separate values, and changing one doesn't change the other.
    EXPECT_EQ(links[0]->property("text").toString(), QStringLiteral("letterboxd.com/settings/data"));
    EXPECT_EQ(links[0]->property("textFormat").toInt(), int(Qt::PlainText));
    QTest::mouseClick(&w.window, Qt::LeftButton, {},
                      links[0]->mapToScene(QPointF(links[0]->width() / 2, links[0]->height() / 2)).toPoint());
    w.settle();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://letterboxd.com/settings/data/"))});
    // Neither ftp nor plain http reaches the opener: the count stays at the 1 left by the press
    // above.
    s->openLink(QStringLiteral("ftp://example.com/x"));
    s->openLink(QStringLiteral("http://example.com/x"));
    EXPECT_EQ(opened.size(), 1);

    // An option row toggles its flag; the pressed row of the chosen source drops the files.
    ASSERT_TRUE(press(w, "importOption_reviews"));
    // One press turns it on, so the review text starts switched off, unlike the watched, watchlist
    // and ratings options.
    EXPECT_TRUE(s->options().reviews);
    pressHeader(w);
    EXPECT_FALSE(s->expanded());
    EXPECT_FALSE(shows(w, "importBody"));
}

TEST_F(ImportSectionTest, AttachingKeepsTheRulesOfEachSource)
{
    signInDemo();
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    ASSERT_TRUE(press(w, "importPill_imdb"));
    // The third sample is malformed inside but is a proper .csv by name, and attaching looks no
    // further than that. It serves below as the acceptable first half of picks that must be
    // refused as a whole.
    const QString a = importSample("imdb/ratings.csv"), b = importSample("imdb/WATCHLIST.csv"), c = importSample("imdb/malformed.csv");

    // Three CSVs: the first two are attached.
    attach(w, {a, b, c});
    EXPECT_EQ(picker->filters, QStringList{QStringLiteral("IMDb export (*.csv *.CSV)")});
    // A third file doesn't make the pick fail; it is left out, and the order of the pick is kept.
    ASSERT_EQ(s->files().size(), 2);
    EXPECT_EQ(s->files()[0].bytes, importBytesOf(a));
    EXPECT_EQ(s->attachLabel(), QStringLiteral("ratings.csv, WATCHLIST.csv"));
    EXPECT_TRUE(w.find(QStringLiteral("importStart"))->property("usable").toBool());

    // A CSV beside a text file: refused, the attachment stays.
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates the file, and the unnamed QFile closes it at the end of the
    // statement, so an empty file is left on disk.
    QFile(text).open(QIODevice::WriteOnly);
    // The good file comes first, so attaching file by file would already have changed the label by
    // the time the text file is refused. The unchanged label shows that a pick is taken whole or
    // not at all.
    attach(w, {c, text});
    EXPECT_TRUE(waitSnack(w, QStringLiteral("error|Wrong kind of file|IMDb exports .csv files — attach ratings.csv and/or "
                                            "WATCHLIST.csv.")));
    EXPECT_EQ(s->attachLabel(), QStringLiteral("ratings.csv, WATCHLIST.csv"));

    // A 2 GB file second: refused unread, nothing of the pick attached.
    const QString huge = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() sets the length without writing the data. The size is 2,147,483,648 bytes, one
        // more than a 32-bit signed int can hold, and the 2LL makes the multiplication itself run
        // in 64 bits.
        ASSERT_TRUE(f.resize(2LL * 1024 * 1024 * 1024));
    }
    attach(w, {c, huge});
    EXPECT_TRUE(waitSnack(w, QStringLiteral("error|That file is too large|The limit is 50 MB.")));
    EXPECT_EQ(s->attachLabel(), QStringLiteral("ratings.csv, WATCHLIST.csv"));

    // An empty one and a folder.
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    QFile(empty).open(QIODevice::WriteOnly);
    attach(w, {empty});
    EXPECT_TRUE(waitSnack(w, QStringLiteral("error|Couldn't read that file|empty.csv")));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    // A folder named like an export passes the check of the suffix and fails only when it is read,
    // so it ends in the same message as the empty file.
    QDir().mkpath(folder);
    attach(w, {c, folder});
    EXPECT_TRUE(waitSnack(w, QStringLiteral("error|Couldn't read that file|folder.csv")));
    EXPECT_EQ(s->attachLabel(), QStringLiteral("ratings.csv, WATCHLIST.csv"));

    // All options off: Start is disabled with files attached.
    for (const char *key : {"importOption_watched", "importOption_watchlist", "importOption_ratings"})
        ASSERT_TRUE(press(w, key));
    // The three options start switched on, so one press each has turned them all off. Turning
    // ratings back on below shows that a single option is enough to start.
    EXPECT_FALSE(s->canStart());
    EXPECT_FALSE(w.find(QStringLiteral("importStart"))->property("usable").toBool());
    ASSERT_TRUE(press(w, "importOption_ratings"));
    EXPECT_TRUE(s->canStart());

    // Choosing a source (the chosen one too) drops the files; Letterboxd takes an upper-case ZIP.
    ASSERT_TRUE(press(w, "importPill_imdb"));
    EXPECT_TRUE(s->files().isEmpty());
    ASSERT_TRUE(press(w, "importPill_letterboxd"));
    const QString zip = dir.filePath(QStringLiteral("EXPORT.ZIP"));
    // Copied under an upper-case name, so both the panel's filter and the section's own check of
    // the suffix have to accept it.
    QFile::copy(importSample("letterboxd/letterboxd-export.zip"), zip);
    attach(w, {zip});
    EXPECT_EQ(picker->filters, QStringList{QStringLiteral("Letterboxd export (*.zip *.ZIP)")});
    EXPECT_EQ(s->attachLabel(), QStringLiteral("EXPORT.ZIP"));
}

TEST_F(ImportSectionTest, AJobRunsToItsEndAndTheMarksArrive)
{
    signInDemo();
    // The store is loaded and mark 102 is known to be absent before the import, so finding it
    // later can only come from reading the marks again.
    finish(InteractionsStore::instance().load());
    ASSERT_TRUE(InteractionsStore::instance().isLoaded());
    EXPECT_FALSE(InteractionsStore::instance().has(Interaction::watched, 102));
    // Declared before the window, so it is in place when the section sets up its timer, and is
    // destroyed after the window, since locals go in reverse order.
    ScopedVirtualClock clock;
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    ASSERT_TRUE(press(w, "importPill_imdb"));
    attach(w, {importSample("imdb/ratings.csv")});
    ASSERT_TRUE(press(w, "importStart"));
    ASSERT_TRUE(w.waitFor([&] { return s->jobShown(); }));
    w.settle(200);
    // A start that succeeds drops the attached files; a failed one keeps them, as the test of the
    // failures shows.
    EXPECT_TRUE(s->files().isEmpty());
    EXPECT_TRUE(s->polling());
    EXPECT_FALSE(shows(w, "importForm"));
    EXPECT_EQ(textOf(w, "importJobTitle"), QStringLiteral("Importing…"));
    EXPECT_EQ(textOf(w, "importJobDetail"), QStringLiteral("0 of 8"));
    QQuickItem *track = w.find(QStringLiteral("importBarTrack"));
    QQuickItem *fill = w.find(QStringLiteral("importBarFill"));
    // The bar has a floor: at 0 of 8 the fill is still 4 percent of the track, so a job that has
    // just begun shows some progress. The half pixel allows for rounding.
    EXPECT_NEAR(fill->width(), track->width() * 0.04, 0.5);
    w.screenshot(QStringLiteral("import_card_running_start"));

    const QString jobPath = kImportStart + s->job()->id;
    // Taken while the job runs, so the difference at the end counts only the read that its
    // completion causes.
    const int readsBefore = count("GET", "/api/interactions");
    QStringList seen;
    // Five ticks are expected and the sixth is only a bound, so a job that never ends fails the
    // list below instead of hanging. Titles are collected after each tick because a later poll
    // overwrites them.
    for (int i = 1; i <= 6 && s->jobRunning(); ++i) {
        tick(clock, w, s);
        // Each tick's poll reached the service.
        EXPECT_EQ(service.requestCount("GET", jobPath), i);
        seen << textOf(w, "importJobTitle") + u'|' + textOf(w, "importJobDetail");
        if (i == 2)
            w.screenshot(QStringLiteral("import_card_running"));
    }
    // Each poll moves the job on by two rows: 2, 4, 6, 8. At 8 of 8 the job is still running,
    // hence "Finishing up…", and the fifth poll brings the end. The 6 added and 2 unmatched make
    // up the 8 rows.
    EXPECT_EQ(seen, (QStringList{"Importing…|2 of 8 · 2 added so far", "Importing…|4 of 8 · 4 added so far",
                                 "Importing…|6 of 8 · 6 added so far", "Finishing up…|8 of 8 · 6 added so far",
                                 "Import finished|6 added · 2 unmatched"}));
    EXPECT_FALSE(s->polling());
    EXPECT_TRUE(shows(w, "importForm"));
    EXPECT_FALSE(shows(w, "importBarTrack"));
    reveal(w, w.find(QStringLiteral("importCard")));
    w.screenshot(QStringLiteral("import_card_finished"));

    // The marks it added are read again, past the client's reuse, and announced wholesale.
    ASSERT_TRUE(w.waitFor([&] { return InteractionsStore::instance().has(Interaction::watched, 102); }));
    for (qint64 id : {102, 106, 109, 111, 113, 116})
        EXPECT_TRUE(InteractionsStore::instance().has(Interaction::watched, id)) << id;
    // A mark changed singly would leave its event here. An empty value means that listeners were
    // not told of the six marks one by one.
    EXPECT_FALSE(InteractionEvents::instance().last().has_value());
    EXPECT_EQ(count("GET", "/api/interactions"), readsBefore + 1);
    clock->advance(10000);
    w.settle();
    // Ten more seconds on the virtual clock bring no sixth request, so the timer has really
    // stopped and polling() is not just a flag.
    EXPECT_EQ(service.requestCount("GET", jobPath), 5);
}

TEST_F(ImportSectionTest, ALostStartAnswerFollowsTheJobAndOnePollWaitsAtATime)
{
    signInDemo();
    ScopedVirtualClock clock;
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    ASSERT_TRUE(press(w, "importPill_imdb"));
    attach(w, {importSample("imdb/ratings.csv")});
    // Set only after attaching, right before the start. The service then makes the job but its
    // answer doesn't arrive, so the client can't tell from the call whether the upload worked.
    setImportFault(service, ImportFault::answerLost);
    ASSERT_TRUE(press(w, "importStart"));
    ASSERT_TRUE(w.waitFor([&] { return !s->starting(); }));
    // No "Couldn't start": the job the upload made is followed.
    EXPECT_FALSE(AppSnackMessenger::instance()->active()) << snack().toStdString();
    ASSERT_TRUE(s->jobRunning());
    EXPECT_EQ(s->job()->id, importRecords(service).last().id);
    // One record and one POST together show that the section found the job by asking. Sending the
    // upload again would have made a second job.
    EXPECT_EQ(importRecords(service).size(), 1);
    EXPECT_TRUE(s->polling());
    EXPECT_EQ(service.requestCount("POST", kImportStart), 1);
    setImportFault(service, ImportFault::none);

    // A slow poll: the ticks while it waits ask nothing.
    setImportPollDelay(service, 1500);
    const QString jobPath = kImportStart + s->job()->id;
    clock->advance(ImportSectionState::kPollMs);
    // The poll has to reach the service before the clock moves on; otherwise the next two advances
    // would not fall into its waiting time.
    ASSERT_TRUE(service.waitForRequests(1, "GET", jobPath));
    EXPECT_TRUE(s->pollInFlight());
    clock->advance(ImportSectionState::kPollMs);
    clock->advance(ImportSectionState::kPollMs);
    w.settle(100);
    // Three periods have passed by now and only the first one sent a request.
    EXPECT_EQ(service.requestCount("GET", jobPath), 1);
    ASSERT_TRUE(w.waitFor([&] { return !s->pollInFlight(); }));
    setImportPollDelay(service, 0);
    tick(clock, w, s);
    // Two and not four: the ticks skipped during the slow poll are not made up for later.
    EXPECT_EQ(service.requestCount("GET", jobPath), 2);
}

TEST_F(ImportSectionTest, ALateAnswerNeverReplacesAFinishedJob)
{
    signInDemo();
    ScopedVirtualClock clock;
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    ASSERT_TRUE(press(w, "importPill_trakt"));
    attach(w, {importSample("trakt/trakt-export.zip")});
    setImportFault(service, ImportFault::outOfOrder);
    ASSERT_TRUE(press(w, "importStart"));
    ASSERT_TRUE(w.waitFor([&] { return s->jobShown(); }));
    // The loop ends with the job, and eight ticks are only its bound. The ASSERT after it tells a
    // finished job from one that ran out of ticks or failed.
    for (int i = 0; i < 8 && s->jobRunning(); ++i)
        tick(clock, w, s);
    ASSERT_TRUE(s->job()->done());
    EXPECT_EQ(textOf(w, "importJobDetail"), QStringLiteral("4 added · 1 unmatched"));
    // A poll that was late (the service now answers a stale "processing").
    finish(s->pollNow());
    EXPECT_TRUE(s->job()->done());
    EXPECT_EQ(textOf(w, "importJobTitle"), QStringLiteral("Import finished"));
    EXPECT_FALSE(s->polling());
}

TEST_F(ImportSectionTest, FailuresAtTheStartAndMidway)
{
    signInDemo();
    ScopedVirtualClock clock;
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    ASSERT_TRUE(press(w, "importPill_imdb"));
    // Attached once for all three starts of this test. Each failed start has to keep the file, or
    // the next press of Start would do nothing.
    attach(w, {importSample("imdb/ratings.csv")});

    struct Case {
        ImportFault fault;
        const char *snack;
    } starts[] = {
        {ImportFault::startFailure, "error|Couldn't start the import|The import service is unavailable."},
        {ImportFault::tooLarge, "error|Couldn't start the import|File too large"},
    };
    for (const Case &c : starts) {
        // The snack bar of the case before has gone (its timers run on the virtual clock).
        clock->advance(5000);
        w.settle(300);
        setImportFault(service, c.fault);
        ASSERT_TRUE(press(w, "importStart"));
        EXPECT_TRUE(waitSnack(w, QString::fromUtf8(c.snack)));
        EXPECT_FALSE(s->jobShown());
        EXPECT_EQ(s->files().size(), 1); // kept for a retry
    }
    // Neither failed start left a job behind, so the one followed from here on comes from the
    // third press.
    EXPECT_TRUE(importRecords(service).isEmpty());

    setImportFault(service, ImportFault::failMidway);
    ASSERT_TRUE(press(w, "importStart"));
    ASSERT_TRUE(w.waitFor([&] { return s->jobShown(); }));
    // The service's failure has to arrive within four polls. It ends the job as completion does:
    // polling stops and the form comes back, here with the service's own reason as the detail.
    for (int i = 0; i < 4 && s->jobRunning(); ++i)
        tick(clock, w, s);
    ASSERT_TRUE(s->jobFailed());
    EXPECT_EQ(textOf(w, "importJobTitle"), QStringLiteral("Import failed"));
    EXPECT_EQ(textOf(w, "importJobDetail"), QStringLiteral("The import stopped halfway. Try the export again."));
    EXPECT_FALSE(s->polling());
    EXPECT_TRUE(shows(w, "importForm"));
    reveal(w, w.find(QStringLiteral("importCard")));
    w.screenshot(QStringLiteral("import_card_failed"));
}

TEST_F(ImportSectionTest, TheLatestJobAtStart)
{
    signInDemo();
    // The rule behind the rows: a job still under way is shown, opens the card and is polled; an
    // ended one is shown but leaves the card closed; no job, or a failed look-up, shows nothing
    // and raises no title.
    struct Case {
        ImportLatest latest;
        bool job, opened, polling;
        const char *title;
    } cases[] = {
        {ImportLatest::queued, true, true, true, "Importing…"},
        {ImportLatest::processing, true, true, true, "Importing…"},
        {ImportLatest::completed, true, false, false, "Import finished"},
        {ImportLatest::failed, true, false, false, "Import failed"},
        {ImportLatest::withoutJob, false, false, false, ""},
        {ImportLatest::serverError, false, false, false, ""},
        {ImportLatest::real, false, false, false, ""},
    };
    for (const Case &c : cases) {
        setImportLatest(service, c.latest);
        // A new state for each case and no window, since the opening by itself and the closing by
        // hand are remembered inside the state and would carry over.
        ImportSectionState s;
        finish(s.loadLatestNow());
        EXPECT_EQ(s.jobShown(), c.job) << int(c.latest);
        EXPECT_EQ(s.expanded(), c.opened) << int(c.latest);
        EXPECT_EQ(s.openedByItself(), c.opened) << int(c.latest);
        EXPECT_EQ(s.polling(), c.polling) << int(c.latest);
        EXPECT_EQ(s.jobTitle(), QString::fromUtf8(c.title)) << int(c.latest);
        if (c.opened) {
            // Closed by hand, a second look-up does not open it again.
            s.toggleExpanded();
            // The job found is still running, so only the memory of having been closed by hand
            // keeps the card shut.
            finish(s.loadLatestNow());
            EXPECT_FALSE(s.expanded());
        }
    }
}

TEST_F(ImportSectionTest, BadExportsReachTheServiceAsTheyAreAndFailWithTheirReason)
{
    signInDemo();
    // Names with a quote, CR, LF and é.
    const QString odd = dir.filePath(QStringLiteral("my \"ratings\"\r\né.csv"));
    // The copy needs a file system that allows quotes and line breaks in names, and the ASSERT
    // stops the test where that isn't so.
    ASSERT_TRUE(QFile::copy(importSample("imdb/ratings-utf16.csv"), odd));
    struct Case {
        ImportSource source;
        QString path;
        // The detail line expected at the end, whether the job finished with counts or failed with
        // a reason; the loop reads both from the same item.
        const char *finished;
    } cases[] = {
        {ImportSource::imdb, odd, "6 added · 2 unmatched"},
        {ImportSource::imdb, importSample("imdb/ratings-bom.csv"), "6 added · 2 unmatched"},
        {ImportSource::imdb, importSample("imdb/ratings-latin1.csv"), "ratings-latin1.csv is not UTF-8 or UTF-16 text. Export it from IMDb again."},
        {ImportSource::imdb, importSample("imdb/disguised.csv"), "disguised.csv is not UTF-8 or UTF-16 text. Export it from IMDb again."},
        {ImportSource::imdb, importSample("imdb/malformed.csv"), "1 added · 5 unmatched"},
        {ImportSource::imdb, importSample("imdb/boundary-like.csv"), "1 added · 1 unmatched"},
        {ImportSource::letterboxd, importSample("letterboxd/not-a-zip.zip"), "not-a-zip.zip is not a ZIP archive. Attach the .zip Letterboxd exported."},
        {ImportSource::letterboxd, importSample("letterboxd/no-export-files.zip"), "no-export-files.zip holds no Letterboxd export files."},
        {ImportSource::letterboxd, importSample("letterboxd/letterboxd-export.zip"), "11 added · 1 unmatched"},
    };
    ScopedVirtualClock clock;
    ShellWindow w(1200, 1500);
    ASSERT_TRUE(openMe(w));
    ImportSectionState *s = section(w);
    pressHeader(w);
    for (const Case &c : cases) {
        ASSERT_TRUE(press(w, ("importPill_" + importSourceName(c.source).toStdString()).c_str()));
        attach(w, {c.path});
        ASSERT_TRUE(w.waitFor([&] { return s->files().size() == 1; })) << c.path.toStdString();
        // A press toggles, so the option is pressed only while it is off. It must be on for the
        // last case, whose record is checked for the review text.
        if (c.path.endsWith(u"letterboxd-export.zip") && !s->options().reviews)
            ASSERT_TRUE(press(w, "importOption_reviews"));
        // The number of records before the start is also the index of the one about to be made:
        // with 3 records there, the new one is value(3).
        const int made = int(importRecords(service).size());
        ASSERT_TRUE(press(w, "importStart"));
        // Both conditions are needed. The service's record can exist before its answer reaches the
        // client, and until then jobRunning() would still speak of the job before.
        ASSERT_TRUE(w.waitFor([&] { return int(importRecords(service).size()) == made + 1 && !s->starting(); }));
        for (int i = 0; i < 8 && s->jobRunning(); ++i)
            tick(clock, w, s);
        EXPECT_EQ(textOf(w, "importJobDetail"), QString::fromUtf8(c.finished)) << c.path.toStdString();
        EXPECT_EQ(w.find(QStringLiteral("importJobDetail"))->property("textFormat").toInt(), int(Qt::PlainText));
        // Sent exactly as it is on disk.
        const ImportRecord record = importRecords(service).value(made);
        // value(0) gives an empty array when no file was sent, so a missing upload fails the
        // comparison instead of reading past the end. The bytes must match even for files the
        // service then rejects.
        EXPECT_EQ(record.fileBytes.value(0), importBytesOf(c.path)) << c.path.toStdString();
        // The name travels inside quotes in a header line of the form, where a raw quote or line
        // break would end it early. Those three become %22, %0D and %0A, while é is sent as it is.
        if (c.path == odd)
            EXPECT_EQ(record.fileNames.value(0), QStringLiteral("my %22ratings%22%0D%0Aé.csv"));
        if (c.path.endsWith(u"malformed.csv")) {
            // Formula-like cells are kept as typed.
            for (const char *cell : {"=HYPERLINK(\"http://example.invalid\",\"x\")", "+1", "@SUM(A1)"})
                EXPECT_TRUE(record.unmatchedCells.contains(QString::fromUtf8(cell))) << cell;
        }
        // Exactly one review is expected, with its leading equals sign kept: the text is carried
        // over as data and not altered for looking like a formula.
        if (c.path.endsWith(u"letterboxd-export.zip"))
            EXPECT_EQ(record.reviews, QStringList{QStringLiteral("=HYPERLINK(\"http://example.invalid\")")});
    }
    w.screenshot(QStringLiteral("import_card_finished_letterboxd"));
}
