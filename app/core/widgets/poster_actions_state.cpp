#include "poster_actions_state.h"

#include "app_snack_bar.h"
#include "auth_service.h"
#include "download_sheet.h"
#include "interactions_store.h"
#include "log.h"
#include "stream_launcher.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

PosterActionsState::StreamStarter &posterStreamStarterSlot()
{
    static PosterActionsState::StreamStarter slot;
    return slot;
}

PosterActionsState::DownloadOpener &posterDownloadOpenerSlot()
{
    static PosterActionsState::DownloadOpener slot;
    return slot;
}

} // namespace

void PosterActionsState::setStreamStarter(StreamStarter starter)
{
    posterStreamStarterSlot() = std::move(starter);
}

void PosterActionsState::setDownloadOpener(DownloadOpener opener)
{
    posterDownloadOpenerSlot() = std::move(opener);
}

PosterActionsState::StreamStarter PosterActionsState::streamStarter()
{
    if (posterStreamStarterSlot())
        return posterStreamStarterSlot();
    return [](QQuickItem *context, qint64 contentId, QString imageUrl, QString title,
              std::function<void()> onSettled) {
        return startStream(context, contentId, std::move(imageUrl), std::move(title), std::nullopt, std::nullopt,
                           std::move(onSettled));
    };
}

PosterActionsState::PosterActionsState(QObject *parent) : QObject(parent)
{
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this,
            &PosterActionsState::interactionsChanged);
}

PosterActionsState::~PosterActionsState() = default;

void PosterActionsState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void PosterActionsState::setContentId(qint64 id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT contentIdChanged();
    Q_EMIT interactionsChanged();
}

void PosterActionsState::setContentType(const QString &type)
{
    if (m_contentType == type)
        return;
    m_contentType = type;
    Q_EMIT contentTypeChanged();
}

void PosterActionsState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void PosterActionsState::setPosterUrl(const QString &url)
{
    if (m_posterUrl == url)
        return;
    m_posterUrl = url;
    Q_EMIT posterUrlChanged();
}

void PosterActionsState::setRuntimeMinutes(const QVariant &minutes)
{
    if (m_runtimeMinutes == minutes)
        return;
    m_runtimeMinutes = minutes;
    Q_EMIT runtimeMinutesChanged();
}

bool PosterActionsState::inWatchlist() const
{
    return InteractionsStore::instance().has(Interaction::watchlist, m_contentId);
}

bool PosterActionsState::watched() const
{
    return InteractionsStore::instance().has(Interaction::watched, m_contentId);
}

bool PosterActionsState::isSeries() const
{
    const QString type = m_contentType.isEmpty() ? QStringLiteral("MOVIE") : m_contentType;
    return type != u"MOVIE";
}

void PosterActionsState::setStreaming(bool on)
{
    if (m_streaming == on)
        return;
    m_streaming = on;
    Q_EMIT streamingChanged();
}

void PosterActionsState::play()
{
    if (m_streaming)
        return;
    playTask(); // catches everything itself
}

void PosterActionsState::toggleWatchlist()
{
    toggleTask(Interaction::watchlist); // catches everything itself
}

void PosterActionsState::toggleWatched()
{
    toggleTask(Interaction::watched); // catches everything itself
}

void PosterActionsState::download()
{
    downloadTask(); // catches everything itself
}

QCoro::Task<> PosterActionsState::playTask()
{
    if (m_streaming)
        co_return;
    QPointer<PosterActionsState> self(this);
    setStreaming(true);
    try {
        auto settled = [self] {
            if (self)
                self->setStreaming(false);
        };
        StreamStarter starter = streamStarter();
        auto start = starter(m_view, m_contentId, m_posterUrl, m_title, settled);
        co_await start;
    } catch (const std::exception &e) {
        log(u"stream", QStringLiteral("start failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"stream", QStringLiteral("start failed"));
    }
    if (self)
        self->setStreaming(false);
}

QCoro::Task<> PosterActionsState::toggleTask(Interaction kind)
{
    if (!AuthService::instance().signedIn()) {
        showAppSnackBar(kSignInFirst, {.detail = kSignInDetail, .kind = AppSnackKind::info});
        co_return;
    }
    QPointer<PosterActionsState> self(this);
    const qint64 id = m_contentId;
    try {
        auto toggle = InteractionsStore::instance().toggle(kind, id);
        co_await toggle;
    } catch (...) {
        if (self)
            showAppSnackBar(kNotSaved, {.detail = kNotSavedDetail, .kind = AppSnackKind::error});
    }
}

QCoro::Task<> PosterActionsState::downloadTask()
{
    std::optional<int> minutes;
    bool ok = false;
    const int value = m_runtimeMinutes.toInt(&ok);
    if (m_runtimeMinutes.isValid() && !m_runtimeMinutes.isNull() && ok)
        minutes = value;
    try {
        DownloadOpener opener = posterDownloadOpenerSlot();
        if (!opener)
            opener = [](QQuickItem *context, qint64 contentId, bool series, QString imageUrl,
                        std::optional<int> runtime, QString title) {
                return showDownloadSheet(context, contentId, series, std::move(imageUrl), runtime, std::move(title));
            };
        auto sheet = opener(m_view, m_contentId, isSeries(), m_posterUrl, minutes, m_title);
        co_await sheet;
    } catch (const std::exception &e) {
        log(u"download", QStringLiteral("sheet failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"download", QStringLiteral("sheet failed"));
    }
}

} // namespace qv
