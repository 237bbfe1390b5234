#pragma once
// Whether a text laid out at a width runs past a number of lines (the plot's
// "Read More", the franchise header).
#include "app_export.h"

#include <QtCore/QString>
#include <QtGui/QFont>

namespace qv {

// False for an empty text or a width of 0 or less. The font is scaled by
// textScale before the text is laid out left to right at maxWidth.
QV_APP_EXPORT bool proseOverflows(int maxLines, const QFont &font, const QString &text, double textScale,
                                  double maxWidth);

} // namespace qv
