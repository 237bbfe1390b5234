/*
 * Turns a stored number back into a status, answering nothing for one outside 0 to 6.
 */
#include "download_record.h"

namespace qv {

std::optional<DownloadStatus> downloadStatusFromNumber(qint64 n)
{
    if (n < 0 || n > 6)
        return std::nullopt;
    return DownloadStatus(int(n));
}

} // namespace qv
