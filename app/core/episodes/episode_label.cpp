/*
 * Searches a trimmed label for its first season and episode mark with one pattern, built on first
 * use and then reused.
 */
#include "episode_label.h"

#include <QtCore/QRegularExpression>

namespace qv {

std::optional<EpisodeLabel> parseEpisodeLabel(const std::optional<QString> &label)
{
    const QString trimmed = label.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression mark(
        QStringLiteral(R"(s(?:eason)?[\s._-]*(\d{1,3})[\s._-]*e(?:p(?:isode)?)?[\s._-]*(\d{1,4}))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = mark.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    // The struct declares episode before season, so the second capture goes first: "S01E02" gives
    // {2, 1}. At most four digits are captured, which toInt() cannot overflow.
    return EpisodeLabel{match.captured(2).toInt(), match.captured(1).toInt()};
}

} // namespace qv
