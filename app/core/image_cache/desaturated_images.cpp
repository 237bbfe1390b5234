/*
 * Lowers the saturation of pictures and single colours with one fixed matrix, and plugs the
 * picture transform into DerivedImageProvider. A view turns a "cdn" source into a "desaturated"
 * one, the provider parses the id back into a request, and the transform then runs on a worker
 * thread.
 */
#include "desaturated_images.h"

#include "derived_images.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Saturation 0.65 over the luminance weights 0.2126, 0.7152, 0.0722.
constexpr double kMatrix[3][3] = {
    {0.72441, 0.25032, 0.02527},
    {0.07441, 0.90032, 0.02527},
    {0.07441, 0.25032, 0.67527},
};

int desaturatedChannel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// "<cdn image id>"
std::optional<DerivedImageRequest> desaturatedRequestOf(const QString &id)
{
    // The whole id is the cdn id and there are no parameters, hence the empty kind key. The box is
    // ignored because the picture was already fetched for it.
    return DerivedImageRequest{id, QString(), [](const QImage &picture, QSize) {
                                   return DesaturatedImages::desaturated(picture);
                               }};
}

} // namespace

// Pure red (255, 0, 0) becomes (185, 19, 19), from 184.72, 18.97 and 18.97; greys stay as they are
// because each row sums to 1.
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
        // The non-const scanLine detaches the image when it still shares pixels with the caller's
        // picture, which therefore stays unchanged.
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
    DerivedImageProvider::install(engine, QString::fromLatin1(kName), disk, std::move(decoded), &desaturatedRequestOf);
}

QUrl DesaturatedImages::source(const QUrl &cdnSource) const
{
    const QString cdnId = DerivedImageProvider::cdnIdOf(cdnSource);
    if (cdnId.isEmpty())
        return cdnSource;
    // The id is appended after arg() so that its percent escapes are not read as place markers.
    return QUrl(QStringLiteral("image://%1/").arg(QLatin1String(kName)) + cdnId);
}

} // namespace qv
