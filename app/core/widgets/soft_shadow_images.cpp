/*
 * Turns a shadow's parameters into a small picture and its nine-patch borders. shape() cleans the
 * numbers, works out the picture's size and packs everything into an image URL; when that URL is
 * loaded, requestImage() takes the id apart again and has render() compute the pixels. The id is
 * the only link between the two halves, so its six fields and their order must change on both
 * sides together. Both halves get the reach from the same helper, which keeps the borders in line
 * with the painted fall-off.
 */
#include "soft_shadow_images.h"

#include <QtCore/QUrl>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Pictures larger than this on a side are never asked for by a real shape;
// an id that asks for one is refused.
constexpr int kSoftShadowLargestSide = 4096;

// A glow of 20 with spread 0.5 and corners of 8 reaches 0.25 * 20 + 16 = 21 pixels.
double softShadowReach(double glowRadius, double spread, double cornerRadius)
{
    return (1 - spread) * (1 - spread) * glowRadius + 2 * cornerRadius;
}

// The picture's side for a box side: the box itself while it is narrower than
// twice the reach, else twice the reach and one middle pixel.
int softShadowSide(double box, double reach)
{
    const int whole = std::max(1, int(std::lround(box)));
    // With a reach of 21 this is 43: a box 300 wide gets a 43-pixel picture, a box 30 wide keeps
    // its 30. Rounding the reach up puts the middle pixel's centre (21.5) past the reach, where
    // the strength is full.
    const int shared = 2 * int(std::ceil(reach)) + 1;
    return std::min(whole, shared);
}

double softShadowStep(double reach, double distance)
{
    // Without a reach there is nothing to divide by; the edge is then hard, with full strength
    // everywhere inside it.
    if (reach <= 0)
        return distance > 0 ? 1 : 0;
    const double t = std::clamp(distance / reach, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Checks the number of fields and reads the first three as glow radius, spread and corner radius;
// colour and size are left to the caller. On false some of the values may already have been
// written.
bool softShadowParses(const QStringList &parts, double *values)
{
    if (parts.size() != 6)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]) || values[i] < 0)
            return false;
    }
    return values[1] <= 1;
}

} // namespace

// The engine takes ownership of the provider, so nothing here deletes it.
void SoftShadowImages::install(QQmlEngine &engine)
{
    const QString name = QString::fromLatin1(kName);
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new SoftShadowImageProvider);
}

QVariantMap SoftShadowImages::shape(double glowRadius, double spread, double cornerRadius, const QColor &color,
                                    double width, double height) const
{
    glowRadius = std::max(0.0, glowRadius);
    cornerRadius = std::max(0.0, cornerRadius);
    spread = std::clamp(spread, 0.0, 1.0);
    // A box without area or with an endless measure gives an empty map, before lround and ceil
    // could meet a value that fits no int.
    if (!std::isfinite(glowRadius) || !std::isfinite(cornerRadius) || !std::isfinite(width) || !std::isfinite(height)
        || width <= 0 || height <= 0)
        return {};
    const double reach = softShadowReach(glowRadius, spread, cornerRadius);
    const int w = softShadowSide(width, reach), h = softShadowSide(height, reach);
    // The colour's leading "#" is cut off because it would start a URL fragment; requestImage()
    // puts it back.
    const QString id = QStringLiteral("%1/%2/%3/%4/%5/%6")
                           .arg(glowRadius)
                           .arg(spread)
                           .arg(cornerRadius)
                           .arg(color.name(QColor::HexArgb).mid(1))
                           .arg(w)
                           .arg(h);
    // Integer halves leave one column to stretch in a shared picture: 43 - 2 * 21 = 1. An even
    // side such as 30 leaves none, but it only occurs when the picture is as wide as the box.
    return {
        {QStringLiteral("source"), QUrl(QStringLiteral("image://") + QLatin1String(kName) + u'/' + id)},
        {QStringLiteral("borderX"), w / 2},
        {QStringLiteral("borderY"), h / 2},
    };
}

QImage SoftShadowImages::render(double glowRadius, double spread, double cornerRadius, const QColor &color,
                                QSize size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const double reach = softShadowReach(glowRadius, spread, cornerRadius);
    const double low = spread / 2, high = 1 - spread / 2;
    const QColor rgb = color.toRgb();
    // The strength is a product of one factor for the column and one for the row, so each factor
    // is computed once per column or row, not once per pixel.
    std::vector<double> across(size_t(size.width())), down(size_t(size.height()));
    // Distances run from the pixel's centre to the nearer edge, so both halves mirror each other:
    // in 43 columns, the first and the last are both 0.5 away.
    for (int x = 0; x < size.width(); ++x)
        across[size_t(x)] = softShadowStep(reach, std::min(x + 0.5, size.width() - x - 0.5));
    for (int y = 0; y < size.height(); ++y)
        down[size_t(y)] = softShadowStep(reach, std::min(y + 0.5, size.height() - y - 0.5));
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double strength = across[size_t(x)] * down[size_t(y)];
            // With spread 0.5 the cuts are 0.25 and 0.75, so a strength of 0.5 gives 0.5, and 0.25
            // once squared. At spread 1 both cuts meet at 0.5 and the division gives way to a
            // plain threshold.
            double m = high > low ? std::clamp((strength - low) / (high - low), 0.0, 1.0) : (strength >= low ? 1 : 0);
            m *= m;
            const double a = rgb.alphaF() * m;
            // The format is premultiplied, so each colour channel is scaled by the alpha before
            // rounding.
            const auto channel = [a](double c) { return int(std::lround(std::clamp(c * a, 0.0, 1.0) * 255)); };
            line[x] = qRgba(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()),
                            int(std::lround(std::clamp(a, 0.0, 1.0) * 255)));
        }
    }
    return image;
}

SoftShadowImageProvider::SoftShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

// The size comes from the id alone; the size the caller requests is ignored. A refused id gives a
// null image, and an empty size with it.
QImage SoftShadowImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    // "<glowRadius>/<spread>/<cornerRadius>/<aarrggbb>/<width>/<height>"
    const QStringList parts = id.split(u'/');
    double values[3] = {0, 0, 0};
    QImage image;
    if (softShadowParses(parts, values)) {
        const QColor color = QColor::fromString(u'#' + parts[3]);
        bool wOk = false, hOk = false;
        const int w = parts[4].toInt(&wOk), h = parts[5].toInt(&hOk);
        if (color.isValid() && wOk && hOk && w > 0 && h > 0 && w <= kSoftShadowLargestSide
            && h <= kSoftShadowLargestSide)
            image = SoftShadowImages::render(values[0], values[1], values[2], color, QSize(w, h));
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace qv
