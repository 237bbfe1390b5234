#pragma once
// Still parts of the episode cards, drawn so that a rail of many cards costs
// few draws per frame (their stills' corners are cut by CornerCuts).
#include "app_export.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace qv {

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
