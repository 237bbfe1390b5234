#pragma once
// Serves network images to QML through the disk cache: an Image whose source
// is "image://cdn/<percent-encoded address>" (optionally followed by
// "?key=<percent-encoded cache key>") loads that address through the disk
// cache, decodes it off the UI thread to its sourceSize (with both sides, covering
// that box and cut to it around the centre, as PreserveAspectCrop shows it), and keeps the
// decoded image in a memory cache with a byte budget.
#include "app_export.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQuick/QQuickAsyncImageProvider>

#include <memory>
#include <optional>

namespace qv {

class DecodedImageCache;
class ImageDiskCache;

class QV_APP_EXPORT CdnImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kName = "cdn";

    CdnImageProvider(ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded);
    ~CdnImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The image source for an address and its optional cache key.
    static QUrl sourceFor(const QString &url, const std::optional<QString> &key = std::nullopt);
    // The address and cache key named by an image id (the source without "image://cdn/").
    static std::pair<QUrl, QString> parseId(const QString &id);
    // The key of the decoded copy kept for an image id asked at that size.
    static QString memoryKeyFor(const QString &id, const QSize &requestedSize);

private:
    QPointer<ImageDiskCache> m_disk;
    std::shared_ptr<DecodedImageCache> m_decoded;
};

} // namespace qv
