/*
 * Paints a number as a striped, outlined image over a blurred shadow and keeps each finished image
 * in a cache shared by the whole process. Changing the rank or size emits the signal, then
 * relayout() updates the implicit size and schedules a repaint. paint() asks image() for the
 * numeral at the window's pixel ratio, which draws it only on a cache miss. Layout and drawing
 * both measure with rankFont(), so the implicit width matches the painted width.
 */
#include "rank_numeral.h"

#include "app_typography.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>

#include <cmath>

namespace qv {

namespace {

struct RankImageKey {
    int rank;
    int size100;
    int dpr100;
    bool operator==(const RankImageKey &) const = default;
};

size_t qHash(const RankImageKey &k, size_t seed = 0)
{
    return ::qHash(k.rank, seed) ^ ::qHash(k.size100 * 131 + k.dpr100, seed);
}

// Nothing here removes entries, so an image stays for the life of the process.
QHash<RankImageKey, QImage> &rankImageCache()
{
    static QHash<RankImageKey, QImage> cache;
    return cache;
}

QFont rankFont(qreal size)
{
    QFont font(AppTypography::instance()->headFamily());
    // Qt needs a pixel size above zero, so tiny sizes are raised to 1.
    font.setPixelSize(std::max(1, int(std::round(size))));
    font.setWeight(QFont::Bold);
    // Absolute spacing is in pixels, hence the scaling by size: at 54 the digits move 2.16 px
    // closer.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.04 * size);
    return font;
}

// Also the padding around the glyphs, in logical pixels, which gives the shadow room to fade.
constexpr qreal kRankShadowBlur = 7;

// A cheap blur of an alpha image: a few box passes.
QImage rankBlurred(const QImage &source, int radius)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width();
    const int h = img.height();
    // Repeating a box blur three times comes close to a Gaussian. Each pass blurs the rows, then
    // the columns, and keeps only alpha.
    for (int pass = 0; pass < 3; ++pass) {
        QImage out(img.size(), img.format());
        out.fill(Qt::transparent);
        for (int y = 0; y < h; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            QRgb *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            // Running sum over 2 * radius + 1 pixels, so the cost per pixel doesn't grow with the
            // radius. Pixels outside the image count as transparent. With radius 2, moving from x
            // = 0 to 1 adds pixel 3 and drops pixel -2, which is 0.
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += (x >= 0 && x < w) ? qAlpha(src[x]) : 0;
            for (int x = 0; x < w; ++x) {
                const int a = sum / (2 * radius + 1);
                dst[x] = qRgba(0, 0, 0, a);
                const int add = x + radius + 1;
                const int drop = x - radius;
                sum += (add < w ? qAlpha(src[add]) : 0) - (drop >= 0 ? qAlpha(src[drop]) : 0);
            }
        }
        // The two images share data until the first setPixel() detaches out. The column sums
        // therefore keep reading the finished rows from img, not pixels already overwritten.
        img = out;
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                sum += (y >= 0 && y < h) ? qAlpha(img.pixel(x, y)) : 0;
            for (int y = 0; y < h; ++y) {
                out.setPixel(x, y, qRgba(0, 0, 0, sum / (2 * radius + 1)));
                const int add = y + radius + 1;
                const int drop = y - radius;
                sum += (add < h ? qAlpha(img.pixel(x, add)) : 0) - (drop >= 0 ? qAlpha(img.pixel(x, drop)) : 0);
            }
        }
        img = out;
    }
    return img;
}

} // namespace

RankNumeral::RankNumeral(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    relayout();
}

void RankNumeral::setRank(int rank)
{
    if (m_rank == rank)
        return;
    m_rank = rank;
    Q_EMIT rankChanged();
    relayout();
}

void RankNumeral::setSize(qreal size)
{
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    Q_EMIT sizeChanged();
    relayout();
}

void RankNumeral::relayout()
{
    const QFontMetricsF metrics(rankFont(m_size));
    // The width includes 7 px of padding on both sides, but the height below leaves it out, which
    // is why paint() shifts the image up.
    setImplicitWidth(metrics.horizontalAdvance(QString::number(m_rank)) + 2 * kRankShadowBlur);
    // Line height 0.74 of the size.
    setImplicitHeight(0.74 * m_size);
    update();
}

int RankNumeral::cachedImages()
{
    return int(rankImageCache().size());
}

QImage RankNumeral::image(int rank, qreal size, qreal dpr)
{
    const RankImageKey key{rank, int(std::round(size * 100)), int(std::round(dpr * 100))};
    auto &cache = rankImageCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    const QFont font = rankFont(size);
    const QFontMetricsF metrics(font);
    const QString text = QString::number(rank);
    const qreal pad = kRankShadowBlur;
    const qreal w = metrics.horizontalAdvance(text) + 2 * pad;
    const qreal h = 0.74 * size + 2 * pad;
    // Sizes are rounded up so a fractional pixel isn't cut off: at size 54 and ratio 2 the height
    // is 53.96 * 2 = 107.92, so 108.
    QImage img(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels.
    img.fill(Qt::transparent);

    // The glyphs sit on a baseline that puts the cap height inside the 0.74 line.
    QPainterPath path;
    // Centres the capitals in the line: at size 54 the line is 39.96 high, so a cap height of 38
    // leaves 0.98 above and below.
    path.addText(QPointF(pad, pad + 0.74 * size - (0.74 * size - metrics.capHeight()) / 2), font, text);

    // Shadow: black at 55 %, 2 px down, blurred once.
    {
        QImage mask(img.size(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, 2);
        p.fillPath(path, QColor(0, 0, 0));
        p.end();
        // The blur works on device pixels, so its radius grows with the ratio: 7 / 3 rounds to 2
        // at ratio 1, and 14 / 3 to 5 at ratio 2.
        QImage shadow = rankBlurred(mask, std::max(1, int(std::round(kRankShadowBlur * dpr / 3))));
        // The blur returns a fresh image with ratio 1, which would be drawn too large on a dense
        // screen.
        shadow.setDevicePixelRatio(dpr);
        QPainter q(&img);
        q.setOpacity(0.55);
        q.drawImage(QPointF(0, 0), shadow);
    }

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Stripes: amber over the first 4/11 of each 5.5-px period along 128 degrees.
    const qreal rad = 128.0 * M_PI / 180.0;
    // The vector is one period long, about 4.33 right and 3.39 down, and RepeatSpread tiles it
    // across the digits.
    QLinearGradient stripes(QPointF(0, 0), QPointF(5.5 * std::sin(rad), -5.5 * std::cos(rad)));
    stripes.setSpread(QGradient::RepeatSpread);
    const QColor amber = QColor::fromRgba(0xF2FBBF24);
    QColor clear = amber;
    clear.setAlpha(0);
    stripes.setColorAt(0, amber);
    stripes.setColorAt(0.3636, amber);
    // Two stops this close make a hard edge: about 2 px of amber, then 3.5 px clear.
    stripes.setColorAt(0.3637, clear);
    stripes.setColorAt(1.0, clear);
    p.fillPath(path, stripes);
    QPen outline(QColor::fromRgba(0xF2F5F2EA), 1.3);
    outline.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, outline);
    p.end();

    cache.insert(key, img);
    return img;
}

void RankNumeral::paint(QPainter *painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Without a window the ratio falls back to 1.
    const QImage img = image(m_rank, m_size, dpr);
    painter->drawImage(QPointF(0, -kRankShadowBlur), img);
}

} // namespace qv
