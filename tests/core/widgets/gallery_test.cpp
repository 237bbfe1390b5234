// Renders every shared component on one page and saves it as a PNG in the
// build folder, for a person to look at the whole kit at once.
#include "app_fonts.h"
#include "app_motion.h"
#include "app_snack_bar.h"
#include "app_theme.h"
#include "liquid_menu.h"
#include "virtual_clock.h"
#include "widget_test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <iostream>

using namespace qv;

namespace {

QCoro::Task<> openMenu(QQuickItem *anchor)
{
    LiquidMenuOptions options;
    options.icons = {{QStringLiteral("size"), QStringLiteral("download")},
                     {QStringLiteral("name"), QStringLiteral("sort")}};
    options.badges.insert(QStringLiteral("size"), [] { return 3; });
    QList<LiquidMenuItem> items;
    items.append({QStringLiteral("recent"), QStringLiteral("Recently added")});
    items.append({QStringLiteral("size"), QStringLiteral("Size")});
    items.append({QStringLiteral("name"), QStringLiteral("Name")});
    co_await showLiquidMenu(anchor, QRectF(1010, 600, 200, 36), items, QStringLiteral("recent"), options);
}

} // namespace

TEST(Gallery, RendersEveryComponentIntoAPng)
{
    loadAppFonts();
    installAppTheme();
    AppMotion::instance()->setReducedMotion(false);
    ScopedVirtualClock clock;

    QFile file(QStringLiteral(QV_TESTS_SOURCE_DIR "/core/widgets/gallery.qml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    qvtest::Scene scene;
    ASSERT_TRUE(scene.load(file.readAll(), QSize(1280, 940)));

    scene.item("focusedField")->forceActiveFocus();
    showAppSnackBar(QStringLiteral("Update ready to install"),
                    {.detail = QStringLiteral("Tap to install it."), .kind = AppSnackKind::success,
                     .onTap = [] {}});
    auto menu = openMenu(scene.item("menuAnchor"));
    clock->advance(700); // the shimmer band in the middle of its sweep
    // Let the real-time entrance animations (snack bar, menu) settle.
    QElapsedTimer settle;
    settle.start();
    qvtest::spinUntil([&] { return settle.elapsed() > 600; }, 2000);

    const QImage image = scene.grab();
    ASSERT_FALSE(image.isNull());
    const QString out = QDir(QStringLiteral(QV_BIN_DIR "/..")).absoluteFilePath(QStringLiteral("widget-gallery.png"));
    ASSERT_TRUE(image.save(out));
    std::cout << "gallery: " << out.toStdString() << std::endl;

    // The page is the theme's background, and the accent shows (buttons, badge, icons).
    EXPECT_EQ(image.pixelColor(5, 5).rgb(), QColor(0x0E, 0x0E, 0x0D).rgb());
    int accent = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixelColor(x, y).rgb() == QColor(0xE8, 0xA1, 0x3A).rgb())
                ++accent;
        }
    }
    EXPECT_GT(accent, 50);
}
