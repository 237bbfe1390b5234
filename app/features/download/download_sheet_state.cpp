/*
 * Fetches a title's files, offers them as rows and starts the download of the row picked. The
 * input properties have to be set before load, which reads the content id when it runs. A row's
 * index comes back through download to startFile, which hands a request to DownloadManager once
 * the question is answered with yes. A fetch may finish after the object is gone, so a shared flag
 * tells it whether to go on.
 */
#include "download_sheet_state.h"

#include "app_snack_bar.h"
#include "content_api.h"
#include "download_api.h"
#include "download_guards.h"
#include "download_manager.h"
#include "log.h"

namespace qv {

DownloadSheetState::DownloadSheetState(QObject *parent) : QObject(parent) {}

DownloadSheetState::~DownloadSheetState()
{
    *m_alive = false;
}

void DownloadSheetState::load()
{
    loadFiles();
}

QCoro::Task<> DownloadSheetState::loadFiles()
{
    // The coroutine holds its own reference to the flag, so it can still read it after the
    // destructor has set it to false.
    const std::shared_ptr<bool> alive = m_alive;
    QList<DownloadFile> files;
    try {
        auto fetching = fetchFiles(m_contentId);
        const QList<ApiFile> listed = co_await fetching;
        for (const ApiFile &file : listed)
            files.append(DownloadFile::fromApiFile(file));
    } catch (...) {
        // A failure partway drops what was already converted, so the sheet shows an empty list
        // rather than part of one.
        files.clear();
    }
    if (!*alive)
        co_return;
    m_files = files;
    m_loading = false;
    Q_EMIT changed();
}

QVariantList DownloadSheetState::fileRows() const
{
    QVariantList out;
    for (const DownloadFile &f : m_files) {
        // Rows keep the order of m_files because download gets the row's index back. "deliverable"
        // is the same test on both ids that startFile makes.
        out.append(QVariantMap{{QStringLiteral("name"), f.fileName},
                               {QStringLiteral("quality"), f.resolutionLabel.value_or(QString())},
                               {QStringLiteral("size"), f.sizeBytes > 0 ? f.sizeLabel() : QString()},
                               {QStringLiteral("deliverable"), f.channelId.has_value() && f.messageId.has_value()}});
    }
    return out;
}

void DownloadSheetState::download(int index, QQuickItem *context)
{
    // The object, index and item are parameters, not captures: a coroutine copies its parameters
    // into its frame, while the captures of this temporary lambda would be gone after the first
    // suspension.
    [](DownloadSheetState *self, int i, QQuickItem *ctx) -> QCoro::Task<> {
        try {
            auto starting = self->startFile(i, ctx);
            co_await starting;
        } catch (...) {
            log(u"download", QStringLiteral("start failed"));
        }
    }(this, index, context);
}

QCoro::Task<std::optional<DownloadResult>> DownloadSheetState::startFile(int index, QQuickItem *context)
{
    if (index < 0 || index >= m_files.size() || !m_files[index].channelId || !m_files[index].messageId)
        co_return std::nullopt;
    // The file is copied and the request filled before the first suspension; nothing after it
    // reads this object's members.
    const DownloadFile file = m_files[index];
    DownloadRequest request;
    request.channelId = *file.channelId;
    request.messageId = *file.messageId;
    request.fileName = file.fileName;
    request.expectedBytes = file.sizeBytes;
    request.contentId = m_contentId;
    request.title = m_title.isEmpty() ? std::nullopt : std::optional<QString>(m_title);
    request.posterUrl = m_posterUrl.isEmpty() ? std::nullopt : std::optional<QString>(m_posterUrl);
    request.isSeries = m_isSeries;
    request.episodeLabel = episodeLabelOf(file.fileName);
    auto asking = confirmMeteredStart(context, file.sizeBytes);
    if (!co_await asking)
        co_return std::nullopt;
    auto starting = DownloadManager::start(request);
    const DownloadResult result = co_await starting;
    if (result.message)
        showAppSnackBar(QStringLiteral("Could not download"), AppSnackOptions{*result.message, AppSnackKind::error});
    std::optional<DownloadResult> answer = result;
    co_return answer;
}

} // namespace qv
