/*
 * Judges a downloaded file from facts the caller passes in and words the message to show, without
 * touching the disk itself. One check works on presence and size before playback, another picks
 * the text once playback has given up, and both share the size wording and the closing advice.
 */
#include "local_integrity.h"

namespace qv {

namespace {

const QString kFetchAgain = QStringLiteral("Delete it in Downloads and fetch it again.");

// length × 10 < expected × 9 for positive sizes, without overflow:
// with expected = 10q + r, that is 10 (length − 9q) < 9r.
bool belowNinetyPercent(qint64 length, qint64 expected)
{
    const qint64 q = expected / 10;
    const qint64 r = expected % 10;
    const qint64 d = length - 9 * q;
    // Since r is at most 9, a d of 9 or more means enough bytes. For expected 105, q is 10 and r
    // is 5: length 94 gives d = 4 and 40 < 45, so too short; length 95 gives 50, which is enough.
    return d < 0 || (d < 9 && 10 * d < 9 * r);
}

} // namespace

QString describeMb(qint64 bytes)
{
    constexpr qint64 kMiB = 1048576;
    // Integer rounding, halves away from zero, without overflow near the limits.
    const qint64 whole = bytes / kMiB;
    const qint64 rest = bytes % kMiB;
    qint64 mb = whole;
    if (rest >= kMiB / 2)
        ++mb;
    else if (rest <= -kMiB / 2)
        --mb;
    if (mb == 0 && bytes > 0)
        mb = 1;
    return QString::number(mb);
}

std::optional<LocalBytesVerdict> judgeLocalBytes(bool exists, std::optional<qint64> expected, qint64 length)
{
    if (!exists)
        return LocalBytesVerdict{
            QStringLiteral("This download is no longer on disk. ") + kFetchAgain,
            QStringLiteral("file_on_disk=missing"),
        };
    // Without a positive expected size a non-empty file passes, and so does one larger than
    // expected.
    if (length > 0) {
        if (expected && *expected > 0 && belowNinetyPercent(length, *expected))
            return LocalBytesVerdict{
                QStringLiteral("This download is incomplete — ") + describeMb(length) + QStringLiteral(" of ")
                    + describeMb(*expected) + QStringLiteral(" MB. ") + kFetchAgain,
                QStringLiteral("file_on_disk=partial"),
            };
        return std::nullopt;
    }
    QString message = QStringLiteral("This download is empty");
    if (expected && *expected >= 1)
        message += QStringLiteral(" — 0 of ") + describeMb(*expected) + QStringLiteral(" MB");
    message += QStringLiteral(". ") + kFetchAgain;
    return LocalBytesVerdict{message, QStringLiteral("file_on_disk=empty")};
}

QString localGiveUpComplaint(bool exists, bool readable, qint64 length)
{
    // Presence is tested first, because a missing file cannot be read either and would otherwise
    // get the text about lost access.
    if (!exists)
        return QStringLiteral("This download is no longer on disk. ") + kFetchAgain;
    if (readable)
        return QStringLiteral("This downloaded file would not play — ") + describeMb(length)
            + QStringLiteral(" MB on disk. ") + kFetchAgain;
    return QStringLiteral("This app can no longer read this download — that happens after the app is removed "
                          "and installed again. ")
        + kFetchAgain;
}

} // namespace qv
