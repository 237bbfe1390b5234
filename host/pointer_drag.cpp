/*
 * Follows the pointer by filtering the window's events. Presses and moves refresh the last pointer
 * position; begin() freezes that position and the window's origin as the start, and later moves
 * place the window from there. Releasing the left button or calling end() stops it.
 */
#include "pointer_drag.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>

PointerDrag::PointerDrag(QWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (window)
        window->installEventFilter(this);
}

bool PointerDrag::begin()
{
    if (!m_window || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return false;
    if (m_active)
        return true;
    m_active = true;
    m_startPointer = m_lastPointer;
    m_startOrigin = m_window->position();
    return true;
}

void PointerDrag::end()
{
    m_active = false;
}

bool PointerDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Screen coordinates: the window moves under the pointer meanwhile.
        m_lastPointer = mouse->globalPosition().toPoint();
        if (!m_active || event->type() != QEvent::MouseMove)
            break;
        // A release that never reached the window still ends the drag.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            end();
            break;
        }
        // Measured from the start, not added up move by move, so rounding cannot build up: origin
        // 100, pointer from 500 to 530, gives 130.
        m_window->setPosition(m_startOrigin + (m_lastPointer - m_startPointer));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            end();
        break;
    default:
        break;
    }
    // App's items see every event as well.
    return false;
}
