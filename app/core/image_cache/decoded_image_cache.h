#pragma once
// Decoded images kept in memory, least recently used out first, within a
// budget of bytes. Safe to use from any thread.
#include "app_export.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

namespace qv {

class QV_APP_EXPORT DecodedImageCache {
public:
    static constexpr qint64 kDefaultBudgetBytes = 64LL * 1024 * 1024;

    explicit DecodedImageCache(qint64 budgetBytes = kDefaultBudgetBytes);

    void setBudget(qint64 bytes);
    qint64 budget() const;
    qint64 usedBytes() const;
    int count() const;

    std::optional<QImage> find(const QString &key);
    // An image larger than the whole budget is not kept.
    void insert(const QString &key, const QImage &image);
    // Drops one image (a view no longer paints it). When that image is still
    // being loaded, the load keeps no copy either.
    void remove(const QString &key);
    void clear();

    // A load that ends in `insert`-ing its image brackets its work with these:
    // a `remove` while it runs means the view let go of the image before it
    // came, so `finishLoad` keeps nothing. A new load of the key wants it again.
    void beginLoad(const QString &key);
    void finishLoad(const QString &key, const QImage &image);

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_images;
    QHash<QString, int> m_loading;
    QSet<QString> m_dropped;
};

} // namespace qv
