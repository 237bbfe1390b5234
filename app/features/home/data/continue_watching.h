#pragma once
// ContinueWatching: the signed-in user's watch progress on this device, one
// entry per partly watched title, newest first, kept in the preferences store
// under "qv:continue:v1" so that resume positions survive a restart and work
// offline. PlaybackProgressSync mirrors it to the service through the hooks.
#include "app_export.h"
#include "app_storage.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace qv {

struct QV_APP_EXPORT EpisodeMark {
    qint64 position = 0;
    qint64 duration = 0;
    std::optional<QString> fileKey;

    bool operator==(const EpisodeMark &) const = default;
};

// Episode marks by episode key, in insertion order.
class QV_APP_EXPORT EpisodeMarks {
public:
    const EpisodeMark *find(const QString &key) const;
    // Replaces the mark of an existing key in its place, else appends.
    void set(const QString &key, const EpisodeMark &mark);
    void remove(const QString &key);
    // Keeps only the last n marks.
    void keepLast(qsizetype n);
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<std::pair<QString, EpisodeMark>> &items() const { return m_items; }

    bool operator==(const EpisodeMarks &) const = default;

private:
    QList<std::pair<QString, EpisodeMark>> m_items;
};

struct QV_APP_EXPORT ContinueEntry {
    qint64 contentId = 0;
    QString title;
    std::optional<QString> poster;
    std::optional<QString> backdrop;
    std::optional<QString> episodeLabel;
    std::optional<QString> seasonKey;
    std::optional<qint64> episodeIndex;
    std::optional<QString> fileKey;
    EpisodeMarks episodes;
    qint64 position = 0;
    qint64 duration = 0;
    qint64 updatedAt = 0;

    // "<index>@<season key>", or nothing when either part is absent.
    static std::optional<QString> episodeKeyOf(const std::optional<QString> &seasonKey,
                                               const std::optional<qint64> &episodeIndex);
    std::optional<QString> episodeKey() const { return episodeKeyOf(seasonKey, episodeIndex); }
    bool isEpisode(const std::optional<QString> &season, const std::optional<qint64> &index) const
    {
        return seasonKey == season && episodeIndex == index;
    }

    double progress() const;
    std::optional<double> episodeProgress(const std::optional<QString> &season,
                                          const std::optional<qint64> &index) const;
    QString remainingLabel() const;

    // The stored form of one entry.
    QJsonObject toStored() const;
    // Throws JsonTypeError for a value of the wrong kind.
    static ContinueEntry fromStored(const QJsonObject &object);

    bool operator==(const ContinueEntry &) const = default;
};

// Less than 10 % or less than 90 seconds left.
QV_APP_EXPORT bool isFinished(qint64 position, qint64 duration);

class QV_APP_EXPORT ContinueWatching : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKey = "qv:continue:v1";
    static constexpr int kMaxEntries = 20;
    static constexpr int kMaxMarks = 200;

    static ContinueWatching &instance();
    static void resetInstance();

    const QList<ContinueEntry> &entries() const { return m_entries; }
    bool isUsable() const { return m_usable; }
    bool isDirty() const { return m_dirty; }

    QCoro::Task<> load();
    QCoro::Task<> record(qint64 contentId, QString title, std::optional<QString> poster, qint64 position,
                         qint64 duration, std::optional<QString> episodeLabel = std::nullopt,
                         std::optional<QString> seasonKey = std::nullopt,
                         std::optional<qint64> episodeIndex = std::nullopt,
                         std::optional<QString> fileKey = std::nullopt, bool sync = true, bool deliberate = false);
    QCoro::Task<> mergeRemote(QList<ContinueEntry> remote);
    QCoro::Task<> remove(qint64 contentId);
    QCoro::Task<> clearLocal();
    QCoro::Task<> flushIfDirty();

    std::optional<ContinueEntry> entryFor(qint64 contentId) const;
    qint64 positionFor(qint64 contentId, const std::optional<QString> &seasonKey = std::nullopt,
                       const std::optional<qint64> &episodeIndex = std::nullopt,
                       const std::optional<QString> &fileKey = std::nullopt) const;
    std::optional<EpisodeMark> markFor(qint64 contentId, const std::optional<QString> &seasonKey = std::nullopt,
                                       const std::optional<qint64> &episodeIndex = std::nullopt) const;

    using ReportHook = std::function<void(const ContinueEntry &)>;
    using RemoveHook = std::function<void(qint64)>;
    using ClearHook = std::function<void()>;
    void setHooks(ReportHook report, RemoveHook remove, ClearHook clear);

Q_SIGNALS:
    void changed();

private:
    ContinueWatching() = default;
    std::optional<Prefs> &store();
    void save();
    qint64 stamp() const;
    static QList<ContinueEntry> usable(QList<ContinueEntry> entries);

    QList<ContinueEntry> m_entries;
    bool m_loadStarted = false;
    bool m_usable = true;
    bool m_dirty = false;
    bool m_storeOpened = false;
    std::optional<Prefs> m_store;
    ReportHook m_report;
    RemoveHook m_remove;
    ClearHook m_clear;
};

} // namespace qv
