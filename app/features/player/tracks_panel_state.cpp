/*
 * Keeps the panel's own copies of the delays, style and language data, and builds label rows from
 * them and from the player's live track lists. Rows are rebuilt on each read, and a tap rebuilds
 * the same list, so the index a view sends back is a position in that order. A setting changes the
 * local copy first, emits changed(), and is then passed on to the tracks. A finished pick sets
 * m_closed, which refuses later track taps and makes a running coroutine drop its result.
 * setTracks() has to come first, because the copies are filled there.
 */
#include "tracks_panel_state.h"

#include "language_codes.h"
#include "player_tracks.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Counts in whole tenths, so repeated steps do not pile up binary rounding errors: 0.3 going up is
// round(3) + 1 = 4, thus 0.4. A value between tenths is snapped before the step, so 0.26 going up
// also gives 0.4. Any direction that is not negative counts as up, and the result stays within -10
// to 10.
double tracksPanelStep(double value, int direction)
{
    return std::clamp((std::round(value * 10) + (direction < 0 ? -1 : 1)) / 10.0, -10.0, 10.0);
}

} // namespace

TracksPanelState::TracksPanelState(QObject *parent) : QObject(parent)
{
    // The picker is only called inside addTask(), so setFilePicking() can replace this default at
    // any time before a file is added.
    m_picking = [] { return pickSubtitleFile(); };
}

void TracksPanelState::setTracks(PlayerTracks *tracks)
{
    // Setting the same tracks again must not reread the inputs, or the copies edited in the panel
    // would be overwritten.
    if (tracks == m_tracks)
        return;
    if (m_tracks) {
        // Both the old tracks and their player were connected in an earlier call. Without these
        // disconnects, the old player would go on triggering rebuilds for a list that is no longer
        // shown.
        disconnect(m_tracks, nullptr, this, nullptr);
        if (m_tracks->player())
            disconnect(m_tracks->player(), nullptr, this, nullptr);
    }
    m_tracks = tracks;
    // With null the copies keep their last values, while the subtitle and audio rows come out
    // empty because they ask m_tracks directly.
    if (tracks) {
        // The inputs are read once, when the panel opens.
        m_style = tracks->subStyle();
        m_delay = tracks->subDelay();
        m_audioDelay = tracks->userAudioDelay();
        m_dialogueOnly = tracks->dialogueOnly();
        m_audioChoices = tracks->audioChoiceList();
        m_audioLanguage = tracks->audioLanguageInForce();
        m_library = tracks->catalogueTracks();
        m_subtitleLanguages = tracks->subtitleLanguages();
        // A track change is forwarded as the panel's own changed(), which all notifying properties
        // share, so the view rereads its rows without any list being kept here.
        connect(tracks, &PlayerTracks::changed, this, &TracksPanelState::changed);
        if (tracks->player())
            connect(tracks->player(), &PlayerBackend::tracksChanged, this, &TracksPanelState::changed);
    }
    Q_EMIT changed();
}

void TracksPanelState::setAppearancePage(bool on)
{
    m_appearance = on;
    Q_EMIT changed();
}

void TracksPanelState::setAudioTab(bool on)
{
    m_audioTab = on;
    Q_EMIT changed();
}

QString TracksPanelState::title() const
{
    return m_appearance ? QStringLiteral("Subtitle style") : QStringLiteral("Audio & Subtitles");
}

// ---------------------------------------------------------------- subtitles

QList<TrackEntry> TracksPanelState::subtitleRowEntries() const
{
    QList<TrackEntry> out;
    if (!m_tracks)
        return out;
    for (const TrackEntry &e : m_tracks->subtitleEntries()) {
        // Automatic choice gets no row of its own; subtitleRows() marks the track it resolves to
        // instead. Other entries stay, even those that are not real tracks.
        if (e.id != u"auto")
            out.append(e);
    }
    return out;
}

QStringList TracksPanelState::subtitleLabels(const QList<TrackEntry> &entries) const
{
    // Both lists run parallel to the entries, so the label at position i belongs to entry i, and
    // the titles help to tell equal labels apart.
    QStringList labels;
    QList<std::optional<QString>> titles;
    for (const TrackEntry &e : entries) {
        labels.append(trackLabel(e.id, e.title, e.language));
        titles.append(e.title);
    }
    return disambiguateTrackLabels(labels, titles);
}

bool TracksPanelState::hasSubtitleTracks() const
{
    // An entry that is not a real track does not count, so a list holding nothing else yields no
    // rows at all.
    const QList<TrackEntry> entries = subtitleRowEntries();
    return std::any_of(entries.begin(), entries.end(), [](const TrackEntry &e) { return e.isReal(); });
}

bool TracksPanelState::hasPictureSubtitles() const
{
    const QList<TrackEntry> entries = subtitleRowEntries();
    return std::any_of(entries.begin(), entries.end(), [](const TrackEntry &e) { return isPictureSubtitle(e); });
}

QVariantList TracksPanelState::subtitleRows() const
{
    QVariantList rows;
    if (!m_tracks || !hasSubtitleTracks())
        return rows;
    const QList<TrackEntry> entries = subtitleRowEntries();
    const QStringList labels = subtitleLabels(entries);
    // While the view shows no text, Off is what the viewer sees: a track
    // libmpv decodes hidden is never marked as showing.
    const TrackEntry selected = m_tracks->subtitlesShown() ? m_tracks->selectedSubtitle() : TrackEntry::noEntry();
    // No row has the id "auto", so the automatic choice is worked out here to find the row to
    // mark. It is resolved from the full list and the viewer's languages; when nothing fits, no
    // row is marked.
    const std::optional<TrackEntry> automatic =
        selected.id == u"auto" ? resolveAutoSubtitle(m_tracks->subtitleEntries(), m_subtitleLanguages) : std::nullopt;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TrackEntry &e = entries[i];
        const bool picture = isPictureSubtitle(e);
        bool marked = false;
        // A picture subtitle is never marked, even if it is the selected track or the one the
        // automatic choice resolves to. Its row is still listed, but disabled.
        if (!picture)
            marked = selected.id == u"auto" ? (automatic && automatic->id == e.id) : subtitleRowSelected(e, selected);
        rows.append(QVariantMap{{QStringLiteral("label"), picture ? labels[i] + QStringLiteral(" · Picture") : labels[i]},
                                {QStringLiteral("marked"), marked},
                                {QStringLiteral("enabled"), !picture}});
    }
    return rows;
}

void TracksPanelState::tapSubtitle(int index)
{
    const QList<TrackEntry> entries = subtitleRowEntries();
    // Repeats the conditions of subtitleRows(): without a real track no rows are drawn, although
    // the entry list may not be empty, and picture rows cannot be picked.
    if (m_closed || !hasSubtitleTracks() || index < 0 || index >= entries.size() || isPictureSubtitle(entries[index]))
        return;
    closeWith(std::nullopt, entries[index]);
}

QVariantList TracksPanelState::libraryRows() const
{
    QVariantList rows;
    // An empty m_busyKey differs from every filled optional, so no row is busy while nothing is
    // being fetched.
    for (const CatalogueSubTrack &t : m_library)
        rows.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("From library · ") + catalogueSubName(t.language)},
                                {QStringLiteral("busy"), m_busyKey == std::optional<QString>(t.key)}});
    return rows;
}

void TracksPanelState::pickLibrary(int index)
{
    // One library fetch runs at a time; taps are ignored until libraryTask() resets m_busyKey.
    if (m_busyKey || index < 0 || index >= m_library.size())
        return;
    // The coroutine starts running at once, and letting go of the task object does not cancel it.
    auto picking = libraryTask(m_library[index]);
    Q_UNUSED(picking);
}

QCoro::Task<> TracksPanelState::libraryTask(CatalogueSubTrack track)
{
    // The panel may be destroyed while the fetch is awaited, so this guard is tested before any
    // member is touched again. The track is a by-value parameter for a similar reason: the
    // coroutine needs its own copy once pickLibrary() has returned.
    QPointer<TracksPanelState> self(this);
    m_busyKey = track.key;
    m_message.clear();
    Q_EMIT changed();
    std::optional<QString> answer;
    try {
        if (m_tracks) {
            auto picking = m_tracks->pickCatalogueSub(track);
            answer = co_await picking;
        }
    } catch (...) {
        // An exception becomes an ordinary answer, so the code below also frees the busy row after
        // a failure.
        answer = QStringLiteral("Could not fetch that subtitle. Try again.");
    }
    // The guard has to be tested first, since reading m_closed already goes through the object.
    if (!self || m_closed)
        co_return;
    m_busyKey.reset();
    // No answer means there is nothing to tell the viewer, and the message is then empty.
    m_message = answer.value_or(QString());
    Q_EMIT changed();
}

void TracksPanelState::addSubtitle()
{
    if (m_adding || m_closed)
        return;
    auto adding = addTask();
    Q_UNUSED(adding);
}

QCoro::Task<> TracksPanelState::addTask()
{
    QPointer<TracksPanelState> self(this);
    m_message.clear();
    Q_EMIT changed();
    std::optional<PickedSubtitleFile> file;
    try {
        auto picking = m_picking();
        file = co_await picking;
    } catch (...) {
        if (self && !m_closed) {
            m_message = QStringLiteral("Could not open the file picker.");
            Q_EMIT changed();
        }
        co_return;
    }
    // No file ends the flow silently: the message was cleared at the start and the panel stays
    // open.
    if (!file || !self || m_closed)
        co_return;
    // The name, content and size are checked before the file goes to the player. A refused file
    // only shows its problem, so the viewer can choose another one and m_adding is never raised
    // for it.
    if (const std::optional<QString> problem = subtitleFileProblem(file->name, file->bytes, file->size)) {
        m_message = *problem;
        Q_EMIT changed();
        co_return;
    }
    m_adding = true;
    Q_EMIT changed();
    std::optional<QString> answer;
    try {
        if (m_tracks) {
            auto adding = m_tracks->addSubtitle(subtitleTrackFor(*file));
            answer = co_await adding;
        }
    } catch (...) {
        answer = QStringLiteral("The player could not read that subtitle file.");
    }
    if (!self || m_closed)
        co_return;
    m_adding = false;
    m_message = answer.value_or(QString());
    Q_EMIT changed();
    // A text answer is a problem and keeps the panel open to show it. Without one the panel closes
    // directly, not through closeWith(), so no track pick is applied here.
    if (!answer) {
        m_closed = true;
        Q_EMIT closeRequested();
    }
}

// ---------------------------------------------------------------- audio

QList<TracksPanelState::AudioRow> TracksPanelState::buildAudioRows() const
{
    // There are two layouts: one row per track, or rows by language followed by the tracks no
    // language row covered. A row holds either an entry or a choice, never both, and tapAudio()
    // decides by that what to do.
    QList<AudioRow> out;
    if (!m_tracks)
        return out;
    QList<TrackEntry> entries;
    for (const TrackEntry &e : m_tracks->audioEntries()) {
        if (e.isReal())
            entries.append(e);
    }
    QStringList labels;
    QList<std::optional<QString>> titles;
    for (const TrackEntry &e : entries) {
        labels.append(trackLabel(e.id, e.title, e.language));
        titles.append(e.title);
    }
    labels = disambiguateTrackLabels(labels, titles);
    const TrackEntry selected = m_tracks->selectedAudio();
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const TrackEntry &e) { return e.id == selected.id; });
    // The selected track's own language comes first. The language read in setTracks() only steps
    // in when the selection is not among the listed tracks and names no language itself.
    std::optional<QString> inForce = canonicalLanguage(selected.language);
    if (!inForce && !listed)
        inForce = m_audioLanguage;
    // Only the first track in the language is taken, so the language marks one track at most. With
    // en, de, en and en in force, fallback becomes 0 and the third track stays unmarked.
    qsizetype fallback = -1;
    if (!listed && inForce) {
        for (qsizetype i = 0; i < entries.size() && fallback < 0; ++i) {
            if (canonicalLanguage(entries[i].language) == inForce)
                fallback = i;
        }
    }
    const auto markedByRule = [&](qsizetype i) { return entries[i].id == selected.id || i == fallback; };

    QStringList codes;
    for (const AudioChoice &c : m_audioChoices)
        codes.append(c.code);
    // When the languages offer no useful choice, the plain track list is returned and the choices
    // are ignored.
    if (!audioLanguagesWorthDrawing(codes)) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            out.append(AudioRow{labels[i], markedByRule(i), entries[i], std::nullopt});
        return out;
    }
    QList<bool> shown(entries.size(), false);
    for (const AudioChoice &choice : m_audioChoices) {
        if (choice.inCurrentFile) {
            QList<qsizetype> matching;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (canonicalLanguage(entries[i].language) == std::optional<QString>(choice.code))
                    matching.append(i);
            }
            for (const qsizetype i : matching) {
                // A language with a single track goes by the language's label. With two English
                // tracks that label would appear twice, so each shows its own disambiguated track
                // label.
                out.append(AudioRow{matching.size() == 1 ? choice.label : labels[i], markedByRule(i), entries[i], std::nullopt});
                shown[i] = true;
            }
        } else if (choice.option) {
            // A choice outside the current file is marked only if the file does not offer that
            // language too. With English in force and in the file, the mark belongs to the file's
            // track and the other English row stays unmarked.
            const bool inFileHasIt = std::any_of(m_audioChoices.begin(), m_audioChoices.end(), [&](const AudioChoice &c) {
                return c.inCurrentFile && c.code == choice.code;
            });
            out.append(AudioRow{choice.label, inForce == std::optional<QString>(choice.code) && !inFileHasIt, std::nullopt, choice});
        }
    }
    // Tracks with no language, or one that no choice for this file names, would otherwise be
    // missing from the panel.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!shown[i])
            out.append(AudioRow{labels[i], entries[i].id == selected.id, entries[i], std::nullopt});
    }
    return out;
}

QVariantList TracksPanelState::audioRows() const
{
    QVariantList rows;
    for (const AudioRow &r : buildAudioRows())
        rows.append(QVariantMap{{QStringLiteral("label"), r.label}, {QStringLiteral("marked"), r.marked}});
    return rows;
}

void TracksPanelState::tapAudio(int index)
{
    const QList<AudioRow> rows = buildAudioRows();
    if (m_closed || index < 0 || index >= rows.size())
        return;
    const AudioRow row = rows[index];
    if (row.entry) {
        closeWith(row.entry, std::nullopt);
        return;
    }
    // The panel asks to close before the switch begins, so the view does not wait for it.
    m_closed = true;
    Q_EMIT closeRequested();
    if (m_tracks && row.choice) {
        auto switching = m_tracks->pickAudioLanguage(*row.choice);
        Q_UNUSED(switching);
    }
}

void TracksPanelState::closeWith(std::optional<TrackEntry> audio, std::optional<TrackEntry> subtitle)
{
    // Callers fill one side and leave the other empty. m_closed is set before the signal, so a tap
    // arriving while the view closes is refused.
    m_closed = true;
    Q_EMIT closeRequested();
    if (m_tracks) {
        auto applying = m_tracks->applyTrackPick(TrackPick{std::move(audio), std::move(subtitle)});
        Q_UNUSED(applying);
    }
}

// ---------------------------------------------------------------- timing, switches

void TracksPanelState::stepSubDelay(int direction)
{
    // At a limit nothing is emitted or sent, as the step would leave the delay where it is.
    if ((direction < 0 && m_delay <= -10) || (direction > 0 && m_delay >= 10))
        return;
    m_delay = tracksPanelStep(m_delay, direction);
    Q_EMIT changed();
    if (m_tracks) {
        auto setting = m_tracks->setSubDelay(m_delay);
        Q_UNUSED(setting);
    }
}

void TracksPanelState::stepAudioDelay(int direction)
{
    // Same limits and step size as for subtitles, but on a separate value.
    if ((direction < 0 && m_audioDelay <= -10) || (direction > 0 && m_audioDelay >= 10))
        return;
    m_audioDelay = tracksPanelStep(m_audioDelay, direction);
    Q_EMIT changed();
    if (m_tracks) {
        auto setting = m_tracks->setAudioDelay(m_audioDelay);
        Q_UNUSED(setting);
    }
}

void TracksPanelState::toggleDialogueOnly()
{
    m_dialogueOnly = !m_dialogueOnly;
    Q_EMIT changed();
    if (m_tracks)
        m_tracks->setDialogueOnly(m_dialogueOnly);
}

void TracksPanelState::report()
{
    // The report goes out once in this object's lifetime; nothing resets the flag, not even new
    // tracks.
    if (m_reported)
        return;
    m_reported = true;
    Q_EMIT changed();
    if (m_tracks)
        m_tracks->reportProblem(int(PlaybackProblem::subtitleDrift));
}

// ---------------------------------------------------------------- style

int TracksPanelState::colorIndex() const
{
    // Colours are compared with their alpha, and -1 means that the current one is not in the list.
    const QList<SubtitleColor> &all = subtitleColors();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].argb == m_style.color.rgba())
            return int(i);
    }
    return -1;
}

QVariantList TracksPanelState::colors() const
{
    QVariantList out;
    for (const SubtitleColor &c : subtitleColors())
        out.append(QVariantMap{{QStringLiteral("name"), c.name}, {QStringLiteral("color"), QColor::fromRgba(c.argb)}});
    return out;
}

void TracksPanelState::applyStyle(const SubtitleStyle &style, bool store)
{
    // Every style change comes through here: it shows in the panel and the player at once, but is
    // saved only when store is set, so a drag does not save at each move.
    m_style = style;
    Q_EMIT changed();
    if (m_tracks)
        m_tracks->setSubStyle(style);
    if (store) {
        auto saving = SubtitleStylePrefs::save(style);
        Q_UNUSED(saving);
    }
}

void TracksPanelState::slide(const QString &which, double value, bool store)
{
    // Values snap to the slider's grid: size to whole numbers, background to twentieths, lift to
    // multiples of 12. A background of 0.43 gives round(8.6) / 20 = 0.45, and a lift of 50 gives 4
    // * 12 = 48. An unknown name applies the style unchanged.
    SubtitleStyle s = m_style;
    if (which == u"size")
        s.fontSize = std::clamp(std::round(value), 16.0, 52.0);
    else if (which == u"background")
        s.backgroundOpacity = std::clamp(std::round(value * 20) / 20, 0.0, 1.0);
    else if (which == u"lift")
        s.lift = std::clamp(std::round(value / 12) * 12, 0.0, 180.0);
    applyStyle(s, store);
}

void TracksPanelState::pickColor(int index)
{
    if (index < 0 || index >= subtitleColors().size())
        return;
    // A colour pick is a single act with no drag before it, so it is stored right away.
    applyStyle(m_style.copyWith(std::nullopt, std::nullopt, std::nullopt, QColor::fromRgba(subtitleColors()[index].argb)), true);
}

void TracksPanelState::resetStyle()
{
    applyStyle(SubtitleStyle{}, true);
    // Resetting the style also clears the subtitle delay, while the audio delay keeps its value. A
    // delay that is already zero is not sent again.
    if (m_delay != 0) {
        m_delay = 0;
        Q_EMIT changed();
        if (m_tracks) {
            auto setting = m_tracks->setSubDelay(0);
            Q_UNUSED(setting);
        }
    }
}

} // namespace qv
