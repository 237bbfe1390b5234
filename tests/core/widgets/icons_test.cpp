#include "app_icon.h"
#include "nav_icon.h"
#include "widget_test_support.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

using namespace qv;
using qvtest::columnCoverage;
using qvtest::rowCoverage;

namespace {

IconData verticalLine(const QString &strokeWidth)
{
    IconElement e{QStringLiteral("path"),
                  {{QStringLiteral("d"), QStringLiteral("M12 2V22")},
                   {QStringLiteral("stroke"), QStringLiteral("currentColor")},
                   {QStringLiteral("strokeWidth"), strokeWidth},
                   {QStringLiteral("strokeLinecap"), QStringLiteral("round")},
                   {QStringLiteral("key"), QStringLiteral("0")}}};
    return {e};
}

QImage paintNav(NavMark mark, int size, qreal stroke)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    NavIcon::paintMark(&p, mark, size, stroke, Qt::white);
    return img;
}

} // namespace

TEST(AppIcon, StrokeWidthIsInGridUnitsAndCanBeReplaced)
{
    struct Case {
        std::optional<double> override;
        int size;
        qreal dpr;
        double expectedPx;
    };
    // 1.5 grid units at 48 px is 3 px; a 2-unit override at 48 px is 4 px;
    // at 2x the same icon has twice as many device pixels.
    const Case cases[] = {
        {std::nullopt, 48, 1.0, 3.0},
        {2.0, 48, 1.0, 4.0},
        {std::nullopt, 20, 1.0, 1.25},
        {std::nullopt, 20, 2.0, 2.5},
        {2.0, 20, 2.0, 20 / 24.0 * 2 * 2},
    };
    for (const Case &c : cases) {
        const QImage img = icons::render(verticalLine(QStringLiteral("1.5")), c.size, Qt::white,
                                         c.override, c.dpr);
        SCOPED_TRACE(testing::Message() << "size " << c.size << " dpr " << c.dpr);
        EXPECT_EQ(img.width(), qRound(c.size * c.dpr));
        EXPECT_NEAR(rowCoverage(img, img.height() / 2), c.expectedPx, 0.15);
    }
}

TEST(AppIcon, ColourOpacityAndFillFollowCurrentColor)
{
    QVariantList data = {
        QVariantList{QStringLiteral("rect"),
                     QVariantMap{{QStringLiteral("x"), QStringLiteral("2")}, {QStringLiteral("y"), QStringLiteral("2")},
                                 {QStringLiteral("width"), QStringLiteral("8")}, {QStringLiteral("height"), QStringLiteral("8")},
                                 {QStringLiteral("rx"), QStringLiteral("0")},
                                 {QStringLiteral("fill"), QStringLiteral("currentColor")}}},
        QVariantList{QStringLiteral("rect"),
                     QVariantMap{{QStringLiteral("x"), QStringLiteral("14")}, {QStringLiteral("y"), QStringLiteral("14")},
                                 {QStringLiteral("width"), QStringLiteral("8")}, {QStringLiteral("height"), QStringLiteral("8")},
                                 {QStringLiteral("stroke"), QStringLiteral("currentColor")},
                                 {QStringLiteral("strokeWidth"), QStringLiteral("1.5")}}},
        QVariantList{QStringLiteral("polygon"), QVariantMap{}}, // not an element kind: skipped
    };
    const IconData icon = icons::fromVariant(data);
    ASSERT_EQ(icon.size(), 2);

    const QImage opaque = icons::render(icon, 48, QColor(255, 0, 0));
    const QImage half = icons::render(icon, 48, QColor(255, 255, 255, 128));
    // Inside the filled square: the colour; inside the stroked one: nothing.
    EXPECT_EQ(opaque.pixelColor(12, 12), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(opaque.pixel(36, 36)), 0);
    // On the stroked square's edge: drawn, at half opacity with the half colour.
    EXPECT_GT(qAlpha(opaque.pixel(28, 36)), 200);
    EXPECT_NEAR(qAlpha(half.pixel(12, 12)), 128, 2);
    EXPECT_LE(qAlpha(half.pixel(28, 36)), 130);
    EXPECT_GT(qAlpha(half.pixel(28, 36)), 60);
}

TEST(AppIcon, SvgFilesReadIntoTheElementFormat)
{
    const IconData warning = icons::named(QStringLiteral("warning"));
    ASSERT_EQ(warning.size(), 3);
    EXPECT_EQ(warning[0].tag, QStringLiteral("path"));
    EXPECT_EQ(warning[0].attrs.value(QStringLiteral("strokeWidth")), QStringLiteral("1.5"));
    EXPECT_EQ(warning[0].attrs.value(QStringLiteral("strokeLinecap")), QStringLiteral("round"));
    EXPECT_EQ(warning[2].attrs.value(QStringLiteral("key")), QStringLiteral("2"));
    EXPECT_EQ(warning[2].attrs.value(QStringLiteral("fill")), QStringLiteral("currentColor"));

    EXPECT_TRUE(icons::named(QStringLiteral("no-such-icon")).isEmpty());
    EXPECT_TRUE(icons::named(QStringLiteral("../icons/check")).isEmpty());

    // The SVG written back uses the SVG attribute names and drops the key.
    const QByteArray svg = icons::toSvg(warning, QColor(10, 20, 30), 2.0);
    EXPECT_TRUE(svg.contains("stroke-width=\"2\""));
    EXPECT_TRUE(svg.contains("stroke=\"#0a141e\""));
    EXPECT_TRUE(svg.contains("stroke-opacity=\"1\""));
    EXPECT_FALSE(svg.contains("key="));
    EXPECT_FALSE(svg.contains("strokeWidth"));

    // Every icon file parses and renders something inside its box at 1x and 2x.
    const QStringList names = {"bolt", "bookmark", "captions", "check", "chevron-down", "chevron-right", "close",
                               "copy", "document", "download", "eye", "folder", "grid", "headset", "heart", "info",
                               "paper-plane", "people", "play", "plus", "search", "sort", "tray-down", "tv",
                               "warning"};
    for (const QString &name : names) {
        const IconData icon = icons::named(name);
        ASSERT_FALSE(icon.isEmpty()) << name.toStdString();
        EXPECT_TRUE(QSvgRenderer(icons::toSvg(icon, Qt::white)).isValid()) << name.toStdString();
        for (qreal dpr : {1.0, 2.0}) {
            const QImage img = icons::render(icon, 20, Qt::white, std::nullopt, dpr);
            double ink = 0;
            for (int y = 0; y < img.height(); ++y)
                ink += rowCoverage(img, y);
            EXPECT_GT(ink, 10 * dpr * dpr) << name.toStdString();
            // Nothing is drawn on the outer pixel ring: strokes stay inside the grid.
            EXPECT_LT(rowCoverage(img, 0) + rowCoverage(img, img.height() - 1), 0.5) << name.toStdString();
        }
    }
}

TEST(AppIcon, ItemDrawsInItsColourInAWindow)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 200; height: 100
            AppIcon { objectName: "byName"; x: 10; y: 10; icon: "plus"; size: 40; color: "#e8a13a" }
            AppIcon { objectName: "byData"; x: 100; y: 10; size: 40; color: "#ffffff"; strokeWidth: 3
                      icon: [["path", { d: "M12 2V22", stroke: "currentColor", strokeWidth: "1.5" }]] }
        })"));
    auto *byName = qobject_cast<AppIcon *>(scene.item("byName"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->width(), 40);
    EXPECT_EQ(byName->elements().size(), 1);
    const QImage img = scene.grab();
    // The plus's vertical bar at x = 10 + 20: amber pixels at its centre.
    const QColor centre = img.pixelColor(30, 30);
    EXPECT_GT(centre.red(), 200);
    EXPECT_GT(centre.green(), 130);
    EXPECT_LT(centre.blue(), 100);
    // The stroke override of 3 grid units is 5 px at 40 px.
    double white = 0;
    for (int x = 100; x < 140; ++x)
        white += img.pixelColor(x, 30).lightnessF();
    EXPECT_NEAR(white, 5.0, 0.4);
}

// Icons drawn the same way share one texture in the window; changing one
// icon's colour redraws only that one, in its new colour.
TEST(AppIcon, SameIconsShareAPictureAndOneRedrawsAlone)
{
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(R"(
        import QtQuick
        import Quorvane
        Item {
            width: 200; height: 60
            AppIcon { objectName: "a"; x: 10; y: 10; icon: "plus"; size: 40; color: "#e8a13a" }
            AppIcon { objectName: "b"; x: 80; y: 10; icon: "plus"; size: 40; color: "#e8a13a" }
            AppIcon { objectName: "c"; x: 150; y: 10; icon: "close"; size: 40; color: "#e8a13a" }
        })"));
    const auto square = [](const QImage &img, int x) { return img.copy(x, 10, 40, 40); };
    const QImage before = scene.grab();
    EXPECT_EQ(square(before, 10), square(before, 80));
    EXPECT_NE(square(before, 10), square(before, 150));
    EXPECT_GT(before.pixelColor(30, 30).red(), 200);

    scene.item("b")->setProperty("color", QColor("#ffffff"));
    const QImage after = scene.grab();
    EXPECT_EQ(square(after, 10), square(before, 10));
    EXPECT_EQ(square(after, 150), square(before, 150));
    const QColor b = after.pixelColor(100, 30);
    EXPECT_GT(b.blue(), 200);
    EXPECT_GT(b.green(), 200);
}

TEST(NavIcon, StrokeScalesWithTheSize)
{
    // browse: a vertical line at x = 12 crosses the row at grid y = 8 (inside
    // the square, away from the horizontal bar); the square's sides add two
    // more strokes. 40 px with stroke 1.4: 40 / 24 * 1.4 = 2.33 px per stroke.
    const QImage img = paintNav(NavMark::browse, 40, 1.4);
    const double perStroke = 40.0 / 24.0 * 1.4;
    EXPECT_NEAR(rowCoverage(img, int(8 * 40 / 24.0)), 3 * perStroke, 0.3);
    const QImage img20 = paintNav(NavMark::browse, 20, 1.6);
    EXPECT_NEAR(rowCoverage(img20, int(8 * 20 / 24.0)), 3 * 20.0 / 24.0 * 1.6, 0.3);
}

TEST(NavIcon, CollectionRectanglesMeetTheGivenEdgesWithTheirStroke)
{
    for (qreal stroke : {1.0, 3.0}) {
        const QPainterPath path = navMarkPath(NavMark::collection, stroke);
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QRectF outer = stroker.createStroke(path).boundingRect();
        // The widest rectangle spans (2.5, 12.8) to (21.5, 21); the top one starts at y 3.2.
        EXPECT_NEAR(outer.left(), 2.5, 0.02) << stroke;
        EXPECT_NEAR(outer.right(), 21.5, 0.02) << stroke;
        EXPECT_NEAR(outer.bottom(), 21.0, 0.02) << stroke;
        EXPECT_NEAR(outer.top(), 3.2, 0.02) << stroke;
    }
}

TEST(NavIcon, EveryMarkHasItsGeometry)
{
    struct Case {
        const char *name;
        QRectF bounds; // of the figures without stroke
    };
    const Case cases[] = {
        {"home", QRectF(QPointF(3, 4), QPointF(21, 21))},
        {"browse", QRectF(QPointF(4, 4), QPointF(20, 20))},
        {"account", QRectF(QPointF(4.5, 4.5), QPointF(19.5, 20))},
        {"download", QRectF(QPointF(4.5, 4), QPointF(19.5, 21))},
        {"search", QRectF(QPointF(4.5, 4.5), QPointF(20, 20))},
    };
    for (const Case &c : cases) {
        const auto mark = navMarkFromName(QLatin1String(c.name));
        ASSERT_TRUE(mark) << c.name;
        const QRectF b = navMarkPath(*mark, 1.5).boundingRect();
        EXPECT_NEAR(b.left(), c.bounds.left(), 0.01) << c.name;
        EXPECT_NEAR(b.top(), c.bounds.top(), 0.01) << c.name;
        EXPECT_NEAR(b.right(), c.bounds.right(), 0.01) << c.name;
        EXPECT_NEAR(b.bottom(), c.bounds.bottom(), 0.01) << c.name;
    }
    // The house's door gap: nothing drawn at the floor between x 8.5 and 15.5.
    const QImage house = paintNav(NavMark::home, 48, 1.5);
    EXPECT_LT(rowCoverage(house, int(20.9 * 2), int(9.5 * 2), int(14.5 * 2)), 0.3);
    EXPECT_GT(rowCoverage(house, int(20.9 * 2), int(4.5 * 2), int(8 * 2)), 5);
    EXPECT_FALSE(navMarkFromName(QStringLiteral("nope")));
}
