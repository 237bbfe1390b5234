/*
 * Keeps the recent searches in memory and mirrors them to the preferences store. Each change to
 * the list goes through setItems(), which signals it; record() and remove() first make sure the
 * stored list is loaded, build a new list, and write it back only if it differs. The methods are
 * coroutines but do their work in place, without waiting for anything outside.
 */
#include "search_history.h"

#include "app_storage.h"

#include <memory>

namespace qv {

namespace {

std::unique_ptr<SearchHistory> &searchHistorySlot()
{
    static std::unique_ptr<SearchHistory> slot;
    return slot;
}

} // namespace

SearchHistory &SearchHistory::instance()
{
    auto &slot = searchHistorySlot();
    if (!slot)
        slot.reset(new SearchHistory());
    return *slot;
}

void SearchHistory::resetInstance()
{
    searchHistorySlot().reset();
}

// The first spelling of a term wins and the order is kept, so [" Dune ", "dune", "", "Alien"]
// becomes ["Dune", "Alien"].
QStringList SearchHistory::tidy(const QStringList &stored)
{
    QStringList kept;
    QStringList seen;
    for (const QString &entry : stored) {
        const QString term = entry.trimmed();
        if (term.isEmpty())
            continue;
        const QString lower = term.toLower();
        if (seen.contains(lower))
            continue;
        seen.append(lower);
        kept.append(term);
        if (kept.size() == kMaxItems)
            break;
    }
    return kept;
}

void SearchHistory::read()
{
    try {
        const std::optional<Prefs> prefs = AppStorage::prefs();
        if (!prefs)
            return;
        const QStringList stored = prefs->value(kKey).toStringList();
        if (stored.isEmpty())
            return;
        const QStringList tidied = tidy(stored);
        if (tidied.isEmpty())
            return;
        setItems(tidied);
    } catch (...) {
        // The items stay as they were.
    }
}

void SearchHistory::save() const
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return;
    prefs->setValue(kKey, m_items);
    prefs->sync();
}

void SearchHistory::setItems(const QStringList &items)
{
    m_items = items;
    Q_EMIT changed();
}

QCoro::Task<> SearchHistory::load()
{
    if (m_loaded)
        co_return;
    // Set before the read, so a read that fails or finds nothing is not tried again and cannot
    // later replace newer items.
    m_loaded = true;
    read();
}

QCoro::Task<> SearchHistory::record(QString text)
{
    const QString term = text.trimmed();
    if (term.isEmpty())
        co_return;
    // Loading first keeps the stored terms: otherwise the first save would overwrite them with
    // this one alone.
    auto loading = load();
    co_await loading;
    const QString lower = term.toLower();
    // The new term leads and its older spelling goes: recording "dune" over ["Alien", "Dune"]
    // gives ["dune", "Alien"].
    QStringList next{term};
    for (const QString &item : std::as_const(m_items))
        if (item.toLower() != lower)
            next.append(item);
    // With ten other terms already held, the oldest one falls off the end.
    next = next.mid(0, kMaxItems);
    if (next == m_items)
        co_return;
    setItems(next);
    save();
}

QCoro::Task<> SearchHistory::remove(QString text)
{
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        co_return;
    auto loading = load();
    co_await loading;
    QStringList next;
    for (const QString &item : std::as_const(m_items))
        if (item.toLower() != key)
            next.append(item);
    // The term was not in the list, so there is nothing to signal or write.
    if (next == m_items)
        co_return;
    setItems(next);
    save();
}

QCoro::Task<> SearchHistory::clear()
{
    // A clear before any load keeps the stored list from ever being read.
    m_loaded = true;
    if (!m_items.isEmpty())
        setItems({});
    std::optional<Prefs> prefs = AppStorage::prefs();
    // The key is removed even when no items are in memory, since the stored list may not have been
    // loaded yet.
    if (prefs) {
        prefs->remove(kKey);
        prefs->sync();
    }
    co_return;
}

} // namespace qv
