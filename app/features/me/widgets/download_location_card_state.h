#pragma once
// The download cards of the settings: where downloads go (the default
// folder, a chosen one, or a new pick; finished files move along) and the
// network card, which only reads the download preferences and draws nothing.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT DownloadLocationCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The card's subtitle: the root, shortened to "…/" + its last two parts.
    Q_PROPERTY(QString tailPath READ tailPath NOTIFY changed)
    // The pill's text and the tooltip's full path.
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString fullPath READ fullPath NOTIFY changed)
    // The folder menu as {value, label}, and the value marked in it.
    Q_PROPERTY(QVariantList menu READ menu NOTIFY changed)
    Q_PROPERTY(QString current READ current NOTIFY changed)

public:
    static inline const QString kDefault = QStringLiteral("__default__");
    static inline const QString kPick = QStringLiteral("__pick__");

    explicit DownloadLocationCardState(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    QString tailPath() const;
    QString label() const;
    QString fullPath() const;
    QVariantList menu() const;
    QString current() const;
    // The subtitle for a root and its short label.
    static QString tailPathOf(const QString &root, const QString &shortLabel);

    // Reads the stored root once per process.
    Q_INVOKABLE void start();
    // A menu choice: the default, a new pick or the chosen root.
    Q_INVOKABLE void apply(const QString &value);
    QCoro::Task<> applyNow(QString value);

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
};

class QV_APP_EXPORT DownloadNetworkCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DownloadNetworkCardState(QObject *parent = nullptr) : QObject(parent) {}
    // Reads the download preferences once per process.
    Q_INVOKABLE void start();
};

} // namespace qv
