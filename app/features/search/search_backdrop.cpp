#include "search_backdrop.h"

#include "blurred_images.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtGui/QPainter>

namespace qv {

SearchBackdrop::SearchBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setOpaquePainting(true);
}

void SearchBackdrop::setRadius(double radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
}

void SearchBackdrop::capture(QQuickItem *source, const QSize &size)
{
    if (!source || !source->window() || size.isEmpty())
        return;
    m_grab = source->grabToImage(size);
    if (!m_grab)
        return;
    const QSharedPointer<QQuickItemGrabResult> grab = m_grab;
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [this, grab] {
        if (grab == m_grab) {
            m_grab.reset();
            setCapture(grab->image());
        }
    });
}

void SearchBackdrop::setCapture(const QImage &capture)
{
    const int generation = ++m_generation;
    if (capture.isNull())
        return;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const bool was = ready();
        m_picture = watcher->result();
        update();
        if (was != ready())
            emit readyChanged();
    });
    watcher->setFuture(QtConcurrent::run(&BlurredImages::blurred, capture, m_radius));
}

void SearchBackdrop::paint(QPainter *painter)
{
    if (m_picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_picture);
}

} // namespace qv
