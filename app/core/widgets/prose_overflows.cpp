/*
 * Lays the text out line by line and stops at the first line past the limit, so a long text costs
 * at most maxLines + 1 lines.
 */
#include "prose_overflows.h"

#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <cmath>

namespace qv {

bool proseOverflows(int maxLines, const QFont &font, const QString &text, double textScale, double maxWidth)
{
    if (text.isEmpty() || maxWidth <= 0)
        return false;
    QFont scaled = font;
    // A font sized in points reports a pixelSize() of -1, so whichever size is set gets scaled: 14
    // px at 1.25 is 17.5, rounded to 18 px.
    if (textScale > 0 && textScale != 1.0) {
        if (scaled.pixelSize() > 0)
            scaled.setPixelSize(qMax(1, int(std::lround(scaled.pixelSize() * textScale))));
        else
            scaled.setPointSizeF(scaled.pointSizeF() * textScale);
    }
    QTextLayout layout(text, scaled);
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool over = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        if (++lines > maxLines) {
            over = true;
            break;
        }
    }
    layout.endLayout();
    return over;
}

} // namespace qv
