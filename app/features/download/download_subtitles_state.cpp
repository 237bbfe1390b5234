/*
 * Loads the subtitle lists of a film, a series or chosen episodes, turns them into row maps for
 * the view and saves the row picked. Each row carries a save key; saving looks the key up again in
 * the loaded lists and tracks its progress under it in m_rowStates. The tasks suspend while they
 * wait, and check afterwards that the object still exists and still wants the answer. After close,
 * late answers are dropped and new saves are refused.
 */
#include "download_subtitles_state.h"

#include "app_snack_bar.h"
#include "clock.h"
#include "download_api.h"
#include "download_scope.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

#include <algorithm>

namespace qv {

namespace {

// The save key is made from the track's key and the episode label, so rowTarget has to use the
// same pair to find the row again. Without a label, a track named "English" is titled "English ·
// subtitles"; with one, the label takes the second place.
QVariantMap subtitleEntryRow(const CatalogueSubTrack &track, const std::optional<QString> &episodeLabel)
{
    const QString name = catalogueSubName(track.language);
    return {{QStringLiteral("key"), track.key},
            {QStringLiteral("language"), track.language},
            {QStringLiteral("episodeLabel"), episodeLabel.value_or(QString())},
            {QStringLiteral("title"), name + QStringLiteral(" · ") + episodeLabel.value_or(QStringLiteral("subtitles"))},
            {QStringLiteral("detail"), QString()},
            {QStringLiteral("saveKey"), subtitleSaveKey(track.key, episodeLabel)}};
}

struct SubtitleOutcomeText {
    AppSnackKind kind;
    QString message;
    QString detail;
};

// Daily limits and a running extraction are shown as information, a missing sign-in and everything
// else as an error.
SubtitleOutcomeText subtitleOutcomeText(SubtitleFetchFailure failure)
{
    switch (failure) {
    case SubtitleFetchFailure::dailyLimit:
        return {AppSnackKind::info, QStringLiteral("Daily subtitle limit reached"),
                QStringLiteral("You can download 50 subtitles a day. More after midnight.")};
    case SubtitleFetchFailure::extracting:
        return {AppSnackKind::info, QStringLiteral("Still extracting that subtitle"),
                QStringLiteral("It is being pulled out of the release. Try again shortly.")};
    case SubtitleFetchFailure::extractLimit:
        return {AppSnackKind::info, QStringLiteral("Daily extraction limit reached"),
                QStringLiteral("Saved and OpenSubtitles subtitles still work today.")};
    case SubtitleFetchFailure::signedOut:
        return {AppSnackKind::error, QStringLiteral("Sign in to download subtitles"),
                QStringLiteral("Your session has ended. Sign in again and retry.")};
    case SubtitleFetchFailure::unavailable:
        // Goes on to the general text below, which also serves a value without a case. With no
        // default label, the compiler can warn when a new failure is added.
        break;
    }
    return {AppSnackKind::error, QStringLiteral("Could not save subtitles"), QStringLiteral("Try again in a moment.")};
}

} // namespace

DownloadSubtitlesState::DownloadSubtitlesState(QObject *parent) : QObject(parent) {}

// Coroutines still suspended hold the flag through their own shared pointer and read it before
// touching the object again.
DownloadSubtitlesState::~DownloadSubtitlesState()
{
    *m_alive = false;
}

// The mode also decides which answers are still wanted: loadFilmTask drops its own once the mode
// has left film, and loadSeriesTask does the reverse.
void DownloadSubtitlesState::setFilmMode(bool film)
{
    if (m_filmMode == film)
        return;
    m_filmMode = film;
    Q_EMIT changed();
}

QVariantList DownloadSubtitlesState::movieEntries() const
{
    QVariantList out;
    if (m_movieSubs) {
        for (const CatalogueSubTrack &track : *m_movieSubs)
            out.append(subtitleEntryRow(track, std::nullopt));
    }
    return out;
}

QVariantList DownloadSubtitlesState::moreGroups() const
{
    QVariantList out;
    if (!m_moreSubs)
        return out;
    // Grouping is redone at each read, so which groups are open is kept outside them, in
    // m_expanded by language.
    for (const MoreSubtitleGroup &group : groupMoreSubtitles(*m_moreSubs)) {
        const int count = int(group.rows.size());
        // One row gives "1 option", three give "3 options".
        const QString options = QStringLiteral("%1 %2").arg(count).arg(count == 1 ? u"option" : u"options");
        QVariantList rows;
        for (const CatalogSubtitle &row : group.rows) {
            rows.append(QVariantMap{{QStringLiteral("key"), row.key},
                                    {QStringLiteral("rowKey"), QStringLiteral("more-row-") + row.key},
                                    {QStringLiteral("language"), row.language},
                                    {QStringLiteral("title"), moreSubtitleTitle(row)},
                                    {QStringLiteral("detail"), moreSubtitleDetail(row).value_or(QString())},
                                    {QStringLiteral("saveKey"), subtitleSaveKey(row.key, std::nullopt)}});
        }
        out.append(QVariantMap{{QStringLiteral("language"), group.language},
                               {QStringLiteral("headerKey"), moreSubtitlesLanguageKey(group.language)},
                               {QStringLiteral("name"), group.name},
                               {QStringLiteral("options"), options},
                               {QStringLiteral("accessibleName"), group.name + QStringLiteral(", ") + options},
                               {QStringLiteral("expanded"), m_expanded.contains(group.language)},
                               {QStringLiteral("rows"), rows}});
    }
    return out;
}

// Counts groups, not subtitles: five rows in two groups start the text with "2 languages". The
// text is empty until the list has loaded.
QString DownloadSubtitlesState::moreSummary() const
{
    if (!m_moreSubs)
        return {};
    const int n = int(groupMoreSubtitles(*m_moreSubs).size());
    return QStringLiteral("%1 %2 from OpenSubtitles and our releases").arg(n).arg(n == 1 ? u"language" : u"languages");
}

QVariantList DownloadSubtitlesState::browsedEntries() const
{
    QVariantList out;
    if (!m_browsedSubs)
        return out;
    // A copy is sorted, so m_browsedSubs keeps the order in which the labels were asked for.
    auto sorted = *m_browsedSubs;
    // Labels compare as text, so it is zero-padding that puts "S01E02" before "S01E10".
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[label, tracks] : sorted) {
        for (const CatalogueSubTrack &track : tracks)
            out.append(subtitleEntryRow(track, label));
    }
    return out;
}

// The picked season counts only while the listing has it; otherwise the first one listed is shown.
// With seasons 1 and 2 and a pick of 5, the answer is 1.
std::optional<int> DownloadSubtitlesState::shownSeason() const
{
    if (!m_seriesSubs)
        return std::nullopt;
    const QList<int> seasons = m_seriesSubs->seasons();
    if (m_selectedSeason && seasons.contains(*m_selectedSeason))
        return m_selectedSeason;
    if (seasons.isEmpty())
        return std::nullopt;
    return seasons.first();
}

QVariantList DownloadSubtitlesState::seasonChips() const
{
    QVariantList out;
    if (!m_seriesSubs)
        return out;
    const QList<int> seasons = m_seriesSubs->seasons();
    // With fewer than two seasons there is nothing to choose between, so no chips are offered.
    if (seasons.size() < 2)
        return out;
    const std::optional<int> shown = shownSeason();
    for (int season : seasons) {
        // The number on a chip counts episodes, including those without tracks, which add no row
        // in seriesEntries.
        const auto count = std::count_if(m_seriesSubs->episodes.cbegin(), m_seriesSubs->episodes.cend(),
                                         [season](const SubtitleEpisode &e) { return e.season == season; });
        out.append(QVariantMap{{QStringLiteral("season"), season},
                               {QStringLiteral("label"), QStringLiteral("Season %1").arg(season)},
                               {QStringLiteral("count"), int(count)},
                               {QStringLiteral("selected"), shown && *shown == season}});
    }
    return out;
}

QVariantList DownloadSubtitlesState::seriesEntries() const
{
    QVariantList out;
    const std::optional<int> shown = shownSeason();
    if (!m_seriesSubs || !shown)
        return out;
    for (const SubtitleEpisode &e : m_seriesSubs->episodes) {
        if (e.season != *shown)
            continue;
        const QString label = episodeLabelFor(e.season, e.episode);
        for (const CatalogueSubTrack &track : e.tracks)
            out.append(subtitleEntryRow(track, label));
    }
    return out;
}

// The stored states are "busy" and "saved"; a save key without an entry is idle.
QVariantMap DownloadSubtitlesState::rowStates() const
{
    QVariantMap out;
    for (auto it = m_rowStates.cbegin(); it != m_rowStates.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void DownloadSubtitlesState::loadFilm(qint64 contentId)
{
    // The object and the id are parameters because the coroutine copies them into its frame.
    // Captures would live in run itself, which is gone once this method returns at the first
    // suspension.
    auto run = [](DownloadSubtitlesState *self, qint64 id) -> QCoro::Task<> {
        // Nobody awaits this coroutine, so an exception ends here and leaves the lists as far as
        // they were filled.
        try {
            auto t = self->loadFilmTask(id);
            co_await t;
        } catch (...) {
        }
    };
    run(this, contentId);
}

void DownloadSubtitlesState::loadSeries(qint64 contentId)
{
    auto run = [](DownloadSubtitlesState *self, qint64 id) -> QCoro::Task<> {
        try {
            auto t = self->loadSeriesTask(id);
            co_await t;
        } catch (...) {
        }
    };
    run(this, contentId);
}

void DownloadSubtitlesState::loadBrowsed(qint64 contentId, const QStringList &labels)
{
    // The labels are taken by value because the caller's list may no longer exist after the first
    // suspension.
    auto run = [](DownloadSubtitlesState *self, qint64 id, QStringList wanted) -> QCoro::Task<> {
        try {
            auto t = self->loadBrowsedTask(id, wanted);
            co_await t;
        } catch (...) {
        }
    };
    run(this, contentId, labels);
}

QCoro::Task<> DownloadSubtitlesState::loadFilmTask(qint64 contentId)
{
    m_contentId = contentId;
    // Set before the first wait, because the checks below compare against the mode to notice a
    // switch to a series.
    setFilmMode(true);
    const std::shared_ptr<bool> alive = m_alive;
    auto listing = SubtitleDownloadApi::list(contentId);
    const std::optional<SubtitleListing> answer = co_await listing;
    // The flag has to be tested first: once the object is destroyed, the other two members must
    // not be read.
    if (!*alive || m_closed || !m_filmMode)
        co_return;
    // A failed listing clears the tracks of an earlier load instead of leaving them under the new
    // content id.
    m_movieSubs = answer ? std::optional<QList<CatalogueSubTrack>>(answer->movie) : std::nullopt;
    // Announced before the second request, so the film's own tracks do not wait for the further
    // ones.
    Q_EMIT changed();
    auto extra = SubtitleDownloadApi::more(contentId);
    const QList<CatalogSubtitle> rows = co_await extra;
    if (!*alive || m_closed || !m_filmMode)
        co_return;
    m_moreSubs = rows;
    Q_EMIT changed();
}

QCoro::Task<> DownloadSubtitlesState::loadSeriesTask(qint64 contentId)
{
    m_contentId = contentId;
    setFilmMode(false);
    const std::shared_ptr<bool> alive = m_alive;
    auto listing = SubtitleDownloadApi::list(contentId);
    const std::optional<SubtitleListing> answer = co_await listing;
    if (!*alive || m_closed || m_filmMode)
        co_return;
    // A missing answer is stored as well, so a later browse asks again instead of using an older
    // listing.
    m_seriesSubs = answer;
    Q_EMIT changed();
}

void DownloadSubtitlesState::clearBrowsed()
{
    // Raised even when there is nothing to clear, because a browse still waiting for its listing
    // has to be cancelled too.
    ++m_browseGeneration;
    if (!m_browsedSubs)
        return;
    m_browsedSubs.reset();
    Q_EMIT changed();
}

QCoro::Task<> DownloadSubtitlesState::loadBrowsedTask(qint64 contentId, QStringList labels)
{
    m_contentId = contentId;
    clearBrowsed();
    // Taken after clearBrowsed has raised it. If this call holds 1 and a second call raises it to
    // 2, this one's answer is dropped when it arrives.
    const int generation = m_browseGeneration;
    const std::shared_ptr<bool> alive = m_alive;
    QStringList wanted;
    // Empty labels and repeats are left out: "A", "", "A" becomes a single "A".
    for (const QString &label : labels) {
        if (!label.isEmpty() && !wanted.contains(label))
            wanted.append(label);
    }
    // A series listing already held is reused, so browsing then needs no request.
    std::optional<SubtitleListing> listing = m_seriesSubs;
    if (!listing) {
        auto ask = SubtitleDownloadApi::list(contentId);
        listing = co_await ask;
    }
    // A missing listing leaves m_browsedSubs unset, while a listing without any of the labels sets
    // it to an empty list.
    if (!*alive || m_closed || generation != m_browseGeneration || !listing)
        co_return;
    // Another task may have stored a listing during the wait; that one is then kept.
    if (!m_seriesSubs)
        m_seriesSubs = listing;
    const auto byLabel = listing->byEpisodeLabel();
    QList<QPair<QString, QList<CatalogueSubTrack>>> browsed;
    for (const QString &label : wanted) {
        // A label the listing does not have is skipped, so no empty group is added.
        const auto it = byLabel.constFind(label);
        if (it != byLabel.cend())
            browsed.append({label, it.value()});
    }
    m_browsedSubs = browsed;
    Q_EMIT changed();
}

// Requests under way are not stopped; they run on, but their results are no longer applied or
// announced.
void DownloadSubtitlesState::close()
{
    m_closed = true;
    ++m_browseGeneration;
}

// Any number is accepted here, since shownSeason checks it against the listing at each read.
void DownloadSubtitlesState::selectSeason(int season)
{
    m_selectedSeason = season;
    Q_EMIT changed();
}

void DownloadSubtitlesState::toggleLanguage(const QString &language)
{
    if (m_expanded.contains(language))
        m_expanded.remove(language);
    else
        m_expanded.insert(language);
    Q_EMIT changed();
}

// Finds the track behind a save key by building each loaded row's key again and comparing; the
// first match wins. The film lists are searched only in film mode, so their leftovers do not
// answer for a series.
std::optional<DownloadSubtitlesState::RowTarget> DownloadSubtitlesState::rowTarget(const QString &saveKey) const
{
    if (m_filmMode && m_movieSubs) {
        for (const CatalogueSubTrack &track : *m_movieSubs) {
            if (subtitleSaveKey(track.key, std::nullopt) == saveKey)
                return RowTarget{track, std::nullopt, std::nullopt};
        }
    }
    if (m_filmMode && m_moreSubs) {
        for (const CatalogSubtitle &row : *m_moreSubs) {
            if (subtitleSaveKey(row.key, std::nullopt) == saveKey) {
                // These rows have a type of their own, so the key, language and label are copied
                // into a track. The language is also handed on separately, which rows from the
                // other lists leave empty.
                CatalogueSubTrack track;
                track.key = row.key;
                track.language = row.language;
                track.label = row.label;
                return RowTarget{track, std::nullopt, row.language};
            }
        }
    }
    // The browsed and series lists are searched in either mode, because loadBrowsedTask does not
    // set one.
    if (m_browsedSubs) {
        for (const auto &[label, tracks] : *m_browsedSubs) {
            for (const CatalogueSubTrack &track : tracks) {
                if (subtitleSaveKey(track.key, label) == saveKey)
                    return RowTarget{track, label, std::nullopt};
            }
        }
    }
    if (m_seriesSubs) {
        for (const SubtitleEpisode &e : m_seriesSubs->episodes) {
            const QString label = episodeLabelFor(e.season, e.episode);
            for (const CatalogueSubTrack &track : e.tracks) {
                if (subtitleSaveKey(track.key, label) == saveKey)
                    return RowTarget{track, label, std::nullopt};
            }
        }
    }
    return std::nullopt;
}

void DownloadSubtitlesState::save(QQuickItem *row, const QString &saveKey)
{
    auto run = [](DownloadSubtitlesState *self, QQuickItem *item, QString key) -> QCoro::Task<> {
        try {
            auto t = self->saveTask(item, key);
            co_await t;
        } catch (...) {
        }
    };
    run(this, row, saveKey);
}

// Saves one row: resolves its key, marks it busy, tries again while the subtitle is being
// extracted, then marks it saved or frees it for another try.
QCoro::Task<> DownloadSubtitlesState::saveTask(QQuickItem *row, QString saveKey)
{
    if (m_closed || m_rowStates.contains(saveKey))
        co_return; // busy or saved
    const std::optional<RowTarget> target = rowTarget(saveKey);
    if (!target)
        co_return;
    // Set before the first suspension, so a second press on the same row is turned away by the
    // check above.
    m_rowStates.insert(saveKey, QStringLiteral("busy"));
    Q_EMIT rowStatesChanged();

    const std::shared_ptr<bool> alive = m_alive;
    QPointer<QQuickItem> rowItem(row);
    // The scope's title and the content id are read before any wait, because neither the row nor
    // this object is certain to exist afterwards.
    const DownloadScope *scope = row ? DownloadScope::of(row) : nullptr;
    const QString title = scope ? scope->title() : QString();
    const qint64 contentId = m_contentId;
    // True while the outcome still has somewhere to go. A row that was given must still exist,
    // which rowItem shows by turning null on its destruction; a call without a row skips that
    // test.
    const auto shown = [&]() { return *alive && !m_closed && (!row || rowItem); };

    SubtitleSaveResult result;
    // Only an extraction in progress is retried. The counter stands for pauses, so with
    // kExtractionWaits at 2 there would be at most three attempts and two pauses.
    for (int waits = 0;; ++waits) {
        auto attempt = saveCatalogueSubtitle(contentId, target->episodeLabel, target->lang,
                                             target->episodeLabel.has_value(), title, target->track);
        result = co_await attempt;
        if (result.failure != SubtitleFetchFailure::extracting || waits >= kExtractionWaits || !shown())
            break;
        auto pause = sleepFor(kExtractionWaitMs);
        co_await pause;
        // Checked again after the pause, so no further request is made for a view that went away
        // meanwhile.
        if (!shown())
            co_return;
    }
    if (!shown())
        co_return;
    // A "saved" entry stays and blocks a repeat, while removing the entry makes the row idle and
    // lets the user try again.
    if (result.path)
        m_rowStates.insert(saveKey, QStringLiteral("saved"));
    else
        m_rowStates.remove(saveKey);
    Q_EMIT rowStatesChanged();

    if (result.path) {
        // Takes the text after the last slash: "a/b/c.srt" gives "c.srt".
        const QString name = result.path->section(u'/', -1);
        showAppSnackBar(QStringLiteral("Subtitles saved"), {.detail = name, .kind = AppSnackKind::success});
        co_return;
    }
    // A result with neither a path nor a failure counts as unavailable. When the pauses are used
    // up the failure is still extracting, so the user gets that message.
    const SubtitleOutcomeText text = subtitleOutcomeText(result.failure.value_or(SubtitleFetchFailure::unavailable));
    showAppSnackBar(text.message, {.detail = text.detail, .kind = text.kind});
}

} // namespace qv
