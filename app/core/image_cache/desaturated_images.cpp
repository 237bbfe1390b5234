#include "desaturated_images.h"

#include "cdn_image_provider.h"
#include "decoded_image_cache.h"
#include "image_disk_cache.h"
#include "settled_image_response.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtQml/QQmlEngine>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qv {

namespace {

// Saturation 0.65 over the luminance weights 0.2126, 0.7152, 0.0722.
constexpr double kMatrix[3][3] = {
    {0.72441, 0.25032, 0.02527},
    {0.07441, 0.90032, 0.02527},
    {0.07441, 0.25032, 0.67527},
};

const QString &desaturatedCdnPrefix()
{
    static const QString prefix = QStringLiteral("image://cdn/");
    return prefix;
}

int desaturatedChannel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

struct DesaturatedRequest {
    QUrl url;
    QString key;
    QString memoryKey;
    QSize box;
};

// Runs on the UI thread, started from the event loop: nothing escapes it and
// the response is settled exactly once.
QCoro::Task<> loadDesaturated(QPointer<ImageDiskCache> disk, std::shared_ptr<DecodedImageCache> decoded,
                              SettledImageResponse *response, DesaturatedRequest request)
{
    QImage image;
    QString error;
    try {
        if (response->isCancelled())
            throw ImageFetchError("image no longer needed");
        if (!disk)
            throw ImageFetchError("image cache closed");
        QCoro::Task<QImage> fetch = disk->image(request.url, request.key, request.box);
        const QImage picture = co_await fetch;
        QFuture<QImage> made = QtConcurrent::run(&DesaturatedImages::desaturated, picture);
        image = co_await made;
        if (image.isNull())
            throw ImageFetchError("image not desaturated");
        if (!response->isCancelled())
            decoded->insert(request.memoryKey, image);
    } catch (...) {
        error = imageErrorText(std::current_exception());
    }
    response->settle(error.isEmpty() ? image : QImage(), error);
}

} // namespace

QRgb DesaturatedImages::desaturatedRgb(QRgb pixel)
{
    const double r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return qRgba(desaturatedChannel(kMatrix[0][0] * r + kMatrix[0][1] * g + kMatrix[0][2] * b),
                 desaturatedChannel(kMatrix[1][0] * r + kMatrix[1][1] * g + kMatrix[1][2] * b),
                 desaturatedChannel(kMatrix[2][0] * r + kMatrix[2][1] * g + kMatrix[2][2] * b), qAlpha(pixel));
}

QImage DesaturatedImages::desaturated(const QImage &picture)
{
    if (picture.isNull())
        return {};
    // Premultiplied colour goes through a linear matrix unchanged in form:
    // each channel stays at or below alpha because every row sums to 1.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = desaturatedRgb(line[x]);
    }
    return image;
}

QColor DesaturatedImages::color(const QColor &color)
{
    const QRgb rgb = desaturatedRgb(color.rgba());
    return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb), qAlpha(rgb));
}

void DesaturatedImages::install(QQmlEngine &engine, ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded)
{
    const QString name = QString::fromLatin1(kName);
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new DesaturatedImageProvider(disk, std::move(decoded)));
}

QUrl DesaturatedImages::source(const QUrl &cdnSource) const
{
    const QString cdn = cdnSource.toString(QUrl::FullyEncoded);
    if (!cdn.startsWith(desaturatedCdnPrefix()))
        return cdnSource;
    return QUrl(QStringLiteral("image://%1/").arg(QLatin1String(kName)) + cdn.mid(desaturatedCdnPrefix().size()));
}

DesaturatedImageProvider::DesaturatedImageProvider(ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded)
    : m_disk(disk), m_decoded(std::move(decoded))
{
}

QQuickImageResponse *DesaturatedImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new SettledImageResponse;
    DesaturatedRequest request;
    std::tie(request.url, request.key) = CdnImageProvider::parseId(id);
    if (!request.url.isValid() || request.url.isEmpty()) {
        response->settle({}, QStringLiteral("not a desaturated image: %1").arg(id.left(64)));
        return response;
    }
    request.box = QSize(qMax(0, requestedSize.width()), qMax(0, requestedSize.height()));
    request.memoryKey = QStringLiteral("desaturated|") + CdnImageProvider::memoryKeyFor(id, request.box);
    if (const auto hit = m_decoded->find(request.memoryKey)) {
        response->settle(*hit, {});
        return response;
    }
    // The disk cache lives on the UI thread; this runs on the image loader's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [disk = m_disk, decoded = m_decoded, response, request] { loadDesaturated(disk, decoded, response, request); },
        Qt::QueuedConnection);
    return response;
}

} // namespace qv
