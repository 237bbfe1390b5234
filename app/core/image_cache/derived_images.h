#pragma once
// Pictures derived from network images (blurred, desaturated...): the "cdn"
// provider's image at the asked size, put through a transform once on a
// worker thread and kept with the decoded images, so that views draw plain
// pictures: no off-screen layer, no shader. Each kind is a provider of its
// own name whose ids end in a "cdn" image id; this is their one loading path
// (implemented beside the "cdn" provider, in cdn_image_provider.cpp).
#include "app_export.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtQuick/QQuickAsyncImageProvider>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace qv {

class DecodedImageCache;
class ImageDiskCache;

// One derived picture to make.
struct DerivedImageRequest {
    // The "cdn" image id it derives from (see CdnImageProvider::parseId).
    QString cdnId;
    // The kind's own part of the id (its parameters), which keys the kept
    // picture together with the cdn id and the box.
    QString kindKey;
    // The transform; runs on a worker thread with the network picture and
    // the asked box. A null answer is an error.
    std::function<QImage(const QImage &picture, QSize box)> make;
};

// Reads a provider id into a request; none for an id of the wrong form.
using DerivedImageParse = std::function<std::optional<DerivedImageRequest>(const QString &id)>;

class QV_APP_EXPORT DerivedImageProvider : public QQuickAsyncImageProvider {
public:
    DerivedImageProvider(QString name, ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded,
                         DerivedImageParse parse);
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Registers a provider under `name` on the engine (once per engine).
    static void install(QQmlEngine &engine, const QString &name, ImageDiskCache *disk,
                        std::shared_ptr<DecodedImageCache> decoded, DerivedImageParse parse);
    // The "cdn" image id of an "image://cdn/..." source; empty for any other.
    static QString cdnIdOf(const QUrl &cdnSource);

private:
    QString m_name;
    QPointer<ImageDiskCache> m_disk;
    std::shared_ptr<DecodedImageCache> m_decoded;
    DerivedImageParse m_parse;
};

} // namespace qv
