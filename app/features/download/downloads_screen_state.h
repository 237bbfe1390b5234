#pragma once
// The Downloads screen's state: loads every download with its metadata,
// groups them by title, keeps the folds and the selection, follows the live
// progress of transfers (measured bytes, speed), and runs the row actions.
// Its rows are a list model whose values change in place; rows come and go
// only with refresh results and fold changes, so the list keeps its place.
#include "app_export.h"
#include "download_groups.h"
#include "download_manager.h"
#include "finished_local_copy.h"
#include "value_rows_model.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT DownloadsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // The list's rows: "header" (key "group:<content id>"), "child" and
    // "flat" (key: the task id).
    Q_PROPERTY(ValueRowsModel *rows READ rowsModel CONSTANT)
    // Shown: the screen is visible in its tab or page. Polls and counts as an
    // open Downloads screen only while shown.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectionChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // The item playing and menus open over (the screen's root item).
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)

public:
    static constexpr qint64 kPollMs = 900;

    explicit DownloadsScreenState(QObject *parent = nullptr);
    ~DownloadsScreenState() override;

    QString state() const;
    ValueRowsModel *rowsModel() const { return m_model; }
    bool active() const { return m_active; }
    void setActive(bool active);
    bool selecting() const { return !m_selection.isEmpty(); }
    int selectedCount() const { return int(m_selection.size()); }
    QString title() const;
    bool refreshing() const { return m_refreshing; }
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    QCoro::Task<> refresh();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void retryLoad();
    // Pull to refresh (drag, F5, Ctrl+R): shows the indicator until it answers.
    Q_INVOKABLE void pullRefresh();
    Q_INVOKABLE void toggleFold(const QString &groupKey);
    Q_INVOKABLE void toggleTask(const QString &id);
    Q_INVOKABLE void toggleGroupSelection(const QString &groupKey);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void showMenu(QQuickItem *button);
    // The menu's entries: "select", "selectAll", "clearDone".
    Q_INVOKABLE void menuChoice(const QString &value);
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void pauseResume(const QString &id);
    Q_INVOKABLE void cancel(const QString &id);
    Q_INVOKABLE void play(const QString &id);
    Q_INVOKABLE void reveal(const QString &id);

    // The steps, awaitable for tests.
    QCoro::Task<> pauseResumeTask(QString id);
    QCoro::Task<> cancelTask(QString id);
    QCoro::Task<> deleteSelectedTask();
    QCoro::Task<> clearFinishedTask();
    QCoro::Task<> playTask(QString id);
    // What Play opens for a row: its file and, for an episode, the run of
    // finished episodes it steps through; nothing without a file path.
    std::optional<LocalCopy> playCopy(const QString &id) const;
    void measure();
    void sampleBytes(const QString &id, qint64 bytes);

    const QList<DownloadGroup> &groups() const { return m_groups; }
    const QList<DownloadRecord> &tasks() const { return m_tasks; }
    const QSet<QString> &selection() const { return m_selection; }
    int rebuilds() const { return m_rebuilds; }
    bool isExpanded(const DownloadGroup &group) const;
    DownloadStatus statusOf(const DownloadRecord &task) const;
    int progressOf(const DownloadRecord &task) const;
    std::optional<int> groupProgress(const DownloadGroup &group) const;
    std::optional<double> speedOf(const QString &id) const;
    std::optional<qint64> measuredOf(const QString &id) const;
    bool polling() const;

    static QString groupKey(const DownloadGroup &group);

    // The row texts.
    static QString statusLabel(DownloadStatus status, int percent);
    static std::optional<QString> sizeLabel(DownloadStatus status, std::optional<qint64> expected,
                                            std::optional<qint64> measured, int percent);
    static std::optional<QString> speedLabel(DownloadStatus status, std::optional<double> speed);
    static std::optional<QString> etaLabel(DownloadStatus status, std::optional<qint64> expected,
                                           std::optional<qint64> measured, int percent,
                                           std::optional<double> speed);
    static QString groupLine(const DownloadGroup &group, std::optional<int> percent);

Q_SIGNALS:
    void changed();
    void activeChanged();
    void selectionChanged();
    void refreshingChanged();
    void viewChanged();

private:
    void startPolling();
    void onTick();
    void countShown(bool shown);
    void onProgress(const DownloadProgress &event);
    void seedFolds(const QList<DownloadGroup> &groups);
    // Takes the new tasks when they keep every row and group where it is,
    // changing only the rows (and their headers) whose task or details
    // changed; false, taking nothing, when any row would move.
    bool updateInPlace(const QList<DownloadRecord> &tasks, const QHash<QString, DownloadMeta> &merged,
                       const QList<DownloadGroup> &groups);
    void rebuildRows();
    void updateRows();
    // The values of one task's row and of its group's header, in place.
    void updateTask(const QString &id);
    void setTaskProgress(const QString &id, int progress);
    QList<ValueRowsModel::Entry> buildEntries() const;
    ValueRowsModel::Entry entryOf(const DownloadRow &row) const;
    QVariantMap taskValues(const DownloadRecord &task, const DownloadGroup &group, bool inGroup) const;
    QVariantMap headerValues(const DownloadGroup &group) const;
    const DownloadRecord *taskById(const QString &id) const;
    const DownloadGroup *groupByKey(const QString &key) const;
    void setSelection(QSet<QString> selection);
    QCoro::Task<> menuTask(QQuickItem *button);

    ValueRowsModel *m_model = nullptr;
    QList<DownloadRecord> m_tasks;
    QHash<QString, DownloadMeta> m_meta;
    QList<DownloadGroup> m_groups;
    // The rows as last laid out (rebuilt with the groups and folds), the row
    // of each key and the group of each task.
    QList<DownloadRow> m_flat;
    QHash<QString, int> m_rowOf;
    QHash<QString, int> m_groupOf;
    QHash<qint64, bool> m_folds;
    QHash<QString, std::pair<qint64, qint64>> m_samples; // id -> (time ms, bytes)
    QHash<QString, double> m_speeds;
    QHash<QString, qint64> m_measured;
    QHash<QString, DownloadProgress> m_live;
    QSet<QString> m_selection;
    bool m_loading = true;
    bool m_failed = false;
    bool m_active = true;
    bool m_counted = false;
    bool m_refreshing = false;
    bool m_menuOpen = false;
    bool m_reloadQueued = false;
    int m_rebuilds = 0;
    ClockTimer *m_poll = nullptr;
    QQuickItem *m_view = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
