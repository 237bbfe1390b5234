#pragma once
// The account's link to the service's Telegram bot, as the rest of the client
// sees it: whether linking is offered in this run (learned once, by prime),
// and the connect sheet that holds a Telegram card of its own.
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
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)

public:
    static TelegramConnect &instance();
    static TelegramConnect *create(QQmlEngine *, QJSEngine *);
    static void resetForTest();

    // Unknown until prime() has answered; once known it stays for the run.
    std::optional<bool> available() const { return m_available; }
    // Linked as the status read by prime() said; unknown counts as not.
    bool linked() const { return m_linked; }
    bool sheetOpen() const { return m_sheetOpen; }

    // Reads the status once per run (callers while it runs join the same
    // request); any failure: not available, not asked again. Never throws.
    QCoro::Task<> prime();
    // Shows the connect sheet over the window of `context` until it closes; a
    // call while it is open returns at once.
    QCoro::Task<> open(QQuickItem *context);

Q_SIGNALS:
    void changed();

private:
    TelegramConnect() = default;
    QCoro::Task<> ask(SharedResult<bool> done);

    std::optional<bool> m_available;
    bool m_linked = false;
    std::optional<SharedResult<bool>> m_pending;
    bool m_sheetOpen = false;
};

} // namespace qv
