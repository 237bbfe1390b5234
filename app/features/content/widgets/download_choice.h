#pragma once
// The download menu of a file or a season: a small panel anchored at the
// button that offers the routes by which it can be had (on this computer, as
// a copied link, through the chat bot), and the chat-bot route itself with
// its one-time nudge to link the account to Telegram.
#include "app_export.h"

#include <QtCore/QMarginsF>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

// The routes offered; each runs without being waited for.
struct DownloadChoiceActions {
    std::function<void()> onTelegram = {};
    std::function<void()> onFastDownload = {};
    std::function<void()> onBrowse = {};
    std::function<void()> onCopyLink = {};
};

// One row of the menu. `route` is "browse", "fast", "copy", "telegram" or
// "none" (the inert row shown when nothing is offered).
struct DownloadChoiceRow {
    QString route;
    QString title;
    QString detail;
    bool chevron = false;
};

QV_APP_EXPORT QList<DownloadChoiceRow> downloadChoiceRows(const DownloadChoiceActions &actions);

// Where the panel goes: 6 px below the anchor, or 6 px above it when it would
// reach lower than 12 px above the padded bottom edge; kept 12 px inside the
// padding; its right edge on the anchor's right edge.
QV_APP_EXPORT QRectF placeDownloadChoice(const QRectF &anchor, const QSizeF &panel, const QSizeF &screen,
                                         const QMarginsF &padding);

// One open menu.
class QV_APP_EXPORT DownloadChoiceRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by showDownloadChoice")
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QRectF anchor READ anchor CONSTANT)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)
    Q_PROPERTY(int transitionMs READ transitionMs CONSTANT)

public:
    DownloadChoiceRoute(const QRectF &anchor, DownloadChoiceActions actions, QObject *parent = nullptr);

    QVariantList rows() const;
    QRectF anchor() const { return m_anchor; }
    bool isFinished() const { return m_finished; }
    int transitionMs() const { return 160; }

    // The panel's rectangle for its size inside an overlay of `screen`.
    Q_INVOKABLE QRectF place(double width, double height, double screenWidth, double screenHeight) const;
    // A row: closes the menu, then runs the row's action.
    Q_INVOKABLE void choose(const QString &route);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void finished();

private:
    void finish();

    QRectF m_anchor;
    DownloadChoiceActions m_actions;
    bool m_finished = false;
};

// Opens the menu next to `anchor` (a button); completes when it closes.
QV_APP_EXPORT QCoro::Task<> showDownloadChoice(QQuickItem *anchor, DownloadChoiceActions actions);

// Opens a chat-bot link: https and tg links only; the first use in a run,
// for an account that could link Telegram and has not, asks first.
QV_APP_EXPORT QCoro::Task<> takeTelegramRoute(QQuickItem *context, QString url);

// The function that hands a chat-bot link to the system (the default browser,
// or the application registered for tg:). Tests replace it.
using TelegramLauncher = std::function<void(const QString &url)>;
QV_APP_EXPORT TelegramLauncher &telegramLauncher();
QV_APP_EXPORT void resetTelegramLauncher();

// The nudge memory of this run (cleared for tests).
QV_APP_EXPORT void resetTelegramNudge();
QV_APP_EXPORT bool telegramNudgeDue();

} // namespace qv
