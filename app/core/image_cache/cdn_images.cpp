#include "cdn_images.h"

#include "app_image_cache.h"
#include "cdn_image.h"
#include "cdn_image_provider.h"

namespace qv {

CdnImages::CdnImages(QObject *parent) : QObject(parent) {}

QString CdnImages::cdnImage(const QString &url, int pixels) const
{
    return qv::cdnImage(url, pixels);
}

QUrl CdnImages::sourceOf(const QString &address, const std::optional<QString> &key)
{
    if (address.isEmpty())
        return {};
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // A view resolves an address without a scheme against its own file, inside
    // the client's resources: an image address from the service never points
    // there, so such an address has no image (the view shows its placeholder).
    if (scheme.isEmpty())
        return {};
    if (scheme != u"http" && scheme != u"https")
        return url;
    return CdnImageProvider::sourceFor(address, key);
}

QVariantMap CdnImages::cdnRef(const QString &url, int pixels, double paintedPixels) const
{
    const CdnImageRef ref = qv::cdnRef(url, CdnBucket::forPixels(pixels),
                                       paintedPixels > 0 ? std::optional<double>(paintedPixels) : std::nullopt);
    return {
        {QStringLiteral("url"), ref.url},
        {QStringLiteral("key"), ref.key.value_or(QString())},
        {QStringLiteral("decodeWidth"), ref.decodeWidth},
        {QStringLiteral("source"), sourceOf(ref.url, ref.key)},
    };
}

QUrl CdnImages::source(const QString &url, int pixels) const
{
    const CdnImageRef ref = qv::cdnRef(url, CdnBucket::forPixels(pixels));
    return sourceOf(ref.url, ref.key);
}

void CdnImages::release(const QUrl &source, int decodeWidth, int decodeHeight) const
{
    if (source.scheme() != u"image" || source.host() != QLatin1String(CdnImageProvider::kName))
        return;
    // The image id as the engine hands it to the provider.
    const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    AppImageCache::decodedImages()->remove(CdnImageProvider::memoryKeyFor(id, QSize(decodeWidth, decodeHeight)));
}

} // namespace qv
