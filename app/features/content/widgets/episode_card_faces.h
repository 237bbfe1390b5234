#pragma once
// Still parts of the episode cards, drawn so that a rail of many cards costs
// few draws per frame.
//
// CornerCuts: paints the four corners outside a rounded rectangle of `radius`
// in `color` (the colour the box sits on), so the box's content looks rounded
// without a mask or a layer. The corners are flat-coloured triangle fans in one
// node: opaque when `color` is, so the renderer draws them with the opaque
// pass and merges the corners of many boxes into one draw.
#include "app_export.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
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

// EpisodePlayDisc: the play disc in the middle of an episode still, a dark
// translucent disc with a white rim and, while `showsIcon`, the play icon.
// Every disc of a look is one picture made once per window and shared, so the
// discs of a rail are drawn together.
class QV_APP_EXPORT EpisodePlayDisc : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsIcon READ showsIcon WRITE setShowsIcon NOTIFY showsIconChanged)

public:
    explicit EpisodePlayDisc(QQuickItem *parent = nullptr);

    bool showsIcon() const { return m_showsIcon; }
    void setShowsIcon(bool on);

    // The disc of `diameter` logical pixels at the ratio `dpr`.
    static QImage picture(qreal diameter, bool icon, qreal dpr);

Q_SIGNALS:
    void showsIconChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    bool m_showsIcon = true;
};

} // namespace qv
