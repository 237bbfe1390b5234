/*
 * Downloads an update image into a private staging folder, checks it and hands it to the replace
 * script. start() hashes the bytes while writing a .part file and renames it only after the
 * checks; restore() puts an image kept from an earlier run through the same checks. Both publish a
 * whole new state, which the views follow through stateChanged. An install needs the path and
 * digest that these two leave behind. The running stage in m_state keeps a second download from
 * starting, and at the next launch the fault report and the sweeps tidy up.
 */
#include "update_download.h"

#include "app_context.h"
#include "app_image_installer.h"
#include "app_storage.h"
#include "clock.h"
#include "error_box.h"
#include "log.h"
#include "silent_update.h"
#include "site.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStorageInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtQml/QJSEngine>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

void updateDownloadLog(const QString &text)
{
    log(u"update", text);
}

// While this is empty, replaceApplication() closes the client through updateDefaultQuit().
std::function<void()> &updateQuitHandler()
{
    static std::function<void()> handler;
    return handler;
}

// A process id to give the script in place of this process's own.
std::optional<qint64> &updateClientPid()
{
    static std::optional<qint64> pid;
    return pid;
}

// The window's normal close path; a client that hangs on it still ends
// after ten seconds, so that the replace script never waits for it.
void updateDefaultQuit()
{
    // Armed first, because nothing after a close() that hangs would run.
    UpdateDownload::armCloseDeadline(UpdateDownload::kCloseDeadlineMs);
    if (QQuickWindow *window = AppContext::window())
        window->close();
    else
        QCoreApplication::quit();
}

QString updateSha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the staged image cannot be read");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file to its end in pieces, so a large image is not held in memory whole. False
    // means a read error, and the digest of a partial read must not be used.
    if (!hash.addData(&file))
        throw std::runtime_error("the staged image cannot be read");
    return QString::fromLatin1(hash.result().toHex());
}

// Why an image must not be staged, or "" when it may.
QString updateImageRefusal(const QString &path, const QString &actualDigest, const QString &wantedDigest)
{
    // An empty wanted digest refuses as well, so an offer without one cannot be staged. The
    // comparison is case-sensitive and the digests made here are lower-case hex.
    if (wantedDigest.isEmpty() || actualDigest != wantedDigest)
        return QStringLiteral("artefact hash mismatch");
    if (!AppImageInstaller::hasAppImageMark(path))
        return QStringLiteral("the update is not an AppImage");
    // A file that is not ELF yields an empty optional, which equals no machine and is refused too.
    if (AppImageInstaller::elfMachine(path) != AppImageInstaller::runningMachine())
        return QStringLiteral("the update is for another processor; kept the installed build");
    return {};
}

} // namespace

std::optional<double> UpdateDownloadState::fraction() const
{
    if (total < 1)
        return std::nullopt;
    // Held within bounds: 105 bytes of an announced 100 give 1.0.
    return qBound(0.0, double(received) / double(total), 1.0);
}

UpdateDownload *UpdateDownload::instance()
{
    static UpdateDownload *download = new UpdateDownload();
    return download;
}

UpdateDownload *UpdateDownload::create(QQmlEngine *, QJSEngine *)
{
    UpdateDownload *download = instance();
    // Keeps a closing QML engine from deleting the object that the static methods share.
    QJSEngine::setObjectOwnership(download, QJSEngine::CppOwnership);
    return download;
}

UpdateDownloadState UpdateDownload::state()
{
    return instance()->m_state;
}

QString UpdateDownload::stageName(UpdateStage stage)
{
    switch (stage) {
    case UpdateStage::idle:
        return QStringLiteral("idle");
    case UpdateStage::running:
        return QStringLiteral("running");
    case UpdateStage::ready:
        return QStringLiteral("ready");
    case UpdateStage::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

void UpdateDownload::publish(UpdateDownloadState next)
{
    // Replaces all fields at once, so a caller must pass on what should survive: a nullopt path or
    // a zero size drops the old one. The new state is in place before listeners are told, so they
    // may call state().
    instance()->m_state = std::move(next);
    Q_EMIT instance()->stateChanged();
}

QString UpdateDownload::imageFileName(qint64 build)
{
    return QStringLiteral("quorvane-%1.AppImage").arg(build);
}

std::optional<QString> UpdateDownload::stagingDir()
{
    const std::optional<QString> cache = AppStorage::temporary();
    if (!cache)
        return std::nullopt;
    const QString path = *cache + QStringLiteral("/updates");
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        // The mode is set at creation, so the folder is at no moment open to others. The second
        // lstat() lets the checks below judge what is really there.
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &info) != 0)
            return std::nullopt;
    }
    // A link or a folder of someone else could send the image elsewhere.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return std::nullopt;
    // A folder with wider rights, 0755 for instance, is narrowed; when that fails it is not used.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

bool UpdateDownload::holdsApkFor(const UpdateInfo &info)
{
    const std::optional<QString> &path = instance()->m_state.filePath;
    if (!path)
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // The file name carries the build, so quorvane-57.AppImage answers for build 57 alone. Only
    // the name is compared; whether the file still exists is tested elsewhere.
    return path->split(separators).last() == imageFileName(info.latestVersionCode);
}

std::optional<QString> UpdateDownload::installHint()
{
    return instance()->m_hint;
}

bool UpdateDownload::canInstall()
{
    return AppImageInstaller::detect().has_value();
}

QCoro::Task<> UpdateDownload::start(UpdateInfo info, bool background)
{
    UpdateDownload *self = instance();
    // No await lies between this test and the publish() below, so a second call cannot slip in and
    // share the part file.
    if (self->m_state.stage == UpdateStage::running)
        co_return;
    if (!canInstall()) {
        updateDownloadLog(QStringLiteral("not downloading: this copy can't update itself"));
        co_return;
    }
    // A cancel left over from the last download would end this one at its first chunk.
    self->m_cancel = false;
    publish({UpdateStage::running, 0, 0, std::nullopt, background});

    // Declared outside the try block so that the handler can close and remove the part file. The
    // reply comes after its manager and is therefore destroyed before it.
    QString partPath;
    std::unique_ptr<QFile> file;
    std::unique_ptr<QNetworkAccessManager> client;
    std::unique_ptr<QNetworkReply> reply;
    try {
        const std::optional<QString> dir = stagingDir();
        if (!dir)
            throw std::runtime_error("no staging directory");
        const QString finalPath = *dir + u'/' + imageFileName(info.latestVersionCode);
        // restore() looks for the final name only, so it never takes up half a download.
        partPath = finalPath + QStringLiteral(".part");
        // unlink never follows a link, and the new file is created exclusively.
        ::unlink(QFile::encodeName(partPath).constData());
        file = std::make_unique<QFile>(partPath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error(("cannot create " + partPath + ": " + file->errorString()).toStdString());

        client = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request{QUrl(info.urlFor({}))};
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(site::kUserAgent));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Cookies are neither sent nor stored for this request.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // Asks for the bytes as they are, so that the announced length, the received count and the
        // digest all speak of the same data. Setting this header also turns off Qt's own
        // decompression.
        request.setRawHeader("accept-encoding", "identity");
        // Each redirect waits for redirectAllowed(), which gives the handler below its say.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        reply.reset(client->get(request));
        // The socket waits while a megabyte is unread: the image never piles up in memory.
        reply->setReadBufferSize(kReadBufferBytes);
        // Lets cancel() end the transfer at once. It must be cleared before the reply is
        // destroyed.
        self->m_reply = reply.get();

        QString failure;
        qint64 total = 0;
        qint64 received = 0;
        qint64 lastPublishedBytes = 0;
        // Monotonic, so that a change of the wall clock does not disturb the pace of the progress
        // reports.
        qint64 lastPublishedAt = Clock::instance().monotonicMs();
        bool headSeen = false;
        QCryptographicHash hash(QCryptographicHash::Sha256);

        // One timer: 20 seconds to the response head, then 20 seconds without data.
        ClockTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &ClockTimer::timeout, reply.get(), [&] {
            // The cause is noted before abort(), which ends the wait below with an error text of
            // its own.
            failure = headSeen ? QStringLiteral("the download stalled for 20 seconds")
                               : QStringLiteral("the server did not answer within 20 seconds");
            reply->abort();
        });
        timer.start(kTimeoutMs);
        // A redirect goes on over https only (or within the offer's own plain
        // origin, the one case a plain link is offered at all).
        const QUrl offered = request.url();
        QObject::connect(reply.get(), &QNetworkReply::redirected, &timer, [&](const QUrl &target) {
            // For a plain offer on port 8080, a plain target on port 8081 is another origin and is
            // refused; an https target passes on any host.
            const bool sameOrigin = target.scheme() == offered.scheme() && target.host() == offered.host()
                                 && target.port() == offered.port();
            if (target.scheme() == u"https" || sameOrigin) {
                Q_EMIT reply->redirectAllowed();
                return;
            }
            failure = QStringLiteral("update redirect refused: only https links are followed");
            reply->abort();
        });
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The signal can come more than once. After the final head has been seen, later ones
            // must not reset the published count to 0.
            if (headSeen || !status.isValid())
                return;
            // Only the final answer counts: a redirect's own head is followed by its target's.
            if (status.toInt() >= 300 && status.toInt() < 400 && reply->hasRawHeader("Location"))
                return;
            headSeen = true;
            if (status.toInt() != 200) {
                failure = QStringLiteral("apk responded %1 (%2)").arg(status.toInt()).arg(reply->url().toString());
                reply->abort();
                return;
            }
            // A missing or unreadable length becomes 0, which stands for unknown from here on: no
            // space test, no fraction and no truncation test.
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            total = length > 0 ? length : 0;
            if (total > 0) {
                const QStorageInfo volume(*dir);
                // A volume that cannot tell its free space is let through; a full disk then shows
                // when writing. Free space equal to the size is enough.
                if (volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < total) {
                    failure = QStringLiteral("not enough free space for the update (%1 bytes needed)").arg(total);
                    reply->abort();
                    return;
                }
            }
            lastPublishedAt = Clock::instance().monotonicMs();
            // The minimised mark is read at this moment, so a report does not undo what the user
            // chose during the download.
            publish({UpdateStage::running, 0, total, std::nullopt, self->m_state.minimised});
            timer.start(kTimeoutMs);
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &timer, [&] {
            // The body of a redirect or an error answer must not reach the file or the digest.
            if (!failure.isEmpty() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return;
            while (reply->bytesAvailable() > 0) {
                // Tested for each chunk, so a cancel during a long run of waiting data stops the
                // writing.
                if (self->m_cancel) {
                    reply->abort();
                    return;
                }
                const QByteArray chunk = reply->read(1 << 20);
                if (file->write(chunk) != chunk.size()) {
                    failure = QStringLiteral("cannot write %1: %2").arg(partPath, file->errorString());
                    reply->abort();
                    return;
                }
                // The digest takes the very chunk that was written, which saves a second reading
                // of the whole file.
                hash.addData(chunk);
                received += chunk.size();
            }
            // Data came, so the 20 seconds begin anew: a slow download may take as long as it
            // needs.
            timer.start(kTimeoutMs);
            const qint64 now = Clock::instance().monotonicMs();
            // Whichever limit is reached first. A fast transfer does not flood the views and a
            // slow one still shows movement; bytes not yet reported are made good by the ready
            // state.
            if (received - lastPublishedBytes >= kProgressBytes || now - lastPublishedAt >= kProgressMs) {
                lastPublishedBytes = received;
                lastPublishedAt = now;
                publish({UpdateStage::running, received, total, std::nullopt, self->m_state.minimised});
            }
        });

        if (!reply->isFinished())
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        timer.stop();
        self->m_reply = nullptr;
        // The abort of a cancel also leaves an error on the reply, which must not pass for a
        // failure.
        if (!self->m_cancel && failure.isEmpty() && reply->error() != QNetworkReply::NoError)
            failure = reply->errorString();
        // Writes are buffered, so a full disk may show only here. The result is kept, because the
        // file is closed before it is judged.
        const bool flushed = file->flush();
        file->close();

        // Comes before the tests for failure, so a cancelled download ends as idle whatever else
        // went wrong.
        if (self->m_cancel) {
            QFile::remove(partPath);
            publish({UpdateStage::idle, 0, 0, std::nullopt, false});
            co_return;
        }
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        if (!flushed)
            throw std::runtime_error(("cannot write " + partPath).toStdString());
        // 900 bytes of an announced 1000 are reported as truncated. When no length was announced,
        // the digest below finds a cut file.
        if (total > 0 && total != received)
            throw std::runtime_error(
                QStringLiteral("apk truncated at %1 of %2 bytes").arg(received).arg(total).toStdString());
        // Judged under the .part name, so that start() gives the final name only to an image that
        // has passed.
        const QString refusal = updateImageRefusal(partPath, QString::fromLatin1(hash.result().toHex()), info.sha256);
        if (!refusal.isEmpty())
            throw std::runtime_error(refusal.toStdString());
        // Within one folder rename() swaps in a single step and replaces an older image of the
        // same build, which QFile::rename() would refuse to do.
        if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(finalPath).constData()) != 0)
            throw std::runtime_error(("cannot move the image into place: " + finalPath).toStdString());
        // Set before ready is published, because a listener may install at once and the script is
        // given this digest.
        self->m_stagedDigest = info.sha256;
        publish({UpdateStage::ready, received, received, finalPath, self->m_state.minimised});
    } catch (const std::exception &error) {
        self->m_reply = nullptr;
        updateDownloadLog(QStringLiteral("apk download failed: ") + QString::fromUtf8(error.what()));
        if (file)
            file->close();
        if (!partPath.isEmpty())
            ::unlink(QFile::encodeName(partPath).constData());
        // An exception after a cancel still counts as the cancel, so the card returns to the offer
        // and not to a failure.
        if (self->m_cancel)
            publish({UpdateStage::idle, 0, 0, std::nullopt, false});
        else
            publish({UpdateStage::failed, 0, 0, std::nullopt, self->m_state.minimised});
    }
}

void UpdateDownload::cancel()
{
    UpdateDownload *self = instance();
    if (self->m_state.stage != UpdateStage::running)
        return;
    // Set before abort(), which may finish the reply at once; start() then reads the flag to tell
    // a cancel from an error.
    self->m_cancel = true;
    if (self->m_reply)
        self->m_reply->abort();
}

void UpdateDownload::minimise()
{
    // Changes one field of a copy, so stage, sizes and path are published again as they were.
    UpdateDownloadState next = state();
    if (next.minimised)
        return;
    next.minimised = true;
    publish(next);
}

void UpdateDownload::expand()
{
    UpdateDownloadState next = state();
    if (!next.minimised)
        return;
    next.minimised = false;
    publish(next);
}

QCoro::Task<> UpdateDownload::restore(UpdateInfo info)
{
    UpdateDownload *self = instance();
    try {
        const UpdateDownloadState current = self->m_state;
        // A ready state for another build, or one whose file has gone, is dropped first; otherwise
        // the stage test below would end the search and leave it standing.
        if (current.stage == UpdateStage::ready
            && (!holdsApkFor(info) || !current.filePath || !QFileInfo::exists(*current.filePath)))
            publish({UpdateStage::idle, 0, 0, std::nullopt, false});
        if (self->m_state.stage != UpdateStage::idle)
            co_return;
        const std::optional<QString> dir = stagingDir();
        if (!dir)
            throw std::runtime_error("no staging directory");
        const QString path = *dir + u'/' + imageFileName(info.latestVersionCode);
        const QFileInfo image(path);
        // A link could lead to a file outside the staging folder, so it is passed over like a
        // missing or empty image.
        if (image.isSymLink() || !image.isFile() || image.size() < 1)
            co_return;
        // Hashing 200 MiB takes more than a second: a worker does it.
        QFuture<QString> hashing = QtConcurrent::run([path] {
            try {
                return updateSha256Of(path);
            } catch (...) {
                // No real digest is empty, so an empty text can stand for a read error; the
                // coroutine turns it into an exception of its own.
                return QString();
            }
        });
        const QString digest = co_await hashing;
        if (digest.isEmpty())
            throw std::runtime_error("the staged image cannot be read");
        const QString refusal = updateImageRefusal(path, digest, info.sha256);
        if (!refusal.isEmpty()) {
            // Removed, so that the next restore() does not hash the same bad file again.
            QFile::remove(path);
            updateDownloadLog(QStringLiteral("cached artefact failed its hash; discarded"));
            co_return;
        }
        // A download may have started meanwhile.
        if (self->m_state.stage != UpdateStage::idle)
            co_return;
        self->m_stagedDigest = info.sha256;
        publish({UpdateStage::ready, image.size(), image.size(), path, false});
    } catch (const std::exception &error) {
        updateDownloadLog(QStringLiteral("no saved apk: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<UpdateInstall> UpdateDownload::install(bool relaunch)
{
    return installImpl(relaunch, true);
}

QCoro::Task<UpdateInstall> UpdateDownload::installWhileClosing()
{
    // The client is already on its way out, so neither a relaunch nor a second close is asked for.
    return installImpl(false, false);
}

// Holds no await, so the script has been started or refused by the time the call returns, which
// matters to a caller whose window is closing.
QCoro::Task<UpdateInstall> UpdateDownload::installImpl(bool relaunch, bool closeClient)
{
    UpdateDownload *self = instance();
    self->m_hint.reset();
    // Copied, because publish() below replaces the state it comes from.
    const std::optional<QString> path = self->m_state.filePath;
    if (!path)
        co_return UpdateInstall::failed;
    if (!QFileInfo(*path).isFile()) {
        updateDownloadLog(QStringLiteral("staged artefact is gone; downloading it again"));
        // Back to idle, so the card offers a download in place of an install that cannot work.
        publish({UpdateStage::idle, 0, 0, std::nullopt, false});
        co_return UpdateInstall::failed;
    }
    try {
        replaceApplication(*path, relaunch, closeClient);
    } catch (const std::exception &error) {
        updateDownloadLog(QStringLiteral("install refused: ") + QString::fromUtf8(error.what()));
        co_return UpdateInstall::failed;
    }
    co_return UpdateInstall::started;
}

void UpdateDownload::replaceApplication(const QString &image, bool relaunch, bool closeClient)
{
    UpdateDownload *self = instance();
    const std::optional<QString> appImage = AppImageInstaller::detect();
    if (!appImage) {
        self->m_hint = QStringLiteral("This copy can't update itself; update it the way you installed it.");
        throw std::runtime_error("Cannot identify the running AppImage");
    }
    // Asked while the client is still open, when the user can be given the hint.
    if (AppImageInstaller::cannotSwapIn(QFileInfo(*appImage).absolutePath())) {
        ErrorBox::record(QStringLiteral("update_swap_impossible: AppImage at an unwritable path"),
                         QStringLiteral("update/linux"), ErrorBox::Error);
        self->m_hint = QStringLiteral("Move the Quorvane AppImage to a folder you can write to, open that copy, "
                                      "then retry. Do not create another copy.");
        throw std::runtime_error("The existing AppImage cannot be replaced");
    }
    const qint64 pid = updateClientPid().value_or(QCoreApplication::applicationPid());
    // Throws when the script cannot be written or started; then nothing below runs and the client
    // stays open.
    AppImageInstaller::launch(pid, image, *appImage, self->m_stagedDigest, relaunch);
    if (!closeClient)
        return;
    // The install at window close must not run a second script.
    SilentUpdate::markApplied();
    // The delay lets control return to the event loop, so whoever asked has its answer before the
    // window goes. The quit handler is looked up only when the time is up.
    singleShot(kQuitDelayMs, self, [] {
        if (const auto &handler = updateQuitHandler())
            handler();
        else
            updateDefaultQuit();
    });
}

QCoro::Task<> UpdateDownload::reportInstallFault()
{
    try {
        const std::optional<QString> dir = stagingDir();
        if (!dir)
            co_return;
        const QString path = *dir + u'/' + kFaultFile;
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the second test is what gets
        // such a link removed.
        if (!info.exists() && !info.isSymLink())
            co_return;
        QString text;
        // A link is removed unread, so the text of some other file does not end up in the report.
        if (!info.isSymLink() && info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.read(kFaultMaxBytes)).trimmed();
        }
        // Removed before it is reported, so one fault is told once and not at each launch.
        QFile::remove(path);
        if (text.isEmpty())
            co_return;
        updateDownloadLog(QStringLiteral("previous install failed: ") + text);
        ErrorBox::record(QStringLiteral("update install did not take: ") + text, QStringLiteral("UpdateDownload.install"),
                         ErrorBox::Warning);
    } catch (const std::exception &error) {
        updateDownloadLog(QStringLiteral("no install fault to report: ") + QString::fromUtf8(error.what()));
    }
}

void UpdateDownload::sweepStaging()
{
    // The previous build stays until this one has drawn its first frame.
    if (const std::optional<QString> appImage = AppImageInstaller::detect())
        AppImageInstaller::sweepLeftovers(*appImage, true);
    AppImageInstaller::sweepScriptFolders();
    const std::optional<QString> dir = stagingDir();
    if (!dir)
        return;
    static const QRegularExpression imageName(QStringLiteral("^quorvane-(\\d+)\\.AppImage$"));
    const qint64 running = UpdateInfo::runningBuild();
    for (const QString &name : QDir(*dir).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const auto match = imageName.match(name);
        // With build 57 running, the images of 56 and 57 go and that of 58 stays for restore().
        // Part files do not match the pattern and are left alone.
        if (match.hasMatch() && match.captured(1).toLongLong() <= running)
            QFile::remove(*dir + u'/' + name);
    }
}

void UpdateDownload::firstFrameShown()
{
    // A drawn frame shows that the new build starts, so the previous one that sweepStaging()
    // spared may go.
    if (const std::optional<QString> appImage = AppImageInstaller::detect())
        AppImageInstaller::sweepLeftovers(*appImage);
}

void UpdateDownload::armCloseDeadline(qint64 ms)
{
    // A thread of its own: the deadline holds even when the event loop hangs.
    std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Skips destructors and exit handlers, which could hang as well. Nothing disarms the
        // thread: once armed, the process ends after this time even if the window refused to
        // close.
        std::_Exit(0);
    }).detach();
}

void UpdateDownload::setQuitHandler(std::function<void()> handler)
{
    updateQuitHandler() = std::move(handler);
}

void UpdateDownload::setClientPid(std::optional<qint64> pid)
{
    updateClientPid() = pid;
}

void UpdateDownload::resetForTest()
{
    UpdateDownload *self = instance();
    // Set without a signal; the quit handler and the client pid are left as they are.
    self->m_state = {};
    self->m_cancel = false;
    self->m_reply = nullptr;
    self->m_hint.reset();
    self->m_stagedDigest.clear();
}

} // namespace qv
