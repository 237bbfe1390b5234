#pragma once
// Thin-stroke line icons. An icon is a short list of vector elements
// ("path", "circle", "rect") on a 24 x 24 grid, stroked in one colour;
// "currentColor" in "stroke" or "fill" stands for the icon's colour, whose
// opacity becomes the stroke's or fill's opacity. Icons come either as such a
// list (QML: [["path", {d: "M4 12H20", stroke: "currentColor"}], ...]) or by
// name from the SVG files of icons/ (the same grid and conventions).
#include "app_export.h"

#include <QtCore/QMap>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <memory>
#include <optional>

class QSvgRenderer;

namespace qv {

struct IconElement {
    QString tag;                   // "path", "circle" or "rect"
    QMap<QString, QString> attrs;  // element-format names: "d", "strokeWidth", ...
    bool operator==(const IconElement &) const = default;
};
using IconData = QList<IconElement>;

namespace icons {
// An element list from QML/JSON data: a list of [tag, {attributes}] pairs.
QV_APP_EXPORT IconData fromVariant(const QVariant &value);
// Reads an SVG file of icons/ into elements (kebab-case names become the
// element format's camel case). Unknown tags are skipped.
QV_APP_EXPORT IconData fromSvg(const QByteArray &svg);
// The icon of icons/<name>.svg (cached); empty when there is none.
QV_APP_EXPORT IconData named(const QString &name);
// The SVG picture of an element list: 24 x 24 view box, no fill by default,
// currentColor replaced by `color`, every stroke width replaced by
// `strokeWidth` when given.
QV_APP_EXPORT QByteArray toSvg(const IconData &icon, const QColor &color,
                               std::optional<double> strokeWidth = std::nullopt);
// The icon drawn into a transparent image of size x size logical pixels at
// the given device pixel ratio.
QV_APP_EXPORT QImage render(const IconData &icon, int size, const QColor &color,
                            std::optional<double> strokeWidth = std::nullopt, qreal dpr = 1.0);
} // namespace icons

// Draws an icon: `icon` is an element list or the name of a file of icons/;
// `size` the side in logical pixels (the item is square); `strokeWidth`
// replaces every element's stroke width when it is 0 or more (default -1:
// each element keeps its own). Every icon drawn the same way in a window
// shares one texture, in the scene graph's atlas where it fits, so that a
// list of icons draws in few batches and scrolling uploads nothing.
class QV_APP_EXPORT AppIcon : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

public:
    explicit AppIcon(QQuickItem *parent = nullptr);
    ~AppIcon() override;

    QVariant icon() const { return m_icon; }
    void setIcon(const QVariant &icon);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal w);

    const IconData &elements() const { return m_elements; }
    // The picture the item shows at its size and the window's pixel ratio
    // (null when it shows nothing).
    QImage picture() const;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

Q_SIGNALS:
    void iconChanged();
    void sizeChanged();
    void colorChanged();
    void strokeWidthChanged();

private:
    void invalidate();

    QVariant m_icon;
    IconData m_elements;
    qreal m_size = 20;
    QColor m_color = QColor(0xF5, 0xF2, 0xEA);
    qreal m_strokeWidth = -1;
    mutable QByteArray m_svg; // the icon in its colour and stroke; empty until drawn
};

} // namespace qv
