/*
 * Joins one disk cache and one store of decoded images to a QML engine. manager() supplies the
 * disk cache, an injected one before its own, and installAsDefault() hands it with the shared
 * store to the three image providers. sweepLegacyCache() stands apart and only removes an old
 * folder.
 */
#include "app_image_cache.h"

#include "blurred_images.h"
#include "desaturated_images.h"
#include "cdn_image_provider.h"
#include "image_disk_cache.h"
#include "log.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlEngine>
#include <QCoro/QCoroFuture>

namespace qv {

namespace {

// The application object owns the cache; the QPointer turns null when it is destroyed, so
// manager() never returns a dangling one.
QPointer<ImageDiskCache> &ownManager()
{
    static QPointer<ImageDiskCache> cache;
    return cache;
}

QPointer<ImageDiskCache> &injectedManager()
{
    static QPointer<ImageDiskCache> cache;
    return cache;
}

void removeFolderQuietly(const QString &folder)
{
    const QFileInfo info(folder);
    // Must come before isDir(), which follows links and would have the contents of the linked
    // folder deleted.
    if (info.isSymLink()) {
        QFile::remove(folder); // the link only, never what it points at
        return;
    }
    if (info.isDir())
        QDir(folder).removeRecursively();
}

} // namespace

ImageDiskCache &AppImageCache::manager()
{
    if (ImageDiskCache *injected = injectedManager())
        return *injected;
    QPointer<ImageDiskCache> &cache = ownManager();
    if (!cache) {
        ImageDiskCache::Config config;
        config.folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // Lives as long as the application object.
        cache = new ImageDiskCache(config, QCoreApplication::instance());
    }
    return *cache;
}

void AppImageCache::setManager(ImageDiskCache *cache)
{
    // Ownership stays with the caller. Once the injected cache is destroyed the pointer reads null
    // and manager() falls back to its own.
    injectedManager() = cache;
}

std::shared_ptr<DecodedImageCache> AppImageCache::decodedImages()
{
    static const auto images = std::make_shared<DecodedImageCache>();
    return images;
}

void AppImageCache::installAsDefault(QQmlEngine &engine, qint64 decodedBudgetBytes)
{
    decodedImages()->setBudget(decodedBudgetBytes);
    // Opened while the window is still being made, ready for its first images.
    manager().openInBackground();
    const QString name = QString::fromLatin1(CdnImageProvider::kName);
    // The engine takes ownership of the provider, so a new one is made only when the name is still
    // free.
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new CdnImageProvider(&manager(), decodedImages()));
    BlurredImages::install(engine, &manager(), decodedImages());
    DesaturatedImages::install(engine, &manager(), decodedImages());
}

QString AppImageCache::legacyCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("libCachedImageData"));
}

QCoro::Task<> AppImageCache::sweepLegacyCache()
{
    const QString folder = legacyCacheFolder();
    try {
        // The folder is passed by value to a pool thread, and the coroutine waits without blocking
        // the UI thread.
        co_await QtConcurrent::run(&removeFolderQuietly, folder);
    } catch (...) {
        // Nothing to report: a folder left behind is tried again next launch.
    }
}

} // namespace qv
