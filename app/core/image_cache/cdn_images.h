#pragma once
// What QML views ask for a catalogue image: the CDN address for the size they
// paint, and the image source that loads it through the disk cache.
//
//   Image {
//       readonly property var ref: CdnImages.cdnRef(posterUrl, width * Screen.devicePixelRatio)
//       source: ref.source
//       sourceSize.width: ref.decodeWidth
//   }
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace qv {

class QV_APP_EXPORT CdnImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CdnImages(QObject *parent = nullptr);

    // The CDN address of an image painted at `pixels` device pixels.
    Q_INVOKABLE QString cdnImage(const QString &url, int pixels) const;

    // The reference of an image in the bucket for `pixels` (a bucket's own
    // width names that bucket), decoded to paintedPixels when given (> 0):
    // {url, key (empty when none), decodeWidth, source}.
    Q_INVOKABLE QVariantMap cdnRef(const QString &url, int pixels, double paintedPixels = -1) const;

    // The image source for a network address through the disk cache
    // ("image://cdn/..."); other absolute addresses (files, resources) as they
    // are; none for a relative address.
    Q_INVOKABLE QUrl source(const QString &url, int pixels) const;

    // Drops the decoded copy kept for an image source ("image://cdn/...")
    // asked at that decode size, once the view that painted it is gone; the
    // disk cache keeps the file. Other sources are left alone.
    Q_INVOKABLE void release(const QUrl &source, int decodeWidth, int decodeHeight = 0) const;

    static QUrl sourceOf(const QString &address, const std::optional<QString> &key);
};

} // namespace qv
