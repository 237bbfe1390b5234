/*
 * Flattens one continue-watching entry into ready display values; a missing or empty episode label
 * adds no separator, and an entry without pictures gets an empty image address.
 */
#include "continue_item.h"

namespace qv {

ContinueItem ContinueItem::from(const ContinueEntry &entry)
{
    ContinueItem item;
    item.titleLine = entry.title;
    if (entry.episodeLabel && !entry.episodeLabel->isEmpty())
        item.titleLine += QStringLiteral("  \u00B7  ") + *entry.episodeLabel;
    item.progress = entry.progress();
    item.remainingLabel = entry.remainingLabel();
    item.imageUrl = entry.backdrop.value_or(entry.poster.value_or(QString()));
    return item;
}

} // namespace qv
