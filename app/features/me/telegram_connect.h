#pragma once
// The account's link to the service's Telegram bot: whether linking is
// offered in this run, whether this account is linked, and the sheet that
// links it (for now a plain sheet with a button that opens the bot's link).
#include "app_export.h"
#include "shared_result.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace qv {

class QV_APP_EXPORT TelegramConnect : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString deepLink READ deepLink NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)

public:
    static TelegramConnect &instance();
    static TelegramConnect *create(QQmlEngine *, QJSEngine *);
    static void resetForTest();

    // Unknown until prime() has answered.
    std::optional<bool> available() const { return m_available; }
    // Unknown counts as not linked.
    bool linked() const { return m_linked; }
    QString deepLink() const { return m_deepLink; }

    // Asks GET "/api/me/telegram" once while the answer is unknown (callers
    // join the request running); any failure: not available. Never throws.
    QCoro::Task<> prime();
    // Shows the link sheet over the window of `context` until it closes; a
    // call while it is open does nothing.
    QCoro::Task<> open(QQuickItem *context);
    // The sheet's button: the bot's link in the browser.
    Q_INVOKABLE void openDeepLink();

Q_SIGNALS:
    void changed();

private:
    TelegramConnect() = default;
    QCoro::Task<> ask(SharedResult<bool> done);

    std::optional<bool> m_available;
    bool m_linked = false;
    QString m_deepLink;
    std::optional<SharedResult<bool>> m_pending;
    bool m_sheetOpen = false;
};

} // namespace qv
