/*
 * Runs the browser of a download sheet, from picking files to starting downloads and copying
 * links. NodeListState reads files and folders from its DownloadSheetState whenever they are asked
 * for, and itself keeps the selection, the busy flags and the path they belong to. startShown()
 * and startFolderAt() both lead to startBatch(), which runs startDownloadBatch() and shows the
 * text it returns on failure. BrowsedFileRowState starts or copies a single file. Their coroutines
 * take a copy of m_alive before waiting and touch members afterwards just while it still reads
 * true.
 */
#include "node_list_state.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "download_api.h"
#include "download_guards.h"
#include "download_manager.h"
#include "download_scope.h"
#include "download_sheet_state.h"
#include "error_box.h"
#include "format.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

std::optional<QString> nodeListText(const QString &text)
{
    // An empty string becomes no value, so that a request can tell a missing poster, title or
    // season from a blank one.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

DownloadRequest nodeListRequest(const DownloadFile &file, std::optional<qint64> contentId,
                                std::optional<QString> posterUrl, std::optional<QString> seasonLabel,
                                std::optional<QString> title)
{
    DownloadRequest r;
    r.channelId = file.channelId.value_or(0);
    r.messageId = file.messageId.value_or(0);
    r.fileName = file.fileName;
    r.expectedBytes = file.sizeBytes;
    r.contentId = contentId;
    r.posterUrl = posterUrl;
    r.title = title;
    r.isSeries = true;
    r.episodeLabel = episodeLabelOf(file.fileName);
    r.seasonLabel = seasonLabel;
    return r;
}

// What the sheet's scope says of the title (nothing outside a sheet).
struct NodeListTitle {
    std::optional<qint64> contentId;
    std::optional<QString> posterUrl;
    std::optional<QString> title;
};

NodeListTitle nodeListTitleOf(QQuickItem *item)
{
    NodeListTitle out;
    if (DownloadScope *scope = DownloadScope::of(item)) {
        out.contentId = scope->contentId();
        out.posterUrl = nodeListText(scope->posterUrl());
        out.title = nodeListText(scope->title());
    }
    return out;
}

void nodeListRefusal(const QString &detail)
{
    showAppSnackBar(QStringLiteral("Could not download"), AppSnackOptions{detail, AppSnackKind::error});
}

} // namespace

QQuickItem *downloadRootContext(QQuickItem *item)
{
    // Without a navigator above it the item itself serves, and a null item gives null.
    QQuickItem *root = item ? nav::rootNavigator(item) : nullptr;
    return root ? root : item;
}

QCoro::Task<std::optional<QString>> startDownloadBatch(QQuickItem *context, QList<DownloadFile> files,
                                                       std::optional<qint64> contentId,
                                                       std::optional<QString> posterUrl,
                                                       std::optional<QString> seasonLabel, std::optional<QString> title)
{
    if (files.isEmpty())
        co_return std::nullopt;
    // The question covers the sum of the batch: three files of 100 bytes are asked about once, as
    // 300 bytes, not three times.
    qint64 bytes = 0;
    for (const DownloadFile &file : files)
        bytes += file.sizeBytes;
    auto asking = confirmMeteredStart(context, bytes, int(files.size()));
    // A refusal returns no text, just like full success, so the caller shows no message for it.
    if (!co_await asking)
        co_return std::nullopt;
    int started = 0;
    for (const DownloadFile &file : files) {
        auto starting = DownloadManager::start(nodeListRequest(file, contentId, posterUrl, seasonLabel, title));
        const DownloadResult result = co_await starting;
        // The first file that fails to start ends the batch; later ones are not tried and earlier
        // ones keep going. If it is the very first, the reason stands alone. If the third of five
        // fails, the text begins with "Started 2 of 5."
        if (!result.id) {
            const QString why = result.message.value_or(QStringLiteral("Something went wrong."));
            if (started == 0)
                co_return why;
            const QString text = QStringLiteral("Started %1 of %2. ").arg(started).arg(files.size()) + why;
            co_return text;
        }
        ++started;
    }
    co_return std::nullopt;
}

NodeListState::NodeListState(QObject *parent) : QObject(parent) {}

// Waiting coroutines hold their own copy of the shared pointer, so the flag outlives the object
// and tells them on resuming that its members are gone.
NodeListState::~NodeListState()
{
    *m_alive = false;
}

void NodeListState::setSheet(DownloadSheetState *sheet)
{
    if (m_sheet == sheet)
        return;
    if (m_sheet)
        disconnect(m_sheet, nullptr, this, nullptr);
    m_sheet = sheet;
    if (m_sheet) {
        // Seeded with the current path, so that the sheet's next change does not pass for a move
        // to another folder and clear the selection.
        m_pathKey = m_sheet->pathLabels().join(u'/');
        connect(m_sheet, &DownloadSheetState::changed, this, &NodeListState::onSheetChanged);
    }
    Q_EMIT changed();
}

void NodeListState::setItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    m_item = item;
    Q_EMIT changed();
}

void NodeListState::onSheetChanged()
{
    const QString key = m_sheet ? m_sheet->pathLabels().join(u'/') : QString();
    // The selection belongs to one folder. Going from path A to A/B changes the key and drops the
    // picks, while a change that leaves the path alone keeps them.
    if (key != m_pathKey) {
        m_pathKey = key;
        m_selected.clear();
        m_selecting = false;
    }
    Q_EMIT changed();
}

QList<DownloadFile> NodeListState::streamable() const
{
    QList<DownloadFile> out;
    if (!m_sheet)
        return out;
    for (const DownloadFile &file : m_sheet->browsedFiles())
        if (file.channelId && file.messageId)
            out.append(file);
    return out;
}

bool NodeListState::isDownloaded(const DownloadFile &file) const
{
    const std::optional<QString> label = episodeLabelOf(file.fileName);
    // A file whose name yields no episode label counts as not downloaded, so it stays in
    // startable().
    return m_sheet && label && m_sheet->ownedLabels().contains(*label);
}

QList<DownloadFile> NodeListState::startable() const
{
    QList<DownloadFile> out;
    for (const DownloadFile &file : streamable())
        if (!isDownloaded(file))
            out.append(file);
    return out;
}

std::optional<QString> NodeListState::seasonLabel() const
{
    if (!m_sheet || m_sheet->nodeStack().isEmpty())
        return std::nullopt;
    // The first folder of the stack, not the last, so files in nested folders keep the label of
    // the folder the stack begins with.
    return m_sheet->nodeStack().first().label;
}

QVariantList NodeListState::fileRows() const
{
    QVariantList out;
    if (!m_sheet)
        return out;
    // Rows keep the order and number of browsedFiles(), because toggle() takes a row's position as
    // an index into that list. Leaving a file out here would shift the picks.
    for (const DownloadFile &file : m_sheet->browsedFiles()) {
        QVariantMap row = downloadFileValues(file);
        const bool ids = file.channelId && file.messageId;
        row.insert(QStringLiteral("downloaded"), isDownloaded(file));
        row.insert(QStringLiteral("selectable"), m_selecting && ids);
        row.insert(QStringLiteral("selected"), m_selected.contains(file));
        row.insert(QStringLiteral("hasIds"), ids);
        out.append(row);
    }
    return out;
}

QVariantList NodeListState::folderRows() const
{
    QVariantList out;
    if (!m_sheet)
        return out;
    for (const DownloadNode &node : m_sheet->childNodes()) {
        // The order must stay that of childNodes(), which startFolderAt() indexes. An unset
        // m_startingFolder equals no id, so without a folder start no row reads as starting.
        out.append(QVariantMap{{QStringLiteral("id"), node.id},
                               {QStringLiteral("label"), node.label},
                               {QStringLiteral("subtitle"), node.subtitle().value_or(QString())},
                               {QStringLiteral("canStartAll"), !node.isMenu && node.fileCount.value_or(0) > 0},
                               {QStringLiteral("enabled"), !m_busy && !m_startingFolder},
                               {QStringLiteral("starting"), m_startingFolder == node.id}});
    }
    return out;
}

bool NodeListState::batchVisible() const
{
    // Tests streamable(), not startable(), so the bar stays up when all files are owned and can
    // say "Everything downloaded".
    return m_sheet && !m_sheet->nodeBusy() && !m_sheet->nodeFailed() && !streamable().isEmpty();
}

int NodeListState::batchCount() const
{
    // Counts the picks while selecting, else the files not yet downloaded. batchBytes() and
    // startShown() choose in the same way, so that the label matches what gets started.
    return int(m_selecting ? m_selected.size() : startable().size());
}

qint64 NodeListState::batchBytes() const
{
    qint64 total = 0;
    for (const DownloadFile &file : m_selecting ? m_selected : startable())
        total += file.sizeBytes;
    return total;
}

QString NodeListState::batchText() const
{
    const int count = batchCount();
    const qint64 bytes = batchBytes();
    // A sum below 1 prints no size: two files of 0 bytes read "Download all 2".
    const QString size = bytes >= 1 ? QStringLiteral(" · ") + formatBytes(bytes) : QString();
    if (m_selecting)
        return count == 0 ? QStringLiteral("Pick episodes") : QStringLiteral("Download ") + QString::number(count) + size;
    return count > 0 ? QStringLiteral("Download all ") + QString::number(count) + size
                     : QStringLiteral("Everything downloaded");
}

bool NodeListState::batchEnabled() const
{
    return !m_busy && batchCount() > 0;
}

bool NodeListState::canSelectMore() const
{
    for (const DownloadFile &file : startable())
        if (!m_selected.contains(file))
            return true;
    return false;
}

void NodeListState::toggle(int fileIndex)
{
    if (!m_sheet || fileIndex < 0 || fileIndex >= m_sheet->browsedFiles().size())
        return;
    const DownloadFile file = m_sheet->browsedFiles().at(fileIndex);
    // removeOne() returns false when the file was not picked, and then it is added, so a second
    // tap undoes the first.
    if (!m_selected.removeOne(file))
        m_selected.append(file);
    Q_EMIT changed();
}

void NodeListState::select()
{
    if (m_busy)
        return;
    m_selecting = true;
    Q_EMIT changed();
}

void NodeListState::selectAll()
{
    if (m_busy)
        return;
    // Adds to the picks instead of replacing them; the contains test keeps a file from being
    // counted and started twice.
    for (const DownloadFile &file : startable())
        if (!m_selected.contains(file))
            m_selected.append(file);
    Q_EMIT changed();
}

void NodeListState::cancel()
{
    if (m_busy)
        return;
    m_selecting = false;
    m_selected.clear();
    Q_EMIT changed();
}

void NodeListState::startShown()
{
    if (!batchEnabled())
        return;
    const QList<DownloadFile> files = m_selecting ? m_selected : startable();
    ErrorBox::guard(startBatch(files));
}

void NodeListState::startFolderAt(int nodeIndex)
{
    if (!m_sheet || nodeIndex < 0 || nodeIndex >= m_sheet->childNodes().size())
        return;
    ErrorBox::guard(startFolder(m_sheet->childNodes().at(nodeIndex)));
}

QCoro::Task<> NodeListState::startFolder(DownloadNode node)
{
    if (m_busy || m_startingFolder || !m_sheet)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Read before the scan, so that a label found now still holds if the user opens another folder
    // meanwhile. With none, startBatch() looks it up itself.
    const std::optional<QString> season = seasonLabel();
    m_startingFolder = node.id;
    Q_EMIT changed();
    // Unset means that the scan failed, an empty list that nothing is missing; the two lead to
    // different messages below.
    std::optional<QList<DownloadFile>> missing;
    try {
        auto scanning = m_sheet->missingFilesOf(node);
        missing = co_await scanning;
    } catch (...) {
        missing.reset();
    }
    if (!*alive)
        co_return;
    if (missing && !missing->isEmpty()) {
        // The folder stays marked as starting until the batch has ended, which also keeps a second
        // startFolder() out.
        auto starting = startBatch(*missing, season);
        co_await starting;
        if (!*alive)
            co_return;
        m_startingFolder.reset();
        Q_EMIT changed();
        co_return;
    }
    m_startingFolder.reset();
    Q_EMIT changed();
    if (missing)
        showAppSnackBar(QStringLiteral("Everything downloaded"),
                        AppSnackOptions{QStringLiteral("Every episode in ") + node.label
                                            + QStringLiteral(" is already on this device."),
                                        AppSnackKind::info});
    else
        nodeListRefusal(QStringLiteral("Couldn't open ") + node.label + QStringLiteral(". Try again."));
}

QCoro::Task<> NodeListState::startBatch(QList<DownloadFile> files, std::optional<QString> season)
{
    if (m_busy || files.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    Q_EMIT changed();
    const std::optional<QString> label = season ? season : seasonLabel();
    const NodeListTitle scoped = nodeListTitleOf(m_item);
    auto batch = startDownloadBatch(downloadRootContext(m_item), files, scoped.contentId, scoped.posterUrl, label,
                                    scoped.title);
    const std::optional<QString> failure = co_await batch;
    if (!*alive)
        co_return;
    m_busy = false;
    m_selected.clear();
    m_selecting = false;
    Q_EMIT changed();
    if (failure)
        nodeListRefusal(*failure);
}

BrowsedFileRowState::BrowsedFileRowState(QObject *parent) : QObject(parent) {}

BrowsedFileRowState::~BrowsedFileRowState()
{
    *m_alive = false;
}

void BrowsedFileRowState::setFileValues(const QVariantMap &values)
{
    // The raw map is kept beside the decoded file, so that the property reads back what was set.
    m_values = values;
    m_file = downloadFileFromValues(values);
    Q_EMIT changed();
}

void BrowsedFileRowState::setItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    m_item = item;
    Q_EMIT changed();
}

void BrowsedFileRowState::start()
{
    ErrorBox::guard(startFile());
}

void BrowsedFileRowState::copy()
{
    ErrorBox::guard(copyLink());
}

QCoro::Task<> BrowsedFileRowState::startFile()
{
    // Start and copy exclude each other on one row. The flags are set before the first wait, so a
    // second tap already returns here.
    if (m_starting || m_copying)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_starting = true;
    Q_EMIT changed();
    // Copied because the row may be given another file, or be destroyed, while the question is
    // open. The download then still starts with the file that was tapped.
    const DownloadFile file = m_file;
    const NodeListTitle scoped = nodeListTitleOf(m_item);
    const std::optional<QString> season = nodeListText(m_seasonLabel);
    auto asking = confirmMeteredStart(downloadRootContext(m_item), file.sizeBytes);
    const bool go = co_await asking;
    if (!go) {
        // The question can outlive the row, so the flag is cleared just when the row still exists.
        if (*alive) {
            m_starting = false;
            Q_EMIT changed();
        }
        co_return;
    }
    auto starting = DownloadManager::start(
        nodeListRequest(file, scoped.contentId, scoped.posterUrl, season, scoped.title));
    const DownloadResult result = co_await starting;
    if (!*alive)
        co_return;
    m_starting = false;
    Q_EMIT changed();
    if (!result.id)
        nodeListRefusal(result.message.value_or(QStringLiteral("Something went wrong.")));
}

QCoro::Task<> BrowsedFileRowState::copyLink()
{
    if (m_copying || m_starting)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_copying = true;
    Q_EMIT changed();
    const DownloadFile file = m_file;
    // Preset for a file that lacks an id, for which no request is made. Otherwise the call's
    // answer replaces it, and no value means that the copy worked.
    std::optional<QString> failure = QStringLiteral("Try again in a moment.");
    if (file.channelId && file.messageId) {
        auto copying = DownloadApi::copyClaimedLink(*file.channelId, *file.messageId, file.fileName,
                                                    file.sizeBytes > 0 ? std::optional<qint64>(file.sizeBytes)
                                                                       : std::nullopt);
        failure = co_await copying;
    }
    if (!*alive)
        co_return;
    m_copying = false;
    if (failure) {
        Q_EMIT changed();
        showAppSnackBar(QString::fromLatin1(DownloadApi::kCopyFailedTitle),
                        AppSnackOptions{*failure, AppSnackKind::error});
        co_return;
    }
    m_copied = true;
    Q_EMIT changed();
    singleShot(kCopiedMs, this, [this] {
        m_copied = false;
        Q_EMIT changed();
    });
}

} // namespace qv
