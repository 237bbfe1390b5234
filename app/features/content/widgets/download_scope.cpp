/*
 * Holds the four values of a title and lets items below look them up. Each setter ignores an equal
 * value, so changed is emitted only for a real change and bindings that write back do not loop.
 */
#include "download_scope.h"

#include <QtQuick/QQuickItem>

namespace qv {

DownloadScope::DownloadScope(QObject *parent) : QObject(parent) {}

void DownloadScope::setContentId(qint64 id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT changed();
}

void DownloadScope::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void DownloadScope::setPosterUrl(const QString &url)
{
    if (m_posterUrl == url)
        return;
    m_posterUrl = url;
    Q_EMIT changed();
}

void DownloadScope::setIsSeries(bool series)
{
    if (m_isSeries == series)
        return;
    m_isSeries = series;
    Q_EMIT changed();
}

DownloadScope *DownloadScope::of(QQuickItem *item)
{
    // Walks outward and stops at the first scope, so an inner one hides an outer one.
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        for (QObject *child : at->children())
            if (auto *scope = qobject_cast<DownloadScope *>(child))
                return scope;
    }
    return nullptr;
}

} // namespace qv
