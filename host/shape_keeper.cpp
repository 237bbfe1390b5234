/*
 * Brings the window back to 16:9 once its size has been still for a while. Size signals restart
 * the wait through a counter, and the last one's timer applies settledFrame().
 */
#include "shape_keeper.h"

#include "host_timers.h"
#include "window_frame.h"

#include <algorithm>

ShapeKeeper::ShapeKeeper(QWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (!window)
        return;
    connect(window, &QWindow::widthChanged, this, &ShapeKeeper::sizeChanged);
    connect(window, &QWindow::heightChanged, this, &ShapeKeeper::sizeChanged);
}

void ShapeKeeper::setActive(bool active)
{
    m_active = active;
    ++m_changes;
}

QRect ShapeKeeper::settledFrame(const QRect &frame)
{
    const int width = std::max(frame.width(), WindowFrame::kPipMinimumSize.width());
    // A width of 500 gives 281.25, rounded to 281.
    const int height = std::max(int(qRound(width * 9.0 / 16.0)), WindowFrame::kPipMinimumSize.height());
    const int right = frame.x() + frame.width();
    return QRect(right - width, frame.y(), width, height);
}

void ShapeKeeper::sizeChanged()
{
    if (!m_active)
        return;
    const quint64 change = ++m_changes;
    HostTimers::instance()->after(kSettleMs, this, [this, change] {
        if (change != m_changes || !m_active || !m_window)
            return;
        const QRect frame = m_window->geometry();
        const QRect settled = settledFrame(frame);
        // setGeometry() raises the size signals again; that later pass finds the frame already
        // settled and stops the cycle.
        if (settled != frame)
            m_window->setGeometry(settled);
    });
}
