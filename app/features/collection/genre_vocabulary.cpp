/*
 * Fetches the genre titles through one slot shared by the whole process, which holds either the
 * kept list or the request under way. load() answers from the kept list, joins a running request
 * or starts one, and genreVocabularyFetch() resolves that request for its waiters.
 */
#include "genre_vocabulary.h"

#include "home_calls.h"
#include "shared_result.h"

namespace qv {

namespace {

struct GenreVocabularySlot {
    std::optional<QStringList> kept;
    std::optional<SharedResult<QStringList>> inFlight;
    // Raised by reset(): a fetch begun at 0 that ends when this is 1 leaves the slot alone, yet
    // still resolves its own waiters.
    int generation = 0;
};

GenreVocabularySlot &genreVocabularySlot()
{
    static GenreVocabularySlot slot;
    return slot;
}

QCoro::Task<> genreVocabularyFetch(SharedResult<QStringList> result, int generation)
{
    QStringList titles;
    bool ok = false;
    try {
        auto request = fetchGenres();
        const QList<ApiGenre> genres = co_await request;
        for (const ApiGenre &g : genres)
            titles.append(g.title);
        ok = true;
    } catch (...) {
        // Drops titles gathered before the error, so waiters get an empty list, not part of one.
        titles.clear();
    }
    GenreVocabularySlot &slot = genreVocabularySlot();
    if (slot.generation == generation) {
        if (ok)
            slot.kept = titles;
        slot.inFlight.reset();
    }
    result.resolve(titles);
}

} // namespace

std::optional<QStringList> GenreVocabulary::kept()
{
    return genreVocabularySlot().kept;
}

void GenreVocabulary::reset()
{
    GenreVocabularySlot &slot = genreVocabularySlot();
    ++slot.generation;
    slot.kept.reset();
    slot.inFlight.reset();
}

QCoro::Task<QStringList> GenreVocabulary::load()
{
    GenreVocabularySlot &slot = genreVocabularySlot();
    if (slot.kept) {
        const QStringList kept = *slot.kept;
        co_return kept;
    }
    if (!slot.inFlight) {
        SharedResult<QStringList> result;
        slot.inFlight = result;
        genreVocabularyFetch(result, slot.generation); // resolves the result, never throws
    }
    // Copied out of the slot, which may be emptied by the finished fetch or by reset() while this
    // caller waits.
    const SharedResult<QStringList> pending = *slot.inFlight;
    auto awaiter = pending.operator co_await();
    const QStringList titles = co_await awaiter;
    co_return titles;
}

} // namespace qv
