/*
 * Turns download records and their metadata into the groups and rows of a list. mergedDownloadMeta
 * fills gaps in the stored metadata, groupDownloads gathers records by content id in GroupBuilder
 * objects and builds the groups from them, and flattenDownloadGroups lays groups out as rows. A
 * group without a stored title is named by prettyDownloadTitle, which cleans up a file name. No
 * function keeps state between calls apart from constant regular expressions. Rows point at groups
 * by index, so they stay valid only for the same, unchanged list of groups.
 */
#include "download_groups.h"

#include "download_files.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace qv {

namespace {

// Cuts what is left at the end of a title once a year or tag has been split off: spaces, hyphens,
// dashes, a colon or an opening bracket. "The Movie (" becomes "The Movie"; text made only of such
// characters becomes empty, which the caller tests for.
QString groupsTrim(const QString &text)
{
    static const QRegularExpression tail(QStringLiteral("[\\s\\-\u2013\u2014:(\\[]+$"));
    QString s = text;
    s.remove(tail);
    return s.trimmed();
}

// Collects one group. Its contentId stays empty for a task that stands alone, and add() runs at
// least once before build(), so a built group has a task.
struct GroupBuilder {
    std::optional<qint64> contentId;
    QList<DownloadRecord> tasks;
    std::optional<QString> title;
    std::optional<QString> poster;
    bool series = false;
    qint64 totalBytes = 0;
    int unfinished = 0;
    QHash<QString, std::pair<int, int>> order;
    bool ordered = true;

    void add(const DownloadRecord &task, const std::optional<DownloadMeta> &meta)
    {
        tasks.append(task);
        if (meta) {
            // The first task with a title or poster supplies it; later tasks do not replace it.
            if (!title && meta->title)
                title = meta->title;
            if (!poster && meta->poster)
                poster = meta->poster;
            series = series || meta->series;
            // An unknown size counts as 0, so the total can be lower than the real one.
            totalBytes += meta->bytes.value_or(0);
        }
        if (task.status != DownloadStatus::complete)
            ++unfinished;
        // One task without a readable label turns episode order off for the whole group, because
        // it has no place among (season, episode) pairs.
        const std::optional<std::pair<int, int>> episode = downloadEpisodeOrder(meta ? meta->episodeLabel : std::nullopt);
        if (episode)
            order.insert(task.id, *episode);
        else
            ordered = false;
    }

    DownloadGroup build() const
    {
        DownloadGroup g;
        g.contentId = contentId;
        g.series = series;
        g.posterUrl = poster;
        g.totalBytes = totalBytes;
        g.unfinished = unfinished;
        g.tasks = tasks;
        if (ordered) {
            // Pairs compare by season first, so (1, 10) comes before (2, 1). The sort is stable:
            // equal episodes keep the order in which they were added.
            std::stable_sort(g.tasks.begin(), g.tasks.end(), [&](const DownloadRecord &a, const DownloadRecord &b) {
                return order.value(a.id) < order.value(b.id);
            });
        } else {
            std::stable_sort(g.tasks.begin(), g.tasks.end(),
                             [](const DownloadRecord &a, const DownloadRecord &b) { return a.createdAt < b.createdAt; });
        }
        if (title) {
            g.title = *title;
        } else {
            // Read after the sort, so the name is that of the first episode or of the oldest task.
            const std::optional<QString> name = g.tasks.isEmpty() ? std::nullopt : g.tasks.first().fileName;
            g.title = prettyDownloadTitle(name && !name->isEmpty() ? *name : QStringLiteral("Download"));
        }
        return g;
    }
};

} // namespace

std::optional<std::pair<int, int>> downloadEpisodeOrder(const std::optional<QString> &label)
{
    static const QRegularExpression pattern(QStringLiteral("^S(\\d{1,2})E(\\d{1,3})$"));
    if (!label)
        return std::nullopt;
    const QRegularExpressionMatch m = pattern.match(*label);
    if (!m.hasMatch())
        return std::nullopt;
    // Compared as numbers, "S1E2" and "S01E02" are the same episode: both give (1, 2).
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

std::optional<QString> downloadTaskPath(const DownloadRecord &task)
{
    if (!task.fileName)
        return std::nullopt;
    return DownloadFiles::pathIn(task.folder, *task.fileName);
}

QList<DownloadGroup> groupDownloads(const QList<DownloadRecord> &tasks, const QHash<QString, DownloadMeta> &metadata)
{
    QList<GroupBuilder> builders;
    // Holds positions in builders, not pointers, because appending may move the elements.
    QHash<qint64, qsizetype> byContent;
    for (const DownloadRecord &task : tasks) {
        const auto it = metadata.constFind(task.id);
        const std::optional<DownloadMeta> meta = it == metadata.constEnd() ? std::nullopt
                                                                          : std::optional<DownloadMeta>(*it);
        // Nothing ties such a task to others, so it gets a builder of its own that byContent never
        // learns of.
        if (!meta || !meta->contentId) {
            GroupBuilder b;
            b.add(task, meta);
            builders.append(b);
            continue;
        }
        auto found = byContent.constFind(*meta->contentId);
        if (found == byContent.constEnd()) {
            GroupBuilder b;
            b.contentId = meta->contentId;
            builders.append(b);
            found = byContent.insert(*meta->contentId, builders.size() - 1);
        }
        builders[*found].add(task, meta);
    }
    QList<DownloadGroup> out;
    for (const GroupBuilder &b : std::as_const(builders))
        out.append(b.build());
    return out;
}

// "The.Movie.2019.1080p.mkv" loses ".mkv", becomes "The Movie 2019 1080p", and the year at
// position 10 gives "The Movie (2019)". A year is tried before the release tags because it belongs
// in the title, while a tag only marks where the title ends.
QString prettyDownloadTitle(const QString &name)
{
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{2,4}$"));
    static const QRegularExpression separators(QStringLiteral("[._]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression year(QStringLiteral("\\b(?:19|20)\\d{2}\\b"));
    static const QRegularExpression noise(
        QStringLiteral("\\b(?:\\d{3,4}p|4K|WEB[- ]?DL|WEBRip|BluRay|BRRip|HDRip|DVDRip|HDTV|x26[45]|H\\.?26[45]|HEVC|AVC|"
                       "AAC\\d*|DDP?\\d?|REMUX|PROPER|REPACK|S\\d{1,2}E\\d{1,3}|S\\d{1,2})\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = name;
    const QRegularExpressionMatch ext = extension.match(s);
    if (ext.hasMatch())
        s.remove(ext.capturedStart(), ext.capturedLength());
    s.replace(separators, QStringLiteral(" "));
    s = s.replace(spaces, QStringLiteral(" ")).trimmed();
    // A name such as ".mkv" has nothing left by now, so it is given back untouched.
    if (s.isEmpty())
        return name;
    for (auto it = year.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A year at the very start is taken as the title itself: "2012.2009.mkv" gives "2012
        // (2009)".
        if (m.capturedStart() == 0)
            continue;
        const QString before = groupsTrim(s.left(m.capturedStart()));
        if (!before.isEmpty())
            return before + QStringLiteral(" (") + m.captured() + u')';
        // Only brackets or dashes stood before this year, so the tags get their turn.
        break;
    }
    for (auto it = noise.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() == 0)
            continue;
        // "Show.Name.S01E02.720p.mkv" has its first tag at S01E02 and gives "Show Name".
        const QString before = groupsTrim(s.left(m.capturedStart()));
        if (!before.isEmpty())
            return before;
        break;
    }
    return s;
}

QHash<QString, DownloadMeta> mergedDownloadMeta(const QList<DownloadRecord> &tasks,
                                                const QHash<QString, DownloadMeta> &metas,
                                                const QHash<QString, QString> &posters,
                                                const QHash<QString, qint64> &sizes)
{
    QHash<QString, DownloadMeta> out;
    for (const DownloadRecord &task : tasks) {
        const auto meta = metas.constFind(task.id);
        const bool hasPoster = posters.contains(task.id);
        const bool hasSize = sizes.contains(task.id);
        // A task with no known facts gets no entry at all, which groupDownloads treats as a task
        // standing alone.
        if (meta == metas.constEnd() && !hasPoster && !hasSize)
            continue;
        DownloadMeta m = meta == metas.constEnd() ? DownloadMeta() : *meta;
        // Stored values win; the separate poster and size only fill gaps.
        if (!m.poster && hasPoster)
            m.poster = posters.value(task.id);
        if (!m.bytes && hasSize)
            m.bytes = sizes.value(task.id);
        out.insert(task.id, m);
    }
    return out;
}

QList<DownloadRow> flattenDownloadGroups(const QList<DownloadGroup> &groups,
                                         const std::function<bool(const DownloadGroup &)> &isExpanded)
{
    QList<DownloadRow> rows;
    for (int g = 0; g < groups.size(); ++g) {
        const DownloadGroup &group = groups[g];
        // A group of one becomes a plain row even when it is a series, and isExpanded is not asked
        // about it.
        if (group.tasks.size() == 1) {
            rows.append(DownloadRow{DownloadRow::single, g, group.tasks.first()});
            continue;
        }
        rows.append(DownloadRow{DownloadRow::header, g, std::nullopt});
        if (!isExpanded(group))
            continue;
        for (const DownloadRecord &task : group.tasks)
            rows.append(DownloadRow{DownloadRow::child, g, task});
    }
    return rows;
}

} // namespace qv
