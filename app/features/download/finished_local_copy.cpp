#include "finished_local_copy.h"

namespace qv {

namespace {

LocalCopyLookup &localCopyLookupSlot()
{
    static LocalCopyLookup slot;
    return slot;
}

} // namespace

void setFinishedLocalCopyLookup(LocalCopyLookup lookup)
{
    localCopyLookupSlot() = std::move(lookup);
}

QCoro::Task<std::optional<LocalCopy>> finishedLocalCopy(qint64 contentId, std::optional<qint64> episodeIndex,
                                                        std::optional<QString> episodeLabel,
                                                        std::optional<QString> seasonKey)
{
    LocalCopyLookup lookup = localCopyLookupSlot();
    if (!lookup)
        co_return std::nullopt;
    try {
        auto find = lookup(contentId, episodeIndex, episodeLabel, seasonKey);
        std::optional<LocalCopy> found = co_await find;
        co_return found;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace qv
