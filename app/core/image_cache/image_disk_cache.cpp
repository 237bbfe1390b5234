/*
 * Stores fetched pictures as files in one folder and hands out either their paths or decoded
 * images. A lookup tries the index first; a miss starts one fetch per key, whose promise waits in
 * m_inFlight and settles for all its waiters once the bytes are checked, written and indexed. The
 * index opens at first use, or earlier on a worker which that first use then waits for. Decoding
 * goes through static methods, so worker threads can run it without touching the cache object.
 */
#include "image_disk_cache.h"

#include "clock.h"
#include "log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSaveFile>
#include <QtGui/QImageReader>
#include <QCoro/QCoroFuture>

namespace qv {

namespace {

// A JPEG decoder fills a cut-off picture with grey and calls it a warning:
// a whole JPEG ends its last scan with an end-of-image marker. (Scan data
// never holds 0xFF 0xD9, since a 0xFF in it is always followed by 0x00.)
bool diskCacheJpegIsWhole(const QByteArray &bytes)
{
    // The search starts at the last start-of-scan marker, so the end marker of a thumbnail
    // embedded before the main scan does not count. Bytes after the end marker do no harm.
    const qsizetype lastScan = bytes.lastIndexOf("\xFF\xDA");
    return lastScan >= 0 && bytes.indexOf("\xFF\xD9", lastScan + 2) >= 0;
}

} // namespace

ImageDiskCache::ImageDiskCache(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_files(m_config.maxConcurrentFetches)
{
}

ImageDiskCache::~ImageDiskCache()
{
    // The worker opening the index works on this object.
    m_opening.waitForFinished();
    // fetchInto() shares these promises and tests isFinished() before it settles one, so a promise
    // ended here is not settled a second time.
    for (const auto &promise : std::as_const(m_inFlight)) {
        if (promise->future().isFinished())
            continue;
        promise->setException(std::make_exception_ptr(ImageFetchError("image cache closed")));
        promise->finish();
    }
}

QString ImageDiskCache::filesFolder() const
{
    return QDir(m_config.folder).filePath(m_config.name);
}

QString ImageDiskCache::indexPath() const
{
    return QDir(m_config.folder).filePath(m_config.name + QStringLiteral(".db"));
}

QString ImageDiskCache::cacheKeyFor(const QUrl &url, const QString &key)
{
    return key.isEmpty() ? url.toString(QUrl::FullyEncoded) : key;
}

ImageCacheIndex &ImageDiskCache::index()
{
    ensureOpen();
    return m_index;
}

void ImageDiskCache::openInBackground()
{
    if (m_opened || m_opening.isValid())
        return;
    m_opening = QtConcurrent::run([this] { openIndex(); });
}

// May run on a worker, so it leaves m_opened alone: only the UI thread reads and sets that flag,
// and it waits for m_opening before it uses m_index.
void ImageDiskCache::openIndex()
{
    if (!QDir().mkpath(filesFolder()))
        log(u"images", QStringLiteral("cache folder not created: ") + filesFolder());
    // The in-memory index starts empty, so files left by earlier runs are not found through it and
    // are fetched again.
    if (!m_index.open(indexPath()))
        m_index.open(QStringLiteral(":memory:")); // keeps working for this run
}

void ImageDiskCache::ensureOpen()
{
    if (m_opened)
        return;
    // Set before cleanUp(), which calls ensureOpen() itself and would otherwise recurse without
    // end.
    m_opened = true;
    if (m_opening.isValid())
        m_opening.waitForFinished(); // the worker has opened it
    else
        openIndex();
    cleanUp();
}

void ImageDiskCache::removeEntry(const ImageCacheIndex::Entry &entry)
{
    // The row goes first: if the file then cannot be deleted, no entry points to it any more.
    m_index.remove(entry.key);
    // Only a plain name inside our own folder is ever removed.
    const QString name = QFileInfo(entry.file).fileName();
    if (!name.isEmpty())
        QFile::remove(QDir(filesFolder()).filePath(name));
}

void ImageDiskCache::remove(const QString &cacheKey)
{
    ensureOpen();
    if (const auto entry = m_index.find(cacheKey))
        removeEntry(*entry);
}

void ImageDiskCache::cleanUp()
{
    ensureOpen();
    const qint64 now = Clock::instance().nowMs();
    // file() counts an age of exactly stalePeriodMs as stale; the + 1 moves the limit past that
    // same millisecond.
    for (const auto &entry : m_index.usedBefore(now - m_config.stalePeriodMs + 1))
        removeEntry(entry);
    // Counted after the stale entries are gone. With a limit of 1200 and 1250 entries, 30 of them
    // stale, 1220 remain and the 20 least recently used go.
    const int excess = m_index.count() - m_config.maxObjects;
    if (excess > 0) {
        for (const auto &entry : m_index.leastRecentlyUsed(excess))
            removeEntry(entry);
    }
}

int ImageDiskCache::count()
{
    return index().count();
}

bool ImageDiskCache::contains(const QString &cacheKey)
{
    return index().find(cacheKey).has_value();
}

QCoro::Task<ImageDiskCache::File> ImageDiskCache::file(QUrl url, QString key, bool refresh)
{
    ensureOpen();
    const QString cacheKey = cacheKeyFor(url, key);
    if (!refresh) {
        if (const auto entry = m_index.find(cacheKey)) {
            const qint64 now = Clock::instance().nowMs();
            // Only the name part of the stored value is joined to the folder, so an entry cannot
            // lead to a file elsewhere.
            const QString path = QDir(filesFolder()).filePath(QFileInfo(entry->file).fileName());
            if (now - entry->usedAtMs >= m_config.stalePeriodMs) {
                removeEntry(*entry);
            } else if (QFileInfo::exists(path)) {
                // Each hit restarts the stale period, so an image in regular use does not expire
                // by age.
                m_index.touch(cacheKey, now);
                co_return File{path, false};
            } else {
                removeEntry(*entry);
            }
        }
    }

    QFuture<File> pending;
    const auto running = m_inFlight.constFind(cacheKey);
    // A refresh joins a running fetch too instead of starting a second one for the key.
    if (running != m_inFlight.constEnd()) {
        pending = (*running)->future();
    } else {
        auto promise = std::make_shared<QPromise<File>>();
        promise->start();
        pending = promise->future();
        // Entered before fetchInto() starts, because a fetch that ends at once removes its key
        // again; inserted afterwards, the finished promise would stay and answer later calls.
        m_inFlight.insert(cacheKey, promise);
        fetchInto(url, cacheKey, promise); // runs on; settles the promise
    }
    co_return co_await pending;
}

QCoro::Task<> ImageDiskCache::fetchInto(QUrl url, QString cacheKey, std::shared_ptr<QPromise<File>> promise)
{
    // The cache can be destroyed during a wait, so self is tested after each co_await before a
    // member is used.
    QPointer<ImageDiskCache> self(this);
    try {
        const QByteArray bytes = co_await m_files.get(url);
        if (!self)
            throw ImageFetchError("image cache closed");
        // Only a picture that decodes whole is kept (checked off the UI thread).
        QFuture<QImage> check = QtConcurrent::run(&ImageDiskCache::decodeBytes, bytes, QSize(64, 64));
        const QImage checked = co_await check;
        if (!self)
            throw ImageFetchError("image cache closed");
        if (checked.isNull())
            throw ImageFetchError("the answer is no whole image: " + url.toString().toStdString());
        // The hash gives a fixed-length name of hex digits, whatever characters the key holds. The
        // same key gives the same name, so a refresh replaces the old file.
        const QString name =
            QString::fromLatin1(QCryptographicHash::hash(cacheKey.toUtf8(), QCryptographicHash::Sha256).toHex());
        const QString path = QDir(filesFolder()).filePath(name);
        // QSaveFile puts the bytes under the final name only at commit(), so a failed write leaves
        // an earlier file as it was. The index entry follows only after that succeeded.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw ImageFetchError("image not stored: " + out.errorString().toStdString());
        m_index.put({cacheKey, url.toString(QUrl::FullyEncoded), name, bytes.size(), Clock::instance().nowMs()});
        const int excess = m_index.count() - m_config.maxObjects;
        if (excess > 0) {
            for (const auto &entry : m_index.leastRecentlyUsed(excess)) {
                // The entry just stored is spared even when it is among the least recently used,
                // as with maxObjects 0: its path is about to be handed to the waiters.
                if (entry.key != cacheKey)
                    removeEntry(entry);
            }
        }
        if (!promise->future().isFinished())
            promise->addResult(File{path, true});
    } catch (...) {
        // The destructor may already have ended this promise with its own error.
        if (!promise->future().isFinished())
            promise->setException(std::current_exception());
    }
    if (!promise->future().isFinished())
        promise->finish();
    if (self)
        m_inFlight.remove(cacheKey);
}

QImage ImageDiskCache::decodeFile(const QString &path, QSize size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeBytes(file.readAll(), size);
}

bool ImageDiskCache::tooLargeToDecode(const QString &path)
{
    QImageReader reader(path);
    const QSize original = reader.size();
    // Widened to 64 bits before multiplying: 50000 x 50000 is 2,500,000,000, more than an int
    // holds. A size the header does not tell counts as not too large.
    return original.isValid() && qint64(original.width()) * original.height() > kMaxDecodePixels;
}

QImage ImageDiskCache::decodeBytes(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format() == "jpeg" && !diskCacheJpegIsWhole(bytes))
        return {};
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && qint64(original.width()) * original.height() > kMaxDecodePixels)
        return {};
    if (original.isValid() && !original.isEmpty()) {
        QSize target = original;
        if (size.width() > 0 && size.height() > 0) {
            // Both sides asked for: the picture covers that box and is cut to
            // it around its centre, as an Image with PreserveAspectCrop shows it.
            if (original.width() > size.width() || original.height() > size.height()) {
                // A 1000x1500 picture for a 200x200 box is scaled to 200x300 and cut from y = 50.
                // boundedTo() prevents enlarging: 300x100 for the same box stays unscaled and is
                // cut to 200x100 from x = 50.
                target = original.scaled(size, Qt::KeepAspectRatioByExpanding).boundedTo(original);
                const QSize kept = size.boundedTo(target);
                if (target != original)
                    reader.setScaledSize(target);
                reader.setScaledClipRect(QRect(QPoint((target.width() - kept.width()) / 2,
                                                      (target.height() - kept.height()) / 2),
                                               kept));
                return reader.read();
            }
        } else if (size.width() > 0 && original.width() > size.width()) {
            // At least one pixel high: 2000x3 at width 100 rounds to 0, and an empty target would
            // skip the scaling below and decode at full size.
            target = QSize(size.width(), qMax(1, qRound(double(original.height()) * size.width() / original.width())));
        } else if (size.height() > 0 && original.height() > size.height()) {
            target = QSize(qMax(1, qRound(double(original.width()) * size.height() / original.height())), size.height());
        }
        if (target != original && !target.isEmpty())
            reader.setScaledSize(target);
    }
    return reader.read();
}

QCoro::Task<QImage> ImageDiskCache::image(QUrl url, QString key, QSize size)
{
    const QString cacheKey = cacheKeyFor(url, key);
    File cached = co_await file(url, key);
    QImage decoded = co_await QtConcurrent::run(&ImageDiskCache::decodeFile, cached.path, size);
    if (!decoded.isNull())
        co_return decoded;
    // Refused by its size: fetching it again would change nothing.
    auto measuring = QtConcurrent::run(&ImageDiskCache::tooLargeToDecode, cached.path);
    const bool tooLarge = co_await measuring;
    if (tooLarge) {
        remove(cacheKey);
        throw ImageFetchError("image too large to decode: " + url.toString().toStdString());
    }

    remove(cacheKey);
    log(u"images", QStringLiteral("dropped an unreadable image: ") + cacheKey);
    // One retry at most, and only for a file that was already on disk. Callers that shared a
    // running fetch also get fetched = true, so they do not ask again.
    if (!cached.fetched) {
        cached = co_await file(url, key, true);
        decoded = co_await QtConcurrent::run(&ImageDiskCache::decodeFile, cached.path, size);
        if (!decoded.isNull())
            co_return decoded;
        remove(cacheKey);
    }
    throw ImageFetchError("image does not decode: " + url.toString().toStdString());
}

} // namespace qv
