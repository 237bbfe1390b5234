#pragma once
// The face of a pill-shaped chip (a card's rating and year): its fill and a
// one-pixel rim inside its box, as a Rectangle with a radius of half its
// shorter side and a border of 1 draws them. It is drawn from one small
// picture per look and window (a left cap, a stretched middle and a right
// cap), so a page of chips costs three textured quads each, all drawn
// together, instead of an antialiased outline of a hundred or so vertices
// each that the software renderer sets up triangle by triangle.
#include "app_export.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace qv {

class QV_APP_EXPORT ChipFace : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    // The colour the chip sits on, painted outside its rounded corners when
    // opaque. The picture then has no clear pixel and is drawn in the
    // renderer's opaque pass, so the chip's label and icon, drawn over it, can
    // join those of the chips beside it in one draw.
    Q_PROPERTY(QColor cornerColor READ cornerColor WRITE setCornerColor NOTIFY lookChanged)

public:
    explicit ChipFace(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor cornerColor() const { return m_cornerColor; }
    void setCornerColor(const QColor &color);

    // The picture the face is cut from, in device pixels: a box `pixels`
    // high with corners of `diameter` (the shorter side), its two caps
    // ceil(diameter / 2) wide each with two straight columns between them.
    static QImage picture(int pixels, int diameter, qreal dpr, const QColor &fill, const QColor &rim,
                          const QColor &corner = Qt::transparent);

signals:
    void lookChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    QColor m_cornerColor = Qt::transparent;
};

} // namespace qv
