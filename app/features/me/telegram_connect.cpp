/*
 * Keeps one lazily made object that asks for the Telegram status and tracks whether the connect
 * sheet is open. prime() starts the request through ask() and waits on a shared result, which
 * later callers join; ask() stores the answer, announces it and resolves that result last. open()
 * is independent of this and guards its sheet with a flag of its own.
 */
#include "telegram_connect.h"

#include "content_sheet.h"
#include "settings_api.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {
TelegramConnect *g_telegramConnect = nullptr;
}

TelegramConnect &TelegramConnect::instance()
{
    if (!g_telegramConnect)
        g_telegramConnect = new TelegramConnect();
    return *g_telegramConnect;
}

TelegramConnect *TelegramConnect::create(QQmlEngine *, QJSEngine *)
{
    TelegramConnect *self = &instance();
    // Without this the QML engine could take ownership and delete the object while
    // g_telegramConnect still points to it.
    QQmlEngine::setObjectOwnership(self, QQmlEngine::CppOwnership);
    return self;
}

void TelegramConnect::resetForTest()
{
    if (g_telegramConnect) {
        g_telegramConnect->deleteLater();
        g_telegramConnect = nullptr;
    }
}

QCoro::Task<> TelegramConnect::prime()
{
    if (m_available)
        co_return;
    SharedResult<bool> pending = m_pending.value_or(SharedResult<bool>());
    if (!m_pending) {
        // Stored before ask() starts, because the task runs at once: an answer without suspension
        // resets m_pending, and a later store would bring it back.
        m_pending = pending;
        auto request = ask(pending);
        Q_UNUSED(request)
    }
    auto waiting = pending.operator co_await();
    co_await waiting;
}

QCoro::Task<> TelegramConnect::ask(SharedResult<bool> done)
{
    QPointer<TelegramConnect> self(this);
    bool available = false;
    bool linked = false;
    try {
        auto reading = Telegram::status();
        const TelegramStatus status = co_await reading;
        available = status.available;
        linked = status.linked;
    } catch (...) {
        available = false;
    }
    // A failed request also stores false here, so prime() does not ask again.
    if (self) {
        m_available = available;
        m_linked = available && linked;
        m_pending.reset();
        Q_EMIT changed();
    }
    done.resolve(true);
}

QCoro::Task<> TelegramConnect::open(QQuickItem *context)
{
    if (m_sheetOpen)
        co_return;
    QPointer<TelegramConnect> self(this);
    m_sheetOpen = true;
    Q_EMIT changed();
    const auto closed = [self] {
        if (self) {
            self->m_sheetOpen = false;
            Q_EMIT self->changed();
        }
    };
    try {
        auto showing = runContentSheet(context, QStringLiteral("features/me/widgets/TelegramConnectSheet"), {});
        co_await showing;
    } catch (...) {
        closed();
        throw;
    }
    closed();
}

} // namespace qv
