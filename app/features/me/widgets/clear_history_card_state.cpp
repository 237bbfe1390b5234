/*
 * Clears one kind of interaction, from the confirmation to the closing snack bar. clear() maps a
 * word to a kind and clearNow() does the work in a fixed order: ask, clear on the service, clear
 * the client's copies, report. The local copies come after the service so that a refused request
 * leaves them as they were. m_clearing holds the running kind, shuts out a second run and feeds
 * the clearing property.
 */
#include "clear_history_card_state.h"

#include "app_dialog.h"
#include "app_snack_bar.h"
#include "content_api.h"
#include "continue_watching.h"
#include "error_box.h"
#include "interaction_events.h"
#include "interactions_store.h"

#include <QtCore/QPointer>

namespace qv {

namespace {

struct ClearHistoryTexts {
    QString confirmTitle;
    QString body;
    QString failureTitle;
    QString successTitle;
};

// `liked` leaves the switch and shares the last return with values outside the enum, so every path
// yields texts. clearHistoryOnService() below is built the same way.
ClearHistoryTexts clearHistoryTexts(Interaction kind)
{
    switch (kind) {
    case Interaction::watchlist:
        return {QStringLiteral("Clear your watchlist?"),
                QStringLiteral("Every title on your watchlist is removed from your account. It cannot be recovered "
                               "afterwards."),
                QStringLiteral("Couldn't clear your watchlist"), QStringLiteral("Watchlist cleared")};
    case Interaction::watched:
        return {QStringLiteral("Clear watched history?"),
                QStringLiteral("Every title marked watched on your account is unmarked, and this device's Continue "
                               "watching is emptied. Neither can be recovered afterwards."),
                QStringLiteral("Couldn't clear watched history"), QStringLiteral("Watched history cleared")};
    case Interaction::liked:
        break;
    }
    return {QStringLiteral("Clear liked titles?"),
            QStringLiteral("Every like on your account is removed. It cannot be recovered afterwards."),
            QStringLiteral("Couldn't clear likes"), QStringLiteral("Likes cleared")};
}

// Not a coroutine itself: it hands on the task of the chosen call, which the caller awaits.
QCoro::Task<qint64> clearHistoryOnService(Interaction kind)
{
    switch (kind) {
    case Interaction::watchlist:
        return clearWatchlistHistory();
    case Interaction::watched:
        return clearWatchedHistory();
    case Interaction::liked:
        break;
    }
    return clearLikedHistory();
}

} // namespace

ClearHistoryCardState::ClearHistoryCardState(QObject *parent) : QObject(parent) {}

QString ClearHistoryCardState::clearing() const
{
    return m_clearing ? interactionPathWord(*m_clearing) : QString();
}

// The watched kind has a detail even for 0, since this device's list is emptied whatever the
// service removed. For likes and the watchlist 0 gives none. With 1 like the text is "1 like
// removed from your account.", with 3 it starts "3 likes".
std::optional<QString> ClearHistoryCardState::successDetail(Interaction kind, qint64 n)
{
    switch (kind) {
    case Interaction::watched:
        if (n == 0)
            return QStringLiteral("Continue watching is empty on this device.");
        return (n == 1 ? QStringLiteral("1 watched mark") : QString::number(n) + QStringLiteral(" watched marks"))
               + QStringLiteral(" removed from your account, and this device's Continue watching is empty.");
    case Interaction::liked:
        if (n == 0)
            return std::nullopt;
        return QString::number(n) + (n == 1 ? QStringLiteral(" like") : QStringLiteral(" likes"))
               + QStringLiteral(" removed from your account.");
    case Interaction::watchlist:
        break;
    }
    if (n == 0)
        return std::nullopt;
    return QString::number(n) + (n == 1 ? QStringLiteral(" title") : QStringLiteral(" titles"))
           + QStringLiteral(" removed from your account.");
}

void ClearHistoryCardState::clear(const QString &kind)
{
    // A word that matches no kind ends the loop and does nothing.
    for (const Interaction k : kInteractions) {
        if (interactionPathWord(k) == kind) {
            ErrorBox::guard(clearNow(k));
            return;
        }
    }
}

QCoro::Task<> ClearHistoryCardState::clearNow(Interaction kind)
{
    if (m_clearing)
        co_return;
    QPointer<ClearHistoryCardState> self(this);
    const ClearHistoryTexts texts = clearHistoryTexts(kind);
    auto asking = confirmDestructive(QStringLiteral("Clear"), texts.body, texts.confirmTitle);
    const bool confirmed = co_await asking;
    // m_clearing is tested again because it is not yet set while the dialog is open: two questions
    // can be open at once, and if both are confirmed while the first clearing runs, the second
    // stops here.
    if (!confirmed || !self || m_clearing)
        co_return;
    m_clearing = kind;
    Q_EMIT changed();
    qint64 removed = 0;
    try {
        auto clearing = clearHistoryOnService(kind);
        removed = co_await clearing;
    } catch (...) {
        // The return below comes before the local clearing, so the client's marks stay. The
        // failure is told only if the card still exists.
        if (self) {
            m_clearing.reset();
            Q_EMIT changed();
            showAppSnackBar(texts.failureTitle,
                            {.detail = QStringLiteral("The server refused. Nothing was changed — try again."),
                             .kind = AppSnackKind::error});
        }
        co_return;
    }
    // The service has cleared the set: the client's copies follow whether or
    // not the card is still shown, so no title stays marked here.
    InteractionsStore::instance().clearKind(kind);
    // Only watched marks have a counterpart on the device. The card stays marked as clearing until
    // this list is emptied too.
    if (kind == Interaction::watched) {
        auto emptying = ContinueWatching::instance().clearLocal();
        co_await emptying;
    }
    // The data is cleared by now; without the card only the state reset and the success message
    // are left out.
    if (!self)
        co_return;
    m_clearing.reset();
    Q_EMIT changed();
    const std::optional<QString> detail = successDetail(kind, removed);
    showAppSnackBar(texts.successTitle, {.detail = detail.value_or(QString()), .kind = AppSnackKind::success});
}

} // namespace qv
