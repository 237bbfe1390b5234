/*
 * Answers QML's image requests from the decoded copies in memory, and on a miss queues a coroutine
 * on the application object's thread that fetches through the disk cache. Plain and derived
 * pictures share one DecodedImageCache, so a copy's key has to tell address, size and kind apart.
 * The plain path brackets its load with beginLoad and finishLoad; the derived path first runs a
 * transform on a worker thread and then inserts the result. Failures travel as exceptions inside
 * the coroutines and end as the error text of the response.
 */
#include "cdn_image_provider.h"

#include "decoded_image_cache.h"
#include "derived_images.h"
#include "image_disk_cache.h"
#include "settled_image_response.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QUrlQuery>
#include <QtQml/QQmlEngine>
#include <QCoro/QCoroFuture>

#include <tuple>

namespace qv {

namespace {

// The size belongs to the key because one picture decoded for two sizes is two copies. Cache key
// "k" asked at 300 by 0 gives "k|300x0".
QString memoryKey(const QString &cacheKey, QSize size)
{
    return cacheKey + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height());
}

// Negative sides become 0, so an unset size of -1 by -1 and one of 0 by 0 share the same decoded
// copy.
QSize cdnProviderDecodeSize(const QSize &requestedSize)
{
    return {qMax(0, requestedSize.width()), qMax(0, requestedSize.height())};
}

// Runs on the UI thread, started from the event loop: nothing escapes it, and
// the response is always settled exactly once.
QCoro::Task<> load(QPointer<ImageDiskCache> disk, std::shared_ptr<DecodedImageCache> decoded,
                   SettledImageResponse *response, QUrl url, QString key, QSize size)
{
    QImage image;
    QString error;
    // This has to equal the key that requestImageResponse passed to beginLoad, or that load would
    // stay counted as running. Both are built from the same address, cache key and size.
    const QString kept = memoryKey(ImageDiskCache::cacheKeyFor(url, key), size);
    try {
        // Throwing instead of returning early leads through the catch, so finishLoad and settle
        // still run for a cancelled request.
        if (response->isCancelled())
            throw ImageFetchError("image no longer needed");
        if (!disk)
            throw ImageFetchError("image cache closed");
        // The coroutine can suspend here for as long as the fetch takes. Its arguments are taken
        // by value, so the frame itself keeps the memory cache alive meanwhile.
        image = co_await disk->image(url, key, size);
    } catch (...) {
        error = imageErrorText(std::current_exception());
    }
    // A view that let go of the image while it loaded (its item went or took
    // another source, told by the engine's cancel or by the view itself) no
    // longer wants a copy kept for it.
    decoded->finishLoad(kept, error.isEmpty() && !response->isCancelled() ? image : QImage());
    // This comes last because a finished response is the engine's to delete: the cancel flag has
    // to be read before it.
    response->settle(error.isEmpty() ? image : QImage(), error);
}

} // namespace

CdnImageProvider::CdnImageProvider(ImageDiskCache *disk, std::shared_ptr<DecodedImageCache> decoded)
    : m_disk(disk), m_decoded(std::move(decoded))
{
}

CdnImageProvider::~CdnImageProvider() = default;

QUrl CdnImageProvider::sourceFor(const QString &url, const std::optional<QString> &key)
{
    QString source = QStringLiteral("image://") + QLatin1String(kName) + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(url));
    // An empty key is left out like a missing one; parseId reads both back as an empty string.
    if (key && !key->isEmpty())
        source += QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(*key));
    return QUrl(source);
}

std::pair<QUrl, QString> CdnImageProvider::parseId(const QString &id)
{
    // The first '?' ends the address, since sourceFor escapes those inside it. In "a%3Fb?key=k"
    // the split falls at index 5, giving address "a?b" and key "k"; decoding before the split
    // would cut the address at its own '?'.
    const qsizetype query = id.indexOf(u'?');
    const QString address = QUrl::fromPercentEncoding(id.left(query < 0 ? id.size() : query).toUtf8());
    QString key;
    if (query >= 0) {
        const QUrlQuery items(id.mid(query + 1));
        key = items.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
    }
    return {QUrl(address), key};
}

// Repeats the key steps of requestImageResponse, so CdnImages::release can name a kept copy from
// just the id and the decode size. A change to one has to be made in the other.
QString CdnImageProvider::memoryKeyFor(const QString &id, const QSize &requestedSize)
{
    const auto [url, key] = parseId(id);
    return memoryKey(ImageDiskCache::cacheKeyFor(url, key), cdnProviderDecodeSize(requestedSize));
}

QQuickImageResponse *CdnImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new SettledImageResponse;
    const auto [url, key] = parseId(id);
    const QSize size = cdnProviderDecodeSize(requestedSize);
    const QString kept = memoryKey(ImageDiskCache::cacheKeyFor(url, key), size);
    // A hit starts no load, so neither beginLoad nor finishLoad is called for it.
    if (const auto hit = m_decoded->find(kept)) {
        response->settle(*hit, {});
        return response;
    }
    // From here on a view letting go of the image means no copy is kept
    // when it comes.
    m_decoded->beginLoad(kept);
    // The disk cache lives on the UI thread; this runs on the image loader's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [disk = m_disk, decoded = m_decoded, response, url = url, key = key, size] {
            // The returned task can be dropped: a QCoro task starts when called and runs to its
            // end without an owner.
            load(disk, decoded, response, url, key, size);
        },
        Qt::QueuedConnection);
    return response;
}

} // namespace qv

// ---- DerivedImageProvider (derived_images.h) ----

namespace qv {

namespace {

// All that a derived load needs, copied into the queued call so that nothing refers back to the
// provider or to the parsed request.
struct DerivedLoad {
    QUrl url;
    QString key;
    QString memoryKey;
    QSize box;
    std::function<QImage(const QImage &, QSize)> make;
};

// Runs on the UI thread, started from the event loop: nothing escapes it and
// the response is settled exactly once.
QCoro::Task<> loadDerived(QPointer<ImageDiskCache> disk, std::shared_ptr<DecodedImageCache> decoded,
                          SettledImageResponse *response, DerivedLoad load)
{
    QImage image;
    QString error;
    try {
        if (response->isCancelled())
            throw ImageFetchError("image no longer needed");
        if (!disk)
            throw ImageFetchError("image cache closed");
        QCoro::Task<QImage> fetch = disk->image(load.url, load.key, load.box);
        const QImage picture = co_await fetch;
        // The transform gets its own copies of the picture and the box and runs on a thread pool
        // thread, so it must not touch objects that belong to the UI thread.
        QFuture<QImage> made = QtConcurrent::run(load.make, picture, load.box);
        image = co_await made;
        if (image.isNull())
            throw ImageFetchError("derived image not made");
        // A request cancelled during the transform still settles with its picture, but leaves no
        // copy in memory.
        if (!response->isCancelled())
            decoded->insert(load.memoryKey, image);
    } catch (...) {
        error = imageErrorText(std::current_exception());
    }
    response->settle(error.isEmpty() ? image : QImage(), error);
}

} // namespace

DerivedImageProvider::DerivedImageProvider(QString name, ImageDiskCache *disk,
                                           std::shared_ptr<DecodedImageCache> decoded, DerivedImageParse parse)
    : m_name(std::move(name)), m_disk(disk), m_decoded(std::move(decoded)), m_parse(std::move(parse))
{
}

// The engine owns the provider it is given. When the name is already taken the call changes
// nothing, even if the caches or the parser differ.
void DerivedImageProvider::install(QQmlEngine &engine, const QString &name, ImageDiskCache *disk,
                                   std::shared_ptr<DecodedImageCache> decoded, DerivedImageParse parse)
{
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new DerivedImageProvider(name, disk, std::move(decoded), std::move(parse)));
}

QString DerivedImageProvider::cdnIdOf(const QUrl &cdnSource)
{
    static const QString prefix = QStringLiteral("image://cdn/");
    // The fully encoded form keeps the escapes that sourceFor wrote, so the id can be placed in
    // another source and still be split correctly by parseId.
    const QString cdn = cdnSource.toString(QUrl::FullyEncoded);
    return cdn.startsWith(prefix) ? cdn.mid(prefix.size()) : QString();
}

QQuickImageResponse *DerivedImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new SettledImageResponse;
    // Calling an empty std::function would throw, so a provider without a parser treats the id as
    // one of the wrong form.
    const std::optional<DerivedImageRequest> request = m_parse ? m_parse(id) : std::nullopt;
    DerivedLoad load;
    if (request)
        std::tie(load.url, load.key) = CdnImageProvider::parseId(request->cdnId);
    if (!request || !request->make || !load.url.isValid() || load.url.isEmpty()) {
        // Both values go into one arg() call: the id is full of percent escapes, which a second
        // call could take for place markers.
        response->settle({}, QStringLiteral("not a %1 image: %2").arg(m_name, id.left(64)));
        return response;
    }
    load.box = QSize(qMax(0, requestedSize.width()), qMax(0, requestedSize.height()));
    // The provider name and kind key keep derived copies apart from plain ones. For the
    // "desaturated" provider, whose kind key is empty, "k" at 300 by 0 gives
    // "desaturated||k|300x0".
    load.memoryKey = m_name + u'|' + request->kindKey + u'|' + CdnImageProvider::memoryKeyFor(request->cdnId, load.box);
    load.make = request->make;
    if (const auto hit = m_decoded->find(load.memoryKey)) {
        response->settle(*hit, {});
        return response;
    }
    // The disk cache lives on the UI thread; this runs on the image loader's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [disk = m_disk, decoded = m_decoded, response, load] { loadDerived(disk, decoded, response, load); },
        Qt::QueuedConnection);
    return response;
}

} // namespace qv
