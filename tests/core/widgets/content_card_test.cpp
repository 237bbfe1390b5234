// The content card and the buttons over its poster, in a real window against
// the test service: layout by what the card knows, poster sizing, play,
// watchlist and watched toggles through the interactions store, download.
#include "../../features/auth/auth_test_support.h"
#include "widget_test_support.h"

#include "app_colors.h"
#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_snack_bar.h"
#include "app_theme.h"
#include "cdn_images.h"
#include "chip_face.h"
#include "interaction_events.h"
#include "interactions_store.h"
#include "poster_actions_state.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>
#include <QtTest/QTest>

using namespace qv;
using namespace qvtest;

namespace {

// One call to the replaced stream starter. onSettled is kept so that the test chooses when the
// launch counts as decided.
struct StreamCall {
    qint64 contentId = 0;
    QString imageUrl;
    QString title;
    std::function<void()> onSettled;
};

// One call to the replaced download opener; `runtime` stays optional so that a missing running
// time can be told from 0.
struct SheetCall {
    qint64 contentId = 0;
    bool isSeries = false;
    QString imageUrl;
    std::optional<int> runtime;
    QString title;
};

// Runs cards in a real window while the two actions that would leave the card, playing and
// downloading, are replaced by recorders. Toggles go through the real InteractionsStore to the
// test service.
class ContentCardTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the service must be up before its origin can be used as the
        // picture host on the next line.
        ServiceFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        loadAppFonts();
        installAppTheme();
        // The lambda is no coroutine itself: it records the call at once and returns the task of
        // waitForStreamEnd, so nothing in that task depends on the lambda's captures.
        PosterActionsState::setStreamStarter([this](QQuickItem *, qint64 id, QString image, QString title,
                                                    std::function<void()> settled) -> QCoro::Task<> {
            streams.append({id, image, title, settled});
            return waitForStreamEnd();
        });
        // The task returned here is already complete, as if the picker had been closed right away.
        PosterActionsState::setDownloadOpener([this](QQuickItem *, qint64 id, bool series, QString image,
                                                     std::optional<int> runtime, QString title) -> QCoro::Task<> {
            sheets.append({id, series, image, runtime, title});
            return noSheet();
        });
    }
    void TearDown() override
    {
        // Raises the flag that waitForStreamEnd polls, so a stream still waiting can end. The
        // scene then goes before the hooks and the service its cards use.
        streamEnded = true;
        scene.reset();
        // Both hooks capture the fixture and must not outlive it.
        PosterActionsState::setStreamStarter(nullptr);
        PosterActionsState::setDownloadOpener(nullptr);
        ServiceFixture::TearDown();
        qunsetenv("QUORVANE_CDN");
    }
    void resetAll() override
    {
        // The interaction singletons are dropped before the base resets what it owns.
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        ServiceFixture::resetAll();
    }
    static QCoro::Task<> noSheet() { co_return; }
    // Completes once the test lets the stream end.
    QCoro::Task<> waitForStreamEnd()
    {
        // Polls the flag every 5 ms. Each co_await hands control back to the event loop, so the
        // test goes on while the stream counts as running.
        bool *ended = &streamEnded;
        while (!*ended) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5);
            co_await qCoro(&timer, &QTimer::timeout);
        }
    }

    // One card (or several) in a window; `props` is the QML of its properties.
    QQuickItem *load(const QString &body, QSize size = {420, 460})
    {
        // Replaces the previous scene, so item pointers from an earlier load are dead after this
        // call.
        scene = std::make_unique<Scene>();
        // Has to be in the engine before the QML loads, because a card may ask for its poster as
        // soon as it is created.
        AppImageCache::installAsDefault(scene->engine);
        const QByteArray qml = QByteArrayLiteral("import QtQuick\nimport Quorvane\n") + body.toUtf8();
        // Returns null when the QML does not load; callers assert on the result before they look
        // up items.
        if (!scene->load(qml, size))
            return nullptr;
        return scene->root;
    }
    // `props` is pasted into the card's body, so it can also declare properties and handlers of
    // its own, such as a tap counter.
    QQuickItem *card(const QString &props) { return load(QStringLiteral("ContentCard { width: 153.6; %1 }").arg(props)); }
    QQuickItem *named(const char *name) const
    {
        // With several cards in the scene this gives the first match only, and null when there is
        // none. Hidden items are found too, so tests check isVisible separately.
        const auto all = findVisual(scene->root, QString::fromLatin1(name));
        return all.isEmpty() ? nullptr : all.first();
    }
    // Sends a real mouse click to the middle of the item through the window, so whatever lies on
    // top there receives it. It returns void because ASSERT_TRUE needs that; a missing item ends
    // this function, not the calling test.
    void click(const char *name)
    {
        QQuickItem *item = named(name);
        ASSERT_TRUE(item) << name;
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(scene->window.get(), Qt::LeftButton, {}, c.toPoint());
        QCoreApplication::processEvents();
    }
    // Goes from the loader to its loaded overlay and on to the overlay's state object. Gives null
    // when the loader is inactive, as on a card without a contentId.
    PosterActionsState *actions() const
    {
        QQuickItem *loader = named("cardActions");
        QQuickItem *overlay = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return overlay ? overlay->property("actions").value<PosterActionsState *>() : nullptr;
    }
    static QString snack() { return AppSnackMessenger::instance()->message(); }
    static QString snackDetail() { return AppSnackMessenger::instance()->detail(); }
    // `sets` is the JSON the service returns for the user's lists. The reply is scripted before
    // the load that fetches it, and the recorded requests are cleared at the end so that a test
    // sees only its own.
    void signedInWith(const char *sets)
    {
        service.script(QStringLiteral("GET"), QStringLiteral("/svc/api/interactions"),
                       ScriptedResponse::json(200, QByteArray(sets)));
        signInAs(QStringLiteral("u1"), QStringLiteral("Ada"));
        finish(InteractionsStore::instance().load());
        ASSERT_TRUE(InteractionsStore::instance().isLoaded());
        service.clearRequests();
    }
    // Counts the requests that would change interactions: everything under that path except GET.
    int writes() const
    {
        int n = 0;
        for (const auto &r : service.requests())
            n += r.method != u"GET" && r.path.startsWith(u"/svc/api/interactions") ? 1 : 0;
        return n;
    }

    std::unique_ptr<Scene> scene;
    QList<StreamCall> streams;
    QList<SheetCall> sheets;
    bool streamEnded = false;
};

} // namespace

TEST_F(ContentCardTest, ButtonsAndChipsFollowWhatTheCardKnows)
{
    struct Case {
        const char *props;
        bool actions;
        bool chips;
        bool ratingChip;
        bool yearChip;
    };
    // The buttons depend on contentId alone, and each chip on its own value; the row shows as soon
    // as one chip does.
    const Case cases[] = {
        {"title: 'A'", false, false, false, false},
        {"title: 'A'; contentId: 7", true, false, false, false},
        {"title: 'A'; rating: '7.5'", false, true, true, false},
        {"title: 'A'; year: 2004", false, true, false, true},
        {"title: 'A'; contentId: 7; rating: '7.5'; year: 2004", true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.props);
        QQuickItem *root = card(QString::fromLatin1(c.props));
        ASSERT_TRUE(root);
        EXPECT_EQ(named("cardActions")->property("active").toBool(), c.actions);
        // On a card without an id the overlay is not loaded, so the button may be missing
        // altogether rather than hidden.
        EXPECT_EQ(named("posterPlay") != nullptr && named("posterPlay")->isVisible(), c.actions);
        EXPECT_EQ(named("cardChips")->isVisible(), c.chips);
        EXPECT_EQ(named("ratingChip")->isVisible(), c.ratingChip);
        EXPECT_EQ(named("yearChip")->isVisible(), c.yearChip);
        QQuickItem *row = named("cardChips");
        if (c.ratingChip && c.yearChip) {
            // Both chips lie in the same row, so their x values compare directly: the gap is 6.
            EXPECT_DOUBLE_EQ(named("yearChip")->x() - (named("ratingChip")->x() + named("ratingChip")->width()), 6);
        } else if (c.chips) {
            QQuickItem *only = c.ratingChip ? named("ratingChip") : named("yearChip");
            EXPECT_DOUBLE_EQ(row->implicitWidth(), only->width()); // one chip, no gap
        }
    }
}

TEST_F(ContentCardTest, PosterIsAskedAndDecodedAtTheCardWidthInDevicePixels)
{
    const QString poster = service.origin() + QStringLiteral("/poster/201.jpg");
    // A width of 100 at pixelRatio 2 asks for a picture 200 pixels wide. The height checked below
    // stays in layout units, so the ratio does not affect it.
    QQuickItem *root = load(QStringLiteral(
        "ContentCard { width: 100; pixelRatio: 2; title: 'Orchard'; posterUrl: '%1' }").arg(poster));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->property("posterPixels").toInt(), 200);
    EXPECT_NEAR(named("cardPoster")->height(), 146.67, 0.01);
    QQuickItem *image = named("pictureImage");
    ASSERT_TRUE(image);
    CdnImages images;
    EXPECT_EQ(image->property("source").toUrl(), images.source(poster, 200));
    EXPECT_EQ(image->property("sourceSize").toSize().width(), 200);
    ASSERT_TRUE(spinUntil([&] { return named("cardPicture")->property("loaded").toBool(); }, 15000));
    // The service records only the target of a request, without the origin, so the full address is
    // compared by its ending.
    const QString asked = images.cdnImage(poster, 200);
    bool seen = false;
    for (const auto &r : service.requests())
        seen = seen || asked.endsWith(QString::fromUtf8(r.target));
    EXPECT_TRUE(seen) << asked.toStdString();
    EXPECT_FALSE(named("cardBroken")->isVisible());
}

TEST_F(ContentCardTest, AFailedPosterShowsThePictureIconAndTheCardStaysUsable)
{
    // Both picture paths answer 404, so a second try by the other path fails as well.
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/d/"), ScriptedResponse::error(404).withTimes(-1));
    service.scriptPrefix(QStringLiteral("GET"), QStringLiteral("/cdn-cgi/"), ScriptedResponse::error(404).withTimes(-1));
    QQuickItem *root = load(QStringLiteral(
        "ContentCard { property int taps: 0; width: 153.6; title: 'Gone'; posterUrl: '%1/poster/999.jpg'; "
        "onTapped: taps++ }").arg(service.origin()));
    ASSERT_TRUE(root);
    ASSERT_TRUE(spinUntil([&] { return named("cardBroken")->isVisible(); }, 15000));
    // Clicks the title rather than the poster, whose middle is not a plain tap target on every
    // card.
    click("cardTitle");
    EXPECT_EQ(root->property("taps").toInt(), 1);
}

TEST_F(ContentCardTest, TitlesAreShownAsPlainText)
{
    // The title and note look like markup on purpose: they must reach the screen with their tags,
    // since text from a catalogue is not to be interpreted.
    ASSERT_TRUE(card(QStringLiteral("title: '<b>x</b>'; note: '<i>n</i>'")));
    EXPECT_EQ(named("cardTitle")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(named("cardNote")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(named("cardTitle")->property("text").toString(), QStringLiteral("<b>x</b>"));
}

TEST_F(ContentCardTest, PlayingTwiceQuicklyStartsOneStreamAndSpinsUntilItSettles)
{
    QQuickItem *root = card(QStringLiteral("property int taps: 0; onTapped: taps++; title: 'Orchard'; contentId: 201; "
                                           "posterUrl: '/posters/201.jpg'"));
    ASSERT_TRUE(root);
    // The second click comes while the first launch is unsettled and must be ignored.
    click("posterPlay");
    click("posterPlay");
    EXPECT_EQ(root->property("taps").toInt(), 0) << "a button over the poster does not open the title";
    // Fatal because the lines below index streams[0].
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].contentId, 201);
    EXPECT_EQ(streams[0].title, QStringLiteral("Orchard"));
    EXPECT_EQ(streams[0].imageUrl, QStringLiteral("/posters/201.jpg"));
    EXPECT_TRUE(actions()->streaming());
    EXPECT_TRUE(named("overlaySpinner")->isVisible());

    // The spinner stops here although the stream's task is still waiting, since streamEnded is
    // false: settling and ending are separate events.
    streams[0].onSettled(); // the launch decided what to play
    EXPECT_FALSE(actions()->streaming());
    EXPECT_FALSE(named("overlaySpinner")->isVisible());
    streamEnded = true;
    QCoreApplication::processEvents();
    EXPECT_FALSE(actions()->streaming());
}

TEST_F(ContentCardTest, TogglesWhileSignedOutOnlyAskToSignIn)
{
    // Completes the session restore first, so that the clicks meet a settled signed-out state.
    finish(AuthService::instance().restore());
    ASSERT_TRUE(card(QStringLiteral("title: 'Orchard'; contentId: 201")));
    click("posterWatchlist");
    EXPECT_EQ(snack(), PosterActionsState::kSignInFirst);
    EXPECT_EQ(snackDetail(), PosterActionsState::kSignInDetail);
    EXPECT_EQ(AppSnackMessenger::instance()->kindName(), QStringLiteral("info"));
    click("posterWatchedOff");
    EXPECT_FALSE(actions()->inWatchlist());
    EXPECT_FALSE(actions()->watched());
    // Signed out, neither click may send a change to the service.
    EXPECT_EQ(writes(), 0);
}

TEST_F(ContentCardTest, MarkingAWatchlistedTitleWatchedFlipsBothButtonsAtOnce)
{
    signedInWith(R"({"watchlist":[201],"watched":[],"liked":[]})");
    ASSERT_TRUE(card(QStringLiteral("title: 'Orchard'; contentId: 201")));
    EXPECT_TRUE(actions()->inWatchlist());
    // On and off are two separate items, and the toggle shows one and hides the other.
    EXPECT_TRUE(named("posterWatchedOff")->isVisible());
    click("posterWatchedOff");
    // The store changes at once, before the service answers.
    EXPECT_TRUE(actions()->watched());
    // Marking a title watched also takes it off the watchlist, with no second click.
    EXPECT_FALSE(actions()->inWatchlist());
    EXPECT_TRUE(named("posterWatchedOn")->isVisible());
    EXPECT_FALSE(named("posterWatchedOff")->isVisible());
    ASSERT_TRUE(service.waitForRequests(1, QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watched")));
}

TEST_F(ContentCardTest, ARefusedToggleGoesBackAndSaysItDidNotSave)
{
    signedInWith(R"({"watchlist":[],"watched":[],"liked":[]})");
    // The refusal holds for repeated tries too, so a retry cannot turn it into a success.
    service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/interactions/watchlist"),
                   ScriptedResponse::error(400, QStringLiteral("no")).withTimes(-1));
    ASSERT_TRUE(card(QStringLiteral("title: 'Orchard'; contentId: 201")));
    click("posterWatchlist");
    EXPECT_TRUE(actions()->inWatchlist()); // at once
    // The message arrives only with the service's refusal, so waiting for it also marks the moment
    // from which the rollback can be checked.
    ASSERT_TRUE(spinUntil([&] { return snack() == PosterActionsState::kNotSaved; }));
    EXPECT_EQ(snackDetail(), PosterActionsState::kNotSavedDetail);
    EXPECT_EQ(AppSnackMessenger::instance()->kindName(), QStringLiteral("error"));
    EXPECT_FALSE(actions()->inWatchlist());
}

TEST_F(ContentCardTest, DownloadOpensThePickerWithTheCardsTitle)
{
    struct Case {
        const char *type;
        bool series;
    };
    // An empty type counts as a film, and ANIME counts as a series just as SERIES does.
    const Case cases[] = {{"", false}, {"MOVIE", false}, {"SERIES", true}, {"ANIME", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Each case loads a new card, so the single recorded call belongs to this type alone.
        sheets.clear();
        ASSERT_TRUE(card(QStringLiteral("title: 'Orchard'; contentId: 201; posterUrl: '/p.jpg'; runtimeMinutes: 48; "
                                        "contentType: '%1'")
                             .arg(QString::fromLatin1(c.type))));
        click("posterDownload");
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets[0].isSeries, c.series);
        EXPECT_EQ(sheets[0].contentId, 201);
        EXPECT_EQ(sheets[0].runtime, std::optional<int>(48));
        EXPECT_EQ(sheets[0].title, QStringLiteral("Orchard"));
        EXPECT_EQ(sheets[0].imageUrl, QStringLiteral("/p.jpg"));
    }
    // Without a running time the picker gets none.
    sheets.clear();
    ASSERT_TRUE(card(QStringLiteral("title: 'Orchard'; contentId: 201")));
    click("posterDownload");
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_FALSE(sheets[0].runtime.has_value());
}

TEST_F(ContentCardTest, Screenshot)
{
    // Title 102 starts on the watchlist and 103 as watched, so the picture shows both lit states
    // beside the plain card 101.
    signedInWith(R"({"watchlist":[102],"watched":[103],"liked":[]})");
    QQuickItem *root = load(QStringLiteral(R"(
Rectangle {
    property string cdn: "%1/poster/"
    color: AppColors.background
    Row {
        x: 16; y: 16; spacing: 10
        ContentCard { width: 153.6; title: 'The Quiet Orchard'; contentId: 101; posterUrl: cdn + '101.jpg'; rating: '8'; year: 2020 }
        ContentCard { width: 153.6; title: 'Northern Lights Part Two'; contentId: 102; posterUrl: cdn + '102.jpg'; rating: '7.25'; year: 2018; note: 'New episode'; badge: 'TV Show' }
        ContentCard { width: 153.6; title: 'Watched one'; contentId: 103; posterUrl: cdn + '103.jpg'; year: 2011 }
        ContentCard { width: 153.6; title: 'No poster, no id'; posterUrl: ''; rating: '6.5' }
    }
})").arg(service.origin()), QSize(680, 420));
    ASSERT_TRUE(root);
    // Waits for three posters, not four, because the last card has an empty posterUrl.
    spinUntil([&] {
        int loaded = 0;
        for (QQuickItem *p : findVisual(root, QStringLiteral("cardPicture")))
            loaded += p->property("loaded").toBool() ? 1 : 0;
        return loaded == 3;
    }, 15000);
    // Keeps the event loop turning for another 400 ms so that rendering can settle before the
    // grab; the 2000 ms cap only bounds the wait.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 400; }, 2000);
    const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    const QImage image = scene->grab();
    ASSERT_TRUE(image.save(QDir(dir).absoluteFilePath(QStringLiteral("content-cards.png"))));
    // The watched eye is teal on the third card.
    EXPECT_EQ(findVisual(root, QStringLiteral("posterWatchedOn")).size(), 3);
    int visibleTeal = 0;
    for (QQuickItem *i : findVisual(root, QStringLiteral("posterWatchedOn")))
        visibleTeal += i->isVisible() ? 1 : 0;
    EXPECT_EQ(visibleTeal, 1);
}

// A chip's pill is cut from one shared picture; it must look as the rounded,
// bordered Rectangle it stands for, at every width a chip can take, with its
// corners left clear or painted in the colour it sits on.
TEST_F(ContentCardTest, AChipsPillLooksAsTheRoundedRectangleItStandsFor)
{
    // Each row holds the same pill three times: a plain Rectangle at x 10 as the reference, a
    // ChipFace with clear corners at 230 and one with painted corners at 450. The widths go around
    // the edge cases of radius 12: 16 is narrower than the two end curves, 24 is exactly a circle,
    // 25 leaves one column between them.
    QQuickItem *root = load(QStringLiteral(R"(
Rectangle {
    width: 680; height: 220
    color: AppColors.background
    Repeater {
        model: [16, 24, 25, 61, 200]
        Item {
            required property int modelData
            required property int index
            y: 10 + index * 40
            Rectangle {
                x: 10; width: modelData; height: 24; radius: 12
                color: AppColors.surface; border.width: 1; border.color: AppColors.outline
            }
            ChipFace {
                x: 230; width: modelData; height: 24
                color: AppColors.surface; borderColor: AppColors.outline
            }
            ChipFace {
                x: 450; width: modelData; height: 24
                color: AppColors.surface; borderColor: AppColors.outline; cornerColor: AppColors.background
            }
        }
    }
})"), QSize(680, 220));
    ASSERT_TRUE(root);
    QCoreApplication::processEvents();
    const QImage image = scene->grab().convertToFormat(QImage::Format_ARGB32);
    const AppColors *colors = AppColors::instance();
    // Must match the Repeater's model, in order, since the row position is worked out from the
    // index: width 25 is at index 2, so its row starts at 10 + 2 * 40 = 90.
    const int widths[] = {16, 24, 25, 61, 200};
    for (const int face : {230, 450}) {
        for (int i = 0; i < 5; ++i) {
            const int width = widths[i], row = 10 + i * 40;
            SCOPED_TRACE(testing::Message() << "face at " << face << ", width " << width);
            int far = 0, differing = 0;
            // The scan reaches 2 pixels past the pill on every side, so paint spilling outside it
            // would count as a difference.
            for (int y = row - 2; y < row + 26; ++y) {
                for (int x = -2; x < width + 2; ++x) {
                    const QColor a = image.pixelColor(10 + x, y), b = image.pixelColor(face + x, y);
                    // The largest gap of the three colour channels decides. Above 6 a pixel counts
                    // as differing, above 40 as far off, so a gap of 20 adds to the first count
                    // only.
                    const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                            std::abs(a.blue() - b.blue())});
                    differing += d > 6 ? 1 : 0;
                    far += d > 40 ? 1 : 0;
                }
            }
            // Only the antialiased curve may differ, and only a little.
            EXPECT_EQ(far, 0);
            // Allows 24 differing pixels for the whole pill, about six for each of its four
            // corners.
            EXPECT_LE(differing, 24);
            // Narrower pills are nearly all curve, so fixed points are read only from width 61,
            // where the middle column lies on the straight part.
            if (width >= 61) {
                EXPECT_EQ(image.pixelColor(face + width / 2, row + 12).rgb(), colors->surface().rgb()); // the fill
                EXPECT_EQ(image.pixelColor(face + width / 2, row).rgb(), colors->outline().rgb());      // the rim
                // The corner pixel lies outside the arc of radius 12. It shows the background in
                // both columns: through a clear corner at 230, and painted in that same colour at
                // 450.
                EXPECT_EQ(image.pixelColor(face, row).rgb(), colors->background().rgb()); // a cut corner
            }
        }
    }
    // Painted corners leave the picture without a clear pixel, so the
    // renderer draws it in its opaque pass.
    EXPECT_TRUE(ChipFace::picture(24, 24, 1, colors->surface(), colors->outline()).hasAlphaChannel());
    EXPECT_FALSE(ChipFace::picture(24, 24, 1, colors->surface(), colors->outline(), colors->background())
                     .hasAlphaChannel());
}
