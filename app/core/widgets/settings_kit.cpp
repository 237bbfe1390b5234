/*
 * Opens a menu of options at a settings pill and reports the choice through the picked signal,
 * from a coroutine that can outlive the call to open().
 */
#include "settings_kit.h"

#include "liquid_menu.h"

#include <QtCore/QVariantMap>
#include <QtQuick/QQuickItem>

namespace qv {

// Values are compared as strings, so an option value of 5 matches "5"; the first match wins, and a
// value no option has is shown as it is.
QString SettingsSelectMenu::shownText(const QString &value, const QVariantList &options)
{
    for (const QVariant &o : options) {
        const QVariantMap option = o.toMap();
        if (option.value(QStringLiteral("value")).toString() == value)
            return option.value(QStringLiteral("label")).toString();
    }
    return value;
}

namespace {

// Parameters are taken by value because references could dangle once open() has returned. self is
// checked after the await, since the object may be gone by the time a choice is made.
QCoro::Task<> runSelectMenu(QPointer<SettingsSelectMenu> self, QPointer<QQuickItem> pill, QRectF anchor,
                            QList<LiquidMenuItem> items, QString current)
{
    try {
        auto menu = showLiquidMenu(pill.data(), anchor, std::move(items), current);
        const std::optional<QString> picked = co_await menu;
        if (picked && self)
            Q_EMIT self->picked(*picked);
    } catch (...) {
        // A menu that could not open changes nothing.
    }
}

} // namespace

void SettingsSelectMenu::open(QQuickItem *pill, const QVariantList &options, const QString &current)
{
    if (!pill || !pill->window() || pill->width() <= 0 || pill->height() <= 0)
        return;
    const QRectF anchor(pill->mapToScene(QPointF(0, 0)), pill->size());
    QList<LiquidMenuItem> items;
    for (const QVariant &o : options) {
        const QVariantMap option = o.toMap();
        items.append({option.value(QStringLiteral("value")).toString(), option.value(QStringLiteral("label")).toString()});
    }
    auto run = runSelectMenu(QPointer<SettingsSelectMenu>(this), QPointer<QQuickItem>(pill), anchor, std::move(items),
                             current);
    Q_UNUSED(run)
}

} // namespace qv
