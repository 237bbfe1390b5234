#pragma once
// Decoded images kept in memory, least recently used out first, within a
// budget of bytes. Safe to use from any thread.
#include "app_export.h"

#include <QtCore/QCache>
#include <QtCore/QMutex>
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
    // Drops one image (a view no longer paints it); nothing when not kept.
    void remove(const QString &key);
    void clear();

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_images;
};

} // namespace qv
