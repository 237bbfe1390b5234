/*
 * Makes blurred versions of "cdn" images for QML. source() writes radius, width and image id into
 * an address; when the engine asks for it, blurredRequestOf() takes it apart and supplies the
 * function that crops the picture to the box and blurs it. blurred() first shrinks the picture as
 * far as the blur allows, then runs a horizontal and a vertical Gaussian pass, which keeps the
 * work small even for a large radius.
 */
#include "blurred_images.h"

#include "derived_images.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// A Gaussian with this deviation per pixel of radius looks like the blur the
// views were designed with.
constexpr double kBlurSigmaPerRadius = 0.25;
// The deviation, in pixels of the reduced picture, below which the picture is
// not reduced further: smaller would show the reduction's steps.
constexpr double kBlurReducedSigma = 1.0;

// One pass of a separable Gaussian along rows (or columns) of premultiplied
// ARGB pixels, edges extended.
void blurPass(const std::vector<float> &in, std::vector<float> &out, int width, int height, bool alongRows,
              const std::vector<float> &kernel)
{
    // The kernel stores one side only, since a Gaussian is symmetric: kernel[0] is the centre and
    // kernel[k] serves both neighbours at distance k.
    const int half = int(kernel.size()) - 1;
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            float sum[4] = {0, 0, 0, 0};
            for (int k = -half; k <= half; ++k) {
                // Beyond the border the edge pixel is repeated, so the weights still add up to 1
                // there and nothing fades towards transparent.
                const int from = std::clamp(at + k, 0, length - 1);
                const int x = alongRows ? from : line;
                const int y = alongRows ? line : from;
                const float weight = kernel[size_t(std::abs(k))];
                const float *pixel = &in[(size_t(y) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += weight * pixel[c];
            }
            const int x = alongRows ? at : line;
            const int y = alongRows ? line : at;
            float *pixel = &out[(size_t(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c)
                pixel[c] = sum[c];
        }
    }
}

// The part of a picture that a box of that shape shows with PreserveAspectCrop.
QImage croppedToShape(const QImage &picture, QSize box)
{
    if (picture.isNull() || box.width() <= 0 || box.height() <= 0)
        return picture;
    // Finds the largest area of the box's shape that fits in the picture. A 100x200 box on a
    // 400x400 picture gives 200x400, cut out from x = 100.
    const QSize shown = box.scaled(picture.size(), Qt::KeepAspectRatio);
    if (shown == picture.size() || shown.isEmpty())
        return picture;
    return picture.copy(QRect(QPoint((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
                              shown));
}

QImage makeBlurredPicture(QImage picture, QSize box, double radius, double width)
{
    // Cropping comes first because the radius is scaled by the cropped width: radius 8 for a box
    // 200 wide becomes 4 when the cropped picture is 100 wide.
    picture = croppedToShape(picture, box);
    if (picture.isNull())
        return {};
    // The radius is given for a box `width` wide; the picture may have come
    // smaller than the box.
    return BlurredImages::blurred(picture, radius * picture.width() / width);
}

// "<radius>/<width>/<cdn image id>"
std::optional<DerivedImageRequest> blurredRequestOf(const QString &id)
{
    // Only the first two slashes divide the id, so the image id after them may contain slashes of
    // its own.
    const qsizetype first = id.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : id.indexOf(u'/', first + 1);
    if (second < 0)
        return std::nullopt;
    bool radiusOk = false, widthOk = false;
    const double radius = id.left(first).toDouble(&radiusOk);
    const double width = id.mid(first + 1, second - first - 1).toDouble(&widthOk);
    // Written as !(x > 0) so that NaN, for which every comparison is false, is refused along with
    // zero and negative numbers.
    if (!radiusOk || !widthOk || !(radius > 0) || !(width > 0))
        return std::nullopt;
    return DerivedImageRequest{id.mid(second + 1), id.left(second), [radius, width](const QImage &picture, QSize box) {
                                   return makeBlurredPicture(picture, box, radius, width);
                               }};
}

} // namespace

void BlurredImages::install(QQmlEngine &engine, ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded)
{
    DerivedImageProvider::install(engine, QString::fromLatin1(kName), disk, std::move(decoded), &blurredRequestOf);
}

QUrl BlurredImages::source(const QUrl &cdnSource, double radius, double width) const
{
    const QString cdnId = DerivedImageProvider::cdnIdOf(cdnSource);
    if (cdnId.isEmpty() || !(radius > 0) || !(width > 0) || !std::isfinite(radius)
        || !std::isfinite(width))
        return {};
    return QUrl(QStringLiteral("image://%1/%2/%3/").arg(QLatin1String(kName), QString::number(radius),
                                                         QString::number(width))
                + cdnId);
}

QImage BlurredImages::blurred(const QImage &picture, double radius)
{
    if (picture.isNull())
        return {};
    // Averaging premultiplied values keeps the colour of transparent pixels from bleeding into
    // visible ones.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double sigma = radius * kBlurSigmaPerRadius;
    // A radius under 1.2 gives a deviation under 0.3, too little to show, so the picture comes
    // back unblurred; NaN and negative radii end here too.
    if (!(sigma >= 0.3))
        return image;
    // Radius 20 gives sigma 5 and factor 5, so a 400x600 picture is blurred at 80x120. The factor
    // is never below 1, so the picture is never enlarged.
    const double factor = std::max(1.0, std::floor(sigma / kBlurReducedSigma));
    const QSize reduced(std::max(1, int(std::lround(image.width() / factor))),
                        std::max(1, int(std::lround(image.height() / factor))));
    if (reduced != image.size())
        image = image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Uses the width really reached, since rounding can make the reduction differ slightly from
    // the factor. In the 400 to 80 case sigma 5 becomes 1.
    const double reducedSigma = sigma * image.width() / picture.width();

    // Three deviations on each side hold nearly all of a Gaussian's weight; a reduced sigma of 1
    // gives half = 3 and four stored weights.
    const int half = std::max(1, int(std::ceil(3 * reducedSigma)));
    std::vector<float> kernel(size_t(half) + 1);
    float total = 0;
    for (int i = 0; i <= half; ++i) {
        kernel[size_t(i)] = float(std::exp(-double(i) * i / (2 * reducedSigma * reducedSigma)));
        // Weights off the centre count twice because blurPass() applies them on both sides.
        // Dividing by this total keeps the overall brightness unchanged.
        total += i == 0 ? kernel[0] : 2 * kernel[size_t(i)];
    }
    for (float &weight : kernel)
        weight /= total;

    const int w = image.width(), h = image.height();
    std::vector<float> pixels(size_t(w) * h * 4), pass(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float *p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = float(qAlpha(line[x]));
            p[1] = float(qRed(line[x]));
            p[2] = float(qGreen(line[x]));
            p[3] = float(qBlue(line[x]));
        }
    }
    // Two one-dimensional passes equal one square blur at less cost: with half = 3, 14 samples per
    // pixel instead of 49. The second pass writes back into pixels, which is read below.
    blurPass(pixels, pass, w, h, true, kernel);
    blurPass(pass, pixels, w, h, false, kernel);
    for (int y = 0; y < h; ++y) {
        // scanLine() detaches the image first, so the caller's picture stays untouched even when
        // the two still share their data.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float *p = &pixels[(size_t(y) * w + x) * 4];
            const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = channel(p[0]);
            // Premultiplied: no colour above its alpha.
            line[x] = qRgba(std::min(channel(p[1]), a), std::min(channel(p[2]), a), std::min(channel(p[3]), a), a);
        }
    }
    // The result keeps the reduced size; whoever shows it has to scale it up.
    return image;
}

} // namespace qv
