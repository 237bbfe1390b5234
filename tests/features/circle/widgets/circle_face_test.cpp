// The circles' round face (and the app's round avatar under it) in a real
// window against the test service: which addresses load a picture (request
// log), the decode size, the loading disc, the initial face, screenshots.
#include "../../auth/auth_test_support.h"
#include "../../../core/widgets/widget_test_support.h"

#include "app_fonts.h"
#include "app_image_cache.h"
#include "app_theme.h"
#include "cdn_images.h"
#include "round_avatar.h"

#include <QtCore/QDir>
#include <QtQuick/QQuickItem>

using namespace qv;
using namespace qvtest;

namespace {

class CircleFaceTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        loadAppFonts();
        installAppTheme();
    }
    void TearDown() override
    {
        scene.reset();
        ServiceFixture::TearDown();
        qunsetenv("QUORVANE_CDN");
    }
    bool load(const QString &body, QSize size = {360, 120})
    {
        scene = std::make_unique<Scene>();
        AppImageCache::installAsDefault(scene->engine);
        return scene->load(QByteArrayLiteral("import QtQuick\nimport Quorvane\n") + body.toUtf8(), size);
    }
    QList<QQuickItem *> named(const char *name) const { return findVisual(scene->root, QString::fromLatin1(name)); }
    int imageRequests() const
    {
        int n = 0;
        for (const RecordedRequest &r : service.requests())
            n += !r.path.startsWith(u"/svc/");
        return n;
    }
    void save(const QString &name)
    {
        const QString dir = QStringLiteral(QV_BIN_DIR "/../screenshots");
        QDir().mkpath(dir);
        ASSERT_TRUE(scene->grab().save(dir + u'/' + name + QStringLiteral(".png")));
    }
    std::unique_ptr<Scene> scene;
};

} // namespace

TEST(RoundAvatarPictures, OnlyWebAddressesLoad)
{
    const struct {
        QString url;
        bool loads;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("/x.png"), false},
        {QStringLiteral("x.png"), false},
        {QStringLiteral("//cdn.test/x.png"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("data:image/png;base64,AAAA"), false},
        {QStringLiteral("qrc:/qt/qml/Quorvane/core/widgets/icons/person.svg"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral(" https://cdn.test/a.png "), true},
        {QStringLiteral("HTTP://cdn.test/a.png"), true},
    };
    for (const auto &c : cases) {
        const QUrl source = RoundAvatarPictures::source(c.url, 46);
        EXPECT_EQ(!source.isEmpty(), c.loads) << c.url.toStdString() << " -> " << source.toString().toStdString();
        if (c.loads) {
            EXPECT_EQ(source.scheme(), QStringLiteral("image"));
        }
    }
    EXPECT_TRUE(RoundAvatarPictures::source(QStringLiteral("https://cdn.test/a.png"), 0).isEmpty());
}

TEST_F(CircleFaceTest, OddAddressesShowTheInitialAndFetchNothing)
{
    const QStringList urls = {QString(), QStringLiteral("/x.png"), QStringLiteral("file:///etc/passwd"),
                              QStringLiteral("javascript:alert(1)"), QStringLiteral("  ")};
    QString faces;
    for (int i = 0; i < urls.size(); ++i)
        faces += QStringLiteral("CircleFace { x: %1; size: 46; image: \"%2\"; initial: \"%3\" }\n")
                     .arg(8 + i * 56)
                     .arg(urls[i], i == 0 ? QStringLiteral("?") : QStringLiteral("R"));
    service.clearRequests();
    ASSERT_TRUE(load(QStringLiteral("Rectangle { width: 360; height: 120; color: AppColors.surface\n%1}").arg(faces)));
    const QList<QQuickItem *> initials = named("avatarInitial");
    ASSERT_EQ(initials.size(), urls.size());
    for (int i = 0; i < urls.size(); ++i) {
        EXPECT_TRUE(initials[i]->isVisible()) << i;
        EXPECT_TRUE(named("avatarPicture")[i]->property("source").toUrl().isEmpty()) << i;
    }
    // "?" is drawn like any other initial.
    EXPECT_EQ(initials[0]->property("text").toString(), QStringLiteral("?"));
    QCoreApplication::processEvents();
    EXPECT_EQ(imageRequests(), 0);
}

TEST_F(CircleFaceTest, APictureLoadsAtThePaintedSizeAndAFailureShowsTheInitial)
{
    // One picture that loads, one that is held back (loading), one that fails.
    const QString good = service.origin() + QStringLiteral("/person/ren.jpg");
    const QString slow = service.origin() + QStringLiteral("/person/slow.jpg");
    const QString bad = service.origin() + QStringLiteral("/person/missing.jpg");
    CdnImages images;
    const QString slowAsked = images.cdnImage(slow, 46);
    const QString badAsked = images.cdnImage(bad, 46);
    service.script(QStringLiteral("GET"), QUrl(slowAsked).path(), ScriptedResponse::error(404).withDelay(60000));
    service.script(QStringLiteral("GET"), QUrl(badAsked).path(), ScriptedResponse::error(404));
    const QString body = QStringLiteral(
        "Rectangle { width: 360; height: 120; color: AppColors.surface\n"
        "Text { x: 8; y: 4; text: 'picture   loading   failed   initial'; color: AppColors.muted }\n"
        "CircleFace { objectName: 'good'; x: 8; y: 30; size: 46; image: '%1'; initial: 'R'; cornerColor: AppColors.surface }\n"
        "CircleFace { objectName: 'slow'; x: 90; y: 30; size: 46; image: '%2'; initial: 'S' }\n"
        "CircleFace { objectName: 'bad'; x: 172; y: 30; size: 46; image: '%3'; initial: 'B' }\n"
        "CircleFace { objectName: 'none'; x: 254; y: 30; size: 46; image: ''; initial: '🦊' }\n"
        "CircleFace { objectName: 'small'; x: 320; y: 30; size: 16; image: ''; initial: 'Z' }\n}")
                             .arg(good, slow, bad);
    ASSERT_TRUE(load(body));
    const auto face = [&](const char *name) { return scene->root->findChild<QQuickItem *>(QLatin1String(name)); };
    ASSERT_TRUE(spinUntil([&] { return face("good")->property("showsInitial").toBool() == false
                                       && face("good")->findChild<QQuickItem *>(QStringLiteral("avatarPicture"))
                                                  ->property("status").toInt() == 1; }, 15000));
    ASSERT_TRUE(spinUntil([&] { return face("bad")->property("showsInitial").toBool(); }, 15000));
    // Decoded at the painted size in device pixels.
    QQuickItem *picture = face("good")->findChild<QQuickItem *>(QStringLiteral("avatarPicture"));
    const int pixels = face("good")->property("pixels").toInt();
    EXPECT_EQ(picture->property("sourceSize").toSize(), QSize(pixels, pixels));
    EXPECT_EQ(picture->property("source").toUrl(), images.source(good, pixels));
    // Still loading: an empty disc, no initial.
    EXPECT_TRUE(face("slow")->property("loading").toBool());
    EXPECT_FALSE(face("slow")->findChild<QQuickItem *>(QStringLiteral("avatarInitial"))->isVisible());
    EXPECT_TRUE(face("bad")->findChild<QQuickItem *>(QStringLiteral("avatarInitial"))->isVisible());
    EXPECT_EQ(face("none")->findChild<QQuickItem *>(QStringLiteral("avatarInitial"))->property("text").toString(),
              QStringLiteral("🦊"));
    // The initial's size follows the diameter.
    const auto letterHeight = [&](const char *name) {
        return face(name)->findChild<QQuickItem *>(QStringLiteral("avatarInitial"))->height();
    };
    EXPECT_GT(letterHeight("none"), 2 * letterHeight("small"));
    save(QStringLiteral("circle_faces"));
}
