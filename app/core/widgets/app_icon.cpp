#include "app_icon.h"

#include <QtCore/QCache>
#include <QtCore/QMutex>
#include <QtCore/QtMath>
#include <QtQuick/QQuickWindow>

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace qv {

namespace {

const QString kCurrentColor = QStringLiteral("currentColor");

// Element-format names that differ from their SVG presentation attribute.
const QList<QPair<QString, QString>> &renamed()
{
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("strokeWidth"), QStringLiteral("stroke-width")},
        {QStringLiteral("strokeLinecap"), QStringLiteral("stroke-linecap")},
        {QStringLiteral("strokeLinejoin"), QStringLiteral("stroke-linejoin")},
    };
    return names;
}

QString toSvgName(const QString &name)
{
    for (const auto &[camel, svg] : renamed()) {
        if (name == camel)
            return svg;
    }
    return name;
}

QString toElementName(const QString &name)
{
    for (const auto &[camel, svg] : renamed()) {
        if (name == svg)
            return camel;
    }
    return name;
}

bool isKnownTag(const QString &tag)
{
    return tag == u"path" || tag == u"circle" || tag == u"rect";
}

QString iconNumber(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

namespace icons {

IconData fromVariant(const QVariant &value)
{
    IconData out;
    const QVariantList list = value.toList();
    for (const QVariant &entry : list) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2)
            continue;
        IconElement e;
        e.tag = pair[0].toString();
        if (!isKnownTag(e.tag))
            continue;
        const QVariantMap attrs = pair[1].toMap();
        for (auto it = attrs.begin(); it != attrs.end(); ++it)
            e.attrs.insert(it.key(), it.value().toString());
        out << e;
    }
    return out;
}

IconData fromSvg(const QByteArray &svg)
{
    IconData out;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        if (!isKnownTag(tag))
            continue;
        IconElement e;
        e.tag = tag;
        for (const QXmlStreamAttribute &a : xml.attributes())
            e.attrs.insert(toElementName(a.name().toString()), a.value().toString());
        e.attrs.insert(QStringLiteral("key"), QString::number(out.size()));
        out << e;
    }
    return out;
}

IconData named(const QString &name)
{
    static QHash<QString, IconData> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    IconData data;
    // Only plain names: an icon name never reaches outside the icon folder.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    if (valid.match(name).hasMatch()) {
        QFile f(QStringLiteral(":/qt/qml/Quorvane/core/widgets/icons/%1.svg").arg(name));
        if (f.open(QIODevice::ReadOnly))
            data = fromSvg(f.readAll());
    }
    cache.insert(name, data);
    return data;
}

QByteArray toSvg(const IconData &icon, const QColor &color, std::optional<double> strokeWidth)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 24 24"));
    xml.writeAttribute(QStringLiteral("width"), QStringLiteral("24"));
    xml.writeAttribute(QStringLiteral("height"), QStringLiteral("24"));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
    const QString rgb = color.name(QColor::HexRgb);
    const QString opacity = iconNumber(color.alphaF());
    for (const IconElement &e : icon) {
        xml.writeStartElement(e.tag);
        for (auto it = e.attrs.begin(); it != e.attrs.end(); ++it) {
            const QString &name = it.key();
            if (name == u"key")
                continue;
            QString value = it.value();
            if (name == u"strokeWidth" && strokeWidth)
                value = iconNumber(*strokeWidth);
            if ((name == u"stroke" || name == u"fill") && value == kCurrentColor) {
                value = rgb;
                xml.writeAttribute(name + QStringLiteral("-opacity"), opacity);
            }
            xml.writeAttribute(toSvgName(name), value);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return out;
}

QImage render(const IconData &icon, int size, const QColor &color, std::optional<double> strokeWidth,
              qreal dpr)
{
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QSvgRenderer renderer(toSvg(icon, color, strokeWidth));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return image;
}

} // namespace icons

namespace {

// The same icon drawn at the same size is parsed and painted once: rails
// show the same few icons on every card. Items paint on their window's
// render thread, so the pictures are shared under a lock.
QImage appIconPicture(const QByteArray &svg, int pixels)
{
    static QMutex lock;
    static QCache<QByteArray, QImage> pictures(512);
    const QByteArray key = QByteArray::number(pixels) + ':' + svg;
    QMutexLocker locked(&lock);
    if (const QImage *hit = pictures.object(key))
        return *hit;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    p.end();
    pictures.insert(key, new QImage(image));
    return image;
}

} // namespace

AppIcon::AppIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

AppIcon::~AppIcon() = default;

void AppIcon::setIcon(const QVariant &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    m_elements = icon.typeId() == QMetaType::QString ? icons::named(icon.toString())
                                                       : icons::fromVariant(icon);
    invalidate();
    Q_EMIT iconChanged();
}

void AppIcon::setSize(qreal size)
{
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    update();
    Q_EMIT sizeChanged();
}

void AppIcon::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    invalidate();
    Q_EMIT colorChanged();
}

void AppIcon::setStrokeWidth(qreal w)
{
    if (qFuzzyCompare(m_strokeWidth, w))
        return;
    m_strokeWidth = w;
    invalidate();
    Q_EMIT strokeWidthChanged();
}

void AppIcon::invalidate()
{
    m_svg.clear();
    update();
}

void AppIcon::paint(QPainter *painter)
{
    if (m_elements.isEmpty())
        return;
    if (m_svg.isEmpty()) {
        const std::optional<double> sw = m_strokeWidth >= 0 ? std::optional<double>(m_strokeWidth)
                                                            : std::nullopt;
        m_svg = icons::toSvg(m_elements, m_color, sw);
    }
    const qreal side = qMin(width(), height());
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage image = appIconPicture(m_svg, qMax(1, qCeil(side * dpr)));
    image.setDevicePixelRatio(dpr);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image);
}

} // namespace qv
