/*
 * Writes a picture out as PNG bytes without Qt's image writer. quickPng turns the image into
 * filtered RGB rows, packs them with zlib and wraps the result in the three chunks a plain PNG
 * needs: header, data and end, in that order. A failed compression gives an empty array.
 */
#include "quick_png.h"

#include <QtGui/QImage>

#include <zlib.h>

namespace qvtest {
namespace {

void appendBigEndian(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

// The checksum covers the type and the data but not the length, so start is taken after the length
// is written.
void appendChunk(QByteArray &png, const char (&type)[5], const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4).append(data);
    const auto *bytes = reinterpret_cast<const Bytef *>(png.constData() + start);
    appendBigEndian(png, quint32(crc32(0L, bytes, uInt(png.size() - start))));
}

} // namespace

QByteArray quickPng(const QImage &source)
{
    // Scan lines may be padded to four bytes, so only the stride bytes that hold pixels are read
    // from each.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = qsizetype(width) * 3;

    // One more byte per row for the filter number: 100 by 50 pixels take 301 * 50 = 15050 bytes.
    QByteArray rows((stride + 1) * height, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(rows.data());
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        const uchar *above = y > 0 ? image.constScanLine(y - 1) : nullptr;
        *out++ = 2; // "Up": the row above counts as zeros for the first row
        for (qsizetype i = 0; i < stride; ++i)
            *out++ = uchar(line[i] - (above ? above[i] : 0));
    }

    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()), Z_BEST_SPEED)
        != Z_OK)
        return {};
    packed.resize(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace qvtest
