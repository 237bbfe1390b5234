#pragma once
// Moves a window with the pointer while the left button is held, for window
// systems that will not move it themselves (X without a window manager).
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

class PointerDrag : public QObject {
    Q_OBJECT
public:
    // Watches the pointer over `window` from now on; the window must outlive
    // this object or be destroyed with it.
    explicit PointerDrag(QWindow *window, QObject *parent = nullptr);

    // Starts following the pointer from where it was last seen over the
    // window: the window's origin moves by the pointer's travel. False, and
    // nothing follows, when the left button is not held.
    bool begin();
    // Stops following; the window stays where it is.
    void end();
    bool active() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    QPoint m_lastPointer;
    QPoint m_startPointer;
    QPoint m_startOrigin;
    bool m_active = false;
};
