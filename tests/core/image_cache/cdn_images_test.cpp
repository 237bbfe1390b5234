/*
 * Checks what QML views get when they ask for a picture by its address and a width: the rewritten
 * address, the cache key, the decode width and the source that leads through the provider. Each
 * test sets the CDN origin, registers the QML module on its own engine, creates a probe whose
 * properties bind to the calls, and reads them back from C++. The origin must be set before the
 * probe is created, since the bindings are evaluated then. It is shared beyond the engine, so a
 * test that reaches its end clears it again.
 */
#include "cdn_image.h"
#include "cdn_image_provider.h"
#include "qml_module.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>

using namespace qv;

TEST(CdnImagesQml, ViewsGetTheAddressAndTheSourceThroughTheCache)
{
    setCdnOrigin(QStringLiteral("https://img.test"));
    QQmlEngine engine;
    // Has to come before the component gets its text, whose import of the module could not be
    // resolved otherwise.
    registerQmlModule(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane
QtObject {
    property string address: CdnImages.cdnImage("https://img.test/poster/ab.jpg", 300)
    property var ref: CdnImages.cdnRef("https://img.test/poster/ab.jpg", 200, 96.4)
    property string refUrl: ref.url
    property string refKey: ref.key
    property int refDecodeWidth: ref.decodeWidth
    property url refSource: ref.source
    property int fullWidth: CdnImages.cdnRef("https://img.test/backdrop/b.jpg", 1280).decodeWidth
    property url resized: CdnImages.source("https://img.test/misc/x.png?v=2", 700)
    property url elsewhere: CdnImages.source("https://other.test/a.png", 300)
    property url local: CdnImages.source("qrc:/icons/x.png", 300)
    property url nothing: CdnImages.source("", 300)
})",
                      QUrl(QStringLiteral("qrc:/cdn_images_probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();

    // A width of 300 leads to the 320 address, and the original's .jpg becomes .webp.
    EXPECT_EQ(probe->property("address").toString(), QStringLiteral("https://img.test/d/320/poster/ab.webp"));
    EXPECT_EQ(probe->property("refUrl").toString(), QStringLiteral("https://img.test/d/320/poster/ab.webp"));
    // The key is the path without its extension, with the width of the address, 320, and not the
    // 200 asked for.
    EXPECT_EQ(probe->property("refKey").toString(), QStringLiteral("poster/ab@320"));
    // The third argument sets the decode width, 96.4 giving 96; left out, as for fullWidth, the
    // 1280 asked for is kept.
    EXPECT_EQ(probe->property("refDecodeWidth").toInt(), 96);
    EXPECT_EQ(probe->property("refSource").toUrl(),
              CdnImageProvider::sourceFor(QStringLiteral("https://img.test/d/320/poster/ab.webp"),
                                          QStringLiteral("poster/ab@320")));
    EXPECT_EQ(probe->property("fullWidth").toInt(), 1280);
    // 700 gives 640 here, so a width is not always taken upwards. The query stays in both the
    // address and the key, which keeps v=2 apart from other versions.
    EXPECT_EQ(probe->property("resized").toUrl(),
              CdnImageProvider::sourceFor(
                  QStringLiteral("https://img.test/cdn-cgi/image/width=640,quality=78,format=auto/misc/x.png?v=2"),
                  QStringLiteral("misc/x?v=2@640")));
    // An address on another host is not rewritten and gets no key, but still goes through the
    // provider.
    EXPECT_EQ(probe->property("elsewhere").toUrl(),
              CdnImageProvider::sourceFor(QStringLiteral("https://other.test/a.png")));
    // The client's own resources bypass the provider and stay as they are.
    EXPECT_EQ(probe->property("local").toUrl(), QUrl(QStringLiteral("qrc:/icons/x.png")));
    EXPECT_TRUE(probe->property("nothing").toUrl().isEmpty());
    setCdnOrigin({});
}

// A relative image address from the service is no address of the client's own
// resources: the view gets no source and asks for nothing.
TEST(CdnImagesQml, ARelativeAddressGivesNoSource)
{
    setCdnOrigin(QStringLiteral("https://img.test"));
    QQmlEngine engine;
    registerQmlModule(engine);
    QQmlComponent component(&engine);
    // The probe's own address lies among the module's resources, so a relative source that slipped
    // through would be looked for there. The properties cover an address with a leading slash, one
    // without, and the separate backdrop call.
    component.setData(R"(
import QtQuick
import Quorvane
Item {
    property url rooted: CdnImages.source("/posters/201.jpg", 300)
    property url bare: CdnImages.source("posters/201.jpg", 300)
    property url backdrop: HomeMetrics.backdropSource("/backdrops/201.jpg", 640)
    Image { objectName: "poster"; source: CdnImages.source("/posters/201.jpg", 300) }
})",
                      QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/cdn_images_relative_probe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    EXPECT_TRUE(probe->property("rooted").toUrl().isEmpty()) << probe->property("rooted").toUrl().toString().toStdString();
    EXPECT_TRUE(probe->property("bare").toUrl().isEmpty());
    EXPECT_TRUE(probe->property("backdrop").toUrl().isEmpty());
    QObject *image = probe->findChild<QObject *>(QStringLiteral("poster"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->property("source").toUrl().isEmpty()) << image->property("source").toUrl().toString().toStdString();
    // A load that was tried and failed would end as 3, Error.
    EXPECT_EQ(image->property("status").toInt(), 0) << "Image.Null: nothing asked";
    setCdnOrigin({});
}
