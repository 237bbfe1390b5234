#pragma once
// The Downloads screen's state: loads every download with its metadata,
// groups them by title, keeps the folds, and chooses between the loading,
// failed, empty and list states. Counts itself as an open Downloads screen.
#include "app_export.h"
#include "download_groups.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class ClockTimer;
struct DownloadProgress;

class QV_APP_EXPORT DownloadsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    static constexpr qint64 kPollMs = 900;

    explicit DownloadsScreenState(QObject *parent = nullptr);
    ~DownloadsScreenState() override;

    QString state() const;
    QVariantList rows() const;
    bool active() const { return m_active; }
    void setActive(bool active);

    QCoro::Task<> refresh();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void toggleGroup(int group);
    Q_INVOKABLE void pause(const QString &id);
    Q_INVOKABLE void resume(const QString &id);

    const QList<DownloadGroup> &groups() const { return m_groups; }
    int rebuilds() const { return m_rebuilds; }
    bool isExpanded(const DownloadGroup &group) const;

    static QString statusText(DownloadStatus status);

Q_SIGNALS:
    void changed();
    void activeChanged();

private:
    void seedFolds(const QList<DownloadGroup> &groups);
    void rebuildRows();
    void onProgress(const DownloadProgress &event);
    void command(const QString &id, bool resume);

    QList<DownloadRecord> m_tasks;
    QHash<QString, DownloadMeta> m_meta;
    QList<DownloadGroup> m_groups;
    QList<DownloadRow> m_rows;
    QHash<qint64, bool> m_folds;
    bool m_loading = true;
    bool m_failed = false;
    bool m_active = true;
    int m_rebuilds = 0;
    ClockTimer *m_poll = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
