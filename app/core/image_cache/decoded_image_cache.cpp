/*
 * Keeps decoded images in a QCache whose costs are their sizes in bytes, under one mutex.
 * m_loading counts the running loads of a key and m_dropped marks keys removed meanwhile:
 * beginLoad clears the mark, remove sets it, and finishLoad consults it before inserting.
 */
#include "decoded_image_cache.h"

namespace qv {

DecodedImageCache::DecodedImageCache(qint64 budgetBytes) : m_images(qsizetype(qMax<qint64>(0, budgetBytes))) {}

void DecodedImageCache::setBudget(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_images.setMaxCost(qsizetype(qMax<qint64>(0, bytes)));
}

qint64 DecodedImageCache::budget() const
{
    QMutexLocker lock(&m_mutex);
    return m_images.maxCost();
}

qint64 DecodedImageCache::usedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_images.totalCost();
}

int DecodedImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_images.count());
}

std::optional<QImage> DecodedImageCache::find(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // The pointer is good only while the lock is held, so the caller gets a QImage that shares the
    // pixels.
    if (const QImage *image = m_images.object(key)) // also marks it recently used
        return *image;
    return std::nullopt;
}

void DecodedImageCache::insert(const QString &key, const QImage &image)
{
    if (image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    m_images.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
}

void DecodedImageCache::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_images.remove(key);
    if (m_loading.contains(key))
        m_dropped.insert(key);
}

void DecodedImageCache::beginLoad(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    ++m_loading[key];
    m_dropped.remove(key);
}

void DecodedImageCache::finishLoad(const QString &key, const QImage &image)
{
    {
        QMutexLocker lock(&m_mutex);
        const auto loading = m_loading.find(key);
        if (loading != m_loading.end() && --loading.value() <= 0)
            m_loading.erase(loading);
        // While another load of the key runs, the mark is only read; the last load takes it away.
        // After two beginLoads and a remove, neither finishLoad keeps a copy.
        const bool dropped = m_loading.contains(key) ? m_dropped.contains(key) : m_dropped.remove(key);
        if (dropped)
            return;
    }
    // The mutex is not recursive and insert locks it again, so the block above has to end first.
    insert(key, image);
}

void DecodedImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_images.clear();
}

} // namespace qv
