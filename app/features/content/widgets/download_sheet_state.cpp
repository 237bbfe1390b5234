/*
 * Drives the download picker of one title and turns its data into values for QML. start runs load,
 * which fills either a flat list of film files or a list of seasons, and tries the other kind once
 * when the first comes back empty. Film files pass through filtered, which applies the picks and
 * the order, on their way to fileRows. Seasons lead into nodes, where openNode, loadMore and
 * browseBack share a path stack, the loaded page and a generation counter. Coroutines that write
 * state after a wait first check that the object lives, and browsing ones also that their
 * generation is current.
 */
#include "download_sheet_state.h"

#include "content_api.h"
#include "detail_api.h"
#include "download_api.h"
#include "download_choice.h"
#include "download_subtitles_state.h"
#include "error_box.h"
#include "download_guards.h"
#include "download_manager.h"
#include "format.h"
#include "release_ranking.h"
#include "stream_option.h"
#include "telegram_connect.h"
#include "liquid_menu.h"
#include "log.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

#include <algorithm>

namespace qv {

namespace {

// The chips appear in this order.
const QStringList &sheetQuickTags()
{
    static const QStringList tags = {QStringLiteral("BluRay"), QStringLiteral("For TV"), QStringLiteral("x264"),
                                     QStringLiteral("x265"), QStringLiteral("Subtitle")};
    return tags;
}

// The ranked order "position" is labelled "Sort", so the pill shows its plain name there and
// "Size" or "Name" for the other two.
const QList<std::pair<QString, QString>> &sheetSortChoices()
{
    static const QList<std::pair<QString, QString>> choices = {{QStringLiteral("position"), QStringLiteral("Sort")},
                                                               {QStringLiteral("size"), QStringLiteral("Size")},
                                                               {QStringLiteral("name"), QStringLiteral("Name")}};
    return choices;
}

// The label and count go in after the values of `extra`, so they win over equal keys.
QVariantList sheetChipValues(const QList<DownloadChipOption> &options, const std::function<QVariantMap(const QString &)> &extra)
{
    QVariantList out;
    for (const auto &[label, count] : options) {
        QVariantMap chip = extra(label);
        chip.insert(QStringLiteral("label"), label);
        chip.insert(QStringLiteral("count"), count);
        out.append(chip);
    }
    return out;
}

QVariantMap sheetBadge(const QString &text, const char *kind)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("kind"), QString::fromLatin1(kind)}};
}

// Absent values become an empty text and 0, so a count of 0 can also mean that the number is
// unknown.
QVariantMap sheetNodeValues(const DownloadNode &node)
{
    return {{QStringLiteral("id"), node.id},
            {QStringLiteral("label"), node.label},
            {QStringLiteral("subtitle"), node.subtitle().value_or(QString())},
            {QStringLiteral("fileCount"), node.fileCount.value_or(0)},
            {QStringLiteral("isMenu"), node.isMenu}};
}

} // namespace

// Badges stand in the order they are added here, and the size is the one badge every file has. A
// best HDR file with a known codec and nothing else gets "Best", the codec, the size and "HDR".
QVariantList downloadFileBadges(const DownloadFile &f, bool best, std::optional<int> runtimeMinutes)
{
    QVariantList out;
    if (best)
        out << sheetBadge(QStringLiteral("Best"), "best");
    if (const auto source = sourceLabel(f))
        out << sheetBadge(*source, "source");
    if (const auto codec = codecLabel(f))
        out << sheetBadge(*codec, "plain");
    out << sheetBadge(f.sizeLabel(), "plain");
    if (const auto runtime = runtimeLabel(f))
        out << sheetBadge(*runtime, "plain");
    if (isLongerCut(f, runtimeMinutes))
        out << sheetBadge(QStringLiteral("Longer cut"), "longer");
    if (f.engSubtitle)
        out << sheetBadge(QStringLiteral("SUB"), "subtitles");
    if (f.audioShort)
        out << sheetBadge(*f.audioShort, "audio");
    if (f.isHdr)
        out << sheetBadge(QStringLiteral("HDR"), "hdr");
    if (f.forTv)
        out << sheetBadge(QStringLiteral("FOR TV"), "tv");
    if (f.lowTrust)
        out << sheetBadge(QStringLiteral("Low Trust"), "lowTrust");
    return out;
}

DownloadSheetState::DownloadSheetState(QObject *parent)
    : QObject(parent), m_subtitles(new DownloadSubtitlesState(this))
{
}

// Waiting coroutines hold their own pointer to this flag, so they can still read it after the
// object is gone.
DownloadSheetState::~DownloadSheetState()
{
    *m_alive = false;
}

void DownloadSheetState::setContentId(qint64 id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT inputsChanged();
}

void DownloadSheetState::setRequestedSeries(bool series)
{
    if (m_requestedSeries == series)
        return;
    m_requestedSeries = series;
    // After the start, load may have switched to the other kind, and a late input must not undo
    // that.
    if (!m_started)
        m_isSeries = series;
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void DownloadSheetState::setRuntimeMinutes(std::optional<int> minutes)
{
    if (m_runtimeMinutes == minutes)
        return;
    m_runtimeMinutes = minutes;
    Q_EMIT inputsChanged();
}

void DownloadSheetState::setRuntimeMinutesValue(int minutes)
{
    // Zero and negative values mean an unknown runtime.
    setRuntimeMinutes(minutes > 0 ? std::optional<int>(minutes) : std::nullopt);
}

void DownloadSheetState::start()
{
    // load sets m_started before its first wait, and a QCoro task runs at once up to that point,
    // so a second call stops here.
    if (m_started)
        return;
    // The object is passed as a parameter because parameters are copied into the coroutine's
    // frame. A capture would live in the temporary lambda, which is gone after this statement
    // while the load still waits.
    [](DownloadSheetState *self) -> QCoro::Task<> {
        try {
            auto loading = self->load();
            co_await loading;
        } catch (...) {
            log(u"download", QStringLiteral("download sheet load failed"));
        }
    }(this);
    // Whether the chat-bot route should first offer to link Telegram.
    if (!TelegramConnect::instance().linked()) {
        ErrorBox::guard(TelegramConnect::instance().prime());
    }
}

void DownloadSheetState::close()
{
    if (m_closed)
        return;
    // From here on stale() holds for every waiting load, so late answers are dropped.
    m_closed = true;
    m_subtitles->close();
    Q_EMIT changed();
}

// True when a coroutine must stop after a wait. The shared flag is tested first, because the
// members must not be read once the object is gone. A generation of -1 leaves browsing out of the
// question, for loads that belong to the whole sheet.
bool DownloadSheetState::stale(const std::shared_ptr<bool> &alive, int generation) const
{
    return !*alive || m_closed || (generation >= 0 && generation != m_browseGeneration);
}

QCoro::Task<> DownloadSheetState::load()
{
    m_started = true;
    const std::shared_ptr<bool> alive = m_alive;
    // Must come before useFilmFiles, which reads the remembered quality to choose the opening
    // filter.
    DownloadPrefs::instance().load();
    if (m_isSeries) {
        auto seasons = loadSeasons();
        co_await seasons;
        co_return;
    }
    auto fetching = fetchFilmFiles();
    const std::optional<QList<DownloadFile>> listed = co_await fetching;
    if (stale(alive, -1))
        co_return;
    if (!listed) {
        // A failed list: the empty state, with no other mode and no subtitles.
        m_allFiles = QList<DownloadFile>();
        Q_EMIT changed();
        co_return;
    }
    const QList<DownloadFile> files = *listed;
    // An empty film list may belong to a series, so the seasons are asked for. The flag limits
    // this to one try; if there are no seasons either, the empty film list is used and emptyText
    // explains it.
    if (files.isEmpty() && !m_seasonsTried) {
        m_seasonsTried = true;
        auto asking = fetchSeasons();
        const QList<DownloadSeason> rows = co_await asking;
        if (stale(alive, -1))
            co_return;
        if (!rows.isEmpty()) {
            m_isSeries = true;
            useSeasons(rows);
            co_return;
        }
    }
    useFilmFiles(files);
}

void DownloadSheetState::useFilmFiles(const QList<DownloadFile> &files)
{
    m_isSeries = false;
    m_allFiles = files;
    // The opening quality is set before the first changed signal, so the list appears filtered
    // from the start.
    m_quality = openingQuality(files, DownloadPrefs::instance().quality());
    m_subtitles->setFilmMode(true);
    Q_EMIT changed();
    m_subtitles->loadFilm(m_contentId);
}

void DownloadSheetState::useSeasons(const QList<DownloadSeason> &rows)
{
    // An empty list is stored too, since loading() takes an unset one as still on its way.
    m_seasons = rows;
    if (m_isSeries)
        m_subtitles->setFilmMode(false);
    Q_EMIT changed();
    if (m_isSeries)
        m_subtitles->loadSeries(m_contentId);
}

QCoro::Task<> DownloadSheetState::loadSeasons()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = fetchSeasons();
    const QList<DownloadSeason> rows = co_await asking;
    if (stale(alive, -1))
        co_return;
    // The counterpart of the fallback in load: a title taken for a series may be listed as plain
    // files. A failed file list counts as empty here, and the sheet then stays in series mode with
    // no rows.
    if (rows.isEmpty() && !m_seasonsTried) {
        m_seasonsTried = true;
        auto fetching = fetchFilmFiles();
        const std::optional<QList<DownloadFile>> listed = co_await fetching;
        const QList<DownloadFile> files = listed ? *listed : QList<DownloadFile>();
        if (stale(alive, -1))
            co_return;
        if (!files.isEmpty()) {
            useFilmFiles(files);
            co_return;
        }
    }
    useSeasons(rows);
}

// Lists the film's files, each with its mirror link where it has a download address. A failure
// comes back as no value instead of an exception, so load can tell it from an empty list and skip
// the search for seasons.
QCoro::Task<std::optional<QList<DownloadFile>>> DownloadSheetState::fetchFilmFiles()
{
    QList<DownloadFile> files;
    bool failed = false;
    try {
        auto fetching = fetchFiles(m_contentId);
        const QList<ApiFile> listed = co_await fetching;
        for (const ApiFile &file : listed) {
            std::optional<QString> link;
            if (file.downloadUrl)
                link = toMirrorLink(*file.downloadUrl);
            files.append(DownloadFile::fromApiFile(file, link));
        }
    } catch (...) {
        failed = true;
    }
    if (failed)
        co_return std::nullopt;
    co_return files;
}

// Joins two sources, the season buttons and the premium nodes. Each is caught on its own, so one
// that fails leaves its list empty and the rows are built from the other.
QCoro::Task<QList<DownloadSeason>> DownloadSheetState::fetchSeasons()
{
    const qint64 id = m_contentId;
    QList<SeasonButton> buttons;
    try {
        auto fetching = fetchSeasonButtons(id);
        buttons = co_await fetching;
    } catch (...) {
        buttons.clear();
    }
    QList<PremiumNode> nodes;
    try {
        auto listing = PremiumDownloadApi::forContent(id);
        const PremiumListing answer = co_await listing;
        // An answer that lists files has no seasons to offer and leaves the nodes empty.
        if (answer.isNodes)
            nodes = answer.nodes;
    } catch (...) {
        nodes.clear();
    }
    QList<DownloadSeason> rows;
    try {
        rows = matchSeasonRows(buttons, nodes);
    } catch (...) {
        // When matching fails with the buttons, the rows are made from the nodes alone.
        rows = matchSeasonRows({}, nodes);
    }
    co_return rows;
}

bool DownloadSheetState::loading() const
{
    // An unset list means no answer yet; an empty one is an answer.
    return m_isSeries ? !m_seasons.has_value() : !m_allFiles.has_value();
}

const QList<DownloadFile> &DownloadSheetState::files() const
{
    // A lasting empty list, so that a reference can be returned before the files arrive.
    static const QList<DownloadFile> none;
    return m_allFiles ? *m_allFiles : none;
}

void DownloadSheetState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

void DownloadSheetState::toggleAudio(const QString &language)
{
    // removeOne returns false when the language was not picked, which makes this the adding half
    // of the toggle.
    if (!m_audioPicks.removeOne(language))
        m_audioPicks.append(language);
    Q_EMIT changed();
}

// Picking the chosen quality again clears it. The cleared state is handed to the preferences as
// well, so they hear of both outcomes.
void DownloadSheetState::toggleQuality(const QString &label)
{
    if (m_quality == label)
        m_quality.reset();
    else
        m_quality = label;
    DownloadPrefs::instance().rememberQuality(m_quality);
    Q_EMIT changed();
}

void DownloadSheetState::toggleQuickFilter(const QString &tag)
{
    if (m_quickFilter == tag)
        m_quickFilter.reset();
    else
        m_quickFilter = tag;
    Q_EMIT changed();
}

void DownloadSheetState::setSort(const QString &key)
{
    // The signal goes out even for the same key, because openSortMenu relies on it to announce
    // that the menu has closed.
    m_sort = key;
    Q_EMIT changed();
}

QString DownloadSheetState::sortLabel() const
{
    for (const auto &[key, label] : sheetSortChoices())
        if (key == m_sort)
            return label;
    return QStringLiteral("Sort");
}

void DownloadSheetState::openSortMenu(QQuickItem *pill)
{
    // Without a size and a window there is no place to anchor the menu.
    if (!pill || pill->width() <= 0 || pill->height() <= 0 || !pill->window())
        return;
    m_sortOpen = true;
    Q_EMIT changed();
    const QRectF anchor = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    QList<LiquidMenuItem> items;
    for (const auto &[key, label] : sheetSortChoices())
        items.append(LiquidMenuItem{key, label});
    // Everything the coroutine needs comes in as a parameter and is copied into its frame, as the
    // lambda itself is gone by the time a choice is made.
    [](DownloadSheetState *self, std::shared_ptr<bool> alive, QQuickItem *at, QRectF rect,
       QList<LiquidMenuItem> choices, QString current) -> QCoro::Task<> {
        try {
            auto menu = showLiquidMenu(at, rect, choices, current);
            const std::optional<QString> picked = co_await menu;
            if (!*alive)
                co_return;
            // No signal is needed right here: both branches below emit changed, setSort doing so
            // for a picked key.
            self->m_sortOpen = false;
            if (picked)
                self->setSort(*picked);
            else
                Q_EMIT self->changed();
        } catch (...) {
            // The failure may arrive after the object is gone, so the flag is checked before any
            // member is touched.
            if (*alive) {
                self->m_sortOpen = false;
                Q_EMIT self->changed();
            }
        }
    }(this, m_alive, pill, anchor, items, m_sort);
}

namespace {

// Several picks widen the result: a file passes with any one of the languages. A file without a
// known language passes only while nothing is picked.
bool sheetAudioMatch(const DownloadFile &f, const QStringList &picks)
{
    return picks.isEmpty() || (f.audioLanguage && picks.contains(*f.audioLanguage));
}

bool sheetQuickMatch(const DownloadFile &f, const std::optional<QString> &quick)
{
    return !quick || f.tags.contains(*quick);
}

// A file without a resolution counts as an empty label and so fails against any real quality
// label.
bool sheetQualityMatch(const DownloadFile &f, const std::optional<QString> &quality)
{
    return !quality || f.resolutionLabel.value_or(QString()) == *quality;
}

} // namespace

// A file must pass all four tests: audio, quick tag, quality and search text. The search ignores
// case and outer spaces, so " X264 " finds "Movie.x264.mkv". The result is computed anew at each
// call, from the files in their listed order.
QList<DownloadFile> DownloadSheetState::filtered() const
{
    const QString query = m_searchText.trimmed().toLower();
    QList<DownloadFile> passing;
    for (const DownloadFile &f : files()) {
        if (sheetAudioMatch(f, m_audioPicks) && sheetQuickMatch(f, m_quickFilter) && sheetQualityMatch(f, m_quality)
            && (query.isEmpty() || f.fileName.toLower().contains(query)))
            passing.append(f);
    }
    if (m_sort == u"size") {
        // Largest first; files of equal size keep their listed order.
        std::stable_sort(passing.begin(), passing.end(),
                         [](const DownloadFile &a, const DownloadFile &b) { return a.sizeBytes > b.sizeBytes; });
    } else if (m_sort == u"name") {
        // Case counts in this comparison, so names starting with "Z" come before those starting
        // with "a".
        std::stable_sort(passing.begin(), passing.end(),
                         [](const DownloadFile &a, const DownloadFile &b) { return a.fileName < b.fileName; });
    } else if (m_sort == u"position") {
        std::optional<qint64> runtime;
        if (m_runtimeMinutes)
            runtime = *m_runtimeMinutes;
        // Only this order takes the title's runtime into account.
        passing = rankedForDownload(passing, runtime);
    }
    return passing;
}

// Expects the list that filtered() returned, since it relies on that order when sorting by
// "position". The best file is therefore the best of those shown and can change with the filters.
std::optional<qint64> DownloadSheetState::bestFileId(const QList<DownloadFile> &filtered) const
{
    if (filtered.isEmpty())
        return std::nullopt;
    // In the ranked order the first file is already the best one.
    if (m_sort == u"position")
        return filtered.first().id;
    std::optional<qint64> runtime;
    if (m_runtimeMinutes)
        runtime = *m_runtimeMinutes;
    // Size or name order says nothing about rank, so the list is ranked again just for its first
    // entry. The check for an empty list above makes first() valid.
    return rankedForDownload(filtered, runtime).first().id;
}

// Languages in the order they first appear among the files. The counts follow the quick tag but
// not the audio picks, so further languages can be added to a pick. Files in English, Hindi and
// English with no tag chosen give English 2 and Hindi 1.
QList<DownloadChipOption> DownloadSheetState::audioOptions() const
{
    QStringList order;
    QHash<QString, int> counts;
    for (const DownloadFile &f : files()) {
        if (!f.audioLanguage)
            continue;
        if (!order.contains(*f.audioLanguage))
            order.append(*f.audioLanguage);
        if (sheetQuickMatch(f, m_quickFilter))
            ++counts[*f.audioLanguage];
    }
    QList<DownloadChipOption> out;
    // A language with no file under the current quick tag gets no chip.
    for (const QString &language : order)
        if (counts.value(language) > 0)
            out.append({language, counts.value(language)});
    return out;
}

// Counts follow the audio picks and the quick tag but leave out the chosen quality, so the other
// qualities stay on offer beside it.
QList<DownloadChipOption> DownloadSheetState::qualityOptions() const
{
    QList<DownloadChipOption> out;
    for (const DownloadFile &f : files()) {
        const QString label = f.resolutionLabel.value_or(QString());
        if (label.isEmpty() || !sheetAudioMatch(f, m_audioPicks) || !sheetQuickMatch(f, m_quickFilter))
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&label](const DownloadChipOption &o) { return o.first == label; });
        if (it == out.end())
            out.append({label, 1});
        else
            ++it->second;
    }
    // Lowest first by height, so "4K" (2160) comes after "1080p". Labels of equal height keep the
    // order of the files.
    std::stable_sort(out.begin(), out.end(), [](const DownloadChipOption &a, const DownloadChipOption &b) {
        return qualityHeight(a.first) < qualityHeight(b.first);
    });
    return out;
}

// Counts follow the audio picks but not the chosen tag, so the user can move from one tag to
// another.
QList<DownloadChipOption> DownloadSheetState::quickFilterOptions() const
{
    QList<DownloadChipOption> out;
    for (const QString &tag : sheetQuickTags()) {
        int count = 0;
        for (const DownloadFile &f : files())
            if (sheetAudioMatch(f, m_audioPicks) && f.tags.contains(tag))
                ++count;
        // "Subtitle" stays even at zero, where quickChips marks it inactive; other tags without
        // files are left out.
        if (count > 0 || tag == u"Subtitle")
            out.append({tag, count});
    }
    return out;
}

QVariantList DownloadSheetState::audioChips() const
{
    return sheetChipValues(audioOptions(), [this](const QString &language) {
        // The short tag is the first two letters in capitals: "English" gives "EN".
        return QVariantMap{{QStringLiteral("tag"), language.left(2).toUpper()},
                           {QStringLiteral("selected"), m_audioPicks.contains(language)},
                           {QStringLiteral("active"), true}};
    });
}

QVariantList DownloadSheetState::qualityChips() const
{
    return sheetChipValues(qualityOptions(), [this](const QString &label) {
        return QVariantMap{{QStringLiteral("selected"), m_quality == label}, {QStringLiteral("active"), true}};
    });
}

QVariantList DownloadSheetState::quickChips() const
{
    QVariantList out;
    for (const auto &[tag, count] : quickFilterOptions()) {
        QString icon;
        if (tag == u"For TV")
            icon = QStringLiteral("tv");
        else if (tag == u"Subtitle")
            icon = QStringLiteral("captions");
        out.append(QVariantMap{{QStringLiteral("label"), tag},
                               {QStringLiteral("count"), count},
                               {QStringLiteral("icon"), icon},
                               {QStringLiteral("selected"), m_quickFilter == tag},
                               {QStringLiteral("active"), count > 0}});
    }
    return out;
}

QVariantList DownloadSheetState::fileRows() const
{
    // Season rows and nodes have their own lists, and before the files arrive there is nothing to
    // filter.
    if (m_isSeries || loading())
        return {};
    // Filtered once and passed on, so the best file is chosen among exactly these rows.
    const QList<DownloadFile> rows = filtered();
    const std::optional<qint64> best = bestFileId(rows);
    QVariantList out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap row = downloadFileValues(rows[i]);
        row.insert(QStringLiteral("isBest"), best == rows[i].id);
        row.insert(QStringLiteral("badges"), downloadFileBadges(rows[i], best == rows[i].id, m_runtimeMinutes));
        row.insert(QStringLiteral("isLast"), i == rows.size() - 1);
        out.append(row);
    }
    return out;
}

// Tells why the list is blank, and stays empty while loading or when there is something to show.
QString DownloadSheetState::emptyText() const
{
    if (loading())
        return {};
    // In series mode loading() has just shown that the seasons are set, so they can be read
    // directly.
    if (m_isSeries)
        return m_seasons->isEmpty() ? QStringLiteral("Nothing to download for this title yet") : QString();
    if (!filtered().isEmpty())
        return {};
    // No files at all is told apart from files that are all hidden by the filters.
    return files().isEmpty() ? QStringLiteral("Nothing to download for this title yet")
                             : QStringLiteral("No files match your filters");
}

// Turns a label into a height for comparing: "1080p" gives 1080. "4K" is handled by itself because
// its digits alone would give 4. A label without digits gives 0 and sorts lowest.
int DownloadSheetState::qualityHeight(const QString &label)
{
    if (label.trimmed().toUpper() == u"4K")
        return 2160;
    QString digits;
    for (QChar c : label)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

// Chooses the quality filter the list opens with. The remembered one wins if some file has it,
// then 720, then the nearest height above 720, then the highest below it. 480p, 1080p and 4K open
// at 1080p; 480p and 360p open at 480p. No value means that all qualities are shown.
std::optional<QString> DownloadSheetState::openingQuality(const QList<DownloadFile> &files,
                                                          const std::optional<QString> &remembered)
{
    if (remembered) {
        for (const DownloadFile &f : files)
            if (f.resolutionLabel == *remembered)
                return remembered;
    }
    // Each distinct label once, with its height; files without a resolution have no say.
    QList<std::pair<QString, int>> labels;
    for (const DownloadFile &f : files) {
        const QString label = f.resolutionLabel.value_or(QString());
        if (label.isEmpty())
            continue;
        if (std::none_of(labels.begin(), labels.end(), [&label](const auto &l) { return l.first == label; }))
            labels.append({label, qualityHeight(label)});
    }
    for (const auto &[label, height] : labels)
        if (height == 720)
            return label;
    std::optional<std::pair<QString, int>> above;
    // The strict comparison keeps the first label when two share a height.
    for (const auto &l : labels)
        if (l.second > 720 && (!above || l.second < above->second))
            above = l;
    if (above)
        return above->first;
    std::optional<std::pair<QString, int>> below;
    for (const auto &l : labels)
        if (l.second < 720 && (!below || l.second > below->second))
            below = l;
    // A lower quality is preselected only if a still lower one exists. With 480p as the sole
    // height the filter would narrow nothing down by height, so none is set.
    if (below && std::any_of(labels.begin(), labels.end(), [&below](const auto &l) { return l.second < below->second; }))
        return below->first;
    return std::nullopt;
}

// With 50 files loaded of a total of 60 there is more. An empty list has no more, whatever total
// is left from an earlier node.
bool DownloadSheetState::hasMore() const
{
    return !m_browsedFiles.isEmpty() && m_browsedFiles.size() < m_browsedTotal;
}

// Runs from the season that was opened first to the node now shown.
QStringList DownloadSheetState::pathLabels() const
{
    QStringList out;
    for (const DownloadNode &node : m_nodeStack)
        out.append(node.label);
    return out;
}

QVariantList DownloadSheetState::seasonRows() const
{
    QVariantList out;
    // Seasons not loaded yet give no rows, the same as an empty list.
    for (const DownloadSeason &season : m_seasons.value_or(QList<DownloadSeason>())) {
        out.append(QVariantMap{{QStringLiteral("label"), season.label},
                               {QStringLiteral("url"), season.url},
                               {QStringLiteral("hasNode"), season.node.has_value()}});
    }
    return out;
}

QVariantList DownloadSheetState::childNodeRows() const
{
    QVariantList out;
    for (const DownloadNode &node : m_childNodes)
        out.append(sheetNodeValues(node));
    return out;
}

// Opens a node and shows its first page, as child nodes or as files. `push` adds it to the path;
// going back and retrying pass false because the node is already on top. The node is taken by
// value, as the stack it came from can change during the wait.
QCoro::Task<> DownloadSheetState::openNode(DownloadNode node, bool push)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Raising the number makes answers still on their way for the earlier node stale.
    const int generation = ++m_browseGeneration;
    if (push)
        m_nodeStack.append(node);
    m_childNodes.clear();
    m_browsedFiles.clear();
    m_subtitles->clearBrowsed();
    m_browsedTotal = 0;
    m_nextOffset = 0;
    m_nodeBusy = true;
    m_nodeFailed = false;
    // A page load cut off by the new generation returns without resetting its flag, which would
    // block loadMore from then on.
    m_loadingMore = false;
    // Shows the emptied list and the busy state before the wait begins.
    Q_EMIT changed();
    PremiumListing listing;
    bool failed = false;
    try {
        auto asking = PremiumDownloadApi::node(node.id, m_contentId, 0);
        listing = co_await asking;
    } catch (...) {
        failed = true;
    }
    if (stale(alive, generation))
        co_return;
    m_nodeBusy = false;
    if (failed) {
        // The node stays on the stack, so retry can ask for it again.
        m_nodeFailed = true;
        Q_EMIT changed();
        co_return;
    }
    if (listing.isNodes) {
        for (const PremiumNode &child : listing.nodes)
            m_childNodes.append(toDownloadNode(child));
    } else {
        for (const PremiumNodeFile &file : listing.files)
            m_browsedFiles.append(toDownloadFile(file));
        m_browsedTotal = listing.total;
        // Advances by the page size, not by the number of files received: offset 0 with pages of
        // 50 leads to 50.
        m_nextOffset = listing.offset + listing.pageSize;
    }
    Q_EMIT changed();
    // Subtitles and owned episodes concern files, so a list of child nodes needs neither.
    if (!listing.isNodes)
        afterFilesPage();
}

// Gathers the episode labels of every file loaded so far, not just of the newest page, each label
// once. Files whose name gives no episode label are left out.
void DownloadSheetState::afterFilesPage()
{
    QStringList labels;
    for (const DownloadFile &file : m_browsedFiles) {
        const std::optional<QString> label = episodeLabelOf(file.fileName);
        if (label && !labels.contains(*label))
            labels.append(*label);
    }
    m_subtitles->loadBrowsed(m_contentId, labels);
    ErrorBox::guard(loadOwned());
}

QCoro::Task<> DownloadSheetState::loadOwned()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Read without raising it: this lookup belongs to the listing now open and is dropped when
    // another one opens.
    const int generation = m_browseGeneration;
    QSet<QString> labels;
    try {
        auto asking = DownloadManager::downloadedEpisodeLabels(m_contentId);
        labels = co_await asking;
    } catch (...) {
        // When the lookup fails, no episode counts as owned.
        labels.clear();
    }
    if (stale(alive, generation))
        co_return;
    m_ownedLabels = labels;
    Q_EMIT changed();
}

QCoro::Task<> DownloadSheetState::browseBack()
{
    if (m_nodeStack.isEmpty())
        co_return;
    m_nodeStack.removeLast();
    // The parent was not kept in memory, so it is requested again from its first page.
    if (!m_nodeStack.isEmpty()) {
        auto opening = openNode(m_nodeStack.last(), false);
        co_await opening;
        co_return;
    }
    // Back at the seasons no request follows, so the number is raised here to drop answers still
    // on their way. The busy flags are reset by hand, since the coroutines that set them will
    // return early.
    ++m_browseGeneration;
    m_childNodes.clear();
    m_browsedFiles.clear();
    m_subtitles->clearBrowsed();
    m_nodeBusy = false;
    m_nodeFailed = false;
    m_loadingMore = false;
    Q_EMIT changed();
}

QCoro::Task<> DownloadSheetState::loadMore()
{
    if (m_loadingMore || m_nodeStack.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Read but not raised, because this continues the same listing. Opening another node or going
    // back makes it stale.
    const int generation = m_browseGeneration;
    m_loadingMore = true;
    Q_EMIT changed();
    PremiumListing listing;
    bool failed = false;
    try {
        auto asking = PremiumDownloadApi::node(m_nodeStack.last().id, m_contentId, m_nextOffset);
        listing = co_await asking;
    } catch (...) {
        failed = true;
    }
    if (stale(alive, generation))
        co_return;
    m_loadingMore = false;
    // The offset is left as it was, so the next call asks for the same page again.
    if (failed || listing.isNodes) {
        Q_EMIT changed();
        co_return;
    }
    // Pages may overlap, so files already listed are skipped by key. If 3 of 50 new files are
    // known, 47 are added.
    QSet<QString> keys;
    for (const DownloadFile &file : m_browsedFiles)
        keys.insert(downloadFileKey(file));
    for (const PremiumNodeFile &page : listing.files) {
        const DownloadFile file = toDownloadFile(page);
        const QString key = downloadFileKey(file);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        m_browsedFiles.append(file);
    }
    // An empty page ends the paging: the total becomes the number of files loaded, which makes
    // hasMore false.
    m_browsedTotal = listing.files.isEmpty() ? m_browsedFiles.size() : listing.total;
    m_nextOffset = listing.offset + listing.pageSize;
    Q_EMIT changed();
    afterFilesPage();
}

// Collects the files of a node whose episodes are not downloaded yet. It pages on its own and
// leaves the browsing state alone. An error while listing reaches the caller, whereas a failed
// lookup of owned episodes only means that nothing is left out.
QCoro::Task<QList<DownloadFile>> DownloadSheetState::missingFilesOf(DownloadNode node)
{
    // Copied before the first wait, so the later requests do not read it from the object.
    const qint64 contentId = m_contentId;
    QList<DownloadFile> found;
    QSet<QString> seen;
    qint64 offset = 0;
    // The page limit bounds the scan however large a total is reported.
    for (int page = 0; page < kScanPages; ++page) {
        auto asking = PremiumDownloadApi::node(node.id, contentId, offset);
        const PremiumListing listing = co_await asking;
        if (listing.isNodes)
            break;
        int added = 0;
        for (const PremiumNodeFile &entry : listing.files) {
            const DownloadFile file = toDownloadFile(entry);
            const QString key = downloadFileKey(file);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            found.append(file);
            ++added;
        }
        // A page that brings nothing new also ends the scan, or repeated pages would be requested
        // up to the limit.
        if (added == 0 || found.size() >= listing.total)
            break;
        offset = listing.offset + listing.pageSize;
    }
    QSet<QString> owned;
    try {
        auto asking = DownloadManager::downloadedEpisodeLabels(contentId);
        owned = co_await asking;
    } catch (...) {
        owned.clear();
    }
    QList<DownloadFile> missing;
    for (const DownloadFile &file : found) {
        const std::optional<QString> label = episodeLabelOf(file.fileName);
        // A file without an episode label cannot be matched to an owned one, so it is kept as
        // missing.
        if (!label || !owned.contains(*label))
            missing.append(file);
    }
    co_return missing;
}

void DownloadSheetState::openSeason(int index)
{
    // Seasons without a node cannot be browsed, and a stale index from the view is ignored.
    if (!m_seasons || index < 0 || index >= m_seasons->size() || !m_seasons->at(index).node)
        return;
    ErrorBox::guard(openNode(*m_seasons->at(index).node, true));
}

void DownloadSheetState::openChild(int index)
{
    if (index < 0 || index >= m_childNodes.size())
        return;
    ErrorBox::guard(openNode(m_childNodes.at(index), true));
}

void DownloadSheetState::back()
{
    ErrorBox::guard(browseBack());
}

void DownloadSheetState::retry()
{
    if (m_nodeStack.isEmpty())
        return;
    // Without a push, so the path does not list the node twice.
    ErrorBox::guard(openNode(m_nodeStack.last(), false));
}

// Offers the routes of one season. Browsing needs a node and the chat bot needs a link; an action
// left unset gives no row, and a season with neither shows the inert row.
void DownloadSheetState::openSeasonMenu(int index, QQuickItem *anchor)
{
    if (!m_seasons || index < 0 || index >= m_seasons->size() || !anchor || anchor->width() <= 0
        || anchor->height() <= 0 || !anchor->window())
        return;
    const DownloadSeason season = m_seasons->at(index);
    DownloadChoiceActions actions;
    if (season.node) {
        const DownloadNode node = *season.node;
        const std::shared_ptr<bool> alive = m_alive;
        actions.onBrowse = [this, alive, node] {
            // The menu keeps this action and may outlast the sheet, so both the object and its
            // closed state are checked when the row is picked.
            if (!*alive || m_closed)
                return;
            ErrorBox::guard(openNode(node, true));
        };
    }
    if (!season.url.isEmpty()) {
        // The button may be gone by the time the row is picked, and the pointer is then null.
        const QPointer<QQuickItem> context = anchor;
        const QString url = season.url;
        actions.onTelegram = [context, url] {
            ErrorBox::guard(takeTelegramRoute(context.data(), url));
        };
    }
    ErrorBox::guard(showDownloadChoice(anchor, actions));
}

// Does nothing while a page is on its way or when no node is open, as loadMore checks both.
void DownloadSheetState::more()
{
    ErrorBox::guard(loadMore());
}

} // namespace qv
