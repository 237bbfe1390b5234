#pragma once
// The stand-in download sheet of a title: its files, each with a Download
// action that asks the metered-start question and queues the file.
#include "app_export.h"
#include "download_file.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <memory>

class QQuickItem;

namespace qv {

struct DownloadResult;

class QV_APP_EXPORT DownloadSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 contentId MEMBER m_contentId NOTIFY inputsChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY inputsChanged)
    Q_PROPERTY(QString posterUrl MEMBER m_posterUrl NOTIFY inputsChanged)
    Q_PROPERTY(bool isSeries MEMBER m_isSeries NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList files READ fileRows NOTIFY changed)

public:
    explicit DownloadSheetState(QObject *parent = nullptr);
    ~DownloadSheetState() override;

    bool loading() const { return m_loading; }
    QVariantList fileRows() const;
    const QList<DownloadFile> &files() const { return m_files; }

    Q_INVOKABLE void load();
    // Starts the file at `index`; `context` is the sheet (for the question).
    Q_INVOKABLE void download(int index, QQuickItem *context);
    QCoro::Task<std::optional<DownloadResult>> startFile(int index, QQuickItem *context);

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    QCoro::Task<> loadFiles();

    qint64 m_contentId = 0;
    QString m_title;
    QString m_posterUrl;
    bool m_isSeries = false;
    bool m_loading = true;
    QList<DownloadFile> m_files;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
