#pragma once
// SearchBackdrop: the search overlay's backdrop, the window behind it as it
// was when the overlay opened, blurred once on a worker thread (by the same
// blur as the blurred network pictures) and drawn as a plain image scaled to
// the item: no off-screen layer and no shader effect.
#include "app_export.h"

#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickPaintedItem>

namespace qv {

class QV_APP_EXPORT SearchBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The blur, in pixels of the capture.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // A blurred picture is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit SearchBackdrop(QQuickItem *parent = nullptr);

    // The objects (children of the captured item's window) that keep a
    // capture's result alive until the window has finished it.
    static constexpr const char *kCaptureKeeperName = "searchBackdropCaptureKeeper";

    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool ready() const { return !m_picture.isNull(); }
    QImage picture() const { return m_picture; }

    // Captures `source` at `size` (a quarter of its size, say), then blurs
    // the capture and shows it. Any item will do, one made by C++ as well.
    Q_INVOKABLE void capture(QQuickItem *source, const QSize &size);
    // Blurs a capture and shows it; a newer capture wins over one still being
    // blurred.
    Q_INVOKABLE void setCapture(const QImage &capture);

    void paint(QPainter *painter) override;

signals:
    void radiusChanged();
    void readyChanged();

private:
    double m_radius = 16;
    QImage m_picture;
    int m_generation = 0;
    // The capture whose result is awaited (a newer one wins); kept alive
    // elsewhere, only compared here.
    const QQuickItemGrabResult *m_grab = nullptr;
};

} // namespace qv
