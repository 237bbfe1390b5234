/*
 * Turns a select control's options into a popover menu and signals the choice. open() converts the
 * QML maps to value and label pairs, and openTask() places the menu, waits for it and reports the
 * result; m_open keeps a second menu from opening meanwhile.
 */
#include "liquid_select_menu.h"

#include "liquid_menu.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

LiquidSelectMenu::LiquidSelectMenu(QObject *parent) : QObject(parent) {}

void LiquidSelectMenu::setControl(QQuickItem *control)
{
    if (m_control == control)
        return;
    m_control = control;
    Q_EMIT controlChanged();
}

void LiquidSelectMenu::open(const QVariantList &options, const QString &selected)
{
    QList<QPair<QString, QString>> items;
    for (const QVariant &o : options) {
        const QVariantMap m = o.toMap();
        items.append({m.value(QStringLiteral("value")).toString(), m.value(QStringLiteral("label")).toString()});
    }
    openTask(std::move(items), selected); // catches everything itself
}

QCoro::Task<> LiquidSelectMenu::openTask(QList<QPair<QString, QString>> options, QString selected)
{
    QPointer<LiquidSelectMenu> self(this);
    // A local copy, so the check after the wait concerns the control the menu opened from, even if
    // setControl() has since changed m_control.
    QPointer<QQuickItem> control = m_control;
    if (m_open || !control || !control->window() || !control->isVisible())
        co_return;
    const QRectF anchor = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    QList<LiquidMenuItem> items;
    for (const auto &[value, label] : options)
        items.append({value, label});
    m_open = true;
    Q_EMIT menuOpenChanged();
    std::optional<QString> picked;
    try {
        auto menu = showLiquidMenu(control, anchor, items, selected);
        picked = co_await menu;
    } catch (...) {
        // An error counts as a dismissal: nothing is chosen.
        picked.reset();
    }
    // A menu that closes after its control went changes nothing.
    if (!self || !control || !control->window() || !control->isVisible())
        co_return;
    // Cleared and signalled before chosen, so a handler of chosen already sees menuOpen as false.
    self->m_open = false;
    Q_EMIT self->menuOpenChanged();
    if (picked)
        Q_EMIT self->chosen(*picked);
}

} // namespace qv
