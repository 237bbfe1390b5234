#pragma once
// The items under a root that watch where they sit in a scrolling view
// (QQuickItem::ItemObservesViewport). While any does, each scroll step walks
// every item between it and the list's content to tell it so; a page of cards
// or a chat should leave none.
#include <QtQuick/QQuickItem>

#include <QStringList>

namespace qvtest {

// Each watcher as "class:objectName", root included.
inline QStringList viewportWatchers(QQuickItem *root)
{
    QStringList found;
    if (!root)
        return found;
    if (root->flags().testFlag(QQuickItem::ItemObservesViewport))
        found.append(QString::fromLatin1(root->metaObject()->className()) + QLatin1Char(':') + root->objectName());
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        found.append(viewportWatchers(child));
    return found;
}

} // namespace qvtest
