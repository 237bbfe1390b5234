#pragma once
// The round download button at the end of a file row: a tap opens the
// download menu of the file (start it here, copy its link, or take it from
// the chat bot); a copy or a start keeps the button busy until it ends.
#include "app_export.h"
#include "download_file.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class QV_APP_EXPORT DownloadTriggerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The row's file, as downloadFileValues gives it.
    Q_PROPERTY(QVariantMap file READ fileValues WRITE setFileValues NOTIFY fileChanged)
    // The button: the menu's anchor and the item whose sheet closes.
    Q_PROPERTY(QQuickItem *button READ button WRITE setButton NOTIFY buttonChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit DownloadTriggerState(QObject *parent = nullptr);
    ~DownloadTriggerState() override;

    QVariantMap fileValues() const { return m_values; }
    void setFileValues(const QVariantMap &values);
    const DownloadFile &file() const { return m_file; }
    QQuickItem *button() const { return m_button; }
    void setButton(QQuickItem *button);
    bool busy() const { return m_busy; }

    Q_INVOKABLE void openMenu();

    QCoro::Task<> openMenuTask();
    QCoro::Task<> copyLink();
    QCoro::Task<> start();

Q_SIGNALS:
    void fileChanged();
    void buttonChanged();
    void busyChanged();

private:
    void setBusy(bool busy);
    bool shown() const;
    void closeSheet();

    QVariantMap m_values;
    DownloadFile m_file;
    QPointer<QQuickItem> m_button;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Closes the sheet (popup) that holds `item`, when there is one.
QV_APP_EXPORT void closeDownloadSheetOf(QQuickItem *item);

} // namespace qv
