#pragma once
// The index of the image disk cache: one SQLite table that maps a cache key
// to its file, and records when and in which order entries were last used.
// Used from one thread at a time (the UI thread).
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

class QV_APP_EXPORT ImageCacheIndex {
public:
    struct Entry {
        QString key;
        QString url;
        QString file;      // file name inside the cache folder
        qint64 bytes = 0;
        qint64 usedAtMs = 0; // wall-clock time of the last use
    };

    ImageCacheIndex() = default;
    ~ImageCacheIndex();
    ImageCacheIndex(const ImageCacheIndex &) = delete;
    ImageCacheIndex &operator=(const ImageCacheIndex &) = delete;

    // Opens (creating when needed) the database at path; ":memory:" works too.
    // On failure the index is empty and every call is a no-op.
    bool open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    std::optional<Entry> find(const QString &key);
    // Inserts or replaces the entry; it becomes the most recently used.
    void put(const Entry &entry);
    // Marks the entry used at usedAtMs; it becomes the most recently used.
    void touch(const QString &key, qint64 usedAtMs);
    void remove(const QString &key);
    int count();
    // Up to `limit` entries, least recently used first.
    QList<Entry> leastRecentlyUsed(int limit);
    // Entries last used before the given time.
    QList<Entry> usedBefore(qint64 ms);

private:
    sqlite3_stmt *prepare(int slot, const char *sql);
    QList<Entry> readEntries(sqlite3_stmt *statement);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statements[8] = {};
    qint64 m_nextUse = 1;
};

} // namespace qv
