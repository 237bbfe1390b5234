/*
 * Links, rechecks and unlinks a Telegram account, and draws the Telegram mark. What the card shows
 * is derived from one optional status, filled by load() or by the answer to a claim. The three
 * account actions refuse to start while m_busy is set and then go through run(), which holds that
 * flag and turns exceptions into a snack bar with the action's own title. As the card may be
 * destroyed during a request, the coroutines check a QPointer before using it again.
 */
#include "telegram_card_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "error_box.h"
#include "format.h"
#include "json_read.h"
#include "url_opener.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>

namespace qv {

TelegramCardState::TelegramCardState(QObject *parent) : QObject(parent) {}

void TelegramCardState::setHandle(const QString &handle)
{
    if (m_handle == handle)
        return;
    m_handle = handle;
    Q_EMIT handleChanged();
}

bool TelegramCardState::awaitingBot() const
{
    // True only between a bind and its confirmation: not linked, pending, and with a non-empty
    // link to open. A pending status without a link gives false.
    return m_status && !m_status->linked && m_status->pending && m_status->deepLink && !m_status->deepLink->isEmpty();
}

QString TelegramCardState::claimedName() const
{
    // The claimed name is returned as received, while linkedName() puts an "@" before its own.
    return m_status && m_status->claimedUsername ? *m_status->claimedUsername : QStringLiteral("your handle");
}

QString TelegramCardState::linkedName() const
{
    return m_status && m_status->telegramUsername ? QStringLiteral("@") + *m_status->telegramUsername
                                                   : QStringLiteral("Linked");
}

QString TelegramCardState::fieldHint() const
{
    return QStringLiteral("@username, t.me link, or your id");
}

void TelegramCardState::start()
{
    ErrorBox::guard(load());
}

// Failure is silent and leaves no status, and either way m_loading ends. Because nothing is
// thrown, a reload that fails after a successful bind or unlink doesn't bring up that action's
// failure message.
QCoro::Task<> TelegramCardState::load()
{
    QPointer<TelegramCardState> self(this);
    try {
        auto reading = Telegram::status();
        TelegramStatus status = co_await reading;
        if (self)
            m_status = std::move(status);
    } catch (...) {
        if (self)
            m_status.reset();
    }
    if (self) {
        m_loading = false;
        Q_EMIT changed();
    }
}

// Doesn't test m_busy itself; callers must do so first. The action is taken by value because a
// lambda coroutine reads its captures from the closure object, which therefore has to outlive the
// await; here it lives in this coroutine's frame.
QCoro::Task<> TelegramCardState::run(std::function<QCoro::Task<>()> action, QString failureTitle)
{
    QPointer<TelegramCardState> self(this);
    m_busy = true;
    Q_EMIT changed();
    try {
        auto acting = action();
        co_await acting;
    } catch (const ApiException &) {
        // API errors show the title alone, whereas the two handlers below add the exception's text
        // as detail.
        if (self)
            showAppSnackBar(failureTitle, {.kind = AppSnackKind::error});
    } catch (const JsonTypeError &e) {
        if (self)
            showAppSnackBar(failureTitle, {.detail = e.message(), .kind = AppSnackKind::error});
    } catch (const std::exception &e) {
        if (self)
            showAppSnackBar(failureTitle, {.detail = QString::fromUtf8(e.what()), .kind = AppSnackKind::error});
    } catch (...) {
        if (self)
            showAppSnackBar(failureTitle, {.kind = AppSnackKind::error});
    }
    // Reached after success and after each handled failure, so the buttons are released in both
    // cases.
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
}

void TelegramCardState::bind()
{
    ErrorBox::guard(bindNow());
}

QCoro::Task<> TelegramCardState::bindNow()
{
    // Return in the field while a bind runs starts nothing more.
    if (m_busy)
        co_return;
    // Trimmed and copied before the wait, so later typing in the field doesn't alter what is sent.
    // A field of blanks alone does nothing.
    const QString handle = m_handle.trimmed();
    if (handle.isEmpty())
        co_return;
    QPointer<TelegramCardState> self(this);
    auto running = run(
        [self, handle]() -> QCoro::Task<> {
            auto binding = Telegram::bind(handle);
            co_await binding;
            // The status is read again after the bind, since its pending flag and link decide
            // whether awaitingBot() holds.
            if (self) {
                auto reloading = self->load();
                co_await reloading;
            }
        },
        QStringLiteral("Couldn't start linking"));
    co_await running;
}

void TelegramCardState::recheck()
{
    ErrorBox::guard(recheckNow());
}

QCoro::Task<> TelegramCardState::recheckNow()
{
    if (m_busy)
        co_return;
    QPointer<TelegramCardState> self(this);
    auto running = run(
        [self]() -> QCoro::Task<> {
            auto claiming = Telegram::claim();
            TelegramStatus status = co_await claiming;
            if (self) {
                // The claim's answer is itself a full status, so no reload is needed. If the claim
                // throws, the previous status stays on the card.
                self->m_status = std::move(status);
                Q_EMIT self->changed();
            }
        },
        QStringLiteral("Couldn't check yet"));
    co_await running;
}

void TelegramCardState::unlink()
{
    ErrorBox::guard(unlinkNow());
}

QCoro::Task<> TelegramCardState::unlinkNow()
{
    if (m_busy)
        co_return;
    QPointer<TelegramCardState> self(this);
    auto running = run(
        [self]() -> QCoro::Task<> {
            auto unlinking = Telegram::unlink();
            co_await unlinking;
            if (!self)
                co_return;
            // The typed handle is cleared only once the service has accepted the unlink; after a
            // failure it is still there.
            self->setHandle(QString());
            auto reloading = self->load();
            co_await reloading;
        },
        QStringLiteral("Couldn't unlink"));
    co_await running;
}

void TelegramCardState::openTelegram()
{
    if (!m_status || !m_status->deepLink)
        return;
    const QString link = *m_status->deepLink;
    // The link comes from the service's answer, so it is handed to the system only if it passes
    // the launchable check; otherwise the tap has no effect.
    if (isLaunchableUrl(link))
        openExternalUrl(QUrl(link));
}

TelegramMark::TelegramMark(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(19, 19);
    setAntialiasing(true);
}

QPainterPath TelegramMark::path(qreal side)
{
    // The coordinates below lie on a 24 by 24 grid and are scaled to the wanted side. At side 19
    // the factor is about 0.792, so the starting point (21.9, 4.3) lands near (17.3, 3.4).
    const qreal k = side / 24.0;
    const auto p = [k](qreal x, qreal y) { return QPointF(x * k, y * k); };
    QPainterPath path;
    path.moveTo(p(21.9, 4.3));
    path.lineTo(p(18.6, 19.4));
    path.cubicTo(p(18.4, 20.5), p(17.7, 20.8), p(16.8, 20.3));
    path.lineTo(p(11.8, 16.6));
    path.lineTo(p(9.4, 18.9));
    path.cubicTo(p(9.1, 19.2), p(8.9, 19.4), p(8.4, 19.4));
    path.lineTo(p(8.8, 14.3));
    path.lineTo(p(18.0, 5.6));
    path.cubicTo(p(18.4, 5.2), p(17.9, 5.0), p(17.4, 5.4));
    path.lineTo(p(6.9, 12.3));
    path.lineTo(p(2.0, 10.8));
    path.cubicTo(p(0.9, 10.5), p(0.9, 9.8), p(2.2, 9.3));
    path.lineTo(p(21.4, 1.9));
    path.cubicTo(p(22.3, 1.6), p(23.1, 2.1), p(22.9, 3.3));
    // Joins the last curve back to the starting point, making one closed outline to fill.
    path.closeSubpath();
    return path;
}

void TelegramMark::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The scale follows the width alone, so the item should be kept square for the mark to fit its
    // height. The path is rebuilt at each paint and thus follows a resize.
    painter->fillPath(path(width()), QColor(0xFF229ED9u));
}

} // namespace qv
