/*
 * Shows a popover menu at an anchor item and reports the picked value through a signal. Both entry
 * points start a coroutine that measures the anchor, raises the open flag, waits for the menu, and
 * lowers the flag before signalling a pick. The two menus share that flag, so a request made while
 * one is showing is dropped, not queued.
 */
#include "home_menu_opener.h"

#include "circle_unread.h"
#include "liquid_menu.h"
#include "log.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// The anchor's box in the window, or nothing when it is not laid out.
std::optional<QRectF> homeMenuAnchorRect(QQuickItem *anchor)
{
    // A zero-sized item counts as not laid out; the calling task then ends without opening or
    // signalling anything.
    if (!anchor || !anchor->window() || anchor->width() <= 0 || anchor->height() <= 0)
        return std::nullopt;
    return anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height()));
}

} // namespace

HomeMenuOpener::HomeMenuOpener(QObject *parent) : QObject(parent) {}

void HomeMenuOpener::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

void HomeMenuOpener::openDropdown(QQuickItem *anchor, const QVariantList &pairs, const QString &selected)
{
    dropdownTask(anchor, pairs, selected); // catches everything itself
}

void HomeMenuOpener::openHomeMenu(QQuickItem *anchor)
{
    homeMenuTask(anchor); // catches everything itself
}

// The list and the string are taken by value, so the coroutine keeps its own copies while it
// waits, after the caller's arguments are gone.
QCoro::Task<> HomeMenuOpener::dropdownTask(QQuickItem *anchor, QVariantList pairs, QString selected)
{
    const auto rect = homeMenuAnchorRect(anchor);
    if (!rect || m_open)
        co_return;
    QList<LiquidMenuItem> items;
    for (const QVariant &p : pairs) {
        const QVariantMap m = p.toMap();
        items.append({m.value(QStringLiteral("value")).toString(), m.value(QStringLiteral("label")).toString()});
    }
    // The opener may be destroyed while the menu shows. This pointer then turns null, so members
    // are reached only through it after the wait.
    QPointer<HomeMenuOpener> self(this);
    setOpen(true);
    try {
        auto menu = showLiquidMenu(anchor, *rect, items, selected);
        const std::optional<QString> value = co_await menu;
        if (!self)
            co_return;
        // Lowered before the signal, so a handler of picked can open another menu at once without
        // the m_open check refusing it.
        self->setOpen(false);
        if (value && *value != selected)
            Q_EMIT self->picked(*value);
    } catch (...) {
        // A failure has to lower the flag too, or later requests would be refused.
        if (self)
            self->setOpen(false);
    }
}

QCoro::Task<> HomeMenuOpener::homeMenuTask(QQuickItem *anchor)
{
    const auto rect = homeMenuAnchorRect(anchor);
    if (!rect || m_open)
        co_return;
    LiquidMenuOptions options;
    options.icons = {{QStringLiteral("browse"), QStringLiteral("plus")}, {QStringLiteral("circles"), QStringLiteral("people")}};
    options.badges.insert(QStringLiteral("circles"), [] { return CircleUnread::instance().count(); });
    options.badgeListenable = &CircleUnread::instance();
    options.badgeSignal = SIGNAL(countChanged());
    options.roomy = true;
    const QList<LiquidMenuItem> items{{QStringLiteral("browse"), QStringLiteral("Browse")},
                                      {QStringLiteral("circles"), QStringLiteral("Circles")}};
    QPointer<HomeMenuOpener> self(this);
    setOpen(true);
    try {
        auto menu = showLiquidMenu(anchor, *rect, items, QString(), options);
        const std::optional<QString> value = co_await menu;
        if (!self)
            co_return;
        self->setOpen(false);
        // No entry was passed as selected, so any pick is signalled here.
        if (value)
            Q_EMIT self->picked(*value);
    } catch (...) {
        if (self)
            self->setOpen(false);
    }
}

} // namespace qv
