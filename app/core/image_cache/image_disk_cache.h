#pragma once
// The disk cache of network images: files in one folder, indexed by a SQLite
// database beside it, keyed by the image's cache key (its address when it has
// none). An entry unused for the stale period is dropped and fetched again;
// beyond the object limit the least recently used entries go first. The same
// key asked for again while its fetch runs shares that fetch.
//
// Lives on the UI thread; images are decoded on worker threads.
#include "app_export.h"
#include "cdn_file_service.h"
#include "image_cache_index.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT ImageDiskCache : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString folder;        // holds "<name>/" (the files) and "<name>.db" (the index)
        QString name = QStringLiteral("qvImages");
        qint64 stalePeriodMs = qint64(30) * 24 * 60 * 60 * 1000;
        int maxObjects = 1200;
        int maxConcurrentFetches = CdnFileService::kDefaultMaxConcurrent;
    };

    // A cached file: where it is and whether this call fetched it.
    struct File {
        QString path;
        bool fetched = false;
    };

    explicit ImageDiskCache(Config config, QObject *parent = nullptr);
    // Fetches still running end for their waiters with an error.
    ~ImageDiskCache() override;

    const Config &config() const { return m_config; }
    // Makes the folder and opens the index on a worker thread now, so that
    // the first image asked for does not wait for them on the UI thread (a
    // new index is created with several writes to the disk). Whatever needs
    // the index first waits for this opening; without it, the first use
    // opens the index itself.
    void openInBackground();
    QString filesFolder() const;
    QString indexPath() const;

    // The cached file of an image, fetched first when it is missing or stale
    // (or always when refresh is set). Throws ImageFetchError.
    QCoro::Task<File> file(QUrl url, QString key = {}, bool refresh = false);

    // The decoded image, scaled down to fit `size` (a zero side is free;
    // with both sides it covers the box and is cut to it around its centre). A
    // cached file that does not decode is dropped and fetched again; an image
    // that still does not decode is an error, never a broken picture.
    // Throws ImageFetchError.
    QCoro::Task<QImage> image(QUrl url, QString key = {}, QSize size = {});

    // Drops an entry and its file.
    void remove(const QString &cacheKey);
    // Drops the entries unused for the stale period and those beyond the object limit.
    void cleanUp();

    int count();
    bool contains(const QString &cacheKey);
    static QString cacheKeyFor(const QUrl &url, const QString &key);

    CdnFileService &fileService() { return m_files; }
    ImageCacheIndex &index();

    // Decodes a file, scaled down to `size` as image() does; a null image when it does not decode.
    static QImage decodeFile(const QString &path, QSize size);
    // The same for bytes in memory. A JPEG without its end is no image.
    static QImage decodeBytes(const QByteArray &bytes, QSize size);
    // Far beyond any real poster: a picture above it is refused from its
    // header, before anything is decoded.
    static constexpr qint64 kMaxDecodePixels = 40'000'000;
    // True when the file's header tells a picture above kMaxDecodePixels.
    static bool tooLargeToDecode(const QString &path);

private:
    void ensureOpen();
    // The folder and the index, from any thread.
    void openIndex();
    void removeEntry(const ImageCacheIndex::Entry &entry);
    QCoro::Task<> fetchInto(QUrl url, QString cacheKey, std::shared_ptr<QPromise<File>> promise);

    Config m_config;
    CdnFileService m_files;
    ImageCacheIndex m_index;
    bool m_opened = false;
    QFuture<void> m_opening;
    QHash<QString, std::shared_ptr<QPromise<File>>> m_inFlight;
};

} // namespace qv
