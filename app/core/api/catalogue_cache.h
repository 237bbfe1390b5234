#pragma once
// CatalogueCache: the last answers of the service's catalogue reads (home
// feed, listings, title pages, public lists, reviews), kept on disk so that a
// screen shows the last known answer at once while the API client asks again
// in the background. Bounded by entry size, entry count, total size and age,
// tied to the app's build and emptied at sign-out.
//
// The entries and their index live in a SQLite key-value file of their own
// ("catalogue.sqlite" in the support folder), under the keys
// "qv:catalogue:v1:index" and "qv:catalogue:v1:e:" + the full request URL, so
// that any URL is a key and the preferences file never holds megabytes.
#include "app_export.h"
#include "kv_store.h"
#include "shared_result.h"

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qv {

struct CatalogueHit {
    QString text;
};

class QV_APP_EXPORT CatalogueCache : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kIndexKey = "qv:catalogue:v1:index";
    static constexpr const char *kEntryPrefix = "qv:catalogue:v1:e:";
    static constexpr const char *kFamilyPrefix = "qv:catalogue:v1:";
    static constexpr const char *kBuildTag = "1.9.9+2555";
    static constexpr qsizetype kMaxEntryChars = 524288;
    static constexpr int kMaxEntries = 64;
    static constexpr qint64 kMaxTotalChars = 2097152;
    static constexpr qint64 kTimeToLiveMs = 86400000;

    static CatalogueCache &instance();
    static void resetInstance();

    // The file that holds the entries: "catalogue.sqlite" in the support folder.
    static std::optional<QString> storePath();

    static bool isCataloguePath(const QString &path);

    // The first call loads; every call answers the same load.
    QCoro::Task<> load();
    // Starts the load without waiting for it.
    void startLoad();
    bool isLoaded() const { return m_loaded; }

    std::optional<CatalogueHit> peek(const QString &url);
    // Stores an answer (an object or a list); true only when a stored text
    // existed for the URL and differs from the new one. `text`, when given, is
    // the answer as the service wrote it: it is stored (without its spacing)
    // so that a later read sees the members in the service's order.
    QCoro::Task<bool> put(QString url, QJsonValue value, QByteArray text = {});
    // From now on, serve no entry stored at or before this moment.
    void suppressHeld();
    // The account the held entries were stored for (nothing: signed out).
    // Another account drops them all; the same one keeps them. The account
    // is kept with the index, so that a launch that restores the same
    // account goes on serving them.
    void setAccount(const std::optional<QString> &account);
    std::optional<QString> account() const { return m_account; }
    // Deletes every entry and the index.
    QCoro::Task<> clear();

    // The URLs of the index, in its order (tests, benchmarks).
    QStringList indexedUrls() const { return m_order; }

Q_SIGNALS:
    // An answer was written for url.
    void stored(const QString &url);

private:
    struct Row {
        qint64 at = 0;
        qint64 n = 0;
    };

    CatalogueCache() = default;
    void loadNow();
    KvStore *openStore();
    void saveIndex();
    void evict(const QString &justWritten);
    void removeRow(const QString &url);
    void dropEntries(KvStore *store);

    std::unique_ptr<KvStore> m_store;
    QStringList m_order;
    QHash<QString, Row> m_rows;
    std::optional<SharedResult<bool>> m_pendingLoad;
    bool m_loaded = false;
    int m_generation = 0;
    qint64 m_suppressedAt = 0;
    std::optional<QString> m_account;
};

} // namespace qv
