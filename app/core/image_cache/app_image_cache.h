#pragma once
// The application's image cache: one disk cache for network images, created
// on first use under the cache folder, served to QML by the "cdn" image
// provider with a budget for decoded images. Start-up installs it on its QML
// engine before the first view is built, and sweeps the folder of the former
// image store after the first frame. UI thread only.
#include "app_export.h"
#include "decoded_image_cache.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <memory>

class QQmlEngine;

namespace qv {

class ImageDiskCache;

class QV_APP_EXPORT AppImageCache {
public:
    // The process-wide disk cache ("qvImages" under the cache folder).
    static ImageDiskCache &manager();
    // Replaces the manager (tests); nullptr goes back to the default one.
    static void setManager(ImageDiskCache *cache);

    // Decoded images shared by every engine's provider.
    static std::shared_ptr<DecodedImageCache> decodedImages();

    // Registers the "cdn" image provider on the engine (once per engine) and
    // sets the budget of decoded images.
    static void installAsDefault(QQmlEngine &engine,
                                 qint64 decodedBudgetBytes = DecodedImageCache::kDefaultBudgetBytes);

    // Where images were cached before this cache became the default.
    static QString legacyCacheFolder();
    // Deletes that folder with everything in it when it exists, off the UI
    // thread. Never fails.
    static QCoro::Task<> sweepLegacyCache();
};

} // namespace qv
