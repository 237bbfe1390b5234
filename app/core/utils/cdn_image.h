#pragma once
// Addresses of catalogue images on the image CDN.
//
// Views ask for an image at a painted size; the address is rewritten so that
// every size maps onto one of five width buckets, a pre-rendered WebP file is
// used wherever the CDN holds one for that kind of image, and the cache key
// names the image and the width served whatever form its address has.
//
// The CDN host is a build setting (QV_CDN_ORIGIN); the environment variable
// QUORVANE_CDN (an origin such as "http://127.0.0.1:8787", or a bare host)
// replaces it at run time. Only addresses on that host are rewritten.
//
// Everything here runs on the UI thread.
#include "app_export.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qv {

class QV_APP_EXPORT CdnBucket {
public:
    enum Value { w160, w200, w320, w640, w1280 };

    constexpr CdnBucket(Value value = w160) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Width of the bucket in pixels.
    constexpr int width() const { return kWidths[m_value]; }

    // The bucket for a painted size in device pixels: the switch between two
    // neighbours lies at the geometric mean of their widths.
    static CdnBucket forPixels(int pixels);

    static constexpr std::array<Value, 5> all() { return {w160, w200, w320, w640, w1280}; }

private:
    static constexpr std::array<int, 5> kWidths{160, 200, 320, 640, 1280};
    Value m_value;
};

struct CdnImageRef {
    int decodeWidth = 0;          // width to decode to in memory
    std::optional<QString> key;   // cache key: the image and the width served
    QString url;                  // the address to load

    bool operator==(const CdnImageRef &) const = default;
};

// The bucket's width when paintedPixels is absent, else paintedPixels rounded
// (halves away from zero) and clamped to [1, bucket width].
QV_APP_EXPORT int cdnDecodeWidth(CdnBucket bucket, std::optional<double> paintedPixels = std::nullopt);

// The address, cache key and decode width of an image painted in a bucket.
QV_APP_EXPORT CdnImageRef cdnRef(const QString &url, CdnBucket bucket,
                                 std::optional<double> paintedPixels = std::nullopt);

// The address to load for an image painted at `pixels` device pixels.
QV_APP_EXPORT QString cdnImage(const QString &url, int pixels);

// The cache key of a URL at width w: its path without the CDN's sizing
// segments and without the file extension, its query, then "@w". Absent when
// no image path remains.
QV_APP_EXPORT std::optional<QString> cdnCanonicalKey(const QString &url, int width);

// The address of a poster of the image CDN by its id: "/poster/<id>.jpeg" on
// the CDN's origin, the id one percent-encoded path segment.
QV_APP_EXPORT QString cdnPosterAddress(const QString &id);

// A picture named by outside data (another user's avatar or poster) loads
// only from an absolute http or https address with a host: that address
// trimmed, else empty.
QV_APP_EXPORT QString avatarSource(const std::optional<QString> &url);

// Replaces the CDN origin (or bare host) for the rest of the process and
// forgets the remembered addresses; an empty text restores the configured one.
// Meant for tests and tools.
QV_APP_EXPORT void setCdnOrigin(const QString &origin);

namespace cdn_memo {
// The remembered addresses: at most kCapacity, the oldest inserted goes first.
inline constexpr int kCapacity = 512;
QV_APP_EXPORT int size();
QV_APP_EXPORT bool contains(const QString &url, CdnBucket bucket,
                            std::optional<double> paintedPixels = std::nullopt);
QV_APP_EXPORT void clear();
} // namespace cdn_memo

} // namespace qv
