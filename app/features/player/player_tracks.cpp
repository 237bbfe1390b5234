/*
 * Keeps the viewer's audio and subtitle choices and carries them to the player. When a file first
 * plays, the preferred subtitle is readied and a catalogue subtitle may then be fetched and added.
 * Picks run through applyTrackPick(), while added subtitles run through addSubtitle(), which waits
 * for the track to appear in the player's list and otherwise puts the earlier one back. A wait can
 * outlast the object or its player, so coroutines check a QPointer and alive() before going on.
 * m_catalogueRequest retires outdated lookups, and m_pendingLandings lets dispose() end open
 * waits.
 */
#include "player_tracks.h"

#include "app_storage.h"
#include "clock.h"
#include "language_codes.h"
#include "mpv_player.h"
#include "player_screen_state.h"
#include "shared_result.h"

#include <QtCore/QDir>

#include <cmath>

namespace qv {

namespace {

const QString kNotConfirmedMessage = QStringLiteral("The player has not confirmed that file. Try adding it again.");
const QString kCouldNotReadMessage = QStringLiteral("The player could not read that subtitle file.");

QStringList playerTracksLanguagesOf(const QList<TrackEntry> &tracks)
{
    // A track without a language gives an empty string and is not skipped, so positions in the
    // result match those in the list.
    QStringList out;
    for (const TrackEntry &t : tracks)
        out.append(t.language.value_or(QString()));
    return out;
}

} // namespace

PlayerTracks::PlayerTracks(PlayerBackend *player, std::optional<qint64> contentId, QObject *parent)
    : QObject(parent), m_player(player), m_contentId(contentId)
{
    // Without a player the object still holds preferences, but there is nothing to listen to.
    if (!player)
        return;
    connect(player, &PlayerBackend::playingChanged, this, [this](bool playing) {
        // The signal also comes when the viewer resumes after a pause. The flag lets the steps run
        // once, until fileStarting() or switching subtitles off clears it.
        if (!playing || m_firstPlayDone || m_disposed)
            return;
        m_firstPlayDone = true;
        auto steps = onFirstPlay();
        Q_UNUSED(steps);
    });
    // Only the libmpv player reports the start of a file and the text of the current subtitle, so
    // with another player m_subText is not filled from here.
    if (auto *mpv = qobject_cast<MpvPlayer *>(player)) {
        connect(mpv, &MpvPlayer::fileStarted, this, &PlayerTracks::fileStarting);
        // The property has to be observed, or no propertyChanged for it would reach the handler
        // below.
        mpv->observeProperty(QStringLiteral("sub-text"));
        connect(mpv, &MpvPlayer::propertyChanged, this, [this](const QString &name, const QVariant &value) {
            if (name != u"sub-text")
                return;
            const QString text = value.toString();
            if (text == m_subText)
                return;
            m_subText = text;
            Q_EMIT subTextChanged();
        });
    }
}

PlayerTracks::~PlayerTracks()
{
    dispose();
}

void PlayerTracks::dispose()
{
    // The destructor calls this too, so a second run has to do nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    // Moves the number on, so a catalogue lookup still under way finds itself outdated and adds
    // nothing.
    ++m_catalogueRequest;
    // A QTemporaryFile removes its file when it is destroyed, so this also clears the written
    // subtitles from the disk.
    m_tempFiles.clear();
    // Waits for an added track end now: nothing is reported after closing.
    auto pending = std::move(m_pendingLandings);
    // The waits are resolved from a separate list because resolving one may resume its coroutine,
    // which erases from m_pendingLandings in endLanding(). Doing that to the list being walked
    // would break the loop.
    m_pendingLandings.clear();
    for (SharedResult<bool> &landing : pending) {
        if (!landing.isDone())
            landing.resolve(false);
    }
}

QStringList PlayerTracks::temporaryFiles() const
{
    QStringList out;
    for (const auto &f : m_tempFiles)
        out.append(f->fileName());
    return out;
}

void PlayerTracks::seed(const QStringList &subtitleLanguages, const SubtitleStyle &style, const QString &codePage)
{
    // Takes the values as given, without reading or saving preferences and without sending them to
    // the player.
    m_subtitleLanguages = subtitleLanguages;
    m_subStyle = style;
    m_subCodepage = codePage;
    Q_EMIT changed();
}

void PlayerTracks::loadPreferences()
{
    // These values are loaded without a wait and announced straight away. The language preferences
    // follow in the coroutine below.
    m_subStyle = SubtitleStylePrefs::loadNow();
    m_subCodepage = SubtitleCodepagePrefs::loadNow();
    m_dialogueOnly = SubtitleDialoguePrefs::load();
    // The remembered delay is used only while the current one is zero, so a delay already set is
    // not overwritten.
    if (m_contentId && m_subDelay == 0)
        m_subDelay = SubtitleDelayMemory::load(*m_contentId);
    Q_EMIT changed();
    QPointer<PlayerTracks> self(this);
    // The pointer is a parameter so that it survives the waits. If a load fails, the languages
    // keep the values they had.
    [](QPointer<PlayerTracks> tracks) -> QCoro::Task<> {
        try {
            // Read from the preferences at once (no wait), so the first
            // start finds it.
            auto audio = AudioLanguagePrefs::load();
            const std::optional<QString> stored = co_await audio;
            if (!tracks || tracks->m_disposed)
                co_return;
            // The viewer may pick a language while the stored one is still loading. That pick has
            // set the flag, and the stored value must not replace it.
            if (!tracks->m_audioLanguageNoted) {
                QStringList codes;
                for (const AudioChoice &c : tracks->audioChoiceList())
                    codes.append(c.code);
                // The stored language is weighed against the languages on offer, and the player is
                // told only if the outcome differs from what is already in force.
                const QString seeded = seededAudioLanguage(stored, codes);
                if (seeded != tracks->m_audioLanguage) {
                    tracks->m_audioLanguage = seeded;
                    Q_EMIT tracks->changed();
                    auto applying = tracks->applyAlang();
                    co_await applying;
                    if (!tracks || tracks->m_disposed)
                        co_return;
                }
            }
            auto languages = SubtitleLanguagePrefs::load();
            const QStringList list = co_await languages;
            if (!tracks || tracks->m_disposed)
                co_return;
            tracks->m_subtitleLanguages = list;
            Q_EMIT tracks->changed();
        } catch (...) {
        }
    }(self);
}

QCoro::Task<> PlayerTracks::applyForStart()
{
    QPointer<PlayerTracks> self(this);
    // The sync correction belonged to the previous start and is dropped. The viewer's own audio
    // delay is kept and is sent again in the last step.
    m_avSyncDelay = 0;
    auto alang = applyAlang();
    co_await alang;
    if (!self || !alive())
        co_return;
    auto codepage = applySubCodepage();
    co_await codepage;
    if (!self || !alive())
        co_return;
    // Sent as text with one decimal, so a delay of 2 goes out as "2.0".
    auto delay = setProperty(QStringLiteral("sub-delay"), QString::number(m_subDelay, 'f', 1));
    co_await delay;
    if (!self || !alive())
        co_return;
    auto dialogue = applyDialogueOnly();
    co_await dialogue;
    if (!self || !alive())
        co_return;
    auto audio = applyAudioDelay();
    co_await audio;
}

std::optional<TrackEntry> PlayerTracks::reopenedMatch(const TrackEntry &chosen) const
{
    // Another file of the title numbers its tracks its own way: the same
    // language and title first, then the same language, then the same id.
    const QList<TrackEntry> entries = subtitleEntries();
    // Entries that are not real tracks and picture subtitles are never a match, not even by id.
    const auto find = [&](auto &&match) -> std::optional<TrackEntry> {
        for (const TrackEntry &e : entries)
            if (e.isReal() && !isPictureSubtitle(e) && match(e))
                return e;
        return std::nullopt;
    };
    // Without this test, two tracks that both lack a language would count as the same language.
    // Such a choice goes straight to the id. As an example, a chosen English track with id 3 is
    // matched to an English track with id 2, even if id 3 is now French.
    if (chosen.language) {
        if (auto hit = find([&](const TrackEntry &e) { return e.language == chosen.language && e.title == chosen.title; }))
            return hit;
        if (auto hit = find([&](const TrackEntry &e) { return e.language == chosen.language; }))
            return hit;
    }
    return find([&](const TrackEntry &e) { return e.id == chosen.id; });
}

QCoro::Task<> PlayerTracks::reselectSubtitle()
{
    if (!alive())
        co_return;
    QPointer<PlayerTracks> self(this);
    // An added subtitle is not part of the reopened file, so it has to be added again and not
    // looked up.
    if (m_addedSubtitle) {
        // A copy: the add sets it again once the track has landed.
        const TrackEntry added = *m_addedSubtitle;
        auto adding = addSubtitle(added);
        co_await adding;
        co_return;
    }
    // With subtitles off, or with an entry that names no particular track, there is nothing to
    // find again.
    if (!m_subtitlesShown || !m_selectedSubtitle.isReal())
        co_return;
    // The reopened file's tracks arrive with it, or just after.
    if (subtitleEntries().size() <= 2) {
        // Two entries or fewer is taken as a list without the file's own tracks yet. The wait ends
        // with the first list that is longer, with the timer, or with dispose().
        SharedResult<bool> listed;
        auto *timer = new ClockTimer(this);
        timer->setSingleShot(true);
        // The lambdas hold copies of the result, and the copies share one state, so whichever
        // resolves first ends the wait. The isDone() tests keep the other from resolving it again.
        const QMetaObject::Connection listening =
            connect(m_player, &PlayerBackend::tracksChanged, this, [listed](const QList<PlayerTrack> &list) mutable {
                if (!listed.isDone() && trackEntries(list, QStringLiteral("sub")).size() > 2)
                    listed.resolve(true);
            });
        connect(timer, &ClockTimer::timeout, this, [listed]() mutable {
            if (!listed.isDone())
                listed.resolve(false);
        });
        m_pendingLandings.push_back(listed);
        timer->start(kLandingMs);
        auto waiting = listed.operator co_await();
        // The outcome is not looked at. After a timeout the search below simply works with the
        // tracks there are.
        co_await waiting;
        if (!self)
            co_return;
        endLanding(listening, timer);
        if (!alive())
            co_return;
    }
    const std::optional<TrackEntry> match = reopenedMatch(m_selectedSubtitle);
    try {
        if (match) {
            auto selecting = selectSubtitle(*match);
            co_await selecting;
        } else {
            // The viewer's track is not in this file: the preferred one shows.
            m_selectedSubtitle = TrackEntry::noEntry();
            auto warming = warmSubtitles();
            co_await warming;
        }
    } catch (...) {
    }
}

void PlayerTracks::episodeChanged()
{
    // The added subtitle belongs to the episode being left. Were it kept, reselectSubtitle() would
    // add it to the next one.
    m_addedSubtitle.reset();
    // A lookup begun for the old episode must not deliver its subtitle into the new one.
    ++m_catalogueRequest;
}

void PlayerTracks::fileStarting()
{
    // Arms the first-play steps again for the file now starting.
    m_firstPlayDone = false;
}

bool PlayerTracks::libmpvBacked() const
{
    return qobject_cast<MpvPlayer *>(m_player.data()) != nullptr;
}

QString PlayerTracks::mpvString(const QString &name) const
{
    auto *mpv = qobject_cast<MpvPlayer *>(m_player.data());
    // Another player and a property without a value both give an empty string, so a caller cannot
    // tell them apart.
    return mpv ? mpv->stringProperty(name).value_or(QString()) : QString();
}

QCoro::Task<> PlayerTracks::setProperty(QString name, QVariant value)
{
    // Does nothing for other players, and failures are swallowed below. Callers can send settings
    // without handling errors, but they do not learn whether one was taken.
    if (!alive() || !libmpvBacked())
        co_return;
    try {
        auto setting = m_player->setPlayerProperty(name, value);
        co_await setting;
    } catch (...) {
    }
}

// ---------------------------------------------------------------- lists

QList<TrackEntry> PlayerTracks::audioEntries() const
{
    return trackEntries(m_player ? m_player->tracks() : QList<PlayerTrack>{}, QStringLiteral("audio"));
}

QList<TrackEntry> PlayerTracks::subtitleEntries() const
{
    return trackEntries(m_player ? m_player->tracks() : QList<PlayerTrack>{}, QStringLiteral("sub"));
}

TrackEntry PlayerTracks::selectedAudio() const
{
    const std::optional<PlayerTrack> current = m_player ? m_player->currentTrack(QStringLiteral("audio")) : std::nullopt;
    if (!current)
        return TrackEntry::autoEntry();
    // The player numbers its tracks while the entries carry text ids, so the number is converted
    // before comparing. A track missing from the list counts as automatic.
    const QString id = QString::number(current->id);
    for (const TrackEntry &e : audioEntries()) {
        if (e.id == id)
            return e;
    }
    return TrackEntry::autoEntry();
}

QList<AudioChoice> PlayerTracks::audioChoiceList() const
{
    // The link's list is preferred when there is one. The fallback knows only the tracks of the
    // file now open.
    if (m_link.audioChoices)
        return m_link.audioChoices();
    QList<AudioTrackInfo> infos;
    for (const TrackEntry &e : audioEntries())
        infos.append(AudioTrackInfo{e.id, e.language});
    return audioChoices({}, std::nullopt, infos);
}

std::optional<QString> PlayerTracks::audioLanguageInForce() const
{
    // The preferred language counts only while it is on offer. If German is preferred but the list
    // holds English and French, the language of the selected track is returned.
    for (const AudioChoice &c : audioChoiceList()) {
        if (c.code == m_audioLanguage)
            return m_audioLanguage;
    }
    return canonicalLanguage(selectedAudio().language);
}

// ---------------------------------------------------------------- selecting

std::optional<QString> PlayerTracks::writeTemporary(const QString &text)
{
    const std::optional<QString> folder = AppStorage::temporary();
    if (!folder)
        return std::nullopt;
    // The player is given a path and not the text, so the subtitle needs a file of its own. The X
    // characters are replaced to make the name unique.
    auto file = std::make_unique<QTemporaryFile>(QDir(*folder).filePath(QStringLiteral("catalogue-sub-XXXXXX.vtt")));
    if (!file->open())
        return std::nullopt;
    // Only the owner may read or write the file.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // libmpv refuses WebVTT whose header is not at the very start; the
    // service may send blank lines first.
    qsizetype start = 0;
    // Text that begins with two line breaks before its header is written from position 2, which
    // puts the header first.
    while (start < text.size() && text[start].isSpace())
        ++start;
    file->write(QStringView(text).mid(start).toUtf8());
    // The file stays open here, so the text must leave the buffer before the player opens the same
    // path.
    file->flush();
    const QString path = file->fileName();
    // Keeping the object keeps the file: it would be deleted at the end of this method otherwise,
    // before the player could read it.
    m_tempFiles.push_back(std::move(file));
    return path;
}

QCoro::Task<> PlayerTracks::selectSubtitle(TrackEntry entry)
{
    // Throws where other methods return quietly, because addSubtitle() and applyTrackPick() must
    // be able to tell a failed selection from a finished one.
    if (!m_player)
        throw PlayerException(QStringLiteral("The player has been disposed"));
    // The tracks may go with their player while libmpv works on the command.
    QPointer<PlayerTracks> self(this);
    // An added entry is handed over as a file or location, while one of the player's own tracks is
    // selected by id.
    if (entry.isAdded()) {
        QString location = entry.location;
        if (entry.addedFromText) {
            const std::optional<QString> written = writeTemporary(entry.text);
            if (!written)
                throw PlayerException(QStringLiteral("Could not write the subtitle text"));
            location = *written;
        }
        // An argument list: names and labels are never parsed as commands.
        auto adding = m_player->command({QStringLiteral("sub-add"), location, QStringLiteral("select"),
                                         entry.title.value_or(QStringLiteral("external")),
                                         entry.language.value_or(QStringLiteral("auto"))});
        co_await adding;
    } else {
        auto selecting = m_player->selectSubtitleTrack(entry.id);
        co_await selecting;
    }
    if (!self)
        co_return;
    // Reached only when the player took the command. A refusal throws first, so the record still
    // names the earlier track.
    m_selectedSubtitle = entry;
    Q_EMIT changed();
}

QCoro::Task<> PlayerTracks::selectAudio(TrackEntry entry)
{
    if (!m_player)
        throw PlayerException(QStringLiteral("The player has been disposed"));
    QPointer<PlayerTracks> self(this);
    auto selecting = m_player->selectAudioTrack(entry.id);
    co_await selecting;
    if (!self)
        co_return;
    // No audio choice is stored here. selectedAudio() asks the player each time, so announcing the
    // change is enough.
    Q_EMIT changed();
}

// ---------------------------------------------------------------- first play

QCoro::Task<> PlayerTracks::onFirstPlay()
{
    QPointer<PlayerTracks> self(this);
    try {
        // The file's own subtitle is readied first, so it does not have to wait for the catalogue
        // to be fetched.
        auto warming = warmSubtitles();
        co_await warming;
        if (!self || !alive())
            co_return;
        auto catalogue = maybeAddCatalogueSub();
        co_await catalogue;
    } catch (...) {
    }
}

QCoro::Task<> PlayerTracks::warmSubtitles()
{
    const std::optional<TrackEntry> preferred = preferredSubtitle(subtitleEntries(), m_subtitleLanguages);
    if (!preferred || !alive())
        co_return;
    try {
        if (m_subtitlesShown) {
            // Only an empty choice is filled in. A track that is already selected stays.
            if (m_selectedSubtitle.id == u"no") {
                auto selecting = selectSubtitle(*preferred);
                co_await selecting;
            }
        } else if (libmpvBacked()) {
            // With subtitles off the track is set directly and m_selectedSubtitle is left alone,
            // so the player has a track ready while the choice still reads as off.
            auto setting = m_player->setPlayerProperty(QStringLiteral("sid"), preferred->id);
            co_await setting;
        }
    } catch (...) {
    }
}

QCoro::Task<> PlayerTracks::maybeAddCatalogueSub()
{
    if (!m_contentId || !alive())
        co_return;
    const qint64 contentId = *m_contentId;
    QPointer<PlayerTracks> self(this);
    // The text tracks the file itself offers. A catalogue subtitle has to do better than these to
    // be added unasked.
    QList<TrackEntry> usable;
    for (const TrackEntry &t : subtitleEntries()) {
        if (t.isReal() && !isPictureSubtitle(t))
            usable.append(t);
    }
    // Taking a new number also retires a lookup that is still running, so only the latest one can
    // add a track.
    const int generation = ++m_catalogueRequest;
    std::optional<int> season;
    std::optional<int> episode;
    if (m_link.catalogueEpisode) {
        const CatalogueEpisode where = m_link.catalogueEpisode();
        if (where.episodic) {
            // An episodic title with an unknown season or episode cannot be asked for, so the
            // lookup ends. A title that is not episodic goes on with both values empty.
            if (!where.season || !where.episode)
                co_return;
            season = where.season;
            episode = where.episode;
        }
    }
    auto listing = fetchCatalogueSubTracks(contentId, season, episode);
    const QList<CatalogueSubTrack> list = co_await listing;
    if (!self || !catalogueCurrent(generation))
        co_return;
    // Stored and announced before anything is chosen, so the list is there even when no subtitle
    // is added.
    m_catalogueTracks = list;
    Q_EMIT changed();
    if (list.isEmpty())
        co_return;
    const double durationSeconds = m_player->duration();
    // The duration is turned from seconds into microseconds: 5400 seconds become 5400000000, which
    // needs the 64-bit type.
    const QList<CatalogueSubTrack> fitting = catalogueSubsThatFit(list, qint64(durationSeconds * 1e6));
    auto loadingChoice = CatalogueSubChoice::load(contentId);
    const std::optional<QString> remembered = co_await loadingChoice;
    if (!self || !catalogueCurrent(generation))
        co_return;
    std::optional<CatalogueSubTrack> choice;
    if (remembered) {
        for (const CatalogueSubTrack &t : fitting) {
            // A remembered language goes before the ranking below, even when the file has a
            // suitable track of its own. The first fitting entry in that language is taken.
            if (sameCatalogueLanguage(t.language, *remembered)) {
                choice = t;
                break;
            }
        }
    }
    if (!choice) {
        QStringList fittingLanguages;
        for (const CatalogueSubTrack &t : fitting)
            fittingLanguages.append(t.language);
        const int hit = pickByLanguage(fittingLanguages, m_subtitleLanguages);
        // A lower rank is better, and the comparison is strict, so the file's own track wins a
        // tie. If the viewer lists English and then French, an English catalogue subtitle is taken
        // over a French track, but not over an English one.
        if (hit >= 0 && bestLanguageRank({fitting[hit].language}, m_subtitleLanguages) <
                            bestLanguageRank(playerTracksLanguagesOf(usable), m_subtitleLanguages)) {
            choice = fitting[hit];
        } else if (!usable.isEmpty()) {
            co_return;
        } else {
            // With no text track in the file and no match by language, the general pick decides,
            // and it may also find nothing.
            choice = qv::pickCatalogueSub(fitting);
        }
    }
    if (!choice)
        co_return;
    auto fetching = fetchCatalogueSubVtt(contentId, choice->key);
    const std::optional<QString> text = co_await fetching;
    // The fetch may have taken long enough for the episode to change, so the number is compared
    // once more before anything is added.
    if (!self || !catalogueCurrent(generation) || !text)
        co_return;
    TrackEntry track;
    track.id = QStringLiteral("catalogue");
    track.addedFromText = true;
    track.text = *text;
    track.title = choice->label;
    track.language = choice->language;
    // The message addSubtitle() may return is dropped, since the viewer did not ask for this one.
    // The language is not saved as a choice either, unlike in pickCatalogueSub().
    auto adding = addSubtitle(track);
    co_await adding;
}

// ---------------------------------------------------------------- cycling, picks

void PlayerTracks::cycleAudio()
{
    QList<TrackEntry> real;
    for (const TrackEntry &e : audioEntries()) {
        if (e.isReal())
            real.append(e);
    }
    // With fewer than two real tracks there is nothing to change to, so the controls are not
    // woken.
    if (real.size() < 2)
        return;
    if (m_link.wakeControls)
        m_link.wakeControls();
    const QString selected = selectedAudio().id;
    // Stays -1 when the selected entry is not a real track, which makes the step below land on the
    // first one. With three tracks, position 2 gives 3 % 3 = 0 and wraps round to the start.
    qsizetype position = -1;
    for (qsizetype i = 0; i < real.size(); ++i) {
        if (real[i].id == selected)
            position = i;
    }
    auto applying = applyTrackPick(TrackPick{real[(position + 1) % real.size()], std::nullopt});
    Q_UNUSED(applying);
}

void PlayerTracks::cycleSubtitle()
{
    const std::optional<TrackEntry> next = nextSubtitleInCycle(subtitleEntries(), m_selectedSubtitle.id);
    if (!next)
        return;
    // The controls wake only when there is a next entry to move to.
    if (m_link.wakeControls)
        m_link.wakeControls();
    auto applying = applyTrackPick(TrackPick{std::nullopt, *next});
    Q_UNUSED(applying);
}

QCoro::Task<> PlayerTracks::applyTrackPick(TrackPick pick)
{
    QPointer<PlayerTracks> self(this);
    try {
        if (pick.audio) {
            // The language is noted before the switch, so the preference holds even if selecting
            // the track fails.
            notePreferredAudio(canonicalLanguage(pick.audio->language));
            auto selecting = selectAudio(*pick.audio);
            co_await selecting;
            if (!self)
                co_return;
        }
        if (pick.subtitle) {
            const TrackEntry subtitle = *pick.subtitle;
            m_addedSubtitle = externalSubtitleAfterPick(m_addedSubtitle, subtitle);
            // Choosing one of the player's tracks, or none, forgets the remembered catalogue
            // language. Otherwise the next lookup would put that subtitle in front of this pick.
            if (!subtitle.isAdded() && m_contentId) {
                auto forgetting = CatalogueSubChoice::save(*m_contentId, std::nullopt);
                co_await forgetting;
            }
            auto selecting = selectSubtitle(subtitle);
            co_await selecting;
            if (!self || !alive())
                co_return;
            // Changed only after the selection has gone through, so a refused track leaves the
            // shown state as it was.
            if (subtitle.id != u"no")
                m_subtitlesShown = true;
            else
                m_subtitlesShown = false;
            Q_EMIT changed();
            if (subtitle.id == u"no") {
                // Switching off arms the first-play steps again and readies a track in the
                // background. m_subtitlesShown is already false here, which is what makes
                // warmSubtitles() take its hidden path and not select the track as shown.
                m_firstPlayDone = false;
                auto warming = warmSubtitles();
                Q_UNUSED(warming);
            }
        }
    } catch (...) {
    }
}

void PlayerTracks::notePreferredAudio(const std::optional<QString> &code)
{
    if (!code || code->isEmpty() || !alive())
        return;
    // The same language is skipped only if it was noted before. The first pick of a language that
    // was merely seeded still has to set the flag and be saved.
    if (*code == m_audioLanguage && m_audioLanguageNoted)
        return;
    m_audioLanguage = *code;
    m_audioLanguageNoted = true;
    Q_EMIT changed();
    Q_EMIT audioLanguagePicked(*code);
    auto applying = applyAlang();
    Q_UNUSED(applying);
    auto saving = AudioLanguagePrefs::save(*code);
    Q_UNUSED(saving);
}

QCoro::Task<> PlayerTracks::applyAlang()
{
    auto setting = setProperty(QStringLiteral("alang"), m_audioLanguage);
    co_await setting;
}

QCoro::Task<> PlayerTracks::pickAudioLanguage(AudioChoice choice)
{
    // Noted first, so the wish stands even if no track or option can be switched to now.
    notePreferredAudio(choice.code);
    if (choice.inCurrentFile && choice.trackId) {
        for (const TrackEntry &e : audioEntries()) {
            if (e.id == *choice.trackId) {
                auto applying = applyTrackPick(TrackPick{e, std::nullopt});
                co_await applying;
                co_return;
            }
        }
        // The track named by the choice is no longer listed. No other option is tried, because the
        // choice was meant for this file.
        co_return;
    }
    // The language is not in the open file but comes with another option, so the link is asked to
    // switch to it.
    if (choice.option && m_link.switchQualityTo)
        m_link.switchQualityTo(*choice.option);
}

// ---------------------------------------------------------------- adding

QCoro::Task<std::optional<QString>> PlayerTracks::addSubtitle(TrackEntry track)
{
    QPointer<PlayerTracks> self(this);
    // An empty answer means there is nothing to tell the viewer: the subtitle was added, or the
    // player closed. A text is a message to show.
    if (!alive())
        co_return std::nullopt;
    // The selection and the list are taken before anything changes, since a failed add is undone
    // from them.
    const TrackEntry previous = m_selectedSubtitle;
    const QList<TrackEntry> earlier = subtitleEntries();
    for (const TrackEntry &entry : earlier) {
        // If the list already holds this subtitle, that entry is selected, which avoids adding it
        // a second time.
        if (!subtitleRowSelected(entry, track))
            continue;
        try {
            auto selecting = selectSubtitle(entry);
            co_await selecting;
        } catch (...) {
            co_return kCouldNotReadMessage;
        }
        if (!self || !alive())
            co_return std::nullopt;
        m_addedSubtitle = track;
        m_subtitlesShown = true;
        Q_EMIT changed();
        co_return std::nullopt;
    }

    SharedResult<bool> landed;
    const qsizetype earlierLength = earlier.size();
    auto *timer = new ClockTimer(this);
    timer->setSingleShot(true);
    // Listening begins before the command is sent, so a list that changes while the command is
    // still running is not missed. The earlier length helps to tell a new track from those already
    // there.
    const QMetaObject::Connection listening =
        connect(m_player, &PlayerBackend::tracksChanged, this, [landed, track, earlierLength](const QList<PlayerTrack> &list) mutable {
            if (!landed.isDone() && addedSubtitleLanded(trackEntries(list, QStringLiteral("sub")), track, earlierLength))
                landed.resolve(true);
        });
    connect(timer, &ClockTimer::timeout, this, [landed]() mutable {
        if (!landed.isDone())
            landed.resolve(false);
    });
    m_pendingLandings.push_back(landed);
    bool refused = false;
    try {
        auto selecting = selectSubtitle(track);
        co_await selecting;
    } catch (...) {
        // Only noted here, because co_await is not allowed inside a catch block. The restoring is
        // done below.
        refused = true;
    }
    if (!self)
        co_return std::nullopt;
    if (refused) {
        endLanding(listening, timer);
        auto restoring = restoreSubtitle(previous, earlier);
        co_await restoring;
        co_return kCouldNotReadMessage;
    }
    // The list may already hold the track when the command completes.
    if (!landed.isDone() && addedSubtitleLanded(subtitleEntries(), track, earlierLength))
        landed.resolve(true);
    // The clock starts once the command is finished, so a slow command does not use up the time
    // allowed for the track to appear.
    if (!landed.isDone())
        timer->start(kLandingMs);
    auto waiting = landed.operator co_await();
    const bool arrived = co_await waiting;
    if (!self)
        co_return std::nullopt;
    endLanding(listening, timer);
    // dispose() also ends the wait with false. This check comes before the one for a missing
    // track, so closing the player is not reported as a failure.
    if (!alive())
        co_return std::nullopt;
    if (!arrived) {
        auto restoring = restoreSubtitle(previous, earlier);
        co_await restoring;
        co_return kNotConfirmedMessage;
    }
    // Remembered only after the track is confirmed, because reselectSubtitle() adds it again from
    // here when the file is reopened.
    m_addedSubtitle = track;
    m_subtitlesShown = true;
    Q_EMIT changed();
    co_return std::nullopt;
}

void PlayerTracks::endLanding(const QMetaObject::Connection &listening, ClockTimer *timer)
{
    disconnect(listening);
    timer->stop();
    timer->deleteLater();
    // Waits are removed because they are finished, not because they belong to this call.
    // Unfinished ones stay for dispose() to end.
    std::erase_if(m_pendingLandings, [](const SharedResult<bool> &l) { return l.isDone(); });
}

QCoro::Task<> PlayerTracks::restoreSubtitle(TrackEntry previous, QList<TrackEntry> earlier)
{
    // An empty target means there is nothing to go back to. A failure to restore is swallowed, so
    // the caller still returns its own message.
    const std::optional<TrackEntry> target = subtitleRestoreTarget(previous, earlier);
    if (!target)
        co_return;
    try {
        auto selecting = selectSubtitle(*target);
        co_await selecting;
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> PlayerTracks::pickCatalogueSub(CatalogueSubTrack track)
{
    if (!m_contentId)
        co_return QStringLiteral("This title has no library id.");
    const qint64 contentId = *m_contentId;
    QPointer<PlayerTracks> self(this);
    auto fetching = fetchCatalogueSubVtt(contentId, track.key);
    const std::optional<QString> text = co_await fetching;
    // A failed fetch is told apart from a closed player, which gives no message.
    if (!text)
        co_return QStringLiteral("Could not fetch that subtitle. Try again.");
    if (!self || !alive())
        co_return std::nullopt;
    TrackEntry entry;
    entry.id = QStringLiteral("catalogue");
    entry.addedFromText = true;
    entry.text = *text;
    entry.title = track.label;
    entry.language = track.language;
    auto adding = addSubtitle(entry);
    const std::optional<QString> answer = co_await adding;
    // No message means the add was not refused, and the language is remembered for
    // maybeAddCatalogueSub(). Only local values are used here, as the object may be gone after the
    // wait.
    if (!answer) {
        auto saving = CatalogueSubChoice::save(contentId, track.language);
        co_await saving;
    }
    co_return answer;
}

// ---------------------------------------------------------------- delays, filters, style

QCoro::Task<> PlayerTracks::setSubDelay(double seconds)
{
    // The delay is applied first and then stored under the title's id. A title without an id keeps
    // it only for as long as this object lives.
    auto applying = applySubDelay(seconds);
    co_await applying;
    if (m_contentId)
        SubtitleDelayMemory::save(*m_contentId, seconds);
}

QCoro::Task<> PlayerTracks::applySubDelay(double seconds)
{
    // Changes the delay without remembering it, which is the difference from setSubDelay().
    m_subDelay = seconds;
    Q_EMIT changed();
    auto setting = setProperty(QStringLiteral("sub-delay"), QString::number(seconds, 'f', 1));
    co_await setting;
}

QCoro::Task<> PlayerTracks::setAudioDelay(double seconds)
{
    m_userAudioDelay = seconds;
    Q_EMIT changed();
    auto applying = applyAudioDelay();
    co_await applying;
}

QCoro::Task<> PlayerTracks::applyAudioDelay()
{
    // The player has a single audio delay, so the viewer's value and the sync correction are added
    // together: 0.2 and -0.05 go out as "0.150".
    auto setting = setProperty(QStringLiteral("audio-delay"), QString::number(m_userAudioDelay + m_avSyncDelay, 'f', 3));
    co_await setting;
}

void PlayerTracks::setAvSyncDelay(double seconds)
{
    // No signal is sent, because the viewer's own delay has not changed.
    m_avSyncDelay = seconds;
    auto applying = applyAudioDelay();
    Q_UNUSED(applying);
}

QCoro::Task<> PlayerTracks::applySubCodepage()
{
    auto setting = setProperty(QStringLiteral("sub-codepage"), subCodepageProperty(m_subCodepage));
    co_await setting;
}

QCoro::Task<> PlayerTracks::applyDialogueOnly()
{
    auto setting = setProperty(QStringLiteral("sub-filter-sdh"), m_dialogueOnly ? QStringLiteral("yes") : QStringLiteral("no"));
    co_await setting;
}

void PlayerTracks::setDialogueOnly(bool value)
{
    m_dialogueOnly = value;
    Q_EMIT changed();
    auto applying = applyDialogueOnly();
    Q_UNUSED(applying);
    SubtitleDialoguePrefs::save(value);
}

void PlayerTracks::setSubStyle(const SubtitleStyle &style)
{
    // Compared before the new style is stored, as afterwards the two would always be equal.
    const bool liftMoved = style.lift != m_subStyle.lift;
    m_subStyle = style;
    // The style is not sent to the player from here. Listeners learn of it through the signals,
    // with a separate one when the lift moved.
    Q_EMIT changed();
    if (liftMoved)
        Q_EMIT liftChanged();
}

void PlayerTracks::reportProblem(int problem)
{
    if (m_link.reportProblem)
        m_link.reportProblem(static_cast<PlaybackProblem>(problem));
}

} // namespace qv
