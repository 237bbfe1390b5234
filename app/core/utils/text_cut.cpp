/*
 * Finds cut positions with Qt's grapheme boundaries, so lengths count UTF-16 units but cuts
 * respect whole characters.
 */
#include "text_cut.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace qv {

QString nameInitial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

QString graphemePrefix(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    if (maxUnits <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(int(maxUnits));
    // With "ab" plus a surrogate pair and a limit of 3, position 3 splits the pair, so the cut
    // moves back to 2.
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

} // namespace qv
