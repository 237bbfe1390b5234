/*
 * Steps through a run of downloaded episodes and turns an episode label into the key its progress
 * is kept under.
 */
#include "local_episode_run.h"

#include <QtCore/QRegularExpression>

namespace qv {

std::optional<LocalEpisodeRun> LocalEpisodeRun::step(int delta) const
{
    // Widened so the sum cannot overflow int before the range check.
    const qint64 next = qint64(index) + delta;
    if (next < 0 || next >= episodes.size())
        return std::nullopt;
    return LocalEpisodeRun{episodes, int(next)};
}

std::optional<LocalEpisodeIdentity> localEpisodeIdentity(const std::optional<QString> &label)
{
    if (!label)
        return std::nullopt;
    // ASCII digits only, and the whole text (a trailing line break included).
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("S([0-9]{1,3})E([0-9]{1,4})")));
    const QRegularExpressionMatch match = pattern.match(*label);
    if (!match.hasMatch())
        return std::nullopt;
    // "S01E03" gives "local:S01" and 3: the season keeps its zeros, the episode does not.
    return LocalEpisodeIdentity{QStringLiteral("local:S") + match.captured(1), match.captured(2).toLongLong()};
}

} // namespace qv
