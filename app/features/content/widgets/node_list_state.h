#pragma once
// The folder browser of a series' download sheet: selection of files, the
// batch bar, whole-folder starts, and the batch start shared by them.
#include "app_export.h"
#include "download_file.h"
#include "premium_download_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QQuickItem;

namespace qv {

class DownloadSheetState;

// Starts `files` one after another behind one metered question; nothing
// when all started or nothing was asked, else the text to show.
QV_APP_EXPORT QCoro::Task<std::optional<QString>>
startDownloadBatch(QQuickItem *context, QList<DownloadFile> files, std::optional<qint64> contentId,
                   std::optional<QString> posterUrl, std::optional<QString> seasonLabel, std::optional<QString> title);

// The item on which questions are asked for an action started inside the
// sheet: the root view's navigator, so they outlive the sheet.
QV_APP_EXPORT QQuickItem *downloadRootContext(QQuickItem *item);

class QV_APP_EXPORT NodeListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::DownloadSheetState *sheet READ sheet WRITE setSheet NOTIFY changed)
    // An item of the list (for the scope and the questions).
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY changed)
    Q_PROPERTY(QVariantList folderRows READ folderRows NOTIFY changed)
    Q_PROPERTY(bool batchVisible READ batchVisible NOTIFY changed)
    Q_PROPERTY(QString batchText READ batchText NOTIFY changed)
    Q_PROPERTY(bool batchEnabled READ batchEnabled NOTIFY changed)
    Q_PROPERTY(bool canSelectMore READ canSelectMore NOTIFY changed)

public:
    explicit NodeListState(QObject *parent = nullptr);
    ~NodeListState() override;

    DownloadSheetState *sheet() const { return m_sheet; }
    void setSheet(DownloadSheetState *sheet);
    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);

    bool selecting() const { return m_selecting; }
    bool busy() const { return m_busy; }
    std::optional<QString> startingFolder() const { return m_startingFolder; }
    const QList<DownloadFile> &selected() const { return m_selected; }
    QList<DownloadFile> streamable() const;
    QList<DownloadFile> startable() const;
    bool isDownloaded(const DownloadFile &file) const;

    QVariantList fileRows() const;
    QVariantList folderRows() const;
    bool batchVisible() const;
    QString batchText() const;
    bool batchEnabled() const;
    bool canSelectMore() const;
    int batchCount() const;
    qint64 batchBytes() const;

    Q_INVOKABLE void toggle(int fileIndex);
    Q_INVOKABLE void select();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void cancel();
    // The batch bar's main pill.
    Q_INVOKABLE void startShown();
    Q_INVOKABLE void startFolderAt(int nodeIndex);

    QCoro::Task<> startFolder(DownloadNode node);
    QCoro::Task<> startBatch(QList<DownloadFile> files, std::optional<QString> season = std::nullopt);

Q_SIGNALS:
    void changed();

private:
    void onSheetChanged();
    std::optional<QString> seasonLabel() const;

    QPointer<DownloadSheetState> m_sheet;
    QPointer<QQuickItem> m_item;
    QString m_pathKey;
    QList<DownloadFile> m_selected;
    bool m_selecting = false;
    bool m_busy = false;
    std::optional<QString> m_startingFolder;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One file row of the browser: its start and its link copy.
class QV_APP_EXPORT BrowsedFileRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap file READ fileValues WRITE setFileValues NOTIFY changed)
    Q_PROPERTY(QString seasonLabel MEMBER m_seasonLabel NOTIFY changed)
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(bool copying READ copying NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)

public:
    static constexpr int kCopiedMs = 2000;

    explicit BrowsedFileRowState(QObject *parent = nullptr);
    ~BrowsedFileRowState() override;

    QVariantMap fileValues() const { return m_values; }
    void setFileValues(const QVariantMap &values);
    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    void setSeasonLabel(const QString &label) { m_seasonLabel = label; }
    bool copying() const { return m_copying; }
    bool starting() const { return m_starting; }
    bool copied() const { return m_copied; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void copy();
    QCoro::Task<> startFile();
    QCoro::Task<> copyLink();

Q_SIGNALS:
    void changed();

private:
    QVariantMap m_values;
    DownloadFile m_file;
    QString m_seasonLabel;
    QPointer<QQuickItem> m_item;
    bool m_copying = false;
    bool m_starting = false;
    bool m_copied = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
