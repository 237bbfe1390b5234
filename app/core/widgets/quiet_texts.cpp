/*
 * Walks an item tree depth first and clears the viewport flag on each text that is empty at that
 * moment; a null root does nothing.
 */
#include "quiet_texts.h"

#include <QtQuick/QQuickItem>

namespace qv {

void QuietTexts::settle(QQuickItem *root)
{
    if (!root)
        return;
    if (root->flags().testFlag(QQuickItem::ItemObservesViewport) && root->inherits("QQuickText")
        && root->property("text").toString().isEmpty())
        root->setFlag(QQuickItem::ItemObservesViewport, false);
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        settle(child);
}

} // namespace qv
