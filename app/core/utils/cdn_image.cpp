/*
 * Rewrites image addresses on the configured CDN host to a fixed set of widths and pairs each with
 * a cache key and a decode width. cdnRef() asks the memo first; on a miss buildRef() checks the
 * host, then picks a baked file, edits an existing resize address or makes a new one. The memo and
 * the host override are process-wide statics without locks. setCdnOrigin() clears the memo because
 * its entries depend on the host.
 */
#include "cdn_image.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <cmath>
#include <deque>

#ifndef QV_CDN_ORIGIN
#  define QV_CDN_ORIGIN "https://img.quorvane.app"
#endif

namespace qv {

namespace {

constexpr QStringView kResizeSegment = u"/cdn-cgi/image/";

struct CdnHost {
    QString host;    // lower case
    int port = -1;   // -1: any
};

CdnHost parseOrigin(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(u"://")) {
        const QUrl url(trimmed);
        return {url.host().toLower(), url.port()};
    }
    // Without a scheme, "localhost:8787" would parse with the host taken as the scheme; the
    // leading "//" makes it an authority, giving host "localhost" and port 8787.
    const QUrl url(QStringLiteral("//") + trimmed);
    return {url.host().toLower(), url.port()};
}

std::optional<CdnHost> &overriddenHost()
{
    static std::optional<CdnHost> host;
    return host;
}

// Read on every address built (the memo answers repeats), so that the
// environment is honoured whenever it is set.
CdnHost configuredHost()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_CDN");
    return parseOrigin(fromEnvironment.isEmpty() ? QStringLiteral(QV_CDN_ORIGIN) : fromEnvironment);
}

CdnHost cdnHost()
{
    const auto &overridden = overriddenHost();
    return overridden ? *overridden : configuredHost();
}

// Baked widths by the first segment of the image path, ascending.
QList<int> bakedWidths(QStringView prefix)
{
    if (prefix == u"poster")
        return {160, 320, 640};
    if (prefix == u"backdrop")
        return {640, 1280};
    if (prefix == u"person")
        return {200};
    if (prefix == u"still")
        return {320};
    if (prefix == u"studio")
        return {160};
    return {};
}

// Drops the text after the last "." (and the dot) when it lies after the last "/".
QString withoutExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not count: "v1.2/cover" stays whole, while "v1.2/cover.jpg"
    // becomes "v1.2/cover".
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return path;
    return path.left(dot);
}

QString hostPart(const QUrl &url)
{
    QString text = url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        text += u':' + QString::number(url.port());
    return text;
}

// Parses an absolute URL on the CDN host; nullopt for anything else.
std::optional<QUrl> cdnUrl(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const CdnHost host = cdnHost();
    if (url.host().toLower() != host.host)
        return std::nullopt;
    // A configured host without a port accepts any port. With one, an address that names no port
    // is refused, since its port() is -1.
    if (host.port != -1 && url.port() != host.port)
        return std::nullopt;
    return url;
}

// Strips the sizing parts so that different forms of one image share a key: at width 320, the
// paths "/d/320/poster/a.webp", "/cdn-cgi/image/width=320/poster/a.jpg" and "/poster/a.jpg" all
// give "poster/a@320".
std::optional<QString> canonicalKeyOf(const QUrl &url, int width)
{
    QString rest = url.path(QUrl::FullyEncoded);
    const qsizetype resize = rest.indexOf(kResizeSegment);
    if (resize >= 0) {
        const qsizetype afterOptions = rest.indexOf(u'/', resize + kResizeSegment.size());
        if (afterOptions < 0)
            return std::nullopt;
        rest = rest.mid(afterOptions);
    }
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (rest.startsWith(u"d/")) {
        const qsizetype afterWidth = rest.indexOf(u'/', 2);
        if (afterWidth < 0)
            return std::nullopt;
        rest = rest.mid(afterWidth + 1);
    }
    if (rest.isEmpty())
        return std::nullopt;
    QString key = withoutExtension(rest);
    if (url.hasQuery())
        key += u'?' + url.query(QUrl::FullyEncoded);
    key += u'@' + QString::number(width);
    return key;
}

CdnImageRef buildRef(const QString &text, CdnBucket bucket, int decodeWidth)
{
    const std::optional<QUrl> parsed = cdnUrl(text);
    // A malformed address, or one on another host, is loaded unchanged and carries no key.
    if (!parsed)
        return {decodeWidth, std::nullopt, text};
    const QUrl &url = *parsed;
    const QString fullPath = url.path(QUrl::FullyEncoded);

    QString address = text;
    int servedWidth = bucket.width();
    if (!fullPath.startsWith(u"/d/")) {
        const QString path = fullPath.startsWith(u'/') ? fullPath.mid(1) : fullPath;
        const qsizetype slash = path.indexOf(u'/');
        const QString prefix = slash > 0 ? path.left(slash) : QString();
        const QList<int> baked = bakedWidths(prefix);
        const QString origin = url.scheme() + QStringLiteral("://") + hostPart(url);
        if (!baked.isEmpty()) {
            // Takes the narrowest baked file that covers the bucket, or the widest there is when
            // none does: a poster in bucket 200 takes 320, and in bucket 1280 takes 640.
            int rung = baked.last();
            for (int width : baked) {
                if (width >= bucket.width()) {
                    rung = width;
                    break;
                }
            }
            address = origin + QStringLiteral("/d/") + QString::number(rung) + u'/' + withoutExtension(path) + QStringLiteral(".webp");
            // The key uses the width of the chosen file, so buckets that end up on the same file
            // share one key.
            servedWidth = rung;
        } else if (text.contains(kResizeSegment)) {
            // Replaces the first width option and keeps the others: "width=900,quality=60" in
            // bucket 320 becomes "width=320,quality=60".
            static const QRegularExpression width(QStringLiteral("width=\\d+"));
            const QRegularExpressionMatch match = width.match(text);
            if (match.hasMatch()) {
                address = text.left(match.capturedStart()) + QStringLiteral("width=") + QString::number(bucket.width())
                    + text.mid(match.capturedEnd());
            }
        } else {
            // The path is still percent-encoded and is reused as it is: "logo/a.png" in bucket 640
            // becomes "/cdn-cgi/image/width=640,quality=78,format=auto/logo/a.png".
            address = origin + QStringLiteral("/cdn-cgi/image/width=") + QString::number(bucket.width())
                + QStringLiteral(",quality=78,format=auto/") + path;
            if (url.hasQuery())
                address += u'?' + url.query(QUrl::FullyEncoded);
        }
    }
    return {decodeWidth, canonicalKeyOf(url, servedWidth), address};
}

// Insertion-ordered memo; a hit does not move its entry.
struct Memo {
    QHash<QString, CdnImageRef> entries;
    std::deque<QString> order;
};

Memo &memo()
{
    static Memo instance;
    return instance;
}

// The URL goes last because it may itself contain "|"; the two numbers before it cannot, so
// different inputs give different keys.
QString memoKey(int bucketWidth, int decodeWidth, const QString &url)
{
    return QString::number(bucketWidth) + u'|' + QString::number(decodeWidth) + u'|' + url;
}

} // namespace

CdnBucket CdnBucket::forPixels(int pixels)
{
    // Comparing squares avoids a square root, and 64 bits avoid int overflow. Between 160 and 200
    // the product is 32000, so 178 pixels (31684) stay in w160 and 179 (32041) move to w200.
    const qint64 squared = qint64(pixels) * qint64(pixels);
    const auto buckets = all();
    for (size_t i = 0; i + 1 < buckets.size(); ++i) {
        const qint64 product = qint64(CdnBucket(buckets[i]).width()) * CdnBucket(buckets[i + 1]).width();
        if (product >= squared)
            return buckets[i];
    }
    return w1280;
}

int cdnDecodeWidth(CdnBucket bucket, std::optional<double> paintedPixels)
{
    // NaN would fail both range checks below and reach the int conversion, which is undefined for
    // it.
    if (!paintedPixels || std::isnan(*paintedPixels))
        return bucket.width();
    const double rounded = std::round(*paintedPixels); // halves away from zero
    if (rounded < 1.0)
        return 1;
    // Checked while still a double, so a huge or infinite size does not reach the int conversion.
    if (rounded > double(bucket.width()))
        return bucket.width();
    return int(rounded);
}

CdnImageRef cdnRef(const QString &url, CdnBucket bucket, std::optional<double> paintedPixels)
{
    const int decodeWidth = cdnDecodeWidth(bucket, paintedPixels);
    if (url.isEmpty())
        return {decodeWidth, std::nullopt, url};

    Memo &m = memo();
    const QString key = memoKey(bucket.width(), decodeWidth, url);
    const auto hit = m.entries.constFind(key);
    if (hit != m.entries.constEnd())
        return *hit;

    CdnImageRef ref = buildRef(url, bucket, decodeWidth);
    // Evicts before inserting, so the memo stays within kCapacity. The key was just missed, so the
    // queue gains no duplicate and stays in step with the hash.
    if (m.order.size() >= size_t(cdn_memo::kCapacity)) {
        m.entries.remove(m.order.front());
        m.order.pop_front();
    }
    m.entries.insert(key, ref);
    m.order.push_back(key);
    return ref;
}

QString cdnImage(const QString &url, int pixels)
{
    return cdnRef(url, CdnBucket::forPixels(pixels)).url;
}

std::optional<QString> cdnCanonicalKey(const QString &url, int width)
{
    // There is no host check here, unlike in cdnRef(), so a URL on another host gets a key too.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return canonicalKeyOf(parsed, width);
}

void setCdnOrigin(const QString &origin)
{
    if (origin.trimmed().isEmpty())
        overriddenHost().reset();
    else
        overriddenHost() = parseOrigin(origin);
    cdn_memo::clear();
}

namespace cdn_memo {

int size()
{
    return int(memo().order.size());
}

bool contains(const QString &url, CdnBucket bucket, std::optional<double> paintedPixels)
{
    return memo().entries.contains(memoKey(bucket.width(), cdnDecodeWidth(bucket, paintedPixels), url));
}

void clear()
{
    memo().entries.clear();
    memo().order.clear();
}

} // namespace cdn_memo

QString cdnPosterAddress(const QString &id)
{
    // The CDN speaks https; only a configured plain-http origin (the local
    // test service) keeps http.
    const QString configured = qEnvironmentVariable("QUORVANE_CDN");
    const QString origin = (configured.isEmpty() ? QStringLiteral(QV_CDN_ORIGIN) : configured).trimmed();
    // CdnHost keeps no scheme, so it is read again from the configured text; with an override in
    // place the address is https.
    const bool plain = !overriddenHost() && origin.startsWith(u"http://", Qt::CaseInsensitive);
    const CdnHost host = cdnHost();
    QString address = (plain ? QStringLiteral("http://") : QStringLiteral("https://")) + host.host;
    if (host.port != -1)
        address += u':' + QString::number(host.port);
    // The encoding covers "/" as well, so the id "a/b" becomes the single segment "a%2Fb" and adds
    // no path level.
    return address + QStringLiteral("/poster/") + QString::fromLatin1(QUrl::toPercentEncoding(id))
           + QStringLiteral(".jpeg");
}

QString avatarSource(const std::optional<QString> &url)
{
    if (!url)
        return {};
    const QString trimmed = url->trimmed();
    // Checked as a list of accepted schemes, so outside data cannot name a file: or qrc: resource.
    if (!trimmed.startsWith(u"http://", Qt::CaseInsensitive) && !trimmed.startsWith(u"https://", Qt::CaseInsensitive))
        return {};
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    return trimmed;
}

} // namespace qv
