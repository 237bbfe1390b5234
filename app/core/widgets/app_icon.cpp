/*
 * Turns icon descriptions into SVG text, paints that text into images and shows the images as
 * scene graph textures. A change of elements, colour or stroke in AppIcon clears its stored SVG,
 * and the next updatePaintNode() builds it again through picture(). Pixel size and SVG text
 * together form the key under which images are cached for the whole process and textures for each
 * window. The two caches have separate locks; where both are needed, the texture lock is taken
 * first.
 */
#include "app_icon.h"

#include <QtCore/QCache>
#include <QtCore/QMutex>
#include <QtCore/QtMath>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGTexture>

#include <functional>
#include <memory>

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

// Names outside the table, such as "d" or "fill", are spelled the same in both formats and pass
// through unchanged.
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
    // Six significant digits with a decimal point whatever the locale, as SVG needs: an alpha of
    // 128 out of 255 becomes "0.501961".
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
        // A malformed entry is skipped and the rest of the icon still loads. A value that is no
        // list at all gives an empty icon.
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
    // Only start tags of known shapes count, so shapes inside a group come out as a flat list and
    // attributes set on the group or the root are not carried over. On malformed XML the reader
    // reports its end, and the elements read so far are returned.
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
        // A running index, "0" for the first shape kept. toSvg() leaves it out again.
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
    // Misses are stored too, so a name that is invalid or has no file is not looked up a second
    // time.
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
    // The hex form carries no alpha, so alpha travels in a separate opacity attribute: red at
    // alpha 128 becomes "#ff0000" with a stroke-opacity of "0.501961".
    const QString rgb = color.name(QColor::HexRgb);
    const QString opacity = iconNumber(color.alphaF());
    for (const IconElement &e : icon) {
        xml.writeStartElement(e.tag);
        // The map iterates in key order, so equal elements, colour and stroke give byte-identical
        // text. The picture and texture caches rely on this when they use the text as a key.
        for (auto it = e.attrs.begin(); it != e.attrs.end(); ++it) {
            const QString &name = it.key();
            if (name == u"key")
                continue;
            QString value = it.value();
            // Replaces a width that is there but adds none: an element without a strokeWidth
            // attribute stays without one.
            if (name == u"strokeWidth" && strokeWidth)
                value = iconNumber(*strokeWidth);
            // Other values, such as "none" or a fixed colour, are written as they stand and get no
            // opacity attribute.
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
    // Size 24 at a ratio of 1.5 gives 36 pixels. The lower bound of 1 keeps the image from being
    // null for a zero size.
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before painting starts, so the painter works in logical units and the target rectangle
    // below uses size, not px.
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
    // Held while painting as well, so two render threads that want the same picture paint it once.
    QMutexLocker locked(&lock);
    // The image is copied out under the lock, because a later insert may evict and delete the
    // cached object. The copy shares its pixels.
    if (const QImage *hit = pictures.object(key))
        return *hit;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, pixels, pixels));
    // Ended before the copy below: copying an image that is still being painted on would duplicate
    // its pixels instead of sharing them.
    p.end();
    pictures.insert(key, new QImage(image));
    return image;
}

// The textures of the icons of one window, one per picture, shared by every
// item that shows it. A texture lives while a node shows it, and a few
// hundred unshown ones stay a while for the rows a list scrolls in next;
// all go with their window's scene graph. Nodes are made and dropped on the
// window's render thread; windows may have threads of their own.
struct AppIconTexture {
    QSGTexture *texture = nullptr;
    ~AppIconTexture() { delete texture; }
};
using AppIconTextureRef = std::shared_ptr<AppIconTexture>;

struct AppIconWindowTextures {
    // Weak references, so this index alone keeps no texture alive. An expired entry counts as a
    // miss and is overwritten.
    QHash<QByteArray, std::weak_ptr<AppIconTexture>> shown;
    // The most recently drawn pictures, newest last: keeps the textures of
    // icons scrolled out for a while.
    QList<QPair<QByteArray, AppIconTextureRef>> recent;
};

constexpr qsizetype kAppIconRecentTextures = 256;

QMutex &appIconTextureLock()
{
    static QMutex lock;
    return lock;
}

QHash<QQuickWindow *, AppIconWindowTextures> &appIconTextures()
{
    static QHash<QQuickWindow *, AppIconWindowTextures> textures;
    return textures;
}

AppIconTextureRef appIconTexture(QQuickWindow *window, const QByteArray &key, const std::function<QImage()> &make)
{
    QMutexLocker locked(&appIconTextureLock());
    QHash<QQuickWindow *, AppIconWindowTextures> &all = appIconTextures();
    auto found = all.find(window);
    if (found == all.end()) {
        found = all.insert(window, {});
        // Runs directly on the thread that emits the signal, while the graphics resources can
        // still be released. A queued call would come too late. The entry is moved into a local
        // declared outside the locked block, so the textures are deleted after the lock is
        // released and other windows need not wait for it.
        QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window, [window] {
            AppIconWindowTextures dropped;
            {
                QMutexLocker locked(&appIconTextureLock());
                dropped = appIconTextures().take(window);
            }
        }, Qt::DirectConnection);
    }
    AppIconWindowTextures &t = *found;
    // Locking the weak reference first gives a strong one, so the texture cannot go away between
    // this check and its use.
    AppIconTextureRef ref = t.shown.value(key).lock();
    if (!ref) {
        ref = std::make_shared<AppIconTexture>();
        const QQuickWindow::CreateTextureOptions options(QQuickWindow::TextureHasAlphaChannel
                                                         | QQuickWindow::TextureCanUseAtlas);
        ref->texture = window->createTextureFromImage(make(), options);
        t.shown.insert(key, ref);
    }
    // Moves a picture that is already listed to the newest end instead of listing it twice. The
    // search starts at the newest entry.
    for (qsizetype i = t.recent.size() - 1; i >= 0; --i) {
        if (t.recent[i].first == key) {
            t.recent.removeAt(i);
            break;
        }
    }
    t.recent.append({key, ref});
    // Each call adds at most one entry, so dropping one is enough: the 257th distinct picture
    // pushes out the oldest. A node that still shows that picture keeps its texture alive; index
    // entries whose texture is gone are swept out here.
    if (t.recent.size() > kAppIconRecentTextures) {
        t.recent.removeFirst();
        for (auto it = t.shown.begin(); it != t.shown.end();)
            it = it->expired() ? t.shown.erase(it) : std::next(it);
    }
    return ref;
}

// An icon's node: the shared texture drawn in the icon's square. Holds its
// texture while it exists.
class AppIconNode : public QSGNode {
public:
    explicit AppIconNode(QSGImageNode *image) : m_image(image)
    {
        // The texture is shared with other nodes, so the image node must not delete it.
        m_image->setOwnsTexture(false);
        m_image->setFiltering(QSGTexture::Linear);
        appendChildNode(m_image);
    }
    ~AppIconNode() override
    {
        // The image node goes first: it must not outlive its texture.
        removeChildNode(m_image);
        delete m_image;
    }

    void show(QQuickWindow *window, const QByteArray &key, const std::function<QImage()> &make, const QRectF &rect)
    {
        if (key != m_key || !m_texture) {
            AppIconTextureRef next = appIconTexture(window, key, make);
            // The image node switches to the new texture before m_texture lets go of the old one,
            // which may be deleted at that moment.
            m_image->setTexture(next->texture);
            m_texture = std::move(next);
            m_key = key;
        }
        if (m_image->rect() != rect)
            m_image->setRect(rect);
    }

private:
    QSGImageNode *m_image;
    QByteArray m_key;
    AppIconTextureRef m_texture;
};

} // namespace

AppIcon::AppIcon(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

AppIcon::~AppIcon() = default;

void AppIcon::setIcon(const QVariant &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    // A string is looked up as an icon name; anything else is read as an element list.
    IconData elements = icon.typeId() == QMetaType::QString ? icons::named(icon.toString())
                                                              : icons::fromVariant(icon);
    // A list made anew by a binding with the same elements draws the same.
    if (elements != m_elements) {
        m_elements = std::move(elements);
        invalidate();
    }
    Q_EMIT iconChanged();
}

void AppIcon::setSize(qreal size)
{
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    setImplicitSize(size, size);
    // The SVG text does not depend on the size, so it is kept. A new pixel count alone leads to
    // another cache key.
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

void AppIcon::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Layouts can resize the item without touching m_size. A plain move needs no new picture.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void AppIcon::invalidate()
{
    m_svg.clear();
    update();
}

namespace {

int appIconPixels(const QQuickItem &item, qreal dpr)
{
    // The shorter side counts, rounded up so that the picture is not too small: 15 units at a
    // ratio of 1.25 are 18.75, hence 19 pixels.
    return qMax(1, qCeil(qMin(item.width(), item.height()) * dpr));
}

} // namespace

QImage AppIcon::picture() const
{
    if (m_elements.isEmpty() || width() <= 0 || height() <= 0)
        return {};
    if (m_svg.isEmpty()) {
        // Zero counts as a given width; only a negative value leaves each element its own.
        const std::optional<double> sw = m_strokeWidth >= 0 ? std::optional<double>(m_strokeWidth)
                                                            : std::nullopt;
        m_svg = icons::toSvg(m_elements, m_color, sw);
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage image = appIconPicture(m_svg, appIconPixels(*this, dpr));
    // Changes only this copy, since images detach on write; the cached one keeps a ratio of 1. A
    // 40-pixel picture at ratio 2 thus measures 20 logical units.
    image.setDevicePixelRatio(dpr);
    return image;
}

QSGNode *AppIcon::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *win = window();
    if (!win || m_elements.isEmpty() || width() <= 0 || height() <= 0) {
        // Deleting the node also releases its hold on the shared texture.
        delete old;
        return nullptr;
    }
    // The picture is made only when no texture of it stands yet.
    picture(); // fills m_svg
    const qreal dpr = win->effectiveDevicePixelRatio();
    const int pixels = appIconPixels(*this, dpr);
    const QByteArray key = QByteArray::number(pixels) + ':' + m_svg;
    // The cast holds because this method returns no other node type.
    auto *node = static_cast<AppIconNode *>(old);
    if (!node)
        node = new AppIconNode(win->createImageNode());
    const qreal side = qMin(width(), height());
    const QByteArray svg = m_svg;
    // Centres the square in the item: at 40 x 20 the side is 20 and the picture starts at x = 10,
    // y = 0.
    node->show(win, key, [svg, pixels] { return appIconPicture(svg, pixels); },
               QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    return node;
}

} // namespace qv
