#pragma once
// The navigation marks of the sidebar and dock, drawn from fixed geometry on
// the 24 x 24 icon grid: stroked, never filled, round caps and joins, the
// stroke width in grid units (so it grows with the size).
#include "app_export.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace qv {

enum class NavMark { home, browse, collection, account, download, search };

// The figures of a mark in grid units. `stroke` matters for `collection`,
// whose rectangles are inset by half the stroke so that the stroke's outer
// edge lies on the rectangle given.
QV_APP_EXPORT QPainterPath navMarkPath(NavMark mark, qreal stroke);
QV_APP_EXPORT std::optional<NavMark> navMarkFromName(const QString &name);

// `mark` is one of "home", "browse", "collection", "account", "download",
// "search".
class QV_APP_EXPORT NavIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mark READ mark WRITE setMark NOTIFY markChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY strokeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit NavIcon(QQuickItem *parent = nullptr);

    QString mark() const { return m_markName; }
    void setMark(const QString &mark);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;
    // Paints a mark into a painter whose 24 x 24 grid spans `side` pixels.
    static void paintMark(QPainter *painter, NavMark mark, qreal side, qreal stroke, const QColor &color);

Q_SIGNALS:
    void markChanged();
    void sizeChanged();
    void strokeChanged();
    void colorChanged();

private:
    QString m_markName = QStringLiteral("home");
    NavMark m_mark = NavMark::home;
    qreal m_size = 20;
    qreal m_stroke = 1.6;
    QColor m_color = QColor(0xF5, 0xF2, 0xEA);
};

} // namespace qv
