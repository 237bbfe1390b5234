/*
 * Stores the cache's entries in one SQLite table through statements that are prepared on first use
 * and kept until close. Each query asks prepare for its slot's statement, binds, steps and resets
 * it. Recency is tracked twice: used_at holds the caller's clock time for age queries, while
 * use_order takes a number from m_nextUse that rises with each put and touch. With no open
 * database prepare returns null, and the queries then answer as if the table were empty.
 */
#include "image_cache_index.h"

#include "log.h"

#include <sqlite3.h>

namespace qv {

namespace {

// These index m_statements, which has room for exactly these eight. A slot keeps the first SQL
// prepared in it, so a new query needs a slot of its own and a larger array.
enum ImageIndexSlot { Find, Put, Touch, Remove, Count, Lru, Before, MaxUse };

void indexBindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
    // function returns, before the statement is stepped.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString indexColumnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // The byte count is asked after the text, so it refers to the UTF-8 form just fetched. An SQL
    // NULL gives a null string.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

} // namespace

ImageCacheIndex::~ImageCacheIndex()
{
    close();
}

// May be called again on an open index, which is closed first. m_db is set only once the schema is
// in place, so a failure at either step leaves the index closed.
bool ImageCacheIndex::open(const QString &path)
{
    close();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails. It carries the error message, so
        // it is read first and closed afterwards.
        log(u"images", QStringLiteral("index not opened: ") + QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return false;
    }
    const char *schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS images("
        " key TEXT PRIMARY KEY NOT NULL,"
        " url TEXT NOT NULL,"
        " file TEXT NOT NULL,"
        " bytes INTEGER NOT NULL,"
        " used_at INTEGER NOT NULL,"
        " use_order INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS images_by_use ON images(use_order);"
        "CREATE INDEX IF NOT EXISTS images_by_time ON images(used_at);";
    char *error = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
        log(u"images", QStringLiteral("index not usable: ") + QString::fromUtf8(error ? error : "unknown error"));
        // The message was allocated by SQLite and has to go back through sqlite3_free, which
        // accepts null.
        sqlite3_free(error);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_nextUse = 1;
    // Numbering goes on after the highest stored value, so uses from an earlier run stay older
    // than new ones: a maximum of 41 gives 42, and an empty table gives 1. prepare needs m_db, so
    // it has to be set before this.
    if (sqlite3_stmt *statement = prepare(MaxUse, "SELECT COALESCE(MAX(use_order), 0) FROM images")) {
        if (sqlite3_step(statement) == SQLITE_ROW)
            m_nextUse = sqlite3_column_int64(statement, 0) + 1;
        sqlite3_reset(statement);
    }
    return true;
}

void ImageCacheIndex::close()
{
    // Statements go before the connection, because sqlite3_close refuses to close while any are
    // left. The pointers are cleared so that a later open prepares them anew.
    for (auto &statement : m_statements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

// The SQL is compiled only on a slot's first use; later calls return the same statement, reset and
// without its old bindings. The caller must not finalize it, since close does.
sqlite3_stmt *ImageCacheIndex::prepare(int slot, const char *sql)
{
    if (!m_db)
        return nullptr;
    sqlite3_stmt *&statement = m_statements[slot];
    if (!statement && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        log(u"images", QStringLiteral("index query failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        statement = nullptr;
        return nullptr;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

// Reads columns by position, so the SELECTs passed here must list key, url, file, bytes and
// used_at in that order. An error while stepping ends the list like the last row does.
QList<ImageCacheIndex::Entry> ImageCacheIndex::readEntries(sqlite3_stmt *statement)
{
    QList<Entry> entries;
    if (!statement)
        return entries;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        entries.append({indexColumnText(statement, 0), indexColumnText(statement, 1), indexColumnText(statement, 2),
                        sqlite3_column_int64(statement, 3), sqlite3_column_int64(statement, 4)});
    }
    // Without the reset, a statement that is not stepped to its end would keep its read
    // transaction open.
    sqlite3_reset(statement);
    return entries;
}

std::optional<ImageCacheIndex::Entry> ImageCacheIndex::find(const QString &key)
{
    sqlite3_stmt *statement = prepare(Find, "SELECT key, url, file, bytes, used_at FROM images WHERE key = ?1");
    if (!statement)
        return std::nullopt;
    indexBindText(statement, 1, key);
    const QList<Entry> entries = readEntries(statement);
    if (entries.isEmpty())
        return std::nullopt;
    return entries.first();
}

void ImageCacheIndex::put(const Entry &entry)
{
    sqlite3_stmt *statement = prepare(Put,
        "INSERT OR REPLACE INTO images(key, url, file, bytes, used_at, use_order) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!statement)
        return;
    indexBindText(statement, 1, entry.key);
    indexBindText(statement, 2, entry.url);
    indexBindText(statement, 3, entry.file);
    sqlite3_bind_int64(statement, 4, entry.bytes);
    sqlite3_bind_int64(statement, 5, entry.usedAtMs);
    // A counter orders the uses even when two fall in the same millisecond or the clock is set
    // back.
    sqlite3_bind_int64(statement, 6, m_nextUse++);
    if (sqlite3_step(statement) != SQLITE_DONE)
        log(u"images", QStringLiteral("index write failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_reset(statement);
}

void ImageCacheIndex::touch(const QString &key, qint64 usedAtMs)
{
    // An unknown key updates no row but still uses up a number; gaps do no harm, as only the order
    // counts.
    sqlite3_stmt *statement = prepare(Touch, "UPDATE images SET used_at = ?2, use_order = ?3 WHERE key = ?1");
    if (!statement)
        return;
    indexBindText(statement, 1, key);
    sqlite3_bind_int64(statement, 2, usedAtMs);
    sqlite3_bind_int64(statement, 3, m_nextUse++);
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

void ImageCacheIndex::remove(const QString &key)
{
    sqlite3_stmt *statement = prepare(Remove, "DELETE FROM images WHERE key = ?1");
    if (!statement)
        return;
    indexBindText(statement, 1, key);
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

int ImageCacheIndex::count()
{
    sqlite3_stmt *statement = prepare(Count, "SELECT COUNT(*) FROM images");
    if (!statement)
        return 0;
    const int result = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_reset(statement);
    return result;
}

QList<ImageCacheIndex::Entry> ImageCacheIndex::leastRecentlyUsed(int limit)
{
    sqlite3_stmt *statement =
        prepare(Lru, "SELECT key, url, file, bytes, used_at FROM images ORDER BY use_order ASC LIMIT ?1");
    if (!statement)
        return {};
    // SQLite takes a negative limit as no limit, which would return the whole table.
    sqlite3_bind_int(statement, 1, limit);
    return readEntries(statement);
}

// The comparison is strict: an entry used exactly at ms is not returned. The rows come in no
// promised order.
QList<ImageCacheIndex::Entry> ImageCacheIndex::usedBefore(qint64 ms)
{
    sqlite3_stmt *statement =
        prepare(Before, "SELECT key, url, file, bytes, used_at FROM images WHERE used_at < ?1");
    if (!statement)
        return {};
    sqlite3_bind_int64(statement, 1, ms);
    return readEntries(statement);
}

} // namespace qv
