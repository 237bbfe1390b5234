/*
 * Turns a problem report into a fault code and a compact detail text, then hands both to the fault
 * recorder under the area "player".
 */
#include "playback_report.h"

#include "qoe_fault.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace qv {

QString PlaybackReport::codeOf(PlaybackProblem problem)
{
    switch (problem) {
    case PlaybackProblem::unplayable:
        return QStringLiteral("reported_unplayable");
    case PlaybackProblem::subtitleDrift:
        return QStringLiteral("reported_sub_drift");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn about a new problem without a code.
    return QStringLiteral("reported_unplayable");
}

void PlaybackReport::send(PlaybackProblem problem, std::optional<qint64> contentId,
                          const std::optional<QString> &episodeLabel, const std::optional<QString> &fileKey)
{
    QoeFault::record(codeOf(problem), QStringLiteral("player"), detailFor(contentId, episodeLabel, fileKey));
}

QString PlaybackReport::detailFor(std::optional<qint64> contentId, const std::optional<QString> &episodeLabel,
                                  const std::optional<QString> &fileKey)
{
    QStringList parts;
    parts << QStringLiteral("file=") + fileKey.value_or(QStringLiteral("local"));
    if (contentId && *contentId > 0)
        parts << QStringLiteral("content=") + QString::number(*contentId);
    if (episodeLabel && !episodeLabel->trimmed().isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
        // Parts are separated by spaces, so the label must hold none: content 42, label "S01 E03"
        // and no key give "file=local content=42 ep=S01E03". The removal edits in place, hence the
        // copy.
        QString label = *episodeLabel;
        parts << QStringLiteral("ep=") + label.remove(blanks);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace qv
