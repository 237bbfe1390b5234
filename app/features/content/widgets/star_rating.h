#pragma once
// The five-star rating control's drawing and hit testing: one star shape
// shared by every star, the fill each star draws and the step under the
// pointer. StarRating.qml lays the stars out.
#include "app_export.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace qv {

namespace stars {
// The star polygon on a 24 x 24 grid, built once.
QV_APP_EXPORT const QPainterPath &shape();
// What star `index` (0 to 4) draws for a shown value in stars: 1 (full),
// 0.5 (left half: any fraction of a star) or 0.
QV_APP_EXPORT double drawnFill(double shown, int index);
// The step (1 to 10) of ten equal zones across `width` at `x`.
QV_APP_EXPORT int zoneAt(double x, double width);
// The box of the control for a star edge: 5 x size + 32 by size + 14.
QV_APP_EXPORT double boxWidth(double size);
QV_APP_EXPORT double boxHeight(double size);
} // namespace stars

// One star in one colour, scaled to the item's width.
class QV_APP_EXPORT StarGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit StarGlyph(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    void paint(QPainter *painter) override;
Q_SIGNALS:
    void colorChanged();

private:
    QColor m_color = Qt::white;
};

// A row of five small stars showing a rating in stars (whole and half
// stars), drawn as one picture: a faint star under each place (fainter when
// it is empty) and the filled part in `color`. `starSize` is a star's side,
// `spacing` the gap between stars.
class QV_APP_EXPORT StarMeter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double starSize READ starSize WRITE setStarSize NOTIFY starSizeChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit StarMeter(QQuickItem *parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double starSize() const { return m_starSize; }
    void setStarSize(double size);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    // What place `index` (0 to 4) fills for `value`: 1, 0.5 or 0.
    static double placeFill(double value, int index);
    void paint(QPainter *painter) override;
Q_SIGNALS:
    void valueChanged();
    void colorChanged();
    void starSizeChanged();
    void spacingChanged();

private:
    void resize();
    double m_value = 0;
    QColor m_color = Qt::white;
    double m_starSize = 14;
    double m_spacing = 1;
};

// The same rules for QML: StarMath.drawnFill(shown, i), StarMath.zoneAt(x, w).
class QV_APP_EXPORT StarMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit StarMath(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double drawnFill(double shown, int index) const { return stars::drawnFill(shown, index); }
    Q_INVOKABLE int zoneAt(double x, double width) const { return stars::zoneAt(x, width); }
    Q_INVOKABLE double boxWidth(double size) const { return stars::boxWidth(size); }
    Q_INVOKABLE double boxHeight(double size) const { return stars::boxHeight(size); }
};

} // namespace qv
