/*
 * Runs the actions behind a file row's download button as coroutines that outlive the click.
 * Opening the menu hands it callbacks, and a picked one starts a fresh task here, either copying a
 * link or requesting a download. Both of those hold the busy flag across their waits, so a second
 * pick returns at once. After a wait they check the shared alive flag before touching members,
 * since the row may have been destroyed meanwhile.
 */
#include "download_trigger_state.h"

#include "app_snack_bar.h"
#include "download_api.h"
#include "download_choice.h"
#include "download_guards.h"
#include "download_manager.h"
#include "download_scope.h"

#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

template <typename Fn>
void runTriggerTask(Fn fn)
{
    // The callable is a parameter, so it is kept in the coroutine's frame and its captures last
    // until the awaited task ends. Exceptions stop here, because the returned task is dropped and
    // nobody could receive them.
    auto run = [](Fn body) -> QCoro::Task<> {
        try {
            auto t = body();
            co_await t;
        } catch (...) {
        }
    };
    run(std::move(fn));
}

} // namespace

void closeDownloadSheetOf(QQuickItem *item)
{
    // A popup is not an item, so the parentItem chain never reaches it; it shows up as the QObject
    // parent of one of the items on the way. Only the nearest popup is closed, and a null item
    // does nothing.
    for (QQuickItem *it = item; it; it = it->parentItem()) {
        QObject *owner = it->parent();
        if (owner && owner->inherits("QQuickPopup")) {
            QMetaObject::invokeMethod(owner, "close");
            return;
        }
    }
}

DownloadTriggerState::DownloadTriggerState(QObject *parent) : QObject(parent) {}

// Waiting coroutines and menu callbacks hold their own copies of this pointer, so they can still
// read the flag once the object is gone.
DownloadTriggerState::~DownloadTriggerState()
{
    *m_alive = false;
}

void DownloadTriggerState::setFileValues(const QVariantMap &values)
{
    m_values = values;
    m_file = downloadFileFromValues(values);
    Q_EMIT fileChanged();
}

void DownloadTriggerState::setButton(QQuickItem *button)
{
    if (m_button == button)
        return;
    m_button = button;
    Q_EMIT buttonChanged();
}

void DownloadTriggerState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

bool DownloadTriggerState::shown() const
{
    return m_button && m_button->window() && m_button->isVisible();
}

void DownloadTriggerState::closeSheet()
{
    closeDownloadSheetOf(m_button);
}

void DownloadTriggerState::openMenu()
{
    runTriggerTask([this] { return openMenuTask(); });
}

QCoro::Task<> DownloadTriggerState::openMenuTask()
{
    QQuickItem *button = m_button;
    if (!button || !button->window() || button->width() <= 0)
        co_return;
    DownloadChoiceActions actions;
    const std::shared_ptr<bool> alive = m_alive;
    // Both actions need the channel and message ids; without them the callbacks stay unset.
    if (m_file.channelId && m_file.messageId) {
        actions.onFastDownload = [this, alive] {
            if (*alive)
                runTriggerTask([this] { return start(); });
        };
        actions.onCopyLink = [this, alive] {
            if (*alive)
                runTriggerTask([this] { return copyLink(); });
        };
    }
    if (m_file.telegramUrl && !m_file.telegramUrl->isEmpty()) {
        const QString url = *m_file.telegramUrl;
        QPointer<QQuickItem> context(button);
        // Captures no `this`, so it needs no alive check; the guarded pointer turns null if the
        // button is destroyed first.
        actions.onTelegram = [context, url] {
            runTriggerTask([context, url] { return takeTelegramRoute(context, url); });
        };
    }
    auto menu = showDownloadChoice(button, std::move(actions));
    co_await menu;
}

QCoro::Task<> DownloadTriggerState::copyLink()
{
    if (m_busy || !m_file.channelId || !m_file.messageId)
        co_return;
    setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    // A size of 0 or less counts as unknown and is passed as no value.
    auto copying = DownloadApi::copyClaimedLink(*m_file.channelId, *m_file.messageId, m_file.fileName,
                                                m_file.sizeBytes > 0 ? std::optional<qint64>(m_file.sizeBytes)
                                                                     : std::nullopt);
    const std::optional<QString> failure = co_await copying;
    if (!*alive || !shown())
        co_return;
    setBusy(false);
    if (!failure) {
        closeSheet();
        showAppSnackBar(QStringLiteral("Link copied"),
                        {.detail = QStringLiteral("Paste it into your download manager."), .kind = AppSnackKind::success});
        co_return;
    }
    showAppSnackBar(QString::fromLatin1(DownloadApi::kCopyFailedTitle), {.detail = *failure, .kind = AppSnackKind::error});
}

QCoro::Task<> DownloadTriggerState::start()
{
    if (m_busy || !m_file.channelId || !m_file.messageId)
        co_return;
    setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    // Copied because the row may be given another file while the question or the start is pending.
    const DownloadFile file = m_file;
    QQuickItem *root = m_button && m_button->window() ? m_button->window()->contentItem() : nullptr;
    const DownloadScope *scope = m_button ? DownloadScope::of(m_button) : nullptr;
    DownloadRequest request;
    request.channelId = *file.channelId;
    request.messageId = *file.messageId;
    request.fileName = file.fileName;
    request.expectedBytes = file.sizeBytes;
    request.episodeLabel = episodeLabelOf(file.fileName);
    // The scope is read in full before the first co_await, so the raw pointer is not used after a
    // suspension.
    if (scope) {
        request.contentId = scope->contentId();
        if (!scope->title().isEmpty())
            request.title = scope->title();
        if (!scope->posterUrl().isEmpty())
            request.posterUrl = scope->posterUrl();
        request.isSeries = scope->isSeries();
    }
    auto question = confirmMeteredStart(root, file.sizeBytes);
    const bool go = co_await question;
    if (!go) {
        if (*alive && shown())
            setBusy(false);
        co_return;
    }
    // A yes starts the download even if the button has gone by then; only the reporting below
    // depends on it.
    auto starting = DownloadManager::start(request);
    const DownloadResult result = co_await starting;
    if (!*alive || !shown())
        co_return;
    setBusy(false);
    closeSheet();
    if (!result.id) {
        showAppSnackBar(QStringLiteral("Could not download"),
                        {.detail = result.message.value_or(QStringLiteral("Something went wrong.")),
                         .kind = AppSnackKind::error});
    }
}

} // namespace qv
