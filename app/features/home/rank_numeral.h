#pragma once
// The large striped rank number of the trending cards: amber stripes filling
// the digits, a thin light outline and a soft shadow, painted once per rank
// and size and kept.
#include "app_export.h"

#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace qv {

class QV_APP_EXPORT RankNumeral : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rank READ rank WRITE setRank NOTIFY rankChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit RankNumeral(QQuickItem *parent = nullptr);

    int rank() const { return m_rank; }
    void setRank(int rank);
    qreal size() const { return m_size; }
    void setSize(qreal size);

    // The painted numeral (cached per rank, size and pixel ratio).
    static QImage image(int rank, qreal size, qreal dpr);
    static int cachedImages();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void rankChanged();
    void sizeChanged();

private:
    void relayout();
    int m_rank = 1;
    qreal m_size = 54;
};

} // namespace qv
