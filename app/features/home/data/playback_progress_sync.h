#pragma once
// PlaybackProgressSync: mirrors ContinueWatching to the service's
// watch-progress resource while a user is signed in. Changes are queued per
// title (only the newest unsent change of a title is sent, at the place of
// the first) and sent one request at a time; the service's list is merged
// into the store at sign-in and on refresh().
//
// A removal stays owed until the service confirms it: a failed DELETE is kept
// (in the preferences, per account) and retried with back-off, and the
// removed title is not merged back from the service meanwhile.
#include "app_export.h"
#include "continue_watching.h"
#include "shared_result.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT PlaybackProgressSync : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kRemovalsKey = "qv:continue:removals:v1";
    static constexpr qint64 kFirstRetryMs = 5000;
    static constexpr qint64 kMaxRetryMs = 300000;

    static PlaybackProgressSync &instance();
    static void resetInstance();
    ~PlaybackProgressSync() override;

    // Once per process: installs the store's hooks, follows AuthService and
    // applies the current sign-in state at once.
    void start();
    // Pulls the service's list and merges it; callers during a refresh share it.
    QCoro::Task<> refresh();

    // A progress item of the service as a store entry, or nothing when the
    // item does not meet the rules.
    static std::optional<ContinueEntry> entryFromPool(const QJsonValue &item);
    // The item written for an entry; absent values are JSON null.
    static QJsonObject poolWrite(const ContinueEntry &entry);

    std::optional<QString> userId() const { return m_userId; }
    quint64 generation() const { return m_generation; }
    // Titles whose removal the service has not confirmed yet.
    QList<qint64> owedRemovals() const;
    // When the next retry of owed removals is due (monotonic ms), if any.
    std::optional<qint64> retryDueAt() const;

private:
    struct Job {
        bool remove = false;
        ContinueEntry entry;
    };

    PlaybackProgressSync() = default;
    void report(const ContinueEntry &entry);
    void removeTitle(qint64 contentId);
    void reset();
    void authChanged();
    void enqueue(qint64 contentId, Job job);
    QCoro::Task<> drain();
    QCoro::Task<> runJob(qint64 contentId, Job job);
    QCoro::Task<> load(quint64 generation, SharedResult<bool> done);
    void loadOwed();
    void saveOwed();
    void scheduleRetry();
    void retryOwed();

    std::optional<QString> m_userId;
    quint64 m_generation = 0;
    bool m_started = false;
    std::optional<SharedResult<bool>> m_refresh;
    QList<qint64> m_order;
    QHash<qint64, Job> m_jobs;
    bool m_draining = false;
    QSet<qint64> m_owed;
    int m_retryAttempt = 0;
    ClockTimer *m_retryTimer = nullptr;
    qint64 m_retryDueAt = 0;
};

} // namespace qv
