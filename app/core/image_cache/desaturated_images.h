#pragma once
// Desaturated pictures of network images (a watched title's dimmed poster),
// made once on a worker thread and kept with the decoded images
// (DerivedImageProvider): no layer or shader per picture.
//
//   Image { source: dimmed ? DesaturatedImages.source(cdnSource) : cdnSource }
//
// The source is "image://desaturated/<cdn image id>": the "cdn" provider's
// image at the same requested size, every pixel through the colour matrix
// that lowers saturation to 0.65 (luminance weights 0.2126, 0.7152, 0.0722;
// alpha unchanged). The same matrix tints colours drawn beside the picture.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;

namespace qv {

class DecodedImageCache;
class ImageDiskCache;

class QV_APP_EXPORT DesaturatedImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char *kName = "desaturated";

    // The desaturated picture's source for a "cdn" image source; the source
    // itself for any other.
    Q_INVOKABLE QUrl source(const QUrl &cdnSource) const;
    // A colour through the matrix.
    Q_INVOKABLE static QColor color(const QColor &color);

    static void install(QQmlEngine &engine, ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded);

    // One pixel's red, green and blue through the matrix (rounded, 0..255).
    static QRgb desaturatedRgb(QRgb pixel);
    static QImage desaturated(const QImage &picture);
};

} // namespace qv
