#pragma once
// Keeps the floating picture-in-picture window at 16:9: Qt has no aspect
// lock, so once a resize has settled the height follows the width.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QWindow>

class ShapeKeeper : public QObject {
    Q_OBJECT
public:
    // Quiet time after the last size change before the window is reshaped.
    static constexpr int kSettleMs = 150;

    // Follows `window`'s size; the window must outlive this object or be
    // destroyed with it.
    explicit ShapeKeeper(QWindow *window, QObject *parent = nullptr);

    // Reshapes only while active; turning it off drops a pending reshape.
    void setActive(bool active);
    bool active() const { return m_active; }

    // `frame` at 16:9: height from width, at least 320 x 180, with its top
    // right corner where it was.
    static QRect settledFrame(const QRect &frame);

private:
    void sizeChanged();

    QPointer<QWindow> m_window;
    bool m_active = false;
    // Counts size changes; a reshape runs only when none came after it was planned.
    quint64 m_changes = 0;
};
