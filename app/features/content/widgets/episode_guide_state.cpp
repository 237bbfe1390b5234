/*
 * Drives a series' episode list from opening to playback. start() runs openGuide(), which fetches
 * the catalogue, selects a season and then launches loadEpisodes() and loadMeta() without waiting
 * for either. Their answers land in caches (m_episodes by season key, m_meta across seasons), and
 * refreshRows() rebuilds the visible rows from those caches, the watch progress and the starting
 * mark. Steps that alter the view, the selection or the loaded episodes finish with changed(),
 * which updates the pane key, then the rows, then signals. Coroutines guard the object with a
 * QPointer, because it can be destroyed while they are suspended.
 */
#include "episode_guide_state.h"

#include "cdn_images.h"
#include "content_detail_screen_state.h"
#include "continue_watching.h"
#include "episode_meta_resolver.h"
#include "premium_stream_api.h"
#include "stream_launch_rules.h"
#include "stream_option.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

const QString &guideNothingToStream()
{
    static const QString text = QStringLiteral("This series has nothing to stream yet.");
    return text;
}

// A numbered season reads "Season 2" whatever its own label says; the label is used only when
// there is no number.
QString guideSeasonLabel(const SeasonVariant &v)
{
    return v.season ? QStringLiteral("Season %1").arg(*v.season) : v.label;
}

// Must cover every field of EpisodeGuideRow: setRows() takes an empty result as "row unchanged"
// and then neither stores the new row nor signals it, so a field left out here would go stale on
// screen.
QList<int> guideChangedRoles(const EpisodeGuideRow &a, const EpisodeGuideRow &b)
{
    QList<int> roles;
    if (a.number != b.number)
        roles << EpisodeGuideEpisodes::NumberRole;
    if (a.title != b.title)
        roles << EpisodeGuideEpisodes::TitleRole;
    if (a.subtitle != b.subtitle)
        roles << EpisodeGuideEpisodes::SubtitleRole;
    if (a.picture != b.picture)
        roles << EpisodeGuideEpisodes::PictureRole;
    if (a.progress != b.progress)
        roles << EpisodeGuideEpisodes::ProgressRole;
    if (a.watched != b.watched)
        roles << EpisodeGuideEpisodes::WatchedRole;
    if (a.starting != b.starting)
        roles << EpisodeGuideEpisodes::StartingRole;
    return roles;
}

} // namespace

// ---------------------------------------------------------------- episodes model

QVariant EpisodeGuideEpisodes::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const EpisodeGuideRow &r = m_rows.at(index.row());
    switch (role) {
    case NumberRole:
        return r.number;
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case PictureRole:
        return r.picture;
    case ProgressRole:
        return r.progress;
    case WatchedRole:
        return r.watched;
    case StartingRole:
        return r.starting;
    default:
        return {};
    }
}

// These names are what QML delegates bind to, so renaming one breaks the delegates without a C++
// compile error.
QHash<int, QByteArray> EpisodeGuideEpisodes::roleNames() const
{
    return {{NumberRole, "number"},     {TitleRole, "title"},     {SubtitleRole, "subtitle"},
            {PictureRole, "picture"},   {ProgressRole, "progress"}, {WatchedRole, "watched"},
            {StartingRole, "starting"}};
}

void EpisodeGuideEpisodes::setRows(QList<EpisodeGuideRow> rows, bool reset)
{
    // A different count forces a reset even when none was asked for, since the row by row
    // comparison below needs both lists to be equally long.
    if (reset || rows.size() != m_rows.size()) {
        // Worked out before the move, because afterwards the old count is gone.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const QList<int> roles = guideChangedRoles(m_rows.at(i), rows.at(i));
        if (roles.isEmpty())
            continue;
        // The row is stored before the signal, as views call data() again from within dataChanged.
        m_rows[i] = rows.at(i);
        Q_EMIT dataChanged(index(i), index(i), roles);
    }
}

// ---------------------------------------------------------------- inputs

EpisodeGuideState::EpisodeGuideState(QObject *parent) : QObject(parent), m_model(new EpisodeGuideEpisodes(this))
{
    // Equals the key changed() computes for the loading view, so the first changed() of
    // openGuide() doesn't count as a key change and causes no reset.
    m_paneKey = QStringLiteral("loading");
    // Progress isn't part of the pane key, so a row update in place is enough and the view keeps
    // its delegates. With `this` as context the connection ends with the object.
    connect(&ContinueWatching::instance(), &ContinueWatching::changed, this, [this] { refreshRows(false); });
}

EpisodeGuideState::~EpisodeGuideState() = default;

// QML calls this once the initial property values are set, so the guide opens with its inputs in
// place.
void EpisodeGuideState::componentComplete() { start(); }

void EpisodeGuideState::start()
{
    if (m_started)
        return;
    // Set before the film check, so a compact guide that skipped a film stays unopened on later
    // calls too, with its view still "none".
    m_started = true;
    // isSeries() only rules out "MOVIE", so an empty or unknown content type still opens the
    // guide.
    if (m_compact && !isSeries())
        return;
    openGuide();
}

QVariant EpisodeGuideState::contentIdValue() const { return m_contentId ? QVariant(*m_contentId) : QVariant(); }

// Undefined, null and values that don't convert to an integer all become "no id", which
// openGuide() turns into the failed view.
void EpisodeGuideState::setContentIdValue(const QVariant &value)
{
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    setContentId(value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt);
}

void EpisodeGuideState::setContentId(std::optional<qint64> id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT inputsChanged();
}

void EpisodeGuideState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT inputsChanged();
}

void EpisodeGuideState::setContentType(const QString &type)
{
    if (m_contentType == type)
        return;
    m_contentType = type;
    Q_EMIT inputsChanged();
}

// The two counts feed only the label; the seasons and episodes listed come from the catalogue.
void EpisodeGuideState::setSeasonCount(int n)
{
    if (m_seasonCount == n)
        return;
    m_seasonCount = n;
    Q_EMIT countLabelChanged();
}

void EpisodeGuideState::setEpisodeCount(int n)
{
    if (m_episodeCount == n)
        return;
    m_episodeCount = n;
    Q_EMIT countLabelChanged();
}

void EpisodeGuideState::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    Q_EMIT inputsChanged();
}

void EpisodeGuideState::setPage(ContentDetailScreenState *page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT inputsChanged();
}

// ---------------------------------------------------------------- what the views read

std::optional<QString> EpisodeGuideState::countLabelFor(int seasons, int episodes)
{
    // Counts of zero or less are left out of the label: 1 and 8 give "1 season · 8 episodes", 0
    // and 8 give "8 episodes", and 0 and 0 give no label at all.
    if (seasons < 1 && episodes < 1)
        return std::nullopt;
    QStringList parts;
    if (seasons > 0)
        parts << QStringLiteral("%1 season%2").arg(seasons).arg(seasons == 1 ? QString() : QStringLiteral("s"));
    if (episodes > 0)
        parts << QStringLiteral("%1 episode%2").arg(episodes).arg(episodes == 1 ? QString() : QStringLiteral("s"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString EpisodeGuideState::countLabel() const { return countLabelFor(m_seasonCount, m_episodeCount).value_or(QString()); }

QString EpisodeGuideState::view() const
{
    switch (m_view) {
    case View::none:
        return QStringLiteral("none");
    case View::loading:
        return QStringLiteral("loading");
    case View::ready:
        return QStringLiteral("ready");
    case View::empty:
        return QStringLiteral("empty");
    case View::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The order of the tests matters: the view as a whole decides first, then the selected season.
// Past the note test m_selected is known to be set, so an unset m_failedSeason can't match it by
// both being empty.
QString EpisodeGuideState::pane() const
{
    if (m_view == View::none || m_view == View::loading)
        return QStringLiteral("skeleton");
    if (m_view == View::failed)
        return QStringLiteral("failed");
    if (m_view == View::empty || !m_selected)
        return QStringLiteral("note");
    if (m_failedSeason == m_selected)
        return QStringLiteral("seasonFailed");
    const auto it = m_episodes.constFind(*m_selected);
    if (it == m_episodes.constEnd())
        return QStringLiteral("seasonSkeleton");
    // An entry in m_episodes means the season has answered. An empty list is therefore a real
    // answer and gets the note, while a missing entry means it is still awaited.
    return it->isEmpty() ? QStringLiteral("note") : QStringLiteral("episodes");
}

// Mirrors the two ways pane() arrives at "note", and is empty for the other panes. A new cause for
// a note has to be added in both.
QString EpisodeGuideState::noteText() const
{
    if (m_view == View::empty || (m_view == View::ready && !m_selected))
        return guideNothingToStream();
    if (m_view == View::ready && m_selected && m_episodes.contains(*m_selected) && m_episodes.value(*m_selected).isEmpty())
        return QStringLiteral("This season has no episodes to stream yet.");
    return {};
}

// How many placeholder cards or rows to draw while waiting. Once a season is known its own episode
// count is used within limits: 24 episodes give 10 compact rows or 8 rail cards, and 1 episode
// gives 1 row or 2 cards. An unknown count falls back to 6 or 4.
int EpisodeGuideState::placeholderCount() const
{
    if (m_view == View::none || m_view == View::loading)
        return m_compact ? 6 : 4;
    const std::optional<SeasonVariant> v = currentVariant();
    const std::optional<qint64> count = v ? v->episodeCount : std::nullopt;
    if (m_compact)
        return int(std::clamp<qint64>(count.value_or(6), 1, 10));
    return int(std::clamp<qint64>(count.value_or(4), 2, 8));
}

QVariantList EpisodeGuideState::seasons() const
{
    QVariantList out;
    if (!m_catalogue)
        return out;
    for (const SeasonVariant &v : m_catalogue->distinctSeasons())
        out << QVariantMap{{QStringLiteral("value"), v.key}, {QStringLiteral("label"), guideSeasonLabel(v)}};
    return out;
}

bool EpisodeGuideState::showSeasons() const
{
    // With a single season there is nothing to choose, so the picker stays hidden.
    return m_view == View::ready && m_catalogue && m_catalogue->distinctSeasons().size() >= 2;
}

int EpisodeGuideState::selectedChip() const
{
    const std::optional<SeasonVariant> current = currentVariant();
    if (!m_catalogue || !current)
        return -1;
    const QList<SeasonVariant> distinct = m_catalogue->distinctSeasons();
    for (int i = 0; i < distinct.size(); ++i) {
        const SeasonVariant &d = distinct.at(i);
        // The selected variant may be another release of a season than the one in the distinct
        // list, so numbered seasons are matched by number. Comparing keys there could find no
        // chip. Seasons without a number have only their key to go by.
        if (current->season ? d.season == current->season : (!d.season && d.key == current->key))
            return i;
    }
    return -1;
}

QString EpisodeGuideState::selectedDistinctKey() const
{
    const int chip = selectedChip();
    // A chip of 0 or more implies a catalogue, as selectedChip() answers -1 without one.
    if (chip >= 0)
        return m_catalogue->distinctSeasons().at(chip).key;
    // With no match the first season stands in, so the dropdown still has a value from its own
    // list; with no seasons the key is empty.
    const QList<SeasonVariant> distinct = m_catalogue ? m_catalogue->distinctSeasons() : QList<SeasonVariant>();
    return distinct.isEmpty() ? QString() : distinct.first().key;
}

std::optional<SeasonVariant> EpisodeGuideState::currentVariant() const
{
    if (!m_catalogue || !m_selected)
        return std::nullopt;
    return m_catalogue->variant(*m_selected);
}

// No number comes back for an unset key, an unknown key or a season without a number. loadMeta()
// then asks for nothing.
std::optional<qint64> EpisodeGuideState::seasonOf(const std::optional<QString> &key) const
{
    if (!m_catalogue || !key)
        return std::nullopt;
    const std::optional<SeasonVariant> v = m_catalogue->variant(*key);
    return v ? v->season : std::nullopt;
}

// ---------------------------------------------------------------- loading

QCoro::Task<> EpisodeGuideState::openGuide()
{
    // Taken before the first co_await; after each one it is checked before any member is touched,
    // since the object may be gone by then.
    QPointer<EpisodeGuideState> self(this);
    // Shown before the id check and the request, so a retry leaves the failed pane at once.
    m_view = View::loading;
    changed();
    if (!m_contentId) {
        m_view = View::failed;
        changed();
        co_return;
    }
    std::optional<StreamCatalogue> answer;
    try {
        auto call = PremiumStreamApi::catalogue(*m_contentId);
        answer = co_await call;
    } catch (...) {
        if (self) {
            self->m_view = View::failed;
            self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    const SeriesCatalogue *series = answer->series();
    // An answer that isn't a series, or a series without seasons, is a valid reply with nothing to
    // list. It ends as "empty" and not as "failed", so no retry is offered.
    if (!series || series->seasons.isEmpty()) {
        m_view = View::empty;
        changed();
        co_return;
    }
    const std::optional<QString> opening = openingSeasonKey(*series);
    if (!opening) {
        m_view = View::empty;
        changed();
        co_return;
    }
    m_catalogue = *series;
    m_selected = opening;
    m_view = View::ready;
    // Called before the loads so that the pane moves to the season skeleton while the episodes are
    // on their way.
    changed();
    // Both tasks are left to run on their own, so a slow metadata answer doesn't hold back the
    // episodes. Each refreshes the rows when it arrives.
    loadEpisodes(*opening);
    loadMeta(seasonOf(opening));
}

std::optional<QString> EpisodeGuideState::openingSeasonKey(const SeriesCatalogue &catalogue) const
{
    if (m_contentId) {
        const std::optional<ContinueEntry> entry = ContinueWatching::instance().entryFor(*m_contentId);
        // The remembered season counts only if this catalogue still has it. Otherwise the
        // selection would name a season that currentVariant() can't find.
        if (entry && entry->seasonKey && catalogue.variant(*entry->seasonKey))
            return entry->seasonKey;
    }
    return bestVariantKey(catalogue);
}

QCoro::Task<> EpisodeGuideState::loadEpisodes(QString seasonKey)
{
    // One load in flight per season: a season picked again meanwhile waits for it.
    if (m_episodes.contains(seasonKey) || m_episodesAsked.contains(seasonKey) || !m_contentId)
        co_return;
    // Marked before suspending, so a second call made during the wait stops at the check above.
    m_episodesAsked.insert(seasonKey);
    QPointer<EpisodeGuideState> self(this);
    QList<StreamEpisode> list;
    try {
        auto call = PremiumStreamApi::episodes(*m_contentId, seasonKey);
        list = co_await call;
    } catch (...) {
        // The mark has to go on failure as well, or neither retry() nor a new pick could load this
        // season again.
        if (self)
            self->m_episodesAsked.remove(seasonKey);
        // A failure is shown only for the season on screen. If the user has moved on it is
        // dropped, and picking that season later simply asks again.
        if (self && self->m_selected == seasonKey) {
            self->m_failedSeason = seasonKey;
            self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_episodesAsked.remove(seasonKey);
    // Stored even if another season is now selected, so returning to this one needs no request. In
    // that case changed() finds the same pane key and the rows stay as they are.
    m_episodes.insert(seasonKey, list);
    if (m_failedSeason == seasonKey)
        m_failedSeason.reset();
    changed();
}

QCoro::Task<> EpisodeGuideState::loadMeta(std::optional<qint64> season)
{
    if (!season || m_metaAsked.contains(*season))
        co_return;
    // Never removed, so a season number is asked for once even if the answer is empty or the call
    // throws. Different releases of a season share that one request.
    m_metaAsked.insert(*season);
    QPointer<EpisodeGuideState> self(this);
    EpisodeMetaMap answer;
    try {
        auto call = EpisodeMetaResolver::instance().resolve(m_contentId, season, m_title);
        answer = co_await call;
    } catch (...) {
        // The resolver answers empty instead of failing; anything else is
        // taken as no metadata.
        answer.clear();
    }
    if (!self || answer.isEmpty())
        co_return;
    // Merged into what earlier seasons brought, with the new answer winning for equal keys, so
    // switching back to a season keeps its titles and stills.
    EpisodeMetaMap merged = m_meta;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    m_meta = merged;
    // Metadata never changes the pane key, so the rows are updated in place without going through
    // changed().
    refreshRows(false);
}

// ---------------------------------------------------------------- season switch

void EpisodeGuideState::pickSeason(const QString &key)
{
    if (!m_catalogue)
        return;
    std::optional<QString> resolved = key;
    // The compact guide resolves every key through bestVariantKey(). The desktop guide does so
    // only for numbered seasons and otherwise keeps the picked key as it is.
    if (m_compact) {
        resolved = bestVariantKey(*m_catalogue, key);
    } else {
        const std::optional<SeasonVariant> v = m_catalogue->variant(key);
        if (v && v->season)
            resolved = bestVariantKey(*m_catalogue, key);
    }
    // Picking the season already shown does nothing, and that includes one that failed; reloading
    // that is left to retry().
    if (!resolved || resolved == m_selected)
        return;
    m_selected = resolved;
    // The failure belonged to the season being left. Clearing it means that a later return to that
    // season starts a fresh load instead of showing the old error.
    m_failedSeason.reset();
    changed();
    loadEpisodes(*resolved);
    loadMeta(seasonOf(resolved));
}

void EpisodeGuideState::pickChip(int index)
{
    if (!m_catalogue)
        return;
    // The same list, in the same order, as seasons() gives the views, so a chip's position can
    // serve as its index.
    const QList<SeasonVariant> distinct = m_catalogue->distinctSeasons();
    if (index < 0 || index >= distinct.size())
        return;
    pickSeason(distinct.at(index).key);
}

void EpisodeGuideState::retry()
{
    // A failed view means there is no usable catalogue, so the whole guide reopens; a failed
    // season reloads only its episodes.
    if (m_view == View::failed) {
        openGuide();
        return;
    }
    if (m_selected && m_failedSeason == m_selected) {
        // Cleared before the load so that the pane turns from "seasonFailed" to the season
        // skeleton while waiting.
        m_failedSeason.reset();
        changed();
        loadEpisodes(*m_selected);
    }
}

// ---------------------------------------------------------------- episodes

std::optional<EpisodeMeta> EpisodeGuideState::metaFor(const StreamEpisode &episode, int index) const
{
    // The season number comes from the current selection, so the result fits only episodes of the
    // selected season.
    return episodeMetaFor(m_meta, episode.label, index, seasonOf(m_selected));
}

// No value means that nothing was recorded, which rowFor() leaves as -1 in the row, distinct from
// a progress of 0.
std::optional<double> EpisodeGuideState::progressFor(const QString &seasonKey, int index) const
{
    if (!m_contentId)
        return std::nullopt;
    const std::optional<ContinueEntry> entry = ContinueWatching::instance().entryFor(*m_contentId);
    if (!entry)
        return std::nullopt;
    return entry->episodeProgress(seasonKey, qint64(index));
}

EpisodeGuideRow EpisodeGuideState::rowFor(const StreamEpisode &episode, int index) const
{
    EpisodeGuideRow row;
    // Indexes count from 0 here and in play(); only the number shown counts from 1.
    row.number = index + 1;
    const std::optional<EpisodeMeta> meta = metaFor(episode, index);
    // Trimmed so that a title of nothing but spaces falls through to the next choice: the
    // episode's label, then its name. If the name is empty too, the compact guide writes "Episode
    // 3" for index 2, while the rail keeps the empty title.
    const QString metaTitle = meta ? meta->title.trimmed() : QString();
    if (!metaTitle.isEmpty())
        row.title = metaTitle;
    else if (!episode.label.isEmpty())
        row.title = episode.label;
    else if (!episode.name.isEmpty() || !m_compact)
        row.title = episode.name;
    else
        row.title = QStringLiteral("Episode %1").arg(row.number);
    const std::optional<QString> runtime = meta ? meta->runtimeLabel() : std::nullopt;
    // The runtime is preferred; without one the file size takes its place, and if that can't be
    // formatted either the subtitle stays empty.
    row.subtitle = runtime ? *runtime : formatSize(episode.sizeBytes).value_or(QString());
    if (meta && meta->hasStill())
        row.picture = CdnImages::sourceOf(meta->stillUrl().value_or(QString()), std::nullopt);
    const QString key = m_selected.value_or(QString());
    if (const std::optional<double> p = progressFor(key, index)) {
        row.progress = *p;
        // Counts as watched from 95 percent on, so stopping during the end credits is enough: 57
        // minutes of 60 is 0.95 and passes, 56 of 60 doesn't.
        row.watched = *p >= 0.95;
    }
    // Must be built exactly like the mark in playEpisode(), index first and then the season key,
    // or no row would ever show as starting.
    row.starting = m_starting == QStringLiteral("%1@%2").arg(index).arg(key);
    return row;
}

void EpisodeGuideState::refreshRows(bool reset)
{
    QList<EpisodeGuideRow> rows;
    // In any other state the list is left empty, so the model doesn't keep rows of a season that
    // is no longer shown.
    if (m_view == View::ready && m_selected && m_failedSeason != m_selected) {
        const auto it = m_episodes.constFind(*m_selected);
        if (it != m_episodes.constEnd()) {
            rows.reserve(it->size());
            for (int i = 0; i < it->size(); ++i)
                rows << rowFor(it->at(i), i);
        }
    }
    m_model->setRows(std::move(rows), reset);
}

void EpisodeGuideState::changed()
{
    QString key;
    switch (m_view) {
    case View::none:
    case View::loading:
        key = QStringLiteral("loading");
        break;
    case View::failed:
        key = QStringLiteral("failed");
        break;
    case View::empty:
        key = QStringLiteral("bare");
        break;
    case View::ready: {
        const QString selected = m_selected.value_or(QString());
        // The last part tells whether the episodes have arrived, so a season goes from
        // "season:KEY:false" to "season:KEY:true" and resets the rows once. A failed load keeps
        // "false": the pane then changes through stateChanged alone.
        key = QStringLiteral("season:") + selected + u':'
            + (m_selected && m_episodes.contains(selected) ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    }
    }
    const bool keyChanged = key != m_paneKey;
    m_paneKey = key;
    // The key and the rows are up to date before any signal goes out, so a view that reads them in
    // its handler sees the new state.
    refreshRows(keyChanged);
    Q_EMIT stateChanged();
    if (keyChanged)
        Q_EMIT paneKeyChanged();
}

// ---------------------------------------------------------------- playing

QCoro::Task<> EpisodeGuideState::playEpisode(QString seasonKey, int index)
{
    // Only one episode can be starting at a time; further requests are dropped, not queued, until
    // the mark clears.
    if (m_starting)
        co_return;
    const QString mark = QStringLiteral("%1@%2").arg(index).arg(seasonKey);
    m_starting = mark;
    refreshRows(false);
    Q_EMIT startingChanged();
    QPointer<EpisodeGuideState> self(this);
    std::exception_ptr error;
    try {
        // A set callback takes precedence over the page. With neither, the mark is set and cleared
        // again and nothing plays.
        if (m_play) {
            auto start = m_play(seasonKey, index);
            co_await start;
        } else if (m_page) {
            auto start = m_page->streamEpisode(seasonKey, index);
            co_await start;
        }
    } catch (...) {
        // Kept instead of rethrown here, so that the starting mark is cleared on failure too and
        // the rows don't stay stuck in their starting state.
        error = std::current_exception();
    }
    if (self && self->m_starting == mark) {
        self->m_starting.reset();
        self->refreshRows(false);
        Q_EMIT self->startingChanged();
    }
    // Touches no member, so it is valid even if the object went away during the wait.
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> EpisodeGuideState::runPlay(QString seasonKey, int index)
{
    // play() drops the returned task, so nobody is there to receive an error; it ends here.
    try {
        auto start = playEpisode(seasonKey, index);
        co_await start;
    } catch (...) {
        // The start shows its own messages.
    }
}

void EpisodeGuideState::play(int index)
{
    if (!m_selected || index < 0)
        return;
    runPlay(*m_selected, index);
}

int EpisodeGuideState::openingIndex() const
{
    if (!m_contentId || !m_selected)
        return -1;
    const std::optional<ContinueEntry> entry = ContinueWatching::instance().entryFor(*m_contentId);
    // Applies only while the remembered season is the selected one. Index 0 also answers -1, as
    // the rail already begins at the first episode.
    if (!entry || entry->seasonKey != m_selected || !entry->episodeIndex || *entry->episodeIndex <= 0)
        return -1;
    return int(*entry->episodeIndex);
}

// ---------------------------------------------------------------- rail geometry

double EpisodeGuideState::railHeight(double textScale)
{
    // Only the two text lines grow with the text scale, the rest is fixed: 195.3 at scale 1 and
    // 212.2 at 1.5. A scale of zero or less counts as 1.
    const double scale = textScale > 0 ? textScale : 1.0;
    return 161.5 + 18.2 * scale + 15.6 * scale;
}

int EpisodeGuideState::stillDecodeWidth(double devicePixelRatio)
{
    // Physical pixels for one card's width, so stills are decoded no larger than they are drawn:
    // 264 at ratio 1, 396 at 1.5.
    return int(std::lround((devicePixelRatio > 0 ? devicePixelRatio : 1.0) * kCardWidth));
}

double EpisodeGuideState::pagingTarget(double offset, double maxOffset, double viewportWidth, int direction)
{
    const int inView = int(std::floor(viewportWidth / kRailStride));
    // Moves one card less than fit in view, so a card of the previous page stays visible. A 1200
    // wide viewport holds 4 strides of 276, so a page is 3 cards or 828. Narrow viewports still
    // move by one card.
    const int step = inView <= 1 ? 1 : inView - 1;
    // The upper limit is raised to at least 0 because std::clamp needs its bounds in order, and a
    // rail shorter than its viewport may give a negative maxOffset.
    return std::clamp(offset + direction * step * kRailStride, 0.0, std::max(0.0, maxOffset));
}

double EpisodeGuideState::openingOffset(int index, double maxOffset)
{
    if (index <= 0)
        return 0;
    // Puts the episode at the left edge, index 3 at 828, unless the rail ends sooner; the last
    // episodes then share the maximum offset.
    return std::clamp(index * kRailStride, 0.0, std::max(0.0, maxOffset));
}

} // namespace qv
