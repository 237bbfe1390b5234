#include "search_backdrop.h"

#include "blurred_images.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtCore/QPointer>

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
    QSharedPointer<QQuickItemGrabResult> grab = source->grabToImage(size);
    if (!grab)
        return;
    m_grab = grab.data();
    // The window's render thread finishes a capture by posting an event to
    // its result object, with no guard against that object being freed
    // meanwhile: a result dropped early (the overlay closed at once) took
    // that post to freed memory. The result is therefore kept by an object
    // of the window's own until it has said ready, whatever becomes of this
    // item; should the window go first, its render thread is stopped by then.
    auto *keeper = new QObject(source->window());
    keeper->setObjectName(QString::fromLatin1(kCaptureKeeperName));
    QPointer<SearchBackdrop> self(this);
    connect(grab.data(), &QQuickItemGrabResult::ready, keeper, [keeper, self, grab] {
        if (self && self->m_grab == grab.data()) {
            self->m_grab = nullptr;
            self->setCapture(grab->image());
        }
        keeper->deleteLater();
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
