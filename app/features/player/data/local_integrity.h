#pragma once
// Checks of a downloaded file before and after the player tries it: whether
// it is still on disk and whole, and the words shown when it gives up.
#include "app_export.h"

#include <QtCore/QString>

#include <optional>

namespace qv {

// Why a downloaded file should not be played: the text shown in place of the
// video and the playback-fault detail ("file_on_disk=missing|empty|partial").
struct QV_APP_EXPORT LocalBytesVerdict {
    QString message;
    QString detail;

    bool operator==(const LocalBytesVerdict &) const = default;
};

// Nothing when the file may play. `expected` is the size the download should
// have, `length` its size on disk (0 when missing); a file below 90 % of a
// known size is partial.
QV_APP_EXPORT std::optional<LocalBytesVerdict> judgeLocalBytes(bool exists, std::optional<qint64> expected,
                                                               qint64 length);

// The message for a downloaded file after playback gave up on it; `readable`
// tells whether one byte of it could be read.
QV_APP_EXPORT QString localGiveUpComplaint(bool exists, bool readable, qint64 length);

// A size in whole MiB, rounded to the nearest (halves away from zero); a
// positive size never reads "0".
QV_APP_EXPORT QString describeMb(qint64 bytes);

} // namespace qv
