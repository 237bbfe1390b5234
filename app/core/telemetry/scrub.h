#pragma once
// Removes links and long tokens from free text before it is stored or sent:
// stream and CDN links often carry signed queries, and long runs of letters
// and digits are usually keys or session tokens.
#include "app_export.h"

#include <QtCore/QString>

namespace qv {

// Every "<scheme>://..." up to the next blank becomes "[url]", then every run
// of 24 or more letters, digits, "_" or "-" becomes "[redacted]".
QV_APP_EXPORT QString scrubSecrets(const QString &text);

} // namespace qv
