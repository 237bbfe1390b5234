/*
 * Turns the player's raw tracks into entries, then answers questions about them: which subtitle to
 * take, what follows it in a cycle, whether an added one has appeared, and what each row is
 * called. Picture subtitles are filtered out before a subtitle is chosen or cycled. For files, the
 * pick leads to a read of the leading bytes; a separate check returns a message for the viewer,
 * and a converter builds the entry to load. Apart from the file reading and picking, the functions
 * depend only on their arguments and constant tables, so they can be called in any order.
 */
#include "track_choice.h"

#include "file_pick.h"
#include "language_codes.h"
#include "subtitle_prefs.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <cmath>

namespace qv {

namespace {

std::optional<QString> trackChoiceNonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Drops "auto", "no" and picture subtitles while keeping the player's order, which the fallbacks
// to the first track rely on.
QList<TrackEntry> trackChoiceUsable(const QList<TrackEntry> &tracks)
{
    QList<TrackEntry> out;
    for (const TrackEntry &t : tracks) {
        if (t.isReal() && !isPictureSubtitle(t))
            out.append(t);
    }
    return out;
}

// A track without a language still adds an empty string, so that positions here match positions in
// the track list.
QStringList trackChoiceLanguages(const QList<TrackEntry> &tracks)
{
    QStringList out;
    for (const TrackEntry &t : tracks)
        out.append(t.language.value_or(QString()));
    return out;
}

// The usable text subtitles and the one the viewer's languages pick, if any.
struct TrackChoiceCandidates {
    QList<TrackEntry> usable;
    std::optional<TrackEntry> byLanguage;
};

TrackChoiceCandidates trackChoiceCandidates(const QList<TrackEntry> &tracks, const QStringList &languages)
{
    TrackChoiceCandidates c;
    c.usable = trackChoiceUsable(tracks);
    // The returned position indexes c.usable directly, so the language list must be built from
    // that same filtered list and not from tracks.
    const int hit = pickByLanguage(trackChoiceLanguages(c.usable), languages);
    if (hit >= 0)
        c.byLanguage = c.usable[hit];
    return c;
}

// The word boundary after the domain endings keeps ".common" from matching as ".com". The pattern
// is compiled once and shared by all calls.
const QRegularExpression &trackChoiceAdvert()
{
    static const QRegularExpression re(
        QStringLiteral("https?://|www\\.|t\\.me/|@\\w|\\.(?:cc|com|net|org|me|tv|xyz|info|site|club|top|io)\\b|"
                       "\\b(?:download|telegram|join|visit|subscribe)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Bracketed parts go first, so an advert inside brackets doesn't spoil an otherwise good name.
// "Movie [1080p].srt" turns into "Movie  .srt", then "Movie .srt", and finally "Movie.srt". If
// nothing is left, or the rest still reads as an advert, a fixed label is used.
QString trackChoiceAddedFileLabel(const QString &title)
{
    static const QRegularExpression bracketed(QStringLiteral("[\\[\\{][^\\]\\}]*[\\]\\}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = title;
    s.replace(bracketed, QStringLiteral(" "));
    s.replace(spaces, QStringLiteral(" "));
    s.replace(QStringLiteral(" ."), QStringLiteral("."));
    s = s.trimmed();
    if (!s.isEmpty() && !isAdvertText(s))
        return s;
    return QStringLiteral("Added subtitle");
}

// Looks for one telltale marker per format rather than parsing. For "sub" that is a frame pair
// such as {0}{25} or an [INFORMATION] header; "srt" has no branch of its own and reaches the final
// arrow test.
bool trackChoiceLooksLikeSubtitles(const QString &extension, const QString &text)
{
    if (extension == u"ass" || extension == u"ssa")
        return text.contains(QLatin1String("[Events]")) || text.contains(QLatin1String("Dialogue:"));
    if (extension == u"vtt")
        return text.contains(QLatin1String("WEBVTT")) || text.contains(QLatin1String("-->"));
    if (extension == u"sub") {
        static const QRegularExpression microDvd(QStringLiteral("\\{\\d+\\}\\{\\d+\\}"));
        return microDvd.match(text).hasMatch() || text.contains(QLatin1String("[INFORMATION]"));
    }
    return text.contains(QLatin1String("-->"));
}

QString trackChoiceAsciiSkeleton(const QByteArray &bytes)
{
    QString out;
    const QByteArray head = bytes.left(kSubtitleSniffBytes);
    out.reserve(head.size());
    for (const char c : head) {
        // Skipping zero bytes lets the marker search work on UTF-16 text in either byte order:
        // "-->" stored as 2D 00 2D 00 3E 00 comes out as plain "-->". Other bytes map one to one
        // to Latin-1 characters, which is enough for finding ASCII markers but not for display.
        if (c != 0)
            out.append(QChar(uchar(c)));
    }
    return out;
}

bool trackChoiceAcceptedExtension(const QString &extension)
{
    static const QStringList accepted = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                         QStringLiteral("vtt"), QStringLiteral("sub")};
    return accepted.contains(extension);
}

} // namespace

QList<TrackEntry> trackEntries(const QList<PlayerTrack> &tracks, const QString &type)
{
    QList<TrackEntry> out = {TrackEntry::autoEntry(), TrackEntry::noEntry()};
    for (const PlayerTrack &t : tracks) {
        if (t.type != type)
            continue;
        TrackEntry e;
        e.id = QString::number(t.id);
        // Empty strings become missing values, so later code can test a title, language or codec
        // for presence alone.
        e.title = trackChoiceNonEmpty(t.title);
        e.language = trackChoiceNonEmpty(t.language);
        e.codec = trackChoiceNonEmpty(t.codec);
        out.append(e);
    }
    return out;
}

// Matches by substring, so a longer codec name such as "hdmv_pgs_subtitle" is caught by "pgs". A
// track with no codec counts as text.
bool isPictureSubtitle(const TrackEntry &entry)
{
    const QString codec = entry.codec.value_or(QString()).trimmed().toLower();
    if (codec.isEmpty())
        return false;
    for (const char *kind : {"pgs", "dvd_subtitle", "dvdsub", "vobsub", "dvb_subtitle", "dvbsub", "xsub"}) {
        if (codec.contains(QLatin1String(kind)))
            return true;
    }
    return false;
}

bool subtitleRowSelected(const TrackEntry &row, const TrackEntry &selected)
{
    if (row.id == selected.id)
        return true;
    // The arguments are not interchangeable: only the added flags of selected allow a match by
    // title, and rows built by trackEntries never carry those flags.
    if (selected.isAdded() && selected.title && !selected.title->isEmpty())
        return row.title == selected.title;
    return false;
}

std::optional<TrackEntry> preferredSubtitle(const QList<TrackEntry> &tracks, const QStringList &languages)
{
    const TrackChoiceCandidates c = trackChoiceCandidates(tracks, languages);
    // With no usable track byLanguage is empty too, so this one return covers both "nothing to
    // choose" and "language matched".
    if (c.usable.isEmpty() || c.byLanguage)
        return c.byLanguage;
    // Without a language match, the first track whose code starts with "en" wins, and failing that
    // the first usable track.
    for (const TrackEntry &t : c.usable) {
        if (t.language.value_or(QString()).trimmed().toLower().startsWith(u"en"))
            return t;
    }
    return c.usable.first();
}

std::optional<TrackEntry> nextSubtitleInCycle(const QList<TrackEntry> &tracks, const QString &currentId)
{
    QList<TrackEntry> cycle;
    for (const TrackEntry &t : tracks) {
        // "no" stays in the cycle as the Off step, while "auto" is left out, so a current id of
        // "auto" is not found below and yields the first entry.
        if (t.id != u"auto" && !isPictureSubtitle(t))
            cycle.append(t);
    }
    bool anyReal = false;
    for (const TrackEntry &t : cycle)
        anyReal = anyReal || t.id != u"no";
    if (!anyReal)
        return std::nullopt;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        // The modulo wraps the end to the start: with no, 1, 2 the entry after 2 is no.
        if (cycle[i].id == currentId)
            return cycle[(i + 1) % cycle.size()];
    }
    return cycle.first();
}

bool addedSubtitleLanded(const QList<TrackEntry> &list, const TrackEntry &track, qsizetype earlierLength)
{
    // The list must have grown since the add. A title match alone could come from a row that was
    // there before.
    if (list.size() <= earlierLength)
        return false;
    if (!track.title)
        return true;
    for (const TrackEntry &e : list) {
        if (subtitleRowSelected(e, track))
            return true;
    }
    return false;
}

// An ordinary entry is returned as it is. An added one is swapped for the row of the earlier list
// that shares its title, because that row holds the id the player gave it; without such a row
// there is nothing to restore.
std::optional<TrackEntry> subtitleRestoreTarget(const TrackEntry &previous, const QList<TrackEntry> &earlier)
{
    if (!previous.isAdded())
        return previous;
    for (const TrackEntry &e : earlier) {
        if (subtitleRowSelected(e, previous))
            return e;
    }
    return std::nullopt;
}

// Keeps the added track remembered only while the picked row is that same track; picking anything
// else clears it.
std::optional<TrackEntry> externalSubtitleAfterPick(const std::optional<TrackEntry> &added, const TrackEntry &picked)
{
    if (added && subtitleRowSelected(picked, *added))
        return added;
    return std::nullopt;
}

// ---------------------------------------------------------------- labels

bool isAdvertText(const QString &text)
{
    return trackChoiceAdvert().match(text).hasMatch();
}

// A known language name takes precedence over the title. A title that reads as an advert is passed
// over, giving for example "Track 3".
QString trackLabel(const QString &id, const std::optional<QString> &title, const std::optional<QString> &language)
{
    if (id == u"no")
        return QStringLiteral("Off");
    if (const std::optional<QString> name = languageName(language))
        return *name;
    const QString trimmed = title.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) {
        if (language.value_or(QString()).trimmed().toLower() == u"auto")
            return trackChoiceAddedFileLabel(trimmed);
        if (!isAdvertText(trimmed))
            return trimmed;
    }
    return QStringLiteral("Track ") + id;
}

std::optional<QString> trackTitleAttribute(const std::optional<QString> &title)
{
    // Order decides when several apply: "Forced SDH" gives "Forced".
    static const QList<std::pair<QString, QRegularExpression>> attributes = {
        {QStringLiteral("Forced"), QRegularExpression(QStringLiteral("\\bforced\\b"), QRegularExpression::CaseInsensitiveOption)},
        {QStringLiteral("SDH"), QRegularExpression(QStringLiteral("\\bsdh\\b|\\bhearing[\\s._-]*impaired\\b"),
                                                   QRegularExpression::CaseInsensitiveOption)},
        {QStringLiteral("Commentary"), QRegularExpression(QStringLiteral("\\bcommentar(?:y|ies)\\b"),
                                                          QRegularExpression::CaseInsensitiveOption)},
        {QStringLiteral("Signs"), QRegularExpression(QStringLiteral("\\bsigns\\b"), QRegularExpression::CaseInsensitiveOption)},
    };
    const QString trimmed = title.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const auto &[tag, pattern] : attributes) {
        if (pattern.match(trimmed).hasMatch())
            return tag;
    }
    return std::nullopt;
}

// Tags are added first, since they may already tell equal labels apart; only labels that still
// collide get numbers. The titles list may be shorter than the labels.
QStringList disambiguateTrackLabels(const QStringList &labels, const QList<std::optional<QString>> &titles)
{
    QStringList out;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const std::optional<QString> tag = trackTitleAttribute(i < titles.size() ? titles[i] : std::nullopt);
        out.append(tag ? labels[i] + QStringLiteral(" (") + *tag + QLatin1Char(')') : labels[i]);
    }
    QHash<QString, int> counts;
    for (const QString &l : out)
        ++counts[l];
    // Labels that are already unique are reserved so that numbering can't produce them. English,
    // English, English 1 becomes English 2, English 3, English 1.
    QSet<QString> reserved;
    for (const QString &l : out) {
        if (counts.value(l) == 1)
            reserved.insert(l);
    }
    QHash<QString, int> lastNumber;
    for (QString &l : out) {
        if (counts.value(l) <= 1)
            continue;
        int n = lastNumber.value(l, 0);
        QString candidate;
        do {
            ++n;
            candidate = l + QLatin1Char(' ') + QString::number(n);
        } while (reserved.contains(candidate));
        // The last number is stored under the original label, so this must happen before l is
        // overwritten.
        lastNumber[l] = n;
        reserved.insert(candidate);
        l = candidate;
    }
    return out;
}

// Differs from preferredSubtitle after the language match: the code must be "en", "eng" or start
// with "en-", so "enm" doesn't count, and titles are searched before falling back to the first
// track.
std::optional<TrackEntry> resolveAutoSubtitle(const QList<TrackEntry> &tracks, const QStringList &languages)
{
    const TrackChoiceCandidates c = trackChoiceCandidates(tracks, languages);
    if (c.usable.isEmpty() || c.byLanguage)
        return c.byLanguage;
    const QList<TrackEntry> &candidates = c.usable;
    for (const TrackEntry &t : candidates) {
        const QString l = t.language.value_or(QString()).toLower();
        if (l == u"eng" || l == u"en" || l.startsWith(u"en-"))
            return t;
    }
    for (const TrackEntry &t : candidates) {
        const QString title = t.title.value_or(QString()).toLower();
        if (title.contains(u"english") || title.contains(u"eng"))
            return t;
    }
    return candidates.first();
}

QString timingDelayLabel(double seconds)
{
    const double scaled = seconds * 10;
    // Rounds to tenths with halves away from zero, so 0.25 gives "+0.3s" and -0.25 gives "-0.3s".
    // The sign comes from the rounded value, so -0.04 shows as "0.0s".
    const qint64 t = qint64(scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5));
    const QString sign = t >= 1 ? QStringLiteral("+") : t < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(double(qAbs(t)) / 10.0, 'f', 1) + QLatin1Char('s');
}

// ---------------------------------------------------------------- files

QString subtitleExtensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// Returns the message to show, or nothing when the file is acceptable. Size is passed separately
// because bytes may hold only the start of the file, and it is checked before the content because
// an oversized file arrives from readSubtitleFile with no bytes.
std::optional<QString> subtitleFileProblem(const QString &name, const QByteArray &bytes, qint64 size)
{
    const QString extension = subtitleExtensionOf(name);
    if (!trackChoiceAcceptedExtension(extension))
        return QStringLiteral("Quorvane reads .srt, .ass, .vtt and .sub subtitles.");
    if (size > kSubtitleFileMaxBytes)
        return QStringLiteral("That file is too large to be subtitles.");
    if (size < 1)
        return QStringLiteral("That file is empty.");
    if (!trackChoiceLooksLikeSubtitles(extension, trackChoiceAsciiSkeleton(bytes)))
        return QStringLiteral("Nothing in that file reads as subtitle cues.");
    return std::nullopt;
}

TrackEntry subtitleTrackFor(const PickedSubtitleFile &file)
{
    TrackEntry t;
    t.id = QStringLiteral("added");
    t.title = file.name;
    // With a path the entry points at the file itself, since bytes may be only its beginning.
    // Without one, the bytes are the whole source and are decoded as UTF-8.
    if (file.path && !file.path->isEmpty()) {
        t.addedFromPath = true;
        t.location = *file.path;
    } else {
        t.addedFromText = true;
        t.text = QString::fromUtf8(file.bytes);
    }
    return t;
}

PickedSubtitleFile readSubtitleFile(const QString &path)
{
    const QFileInfo info(path);
    PickedSubtitleFile file;
    file.name = info.fileName();
    file.path = path;
    file.size = info.size();
    // Files that subtitleFileProblem will reject by extension or size are returned unopened, with
    // name and size filled in for its message.
    if (!trackChoiceAcceptedExtension(subtitleExtensionOf(file.name)) || file.size > kSubtitleFileMaxBytes)
        return file;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    while (file.bytes.size() < kSubtitleSniffBytes) {
        const QByteArray chunk = in.read(16384);
        if (chunk.isEmpty())
            break;
        file.bytes += chunk;
    }
    // A short read can leave the total off the 16384 steps, so the last chunk may overshoot the
    // limit.
    file.bytes.truncate(kSubtitleSniffBytes);
    // If the reported size is zero but data was read, the count of bytes read stands in, so the
    // file isn't refused as empty.
    if (file.size < 1)
        file.size = file.bytes.size();
    return file;
}

QCoro::Task<std::optional<PickedSubtitleFile>> pickSubtitleFile()
{
    FilePicker *picker = FilePick::picker();
    if (!picker)
        throw std::runtime_error("no file picker");
    auto picking = FilePick::once<QString>([picker]() {
        return picker->pickFile(QStringLiteral("Add subtitle"), {});
    });
    const std::optional<QString> path = co_await picking;
    if (!path)
        co_return std::nullopt;
    co_return readSubtitleFile(*path);
}

} // namespace qv
