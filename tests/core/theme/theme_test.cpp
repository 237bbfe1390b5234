/*
 * Checks the theme layer in two ways: directly through its C++ objects, and through QML that
 * imports the Quorvane module. Colours, text styles and component values are compared with
 * literals held here, so a changed design value must be changed in these tables as well. The font
 * and motion cases work on process-wide state (loaded fonts, name substitutions, environment
 * variables, singletons), and some expect it untouched, which holds when a test gets a process of
 * its own. The last case puts stock controls in a real window to see focus change a field's
 * border.
 */
#include "app_colors.h"
#include "app_fonts.h"
#include "app_motion.h"
#include "app_theme.h"
#include "app_typography.h"
#include "qml_module.h"
#include "test_support.h"

#include <QtCore/QMetaProperty>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtGui/QRawFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qv;

namespace {

// One expected colour. The name serves twice: it is compared with fieldName() and it is the Qt
// property name the value is read through.
struct PaletteRow {
    const char *field;
    QRgb argb;
};

// The rows must stand in the order of AppColors::Field, because the test pairs row i with
// Field(i). Values are 0xAARRGGBB, all opaque; two roles may share a colour, as outline and
// outlineAlt do, so a swap of those two shows up in the name check alone.
const PaletteRow kPalette[] = {
    {"background", 0xFF0E0E0D}, {"text", 0xFFF5F2EA},       {"surface", 0xFF161513},
    {"onSurface", 0xFFF5F2EA},  {"raised", 0xFF1A1815},     {"onRaised", 0xFFF5F2EA},
    {"selection", 0xFFF5F2EA},  {"onSelection", 0xFF161310}, {"control", 0xFF201E1B},
    {"onControl", 0xFFF5F2EA},  {"placeholder", 0xFF201E1B}, {"muted", 0xFFB8AFA4},
    {"shimmer", 0xFF2A2723},    {"onShimmer", 0xFFF5F2EA},  {"danger", 0xFFC4503A},
    {"outline", 0xFF2E2A26},    {"outlineAlt", 0xFF2E2A26}, {"highlight", 0xFFE8A13A},
    {"accent", 0xFFE8A13A},
};

// Builds an object from inline QML. The caller owns the result and must let it go before the
// engine. A failed build is reported with the QML errors and comes back as null, so callers need
// their own ASSERT before reading properties.
std::unique_ptr<QObject> createQml(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/theme_probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns one.
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

} // namespace

TEST(AppColors, HoldsTheNineteenRolesInOrderWithTheirValues)
{
    // Fatal on purpose: with fewer rows than fields the loop below would read past the end of the
    // table.
    ASSERT_EQ(std::size(kPalette), size_t(AppColors::FieldCount));
    const AppColors *palette = AppColors::instance();
    for (int i = 0; i < AppColors::FieldCount; ++i) {
        const PaletteRow &row = kPalette[i];
        SCOPED_TRACE(row.field);
        EXPECT_STREQ(AppColors::fieldName(AppColors::Field(i)), row.field);
        // Goes through the meta-object as QML would. A name that is no property yields an empty
        // QVariant and so an invalid colour, whose rgba is opaque black and matches none of the
        // rows.
        const QColor viaProperty = palette->property(row.field).value<QColor>();
        EXPECT_EQ(viaProperty.rgba(), row.argb);
        EXPECT_EQ(palette->value(AppColors::Field(i)).rgba(), row.argb);
        EXPECT_EQ(viaProperty.alpha(), 255);
    }
}

// Each channel is a + (b - a) * t, rounded to the nearest whole number. In the lerpColor case at
// 0.25, 200 gives 50, 100 gives 25, 50 gives 12.5 and so 13, and alpha goes from 0 towards 255 as
// 63.75 and so 64.
TEST(AppColors, LerpBlendsPerChannelWithAnotherPaletteOnly)
{
    const AppColors &dark = *AppColors::instance();
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        // Blending a palette with itself must give the same values at both ends and in between, so
        // no rounding drift may creep in at 0.3.
        auto same = dark.lerp(&dark, t);
        EXPECT_EQ(same->values(), dark.values()) << "t=" << t;
    }

    // Black as the other end makes the sum easy to follow: at 0.5 a channel is half its value. The
    // red of "text" is 0xF5 = 245, half is 122.5, and lround takes it to 123; truncation would
    // give 122 and fail.
    AppColors::Values blackValues;
    blackValues.fill(QColor(0, 0, 0, 255));
    AppColors black(blackValues);
    auto half = dark.lerp(&black, 0.5);
    auto full = dark.lerp(&black, 1.0);
    for (int i = 0; i < AppColors::FieldCount; ++i) {
        const QColor a = dark.values()[i];
        const QColor h = half->values()[i];
        EXPECT_EQ(h.red(), int(std::lround(a.red() * 0.5))) << AppColors::fieldName(AppColors::Field(i));
        EXPECT_EQ(h.green(), int(std::lround(a.green() * 0.5)));
        EXPECT_EQ(h.blue(), int(std::lround(a.blue() * 0.5)));
        // Both palettes are opaque, so halfway between 255 and 255 the alpha stays at 255.
        EXPECT_EQ(h.alpha(), 255);
        EXPECT_EQ(full->values()[i], QColor(0, 0, 0));
    }
    // A colour with a different alpha blends its alpha as well.
    EXPECT_EQ(AppColors::lerpColor(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), 0.25),
              QColor(50, 25, 13, 64));

    // Any other kind of theme extension leaves the palette as it is.
    QObject otherExtension;
    // lerp accepts a plain QObject, so the kind is sorted out at run time. The factor 0.7 would
    // visibly shift the colours if a foreign object or null were treated as a palette.
    auto unchanged = dark.lerp(&otherExtension, 0.7);
    EXPECT_EQ(unchanged->values(), dark.values());
    auto withNull = dark.lerp(nullptr, 0.7);
    EXPECT_EQ(withNull->values(), dark.values());
}

TEST(AppTypography, FactoriesApplyTheirDefaultsAndNamedArguments)
{
    // The heading spacing is a fixed -0.2 that does not scale with the size; the same figure is
    // expected at 13.5 and 16 further down.
    const AppTextStyle head = AppTypography::head(20);
    EXPECT_EQ(head.family, QStringLiteral("Lufga"));
    EXPECT_DOUBLE_EQ(head.size, 20);
    EXPECT_DOUBLE_EQ(head.letterSpacing, -0.2);
    EXPECT_EQ(head.weight, 600);
    // Height and colour are "not set" here, which the has...() calls tell apart from a set value
    // such as zero.
    EXPECT_FALSE(head.hasHeight());
    EXPECT_FALSE(head.hasColor());

    const AppTextStyle body = AppTypography::body(13);
    EXPECT_EQ(body.family, QStringLiteral("GeistMono"));
    EXPECT_EQ(body.weight, 400);
    EXPECT_FALSE(body.hasLetterSpacing());
    EXPECT_FALSE(body.hasHeight());

    // Prose takes its colour as the first argument and is the one factory of the three with a line
    // height by default, 1.45.
    const AppTextStyle prose = AppTypography::prose(QColor(Qt::red), 15);
    EXPECT_EQ(prose.family, QStringLiteral("Urbanist"));
    EXPECT_DOUBLE_EQ(prose.height, 1.45);
    EXPECT_EQ(prose.weight, 400);
    EXPECT_EQ(prose.color, QColor(Qt::red));
    EXPECT_FALSE(prose.hasLetterSpacing());
    EXPECT_FALSE(AppTypography::prose(QColor(), 15).hasColor()); // no colour: inherit

    AppTextOptions o;
    o.color = QColor(Qt::blue);
    o.height = 1.2;
    // Zero is a real choice, not "unset": head() must drop its own -0.2 for it. An implementation
    // that tested the number for truth would fail here.
    o.letterSpacing = 0;
    o.weight = 800;
    // The same options go to two factories with different defaults (600 and -0.2 against 400 and
    // no spacing), so the results agree only where the options win over the defaults.
    for (const AppTextStyle &s : {AppTypography::head(10, o), AppTypography::body(10, o)}) {
        EXPECT_EQ(s.color, QColor(Qt::blue));
        EXPECT_DOUBLE_EQ(s.height, 1.2);
        EXPECT_DOUBLE_EQ(s.letterSpacing, 0);
        EXPECT_EQ(s.weight, 800);
    }

    // The font carries size in logical pixels, weight and spacing.
    const QFont f = AppTypography::head(13.5).font();
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    // In 1/64 steps -0.2 is -12.8, so it is stored as -12/64 = -0.1875 or -13/64 = -0.203; both
    // lie within the tolerance of one step, about 0.0156.
    EXPECT_NEAR(f.letterSpacing(), -0.2, 1.0 / 64); // QFont keeps 1/64 steps
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
    // QFontInfo reports whole pixels, so 13.5 can read back as 13 or 14. Either is 0.5 away, hence
    // a tolerance of 0.6.
    EXPECT_NEAR(QFontInfo(f).pixelSize(), 13.5, 0.6);
}

TEST(AppTypography, TextThemeFillsTheListedSlotsOnly)
{
    const QColor main(0xF5, 0xF2, 0xEA), muted(0xB8, 0xAF, 0xA4);
    // One expected entry of the text theme; isMuted chooses which of the two colours given to
    // textTheme() the slot must carry.
    struct Slot {
        const char *name;
        const char *family;
        double size;
        int weight;
        bool isMuted;
    };
    const Slot table[] = {
        {"displayLarge", "Lufga", 32, 700, false},    {"headlineLarge", "Lufga", 26, 600, false},
        {"headlineMedium", "Lufga", 20, 500, false},  {"titleLarge", "Lufga", 18, 600, false},
        {"titleMedium", "Lufga", 16, 600, false},     {"bodyLarge", "GeistMono", 15, 400, false},
        {"bodyMedium", "GeistMono", 14, 400, false},  {"bodySmall", "GeistMono", 13, 400, true},
        {"labelLarge", "GeistMono", 13, 500, false},  {"labelMedium", "GeistMono", 12, 500, false},
        {"labelSmall", "GeistMono", 11, 400, true},
    };
    const auto theme = AppTypography::textTheme(main, muted);
    // The count together with the contains() check in the loop pins the set of slots exactly: an
    // extra entry breaks the first, a missing one the second.
    EXPECT_EQ(theme.size(), qsizetype(std::size(table)));
    for (const Slot &slot : table) {
        SCOPED_TRACE(slot.name);
        // Fatal, since value() on an absent key would hand back a default style and bury the real
        // cause under several mismatches.
        ASSERT_TRUE(theme.contains(QLatin1String(slot.name)));
        const AppTextStyle s = theme.value(QLatin1String(slot.name));
        EXPECT_EQ(s.family, QLatin1String(slot.family));
        EXPECT_DOUBLE_EQ(s.size, slot.size);
        EXPECT_EQ(s.weight, slot.weight);
        EXPECT_EQ(s.color, slot.isMuted ? muted : main);
        // The heading family keeps its tightened spacing in the theme too. For the other family
        // nothing is asked about spacing here.
        if (s.family == QLatin1String("Lufga")) {
            EXPECT_DOUBLE_EQ(s.letterSpacing, -0.2);
        }
    }
    // These names cannot be present if the checks above passed; the loop is there to name the slot
    // when one has been filled.
    for (const char *unset : {"displayMedium", "displaySmall", "headlineSmall", "titleSmall"})
        EXPECT_FALSE(theme.contains(QLatin1String(unset))) << unset;
}

TEST(AppTheme, CarriesTheComponentValuesAndThePalette)
{
    const AppTheme &theme = AppTheme::dark();
    // The theme is one shared object, compared by address. The QML test relies on the same
    // identity.
    EXPECT_EQ(&theme, &AppTheme::dark());
    EXPECT_EQ(theme.colors(), AppColors::instance());
    EXPECT_EQ(theme.colorScheme().primary.rgba(), 0xFFE8A13Au);
    EXPECT_EQ(theme.colorScheme().surfaceContainer.rgba(), 0xFF161513u);
    const AppComponentTheme &c = theme.components();
    EXPECT_EQ(c.inputFocusedBorder.rgba(), 0xFFE8A13Au);
    EXPECT_DOUBLE_EQ(c.inputFocusedBorderWidth, 1.5);
    EXPECT_DOUBLE_EQ(c.inputBorderWidth, 1);
    EXPECT_DOUBLE_EQ(c.cardRadius, 18);
    EXPECT_DOUBLE_EQ(c.sheetTopRadius, 24);
    EXPECT_EQ(c.sheetBackground.rgba(), 0xFF1A1815u);
    // 0.22 * 255 is 56.1, so the selection colour is the expected one at alpha 56.
    EXPECT_EQ(c.selectionColor.alpha(), qRound(0.22 * 255));
    EXPECT_EQ(c.buttonLabel.weight, 500);
    EXPECT_EQ(theme.textTheme().size(), 11);

    // Sets the application palette, default font and controls style for the whole process. Nothing
    // here puts them back, so tests that follow in the same process run with them.
    installAppTheme();
    const QPalette p = QGuiApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window).rgba(), 0xFF0E0E0Du);
    EXPECT_EQ(p.color(QPalette::Text).rgba(), 0xFFF5F2EAu);
    EXPECT_EQ(p.color(QPalette::Highlight).rgba(), 0xFFE8A13Au);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("GeistMono"));
    EXPECT_FALSE(QQuickStyle::name().isEmpty());
    // The desktop's own font stays at hand, at fractional sizes too.
    EXPECT_NE(theme.systemFont().family(), QStringLiteral("GeistMono"));
    // Whole pixels again: 16.5 reads back as 16 or 17, both inside 0.6.
    EXPECT_NEAR(QFontInfo(theme.systemFontOfSize(16.5)).pixelSize(), 16.5, 0.6);
}

TEST(AppTheme, QmlReadsThePaletteAndStylesThroughTheSingletons)
{
    // Declared before the object so that it is destroyed after it; QML objects must not outlive
    // their engine.
    QQmlEngine engine;
    // Has to come before the QML is compiled, because that is when "import Quorvane" is resolved.
    registerQmlModule(engine);
    auto obj = createQml(engine, R"(
        import QtQuick
        import Quorvane
        QtObject {
            property color bg: AppColors.background
            property color accent: AppColors.accent
            property color dimmed: AppColors.alpha(AppColors.text, 0.5)
            property real headSpacing: AppTypography.headStyle(16).letterSpacing
            property int proseWeight: AppTypography.proseStyle(AppColors.text, 15).weight
            property real proseHeight: AppTypography.proseStyle(AppColors.text, 15).lineHeight
            property int weightOverride: AppTypography.bodyStyle(12, { weight: 500 }).weight
            property real inputFocus: AppTheme.components.inputFocusedBorderWidth
            property color schemePrimary: AppTheme.colorScheme.primary
            property var paletteObject: AppColors
            property var typographyObject: AppTypography
            property var themeObject: AppTheme
            property var motionObject: AppMotion
        })");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->property("bg").value<QColor>().rgba(), 0xFF0E0E0Du);
    EXPECT_EQ(obj->property("accent").value<QColor>().rgba(), 0xFFE8A13Au);
    // 0.5 * 255 is 127.5, which a QColor keeps as 128 in eight bits.
    EXPECT_EQ(obj->property("dimmed").value<QColor>().alpha(), 128);
    EXPECT_NEAR(obj->property("headSpacing").toDouble(), -0.2, 1e-9);
    EXPECT_EQ(obj->property("proseWeight").toInt(), 400);
    EXPECT_NEAR(obj->property("proseHeight").toDouble(), 1.45, 1e-9);
    // The script object { weight: 500 } plays the part of AppTextOptions and replaces the body
    // default of 400.
    EXPECT_EQ(obj->property("weightOverride").toInt(), 500);
    EXPECT_DOUBLE_EQ(obj->property("inputFocus").toDouble(), 1.5);
    EXPECT_EQ(obj->property("schemePrimary").value<QColor>().rgba(), 0xFFE8A13Au);
    // QML reaches the process-wide instances, not copies of its own.
    EXPECT_EQ(obj->property("paletteObject").value<QObject *>(), AppColors::instance());
    EXPECT_EQ(obj->property("typographyObject").value<QObject *>(), AppTypography::instance());
    EXPECT_EQ(obj->property("themeObject").value<QObject *>(), &AppTheme::dark());
    EXPECT_EQ(obj->property("motionObject").value<QObject *>(), AppMotion::instance());
}

TEST(AppFonts, LookupNamesResolveToLoadedOrFallbackFaces)
{
    const AppFontsReport report = loadAppFonts();
    // QFontInfo tells which family was really matched, not the one asked for, so a working mapping
    // shows as "Geist Mono" although the style asks for "GeistMono".
    const QString head = QFontInfo(AppTypography::head(16).font()).family();
    const QString body = QFontInfo(AppTypography::body(16).font()).family();
    const QString prose = QFontInfo(AppTypography::prose(QColor(), 16).font()).family();
    EXPECT_FALSE(head.isEmpty());
    EXPECT_FALSE(body.isEmpty());
    EXPECT_FALSE(prose.isEmpty());
    // The report decides how much can be checked. Without the real files any non-empty family will
    // do, and the note on stderr keeps a passing run from being taken for a full one.
    if (report.families.contains(QStringLiteral("Plus Jakarta Sans"))) {
        // The fonts from scripts/fonts are installed: each lookup name lands on its face.
        EXPECT_EQ(head, QStringLiteral("Plus Jakarta Sans"));
        EXPECT_EQ(body, QStringLiteral("Geist Mono"));
        EXPECT_EQ(prose, QStringLiteral("Urbanist"));
        EXPECT_TRUE(QFontInfo(AppTypography::body(16).font()).fixedPitch());
    } else {
        std::cerr << "font files not installed (scripts/fonts); checked fallbacks only: "
                  << report.families.join(u',').toStdString() << "\n";
    }
}

namespace {

// The folder scripts/fonts fills, when it has been run here.
QString themeTestInstalledFontDir()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty variable counts as unset, as the XDG base directory rules have it, and leads to
    // .local/share in the home folder.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = dataHome + QStringLiteral("/quorvane/fonts");
    // One known file stands for the whole set. An empty result means "not installed", and the
    // callers skip on it; a half-filled folder passes here and fails later in the comparison of
    // names.
    return QFileInfo::exists(dir + QStringLiteral("/geist-mono-latin-400-normal.woff2")) ? dir : QString();
}

QStringList themeTestBaseNames(const QStringList &files)
{
    QStringList names;
    for (const QString &f : files)
        names << QFileInfo(f).completeBaseName();
    // Sorted so that the order in which files were found or loaded does not matter to the
    // comparison. completeBaseName() drops just the last suffix: "urbanist-latin-400-normal.woff2"
    // becomes "urbanist-latin-400-normal".
    names.sort();
    return names;
}

// The faces of the start, as scripts/fonts names their files, sorted.
QStringList themeTestStartFaces()
{
    // Three families in five weights make 15 names, and the single Fraunces face below brings the
    // start set to 16.
    QStringList start;
    for (const char *family : {"plus-jakarta-sans", "geist-mono", "urbanist"})
        for (int weight : {400, 500, 600, 700, 800})
            start << QStringLiteral("%1-latin-%2-normal").arg(QLatin1String(family)).arg(weight);
    start << QStringLiteral("fraunces-latin-600-normal");
    start.sort();
    return start;
}

} // namespace

// Of the installed families only the faces drawn are added: Latin, upright,
// the weights of the views; the player's faces after the first frame; a file
// of another name as it is. Every weight asked for lands on its own face.
TEST(AppFonts, AddsTheFacesDrawnAndThePlayersOnesLater)
{
    const QString installed = themeTestInstalledFontDir();
    if (installed.isEmpty())
        GTEST_SKIP() << "font files not installed (scripts/fonts)";
    // A scratch folder of links lets the test add a font of its own without touching the installed
    // folder. The links keep the file names, since the choice of faces goes by name.
    QTemporaryDir folder;
    for (const QFileInfo &fi : QDir(installed).entryInfoList({QStringLiteral("*.woff2")}, QDir::Files))
        ASSERT_TRUE(QFile::link(fi.absoluteFilePath(), folder.filePath(fi.fileName())));
    const QString own = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    // The extra font depends on the machine. If it is absent or cannot be copied, withOwn is false
    // and the test goes on without that name in the expected list.
    const bool withOwn = QFile::exists(own) && QFile::copy(own, folder.filePath(QStringLiteral("MyOwnFace.ttf")));
    // Must be set before the first loadAppFonts below, so that the scratch folder is the one
    // searched.
    qputenv("QUORVANE_FONT_DIR", folder.path().toUtf8());

    QStringList start = themeTestStartFaces();
    if (withOwn)
        start << QStringLiteral("MyOwnFace");
    // Sorted again because "MyOwnFace" was appended last, while its capital letter puts it ahead
    // of the lower-case names.
    start.sort();
    EXPECT_EQ(themeTestBaseNames(loadAppFonts(AppFontSet::Start).files), start);

    const struct {
        QString lookup;
        QString family;
    } faces[] = {
        {AppTypography::kHeadFamily, QStringLiteral("Plus Jakarta Sans")},
        {AppTypography::kBodyFamily, QStringLiteral("Geist Mono")},
        {AppTypography::kProseFamily, QStringLiteral("Urbanist")},
    };
    for (const auto &face : faces) {
        for (int weight : {400, 500, 600, 700, 800}) {
            QFont font(face.lookup);
            font.setPixelSize(16);
            font.setWeight(QFont::Weight(weight));
            // QRawFont is the physical face picked for the request. QFont::weight() would just
            // repeat the number set above, even if another face were drawn.
            const QRawFont raw = QRawFont::fromFont(font);
            EXPECT_EQ(QFontInfo(font).family(), face.family) << face.lookup.toStdString() << " " << weight;
            EXPECT_EQ(raw.weight(), weight) << face.lookup.toStdString();
        }
    }

    // The second load reports the whole set, not the difference: the start faces stay in the list
    // and four more join them.
    QStringList all = start;
    all << QStringLiteral("jetbrains-mono-latin-600-normal") << QStringLiteral("roboto-mono-latin-400-normal")
        << QStringLiteral("roboto-mono-latin-600-normal") << QStringLiteral("roboto-mono-latin-700-normal");
    all.sort();
    EXPECT_EQ(themeTestBaseNames(loadAppFonts(AppFontSet::All).files), all);
    // This lookup name is written without a space like the others, and it must reach the family
    // "Roboto Mono" once the later faces are in.
    QFont episode(QStringLiteral("RobotoMono"));
    episode.setWeight(QFont::DemiBold);
    EXPECT_EQ(QFontInfo(episode).family(), QStringLiteral("Roboto Mono"));
    EXPECT_EQ(QRawFont::fromFont(episode).weight(), 600);
    qunsetenv("QUORVANE_FONT_DIR");
}

// The start's files may be added on a worker thread; the lookup names are
// mapped only when loadAppFonts finishes the work, on the calling thread.
TEST(AppFonts, StartFacesAddedInTheBackgroundAreMappedWhenFinished)
{
    const QString installed = themeTestInstalledFontDir();
    if (installed.isEmpty())
        GTEST_SKIP() << "font files not installed (scripts/fonts)";
    qputenv("QUORVANE_FONT_DIR", installed.toUtf8());

    beginAppFonts(AppFontSet::Start);
    // Checked between begin and finish: starting the work must not map any name yet. It needs a
    // process in which loadAppFonts has not run before, as an earlier call would have left the
    // substitution in place.
    EXPECT_TRUE(QFont::substitutes(AppTypography::kBodyFamily).isEmpty());
    const AppFontsReport report = loadAppFonts(AppFontSet::Start);
    EXPECT_EQ(themeTestBaseNames(report.files), themeTestStartFaces());
    EXPECT_EQ(QFontInfo(QFont(AppTypography::kBodyFamily)).family(), QStringLiteral("Geist Mono"));
    // Begun again, or finished again, nothing is added twice.
    beginAppFonts(AppFontSet::Start);
    // Compared unsorted, so a repeated call must return the same files in the same order and
    // without duplicates.
    EXPECT_EQ(loadAppFonts(AppFontSet::Start).files, report.files);
    qunsetenv("QUORVANE_FONT_DIR");
}

TEST(AppMotion, ReadsTheDesktopAnimationSwitch)
{
    // The desktop setting says whether animations are on, so the answer is inverted: "true" means
    // motion is not reduced. Text that is neither word gives no value, which is kept apart from a
    // "false".
    const struct {
        const char *printed;
        std::optional<bool> reduced;
    } cases[] = {{"true\n", false}, {"false\n", true}, {"", std::nullopt}, {"No such schema", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(AppMotion::reducedFromSetting(c.printed), c.reduced) << c.printed;

    AppMotion *motion = AppMotion::instance();
    int changes = 0;
    QObject::connect(motion, &AppMotion::reducedMotionChanged, [&] { ++changes; });
    // The starting value is read, not assumed, so the test works whichever way the switch stands.
    // Setting the opposite twice must signal once, on the real change.
    const bool start = motion->reducedMotion();
    motion->setReducedMotion(!start);
    motion->setReducedMotion(!start);
    EXPECT_EQ(motion->reducedMotion(), !start);
    EXPECT_EQ(changes, 1);
}

// The desktop's switch is asked for only when the start-up says so (after
// the first frame), once. GNOME's schema is not installed here: a stand-in
// gsettings on PATH answers "false" (animations off).
TEST(AppMotion, AsksTheDesktopOnlyWhenToldAndOnce)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile script(bin.filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script logs one line per call to its own path plus ".log", which is how the calls are
    // counted at the end, and prints the answer on stdout.
    script.write("#!/bin/sh\necho asked >> \"$0.log\"\necho false\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // PATH becomes this one folder, so no real gsettings can be found. The script still runs,
    // since /bin/sh is named in full and echo is built into the shell.
    qputenv("PATH", bin.path().toLocal8Bit());

    AppMotion *motion = AppMotion::instance();
    EXPECT_TRUE(motion->findChildren<QProcess *>().isEmpty());
    // Needs a motion object nobody has switched yet; the test above leaves it flipped, so the two
    // cannot share a process in that order.
    EXPECT_FALSE(motion->reducedMotion());

    // Counts child processes that are starting or running. A finished one may still hang on the
    // object or be gone already; both count as zero.
    const auto running = [motion] {
        const QList<QProcess *> processes = motion->findChildren<QProcess *>();
        return std::count_if(processes.begin(), processes.end(),
                             [](QProcess *p) { return p->state() != QProcess::NotRunning; });
    };
    motion->followDesktopSetting();
    // Waits for the answer and for the process to end. Otherwise the second request could be held
    // back by the first still running, and the "once" check would prove nothing.
    EXPECT_TRUE(qvtest::spinUntil([&] { return motion->reducedMotion() && running() == 0; }));
    motion->followDesktopSetting();
    // QProcess leaves NotRunning as soon as start() is called, so a second query would show here
    // without waiting.
    EXPECT_EQ(running(), 0);
    QFile log(script.fileName() + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("asked\n"));
}

TEST(AppTheme, StockControlsMatchTheThemeAndFieldsTurnAmberWhileFocused)
{
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; after
    // that Qt no longer changes it.
    installAppTheme();
    QQmlEngine engine;
    registerQmlModule(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Item {
            width: 400; height: 200
            TextField { objectName: "field"; width: 300; placeholderText: "Email" }
            TextField { objectName: "other"; y: 80; width: 300 }
            Button { objectName: "outlined"; text: "Later" }
            Button { objectName: "filled"; text: "Install"; highlighted: true }
            Frame { objectName: "card" }
            ToolBar { objectName: "bar" }
            MenuSeparator { objectName: "divider" }
            Drawer { objectName: "sheet"; edge: Qt.BottomEdge; width: 400; height: 100 }
        })", QUrl(QStringLiteral("qrc:/stock_probe.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *field = root->findChild<QQuickItem *>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    auto *background = field->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->objectName(), QStringLiteral("fieldBackground"));
    EXPECT_DOUBLE_EQ(background->property("radius").toDouble(), background->height() / 2);
    // The border is a grouped object owned by the background. The pointer is kept and read again
    // after the focus changes below, so it shows live values.
    const QObject *border = background->property("border").value<QObject *>();
    EXPECT_DOUBLE_EQ(border->property("width").toDouble(), 1.0);
    EXPECT_EQ(border->property("color").value<QColor>().rgba(), 0xFF2E2A26u);
    EXPECT_EQ(background->property("color").value<QColor>().rgba(), 0xFF161513u);
    EXPECT_DOUBLE_EQ(field->property("leftPadding").toDouble(), 16);
    EXPECT_DOUBLE_EQ(field->property("topPadding").toDouble(), 14);

    // Buttons: outlined pill by default, amber when highlighted; cards.
    struct ButtonCase {
        // Expected look of one button: its fill and the width of its border, where 0 means no
        // border.
        const char *name;
        QRgb fill;
        double side;
    };
    // The outlined button has a fully transparent fill and a 1 pixel edge; the highlighted one
    // swaps these for solid amber and no edge.
    for (const ButtonCase &b : {ButtonCase{"outlined", 0x00000000, 1}, ButtonCase{"filled", 0xFFE8A13A, 0}}) {
        auto *button = root->findChild<QQuickItem *>(QLatin1String(b.name));
        ASSERT_TRUE(button) << b.name;
        auto *bg = button->property("background").value<QQuickItem *>();
        EXPECT_EQ(bg->property("color").value<QColor>().rgba(), b.fill) << b.name;
        EXPECT_DOUBLE_EQ(bg->property("border").value<QObject *>()->property("width").toDouble(), b.side) << b.name;
        EXPECT_DOUBLE_EQ(bg->property("radius").toDouble(), bg->height() / 2) << b.name;
        // QFont::Medium is 500, the weight the theme gives for button labels.
        EXPECT_EQ(button->property("font").value<QFont>().weight(), QFont::Medium) << b.name;
    }
    EXPECT_DOUBLE_EQ(root->findChild<QQuickItem *>(QStringLiteral("outlined"))->property("leftPadding").toDouble(), 18);
    auto *card = root->findChild<QQuickItem *>(QStringLiteral("card"))->property("background").value<QQuickItem *>();
    EXPECT_EQ(card->property("color").value<QColor>().rgba(), 0xFF161513u);
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 18);
    auto *bar = root->findChild<QQuickItem *>(QStringLiteral("bar"))->property("background").value<QQuickItem *>();
    EXPECT_EQ(bar->property("color").value<QColor>().rgba(), 0xFF0E0E0Du);
    auto *divider = root->findChild<QQuickItem *>(QStringLiteral("divider"))->property("contentItem").value<QQuickItem *>();
    EXPECT_EQ(divider->property("color").value<QColor>().rgba(), 0xFF2E2A26u);
    EXPECT_DOUBLE_EQ(divider->implicitHeight(), 1);
    // Looked up as a QObject because a Drawer is a popup, not an item; its background is an item
    // again.
    auto *sheet = root->findChild<QObject *>(QStringLiteral("sheet"))->property("background").value<QQuickItem *>();
    EXPECT_DOUBLE_EQ(sheet->property("radius").toDouble(), 24);
    // The fill is read from the background's first child, while the radius sits on the background
    // itself.
    EXPECT_EQ(sheet->childItems().value(0)->property("color").value<QColor>().rgba(), 0xFF1A1815u);

    QQuickWindow window;
    // This sets the visual parent alone. The unique_ptr still owns the root and deletes it after
    // the window, which was declared later, has gone.
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    window.resize(400, 200);
    window.show();
    window.requestActivate();
    // Activation comes from the window system some time after the request, and an item cannot hold
    // active focus before its window is active.
    QTRY_VERIFY(window.isActive());
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    // Read without waiting, so the border has to change with the focus itself and not through an
    // animation.
    EXPECT_DOUBLE_EQ(border->property("width").toDouble(), 1.5);
    EXPECT_EQ(border->property("color").value<QColor>().rgba(), 0xFFE8A13Au);
    root->findChild<QQuickItem *>(QStringLiteral("other"))->forceActiveFocus();
    EXPECT_DOUBLE_EQ(border->property("width").toDouble(), 1.0);
}
