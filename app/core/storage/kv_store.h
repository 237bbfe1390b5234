#pragma once
// A small text key-value store in one SQLite file, for data too large for the
// preferences file (its keys may be any text, whole URLs included). Used on
// the UI thread only; every call is a short synchronous statement.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct sqlite3;

namespace qv {

class QV_APP_EXPORT KvStore {
public:
    KvStore() = default;
    ~KvStore();
    KvStore(const KvStore &) = delete;
    KvStore &operator=(const KvStore &) = delete;

    // Opens (creating when missing) the store at path; false with lastError() set on failure.
    bool open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    QString lastError() const { return m_error; }

    std::optional<QString> get(const QString &key);
    bool put(const QString &key, const QString &value);
    bool remove(const QString &key);
    QStringList keysWithPrefix(const QString &prefix);
    bool removeWithPrefix(const QString &prefix);
    // Runs fn inside one transaction (committed when fn answers true).
    template <typename Fn>
    bool transaction(Fn &&fn)
    {
        if (!exec("BEGIN"))
            return false;
        if (!fn()) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }

private:
    bool exec(const char *sql);
    bool fail();

    sqlite3 *m_db = nullptr;
    QString m_error;
};

} // namespace qv
