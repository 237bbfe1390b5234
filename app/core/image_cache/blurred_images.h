#pragma once
// Blurred pictures of network images, made once by the CPU and handed to the
// scene graph as small plain images: no off-screen layer, no shader.
//
//   Image {
//       source: BlurredImages.source(CdnImages.source(poster, pixels), 8, width)
//       sourceSize: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
//   }
//
// The source is "image://blurred/<radius>/<width>/<cdn image id>": the
// picture of the "cdn" provider's image, covering the asked box and cut to it
// around its centre (as PreserveAspectCrop shows it), blurred by `radius` in
// units where the box is `width` wide. The picture is made on a worker thread
// at a fraction of the box's size (a blur has no detail to lose) and kept
// with the decoded images (DerivedImageProvider). The provider is installed
// beside the "cdn" one.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;

namespace qv {

class DecodedImageCache;
class ImageDiskCache;

class QV_APP_EXPORT BlurredImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char *kName = "blurred";

    // The blurred picture's source for a "cdn" image source; none for any
    // other source (the view shows what lies under it).
    Q_INVOKABLE QUrl source(const QUrl &cdnSource, double radius, double width) const;

    // Registers the provider on the engine (once per engine), over the
    // image cache of the "cdn" provider.
    static void install(QQmlEngine &engine, ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded);

    // The picture blurred with a Gaussian whose spread matches a blur of
    // `radius` pixels, made at a fraction of its size when the blur allows;
    // edges are extended, so the borders do not darken.
    static QImage blurred(const QImage &picture, double radius);
};

} // namespace qv
