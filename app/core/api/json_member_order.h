#pragma once
// QJsonObject keeps its members sorted by name. Where the written order of a
// stored object matters (cookies, the catalogue index), this reads the member
// names in the order they stand in the text.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace qv {

// Names of the members of the objects nested `depth` levels deep (1: the
// top-level object), in text order. The text must already parse as JSON.
QV_APP_EXPORT QStringList jsonMemberOrder(const QString &text, int depth = 1);

} // namespace qv
