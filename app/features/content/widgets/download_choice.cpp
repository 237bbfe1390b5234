/*
 * Builds the menu of download routes, places it beside the button that opened it, and runs the
 * route that is picked. showDownloadChoice wraps the caller's actions in a DownloadChoiceRoute,
 * hands that to the QML panel and waits for its finished signal. The route ends once, by a choice,
 * a dismissal or the loss of the panel. takeTelegramRoute works apart from the menu: it checks the
 * link, consults the nudge memory kept for this run, and then launches the link or asks first.
 */
#include "download_choice.h"

#include "auth_service.h"
#include "clock.h"
#include "content_sheet.h"
#include "format.h"
#include "log.h"
#include "telegram_connect.h"
#include "url_opener.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace qv {

namespace {

// Holds one user id, the last one asked. If A is asked, then B, a return to A makes the nudge due
// again.
std::optional<QString> g_telegramNudgeMemory;

QString telegramNudgeIdentity()
{
    return AuthService::instance().userId();
}

void launchTelegramLink(const QString &url)
{
    openExternalUrl(QUrl(url));
}

} // namespace

// Handed out by reference, so an assignment to the result replaces the launcher for later calls.
TelegramLauncher &telegramLauncher()
{
    static TelegramLauncher launcher = launchTelegramLink;
    return launcher;
}

void resetTelegramLauncher()
{
    telegramLauncher() = launchTelegramLink;
}

void resetTelegramNudge()
{
    g_telegramNudgeMemory.reset();
}

bool telegramNudgeDue()
{
    // The memory counts for the current account only, so signing in as someone else can bring the
    // nudge up again.
    if (g_telegramNudgeMemory && *g_telegramNudgeMemory == telegramNudgeIdentity())
        return false;
    const TelegramConnect &connect = TelegramConnect::instance();
    if (connect.linked())
        return false;
    // An availability that is not known yet counts as no, so the link opens without a question.
    return connect.available().value_or(false);
}

QList<DownloadChoiceRow> downloadChoiceRows(const DownloadChoiceActions &actions)
{
    QList<DownloadChoiceRow> rows;
    // Browsing wins when both actions are set, as the two rows carry the same title and would look
    // alike.
    if (actions.onBrowse)
        rows.append({QStringLiteral("browse"), QStringLiteral("Fast download"), QStringLiteral("Browse files here"), true});
    else if (actions.onFastDownload)
        rows.append({QStringLiteral("fast"), QStringLiteral("Fast download"), QStringLiteral("Full speed, on this computer")});
    if (actions.onCopyLink)
        rows.append({QStringLiteral("copy"), QStringLiteral("Copy link"), QStringLiteral("For IDM / 1DM")});
    if (actions.onTelegram)
        rows.append({QStringLiteral("telegram"), QStringLiteral("Free on Telegram"), QStringLiteral("Slower, opens Telegram")});
    // The menu is never empty. The route "none" matches no action in choose, so picking this row
    // leaves the menu open.
    if (rows.isEmpty())
        rows.append({QStringLiteral("none"), QStringLiteral("No route for this copy"),
                     QStringLiteral("Pick another file in this quality.")});
    return rows;
}

QRectF placeDownloadChoice(const QRectF &anchor, const QSizeF &panel, const QSizeF &screen, const QMarginsF &padding)
{
    const double w = panel.width();
    const double h = panel.height();
    // With an anchor from 660 to 700, a panel 200 high and a screen 800 high without padding, top
    // starts at 706. The lower edge of 906 passes 788, so the panel flips to 660 - 6 - 200 = 454.
    double top = anchor.bottom() + 6;
    if (top + h > screen.height() - padding.bottom() - 12)
        top = anchor.top() - 6 - h;
    const double minTop = padding.top() + 12;
    const double maxTop = screen.height() - padding.bottom() - 12 - h;
    // The lower bound is applied last. For a panel taller than the room, maxTop falls below
    // minTop, and the panel then keeps its top edge in view and runs over at the bottom.
    top = std::max(minTop, std::min(top, maxTop));
    double left = anchor.right() - w;
    const double minLeft = padding.left() + 12;
    const double maxLeft = screen.width() - padding.right() - 12 - w;
    left = std::max(minLeft, std::min(left, maxLeft));
    return QRectF(left, top, w, h);
}

DownloadChoiceRoute::DownloadChoiceRoute(const QRectF &anchor, DownloadChoiceActions actions, QObject *parent)
    : QObject(parent), m_anchor(anchor), m_actions(std::move(actions))
{
}

QVariantList DownloadChoiceRoute::rows() const
{
    QVariantList out;
    for (const DownloadChoiceRow &row : downloadChoiceRows(m_actions)) {
        const bool fast = row.route == u"browse" || row.route == u"fast";
        QString icon = QStringLiteral("document");
        if (fast)
            icon = QStringLiteral("bolt");
        else if (row.route == u"copy")
            icon = QStringLiteral("copy");
        else if (row.route == u"telegram")
            icon = QStringLiteral("paper-plane");
        out.append(QVariantMap{{QStringLiteral("route"), row.route},
                               {QStringLiteral("title"), row.title},
                               {QStringLiteral("detail"), row.detail},
                               {QStringLiteral("chevron"), row.chevron},
                               {QStringLiteral("icon"), icon},
                               {QStringLiteral("accent"), fast},
                               // A hairline along the top of every row below another.
                               {QStringLiteral("lineAbove"), !out.isEmpty()}});
    }
    return out;
}

QRectF DownloadChoiceRoute::place(double width, double height, double screenWidth, double screenHeight) const
{
    return placeDownloadChoice(m_anchor, QSizeF(width, height), QSizeF(screenWidth, screenHeight), QMarginsF());
}

void DownloadChoiceRoute::choose(const QString &route)
{
    // A second click while the panel fades out is ignored, so an action runs at most once.
    if (m_finished)
        return;
    std::function<void()> action;
    if (route == u"browse")
        action = m_actions.onBrowse;
    else if (route == u"fast")
        action = m_actions.onFastDownload;
    else if (route == u"copy")
        action = m_actions.onCopyLink;
    else if (route == u"telegram")
        action = m_actions.onTelegram;
    else
        return; // the inert row
    // The action was copied to a local first, because a handler of the signal may destroy this
    // object. No member is read after this call.
    finish();
    if (action)
        action();
}

void DownloadChoiceRoute::dismiss()
{
    finish();
}

void DownloadChoiceRoute::finish()
{
    if (m_finished)
        return;
    // Set before the signal, so that handlers see the finished state and a nested call stops at
    // the check above.
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<> showDownloadChoice(QQuickItem *anchor, DownloadChoiceActions actions)
{
    QQuickWindow *window = anchor ? anchor->window() : nullptr;
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!window || !engine || anchor->width() <= 0 || anchor->height() <= 0)
        co_return; // not laid out
    QQuickItem *overlay = window->contentItem();
    const QRectF rect = anchor->mapRectToItem(overlay, QRectF(0, 0, anchor->width(), anchor->height()));
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/content/widgets/DownloadChoicePanel.qml")));
    // The route has no parent until the popup exists, which is why the failure path deletes it by
    // hand.
    auto *route = new DownloadChoiceRoute(rect, std::move(actions));
    QPointer<QObject> popup = component.createWithInitialProperties(
        {{QStringLiteral("route"), QVariant::fromValue(route)}, {QStringLiteral("parent"), QVariant::fromValue(overlay)}},
        qmlContext(anchor));
    if (!popup) {
        log(u"download", QStringLiteral("download menu not opened: %1").arg(component.errorString()));
        delete route;
        co_return;
    }
    // Keeps the QML garbage collector from taking the popup; its parent and the deleteLater below
    // decide its life.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    popup->setParent(overlay); // goes with the window when nothing else ends it
    route->setParent(popup);
    // A popup destroyed with its window emits this before its children are deleted, so the route
    // is still there to end the wait below.
    QObject::connect(popup, &QObject::destroyed, route, &DownloadChoiceRoute::dismiss);
    QMetaObject::invokeMethod(popup, "open");
    // The route may already be finished by now, and waiting for a signal that has passed would
    // never end.
    if (!route->isFinished()) {
        auto closing = qCoro(route, &DownloadChoiceRoute::finished);
        co_await closing;
    }
    // The panel fades out with the route's transition, then goes.
    if (popup)
        singleShot(160, popup, [popup] {
            if (popup) {
                QMetaObject::invokeMethod(popup, "close");
                popup->deleteLater();
            }
        });
}

QCoro::Task<> takeTelegramRoute(QQuickItem *context, QString url)
{
    if (!isLaunchableUrl(url))
        co_return;
    if (!telegramNudgeDue()) {
        telegramLauncher()(url);
        co_return;
    }
    // Noted before the sheet opens, so a second use while it is up, or after it was closed without
    // an answer, goes straight to the link.
    g_telegramNudgeMemory = telegramNudgeIdentity();
    // The item can be destroyed while the sheet waits for its answer.
    QPointer<QQuickItem> shown(context);
    auto sheet = runContentSheet(context, QStringLiteral("TelegramNudgeSheet"), {});
    const QVariant answer = co_await sheet;
    const QString choice = answer.toString();
    // "connect" starts linking without launching the link, "carryOn" launches it, and any other
    // answer ends the route.
    if (choice == u"connect") {
        if (shown) {
            auto linking = TelegramConnect::instance().open(shown);
            co_await linking;
        }
    } else if (choice == u"carryOn") {
        telegramLauncher()(url);
    }
}

} // namespace qv
