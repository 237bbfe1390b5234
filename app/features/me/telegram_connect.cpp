#include "telegram_connect.h"

#include "api_client.h"
#include "format.h"
#include "log.h"
#include "url_opener.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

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
    QString link;
    try {
        auto get = ApiClient::instance().getJson(QStringLiteral("/api/me/telegram"));
        const QJsonValue answer = co_await get;
        const QJsonObject o = answer.toObject();
        available = o.value(QStringLiteral("available")).toBool(false);
        linked = o.value(QStringLiteral("linked")).toBool(false);
        link = o.value(QStringLiteral("deepLink")).toString();
    } catch (...) {
        available = false;
    }
    if (self) {
        m_available = available;
        m_linked = available && linked;
        m_deepLink = link;
        m_pending.reset();
        Q_EMIT changed();
    }
    done.resolve(true);
}

QCoro::Task<> TelegramConnect::open(QQuickItem *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (m_sheetOpen || !engine || !context->window())
        co_return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/account/TelegramLinkSheet.qml")));
    QPointer<QObject> sheet = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(context->window()->contentItem())}}, qmlContext(context));
    if (!sheet) {
        log(u"account", QStringLiteral("Telegram link sheet failed to load: ") + component.errorString());
        co_return;
    }
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    m_sheetOpen = true;
    QPointer<TelegramConnect> self(this);
    SharedResult<bool> closed;
    QObject::connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));
    QObject::connect(sheet, &QObject::destroyed, [closed]() mutable {
        if (!closed.isDone())
            closed.resolve(true);
    });
    QMetaObject::invokeMethod(sheet, "open");
    auto waiting = closed.operator co_await();
    co_await waiting;
    if (self)
        m_sheetOpen = false;
}

void TelegramConnect::openDeepLink()
{
    if (isLaunchableUrl(m_deepLink))
        openExternalUrl(QUrl(m_deepLink));
}

} // namespace qv
