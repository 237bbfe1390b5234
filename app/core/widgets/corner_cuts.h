#pragma once
// CornerCuts: paints the four corners outside a rounded rectangle of `radius`
// in `color` (the colour the box sits on), so what a clipped rounded box holds
// (a picture, a fill) looks rounded without a mask or a layer: a Rectangle's
// clip cuts only its square box. The corners are flat-coloured triangle fans
// in one node: opaque when `color` is, so the renderer draws them with the
// opaque pass and merges the corners of many boxes into one draw.
#include "app_export.h"

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace qv {

class QV_APP_EXPORT CornerCuts : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CornerCuts(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The corner triangles (three points each) of a w x h box, in item
    // coordinates; empty when there is nothing to cut.
    static QList<QPointF> triangles(qreal width, qreal height, qreal radius);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_radius = 0;
    QColor m_color = Qt::black;
    bool m_geometryDirty = true;
};

} // namespace qv
