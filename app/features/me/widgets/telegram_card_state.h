#pragma once
// The Telegram card: links the account to the service's bot (a handle, then
// the bot's link, then a check), shows the linked name and unlinks. Each
// card loads the status for itself; it shows nothing while loading, without
// a status, or when linking is not offered. The bot's link stays here: the
// view asks this object to open it.
#include "app_export.h"
#include "settings_api.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

class QV_APP_EXPORT TelegramCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString handle READ handle WRITE setHandle NOTIFY handleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Anything to show: loaded, and linking offered.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    // Pending with a bot link: the note and the two buttons.
    Q_PROPERTY(bool awaitingBot READ awaitingBot NOTIFY changed)
    Q_PROPERTY(QString claimedName READ claimedName NOTIFY changed)
    Q_PROPERTY(QString linkedName READ linkedName NOTIFY changed)
    Q_PROPERTY(QString fieldHint READ fieldHint CONSTANT)

public:
    explicit TelegramCardState(QObject *parent = nullptr);

    QString handle() const { return m_handle; }
    void setHandle(const QString &handle);
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool shown() const { return !m_loading && m_status && m_status->available; }
    bool linked() const { return m_status && m_status->linked; }
    bool awaitingBot() const;
    QString claimedName() const;
    QString linkedName() const;
    QString fieldHint() const;
    const std::optional<TelegramStatus> &status() const { return m_status; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void bind();
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void unlink();
    // "Open Telegram": the bot's link in the application that handles it,
    // only when it is an https or tg link.
    Q_INVOKABLE void openTelegram();

    QCoro::Task<> load();
    QCoro::Task<> bindNow();
    QCoro::Task<> recheckNow();
    QCoro::Task<> unlinkNow();

Q_SIGNALS:
    void changed();
    void handleChanged();

private:
    QCoro::Task<> run(std::function<QCoro::Task<>()> action, QString failureTitle);

    QString m_handle;
    std::optional<TelegramStatus> m_status;
    bool m_loading = true;
    bool m_busy = false;
};

// The Telegram mark, filled in the service's blue.
class QV_APP_EXPORT TelegramMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TelegramMark(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    // The mark's outline in a 24-unit box scaled to `side`.
    static QPainterPath path(qreal side);
};

} // namespace qv
