#pragma once
// Cutting texts for display without splitting a user-perceived character
// (a surrogate pair, a letter and its accents, an emoji sequence).
#include "app_export.h"

#include <QtCore/QString>

namespace qv {

// The first user-perceived character in capitals, "?" for an empty name.
QV_APP_EXPORT QString nameInitial(const QString &name);

// The longest start of `text` of at most `maxUnits` UTF-16 units that ends on
// a character boundary; the whole text when it fits.
QV_APP_EXPORT QString graphemePrefix(const QString &text, qsizetype maxUnits);

} // namespace qv
