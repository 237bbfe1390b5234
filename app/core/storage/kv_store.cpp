/*
 * Keeps text pairs in one SQLite table, kv, through a connection that open() creates and the
 * destructor closes. Each operation prepares its own statement, binds its texts as UTF-8, steps it
 * and finalizes it on return. Writing calls answer false through fail(), which stores SQLite's
 * message for lastError(); reading calls answer with nothing or an empty list and leave that
 * message as it was.
 */
#include "kv_store.h"

#include <sqlite3.h>

namespace qv {

namespace {

// Binds a text to a statement parameter (copied by SQLite).
void kvBindText(sqlite3_stmt *st, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Owns one prepared statement for the length of a call. A failed prepare leaves it null, which
// callers test before binding. It has to be gone before the connection is closed, because
// sqlite3_close refuses while statements are open.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Statement() { sqlite3_finalize(m_st); }
    sqlite3_stmt *get() const { return m_st; }
    explicit operator bool() const { return m_st != nullptr; }

private:
    sqlite3_stmt *m_st = nullptr;
};

QString kvColumnText(sqlite3_stmt *st, int column)
{
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(st, column));
}

} // namespace

KvStore::~KvStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

// Answers false so that callers can write "|| fail()". It must run before another SQLite call
// replaces the connection's message.
bool KvStore::fail()
{
    m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("store not open");
    return false;
}

bool KvStore::exec(const char *sql)
{
    if (!m_db)
        return fail();
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = QString::fromUtf8(message ? message : "sqlite error");
        // SQLite allocated the message, so it is released here; null is accepted.
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool KvStore::open(const QString &path)
{
    // An earlier store is closed first, so a failed reopening leaves the object closed and not on
    // the old file.
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // SQLite can hand out a connection even when opening fails: the message is read from it
        // first, then it is closed.
        fail();
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to 2 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")
        || !exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")) {
        const QString error = m_error;
        sqlite3_close(m_db);
        m_db = nullptr;
        m_error = error;
        return false;
    }
    return true;
}

// Nothing stands for a missing key and for a failed read alike.
std::optional<QString> KvStore::get(const QString &key)
{
    if (!m_db)
        return std::nullopt;
    Statement st(m_db, "SELECT value FROM kv WHERE key = ?1");
    if (!st)
        return std::nullopt;
    kvBindText(st.get(), 1, key);
    if (sqlite3_step(st.get()) != SQLITE_ROW)
        return std::nullopt;
    return kvColumnText(st.get(), 0);
}

bool KvStore::put(const QString &key, const QString &value)
{
    if (!m_db)
        return fail();
    // One statement inserts or overwrites, so no separate look-up is needed.
    Statement st(m_db, "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!st)
        return fail();
    kvBindText(st.get(), 1, key);
    kvBindText(st.get(), 2, value);
    return sqlite3_step(st.get()) == SQLITE_DONE || fail();
}

bool KvStore::remove(const QString &key)
{
    if (!m_db)
        return fail();
    Statement st(m_db, "DELETE FROM kv WHERE key = ?1");
    if (!st)
        return fail();
    kvBindText(st.get(), 1, key);
    // Deleting a key that is not there also ends in SQLITE_DONE and counts as success.
    return sqlite3_step(st.get()) == SQLITE_DONE || fail();
}

QStringList KvStore::keysWithPrefix(const QString &prefix)
{
    QStringList keys;
    if (!m_db)
        return keys;
    // Compared on the UTF-8 bytes, so any key text matches exactly.
    Statement st(m_db, "SELECT key FROM kv WHERE substr(CAST(key AS BLOB), 1, ?2) = CAST(?1 AS BLOB)");
    if (!st)
        return keys;
    const QByteArray utf8 = prefix.toUtf8();
    sqlite3_bind_text(st.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    // The length is in bytes, not characters: the prefix "é" binds 2. An empty prefix binds 0 and
    // matches every key.
    sqlite3_bind_int(st.get(), 2, int(utf8.size()));
    while (sqlite3_step(st.get()) == SQLITE_ROW)
        keys.append(kvColumnText(st.get(), 0));
    return keys;
}

bool KvStore::removeWithPrefix(const QString &prefix)
{
    if (!m_db)
        return fail();
    Statement st(m_db, "DELETE FROM kv WHERE substr(CAST(key AS BLOB), 1, ?2) = CAST(?1 AS BLOB)");
    if (!st)
        return fail();
    const QByteArray utf8 = prefix.toUtf8();
    sqlite3_bind_text(st.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st.get(), 2, int(utf8.size()));
    // A single statement, so either all matching keys go or none; no match is a success too.
    return sqlite3_step(st.get()) == SQLITE_DONE || fail();
}

} // namespace qv
