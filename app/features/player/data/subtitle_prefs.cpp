/*
 * Keeps the player's subtitle and audio preferences in local storage and shares the subtitle
 * language list with the server. Values are checked against tables or ranges when read, so a
 * damaged or outdated entry falls back to a default instead of reaching the player. When storage
 * is unavailable, loads give defaults and saves do nothing. Language changes are written locally
 * first and then pushed in the background, with one request at a time through a state shared by
 * the whole process. On a sync the server's list replaces the local one, and the local list is
 * sent only when the server has no preferences.
 */
#include "subtitle_prefs.h"

#include "api_client.h"
#include "app_storage.h"
#include "language_codes.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

namespace {

// Saved settings are found by these names, so renaming one makes existing values unreachable.
const QString kSubLanguagesKey = QStringLiteral("player.subtitle.languages");
const QString kSubCodepageKey = QStringLiteral("player.subtitle.codepage");
const QString kSubSizeKey = QStringLiteral("player.subtitle.size");
const QString kSubBgKey = QStringLiteral("player.subtitle.bg");
const QString kSubLiftKey = QStringLiteral("player.subtitle.lift");
const QString kSubColorKey = QStringLiteral("player.subtitle.color");
const QString kAudioLanguageKey = QStringLiteral("player.audio.language");
const QString kSubDialogueKey = QStringLiteral("player.subtitle.dialogueOnly");
const QString kPlaybackPrefsPath = QStringLiteral("/api/me/playback-prefs");

// Handed out by reference so the setter can assign to it; an empty value means no override.
QString &subPrefsDeviceLanguageOverride()
{
    static QString value;
    return value;
}

// Text that is not a number, NaN and infinity all give the fallback, while a finite number outside
// the range moves to the nearest limit: a stored size of 80 becomes 52. The finite check must come
// first, because std::clamp would let NaN through.
double subPrefsClamped(const QVariant &stored, double fallback, double lo, double hi)
{
    bool ok = false;
    const double v = stored.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}

// The one push in flight and the newest list waiting behind it.
struct SubPrefsPushState {
    bool inFlight = false;
    // Optional because an empty string is itself a list that can be waiting.
    std::optional<QString> waiting;
};

SubPrefsPushState &subPrefsPushState()
{
    static SubPrefsPushState state;
    return state;
}

// Sends lists until none newer is waiting. If B and then C arrive while A is being sent, C
// overwrites B and only A and C go out. The text is taken by value, since the coroutine goes on
// after the caller's string may be gone.
QCoro::Task<> subPrefsPushLoop(QString joined)
{
    SubPrefsPushState &state = subPrefsPushState();
    QString sending = joined;
    while (true) {
        // An exception leaving this loop would skip the reset at the end, and with inFlight stuck
        // at true later pushes would wait forever.
        try {
            auto put = ApiClient::instance().putJson(kPlaybackPrefsPath,
                                                     QJsonObject{{QStringLiteral("subtitleLanguages"), sending}});
            co_await put;
        } catch (...) {
            // A failed push is dropped, never retried.
        }
        // A waiting list equal to the one just attempted is dropped, as when the user changes
        // something and changes it back during the request.
        if (!state.waiting || *state.waiting == sending)
            break;
        sending = *state.waiting;
        state.waiting.reset();
    }
    // Nothing is awaited between the check that ends the loop and this reset, so on a single
    // thread no new push can slip in and be lost.
    state.waiting.reset();
    state.inFlight = false;
}

void subPrefsPush(const QString &joined)
{
    SubPrefsPushState &state = subPrefsPushState();
    if (state.inFlight) {
        state.waiting = joined;
        return;
    }
    // Must be set before the loop starts. A QCoro task runs at once up to its first suspension,
    // and if it finished right away, setting the flag afterwards would leave it true for good.
    state.inFlight = true;
    // Dropping the task object does not stop the coroutine, which runs on by itself.
    auto loop = subPrefsPushLoop(joined);
    Q_UNUSED(loop);
}

} // namespace

// An empty argument keeps the current value. Nothing is clamped here or on saving; the limits are
// applied by SubtitleStylePrefs::loadNow.
SubtitleStyle SubtitleStyle::copyWith(std::optional<double> size, std::optional<double> background,
                                      std::optional<double> newLift, std::optional<QColor> newColor) const
{
    SubtitleStyle s = *this;
    if (size)
        s.fontSize = *size;
    if (background)
        s.backgroundOpacity = *background;
    if (newLift)
        s.lift = *newLift;
    if (newColor)
        s.color = *newColor;
    return s;
}

// Also the list of colours accepted on loading: a saved colour whose value is removed or altered
// here goes back to the default.
const QList<SubtitleColor> &subtitleColors()
{
    static const QList<SubtitleColor> colors = {
        {QStringLiteral("White"), 0xFFFFFFFFu}, {QStringLiteral("Cream"), 0xFFF4E4A6u},
        {QStringLiteral("Yellow"), 0xFFFFD54Au}, {QStringLiteral("Mint"), 0xFF7EE8B2u},
        {QStringLiteral("Blue"), 0xFF5AB8FFu},   {QStringLiteral("Purple"), 0xFFC792EAu},
        {QStringLiteral("Pink"), 0xFFFF6B8Au},   {QStringLiteral("Grey"), 0xFFB0B0B0u},
        {QStringLiteral("Red"), 0xFFFF5252u},
    };
    return colors;
}

// The first text is the stored value and the second is for display. "auto" has to stay in the
// table, as loading and saving fall back to it.
const QList<std::pair<QString, QString>> &subtitleCodepages()
{
    static const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("auto"), QStringLiteral("Detect automatically")},
        {QStringLiteral("utf-8"), QStringLiteral("Unicode (UTF-8)")},
        {QStringLiteral("cp1256"), QStringLiteral("Arabic (Windows-1256)")},
        {QStringLiteral("cp1255"), QStringLiteral("Hebrew (Windows-1255)")},
        {QStringLiteral("cp1251"), QStringLiteral("Cyrillic (Windows-1251)")},
        {QStringLiteral("cp1253"), QStringLiteral("Greek (Windows-1253)")},
        {QStringLiteral("cp1254"), QStringLiteral("Turkish (Windows-1254)")},
        {QStringLiteral("cp1250"), QStringLiteral("Central European (Windows-1250)")},
        {QStringLiteral("cp1252"), QStringLiteral("Western European (Windows-1252)")},
    };
    return pages;
}

const QStringList &stockedSubtitleLanguages()
{
    // Built once, on first use. Codes are made canonical so that lookups with canonical codes
    // succeed; those not recognised are left out and those that fold together appear once.
    static const QStringList stocked = [] {
        static const char *const kStocked[] = {
            "eng", "spa", "por", "fre", "chi", "ind", "pol", "may", "fin", "kor", "dut", "swe", "dan", "hun",
            "ger", "cze", "ara", "ita", "tur", "gre", "jpn", "heb", "rum", "tha", "vie", "hrv", "ukr", "nob",
            "nor", "rus", "slo", "bul", "fil", "slv", "lit", "lav", "est", "hin", "tel", "tam", "fas", "abk",
            "afr", "alb", "arg", "arm", "asm", "ast", "aze", "baq", "bel", "bos", "bre", "bur", "epo", "geo",
            "gla", "gle", "glg", "haw", "ibo", "kaz", "khm", "kur", "ltz", "mac", "mon", "nav", "nep", "nno",
            "oci", "ori", "pus", "sco", "sin", "sme", "snd", "syr", "tat", "tuk", "wel", "srp", "ben", "ice",
            "mal", "cat", "urd", "kan", "swa", "som", "mar"};
        QStringList codes;
        for (const char *raw : kStocked) {
            const std::optional<QString> code = canonicalLanguage(QString::fromLatin1(raw));
            if (code && !codes.contains(*code))
                codes.append(*code);
        }
        return codes;
    }();
    return stocked;
}

const QList<std::pair<QString, QString>> &subtitleLanguageOptions()
{
    static const QList<std::pair<QString, QString>> options = [] {
        QList<std::pair<QString, QString>> out;
        QStringList seen;
        for (const auto &[code, name] : languageTable()) {
            const std::optional<QString> canonical = canonicalLanguage(code);
            // Keeps a table entry only if it is stocked and its canonical code is new, so the
            // first name listed for a language is the one shown.
            if (!canonical || !stockedSubtitleLanguages().contains(*canonical) || seen.contains(*canonical))
                continue;
            seen.append(*canonical);
            out.append({*canonical, name});
        }
        // Sorted by name for display; QString's less-than compares character codes, not the rules
        // of the user's locale.
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        return out;
    }();
    return options;
}

// English is always the last resort, and the comparison with "eng" keeps an English device from
// getting it twice.
QStringList seededSubtitleLanguages(const QString &deviceLanguage)
{
    const std::optional<QString> code = canonicalLanguage(deviceLanguage);
    if (code && *code != u"eng" && stockedSubtitleLanguages().contains(*code))
        return {*code, QStringLiteral("eng")};
    return {QStringLiteral("eng")};
}

// Works on three fixed slots and then closes the gaps. Putting "fre" in slot 0 of eng, spa, fre
// first clears the old fre, then replaces eng, and gives fre, spa. Putting "spa" in slot 2 of a
// list with only eng gives eng, spa, so the code ends up in the second place. Slot 0 can be
// changed but not emptied, and an empty code clears either of the others.
QStringList subtitleLanguagesWith(const QStringList &languages, int slot, const QString &code)
{
    if (slot == 0 && code.isEmpty())
        return languages;
    QStringList slotList;
    for (int i = 0; i < 3; ++i)
        slotList.append(i < languages.size() ? languages[i] : QString());
    if (slot < 0 || slot > 2)
        return languages;
    if (!code.isEmpty()) {
        // Has to run before the assignment, or it would wipe the code just placed.
        for (QString &s : slotList) {
            if (s == code)
                s.clear();
        }
    }
    slotList[slot] = code;
    QStringList out;
    for (const QString &s : slotList) {
        if (!s.isEmpty())
            out.append(s);
    }
    return out;
}

// Walks the preferences in the outer loop, so their order decides and not that of the tracks: for
// languages spa, eng and preferences eng, spa the result is 1. Only the languages are made
// canonical here, so the preferences must be already.
int pickByLanguage(const QStringList &languages, const QStringList &preferred)
{
    for (const QString &want : preferred) {
        for (int i = 0; i < languages.size(); ++i) {
            if (canonicalLanguage(languages[i]) == std::optional<QString>(want))
                return i;
        }
    }
    return -1;
}

// Gives a position in the preferences, where lower is better. With no match it returns their
// count, which sorts after every real match.
int bestLanguageRank(const QStringList &languages, const QStringList &preferred)
{
    for (int i = 0; i < preferred.size(); ++i) {
        for (const QString &l : languages) {
            if (canonicalLanguage(l) == std::optional<QString>(preferred[i]))
                return i;
        }
    }
    return int(preferred.size());
}

QStringList parseSubtitleLanguageList(const QString &text)
{
    QStringList pieces;
    for (const QString &piece : text.split(QLatin1Char(',')))
        pieces.append(piece);
    return canonicalLanguages(pieces);
}

// ---------------------------------------------------------------- languages

QString SubtitleLanguagePrefs::deviceLanguage()
{
    if (!subPrefsDeviceLanguageOverride().isEmpty())
        return subPrefsDeviceLanguageOverride();
    // Keeps the part before the underscore: "pt_BR" gives "pt".
    return QLocale::system().name().section(QLatin1Char('_'), 0, 0);
}

void SubtitleLanguagePrefs::setDeviceLanguageForTest(const QString &language)
{
    subPrefsDeviceLanguageOverride() = language;
}

// Stays false until the push loop has also dealt with a list that was waiting.
bool SubtitleLanguagePrefs::pushIdle()
{
    return !subPrefsPushState().inFlight;
}

QCoro::Task<QStringList> SubtitleLanguagePrefs::load()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    const QString stored = prefs ? prefs->string(kSubLanguagesKey).value_or(QString()) : QString();
    const QStringList codes = parseSubtitleLanguageList(stored);
    if (!codes.isEmpty())
        co_return codes;
    // The seed is not stored, so it keeps following the device language until a list is saved. A
    // saved empty list reads back as the seed too.
    co_return seededSubtitleLanguages(deviceLanguage());
}

QCoro::Task<> SubtitleLanguagePrefs::save(QStringList languages, bool push)
{
    // Without storage the push is skipped as well, so the server does not get a list this device
    // could not keep.
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    const QString joined = languages.join(QLatin1Char(','));
    prefs->setValue(kSubLanguagesKey, joined);
    prefs->sync();
    // Starts the push without awaiting it; the save can finish before the server answers.
    if (push)
        subPrefsPush(joined);
}

// A failed request or an answer that is not an object leaves everything as it was.
QCoro::Task<> SubtitleLanguagePrefs::syncFromServer()
{
    QJsonValue answer;
    try {
        auto get = ApiClient::instance().getJson(kPlaybackPrefsPath, {}, false);
        answer = co_await get;
    } catch (...) {
        co_return;
    }
    if (!answer.isObject())
        co_return;
    const QJsonValue prefs = answer.toObject().value(QStringLiteral("prefs"));
    if (prefs.isObject()) {
        const QJsonValue list = prefs.toObject().value(QStringLiteral("subtitleLanguages"));
        if (list.isString()) {
            // Saved with push off, otherwise the server would be sent back the list it just gave.
            auto saving = save(parseSubtitleLanguageList(list.toString()), false);
            co_await saving;
        }
        // Preferences that exist but hold no language text also end here, and the local list is
        // not sent.
        co_return;
    }
    auto loading = load();
    const QStringList local = co_await loading;
    // Without storage, load gives only the device seed, and this check keeps that guess from being
    // sent as the user's choice.
    if (!local.isEmpty() && AppStorage::prefs())
        subPrefsPush(local.join(QLatin1Char(',')));
}

// ---------------------------------------------------------------- code page

QString SubtitleCodepagePrefs::loadNow()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    const QString stored = prefs ? prefs->string(kSubCodepageKey).value_or(QString()) : QString();
    // A missing value or one no longer in the table matches nothing and gives "auto".
    for (const auto &page : subtitleCodepages()) {
        if (page.first == stored)
            return stored;
    }
    return QStringLiteral("auto");
}

QCoro::Task<QString> SubtitleCodepagePrefs::load()
{
    co_return loadNow();
}

QCoro::Task<> SubtitleCodepagePrefs::save(QString value)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    // The same filter as on loading, so what gets written is one of the table's values.
    QString kept = QStringLiteral("auto");
    for (const auto &page : subtitleCodepages()) {
        if (page.first == value)
            kept = value;
    }
    prefs->setValue(kSubCodepageKey, kept);
    prefs->sync();
}

// ---------------------------------------------------------------- style

SubtitleStyle SubtitleStylePrefs::loadNow()
{
    SubtitleStyle style;
    const std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return style;
    // Limits: size 16 to 52, background opacity 0 to 1, lift 0 to 180.
    style.fontSize = subPrefsClamped(prefs->value(kSubSizeKey, 34.0), 34, 16, 52);
    style.backgroundOpacity = subPrefsClamped(prefs->value(kSubBgKey, 0.7), 0.7, 0, 1);
    style.lift = subPrefsClamped(prefs->value(kSubLiftKey, 0.0), 0, 0, 180);
    bool ok = false;
    const qulonglong stored = prefs->value(kSubColorKey).toULongLong(&ok);
    // A missing or unreadable entry fails the conversion and leaves the default colour, as does a
    // number outside the palette.
    if (ok) {
        for (const SubtitleColor &c : subtitleColors()) {
            if (c.argb == stored) {
                style.color = QColor::fromRgba(c.argb);
                break;
            }
        }
    }
    return style;
}

QCoro::Task<SubtitleStyle> SubtitleStylePrefs::load()
{
    co_return loadNow();
}

QCoro::Task<> SubtitleStylePrefs::save(SubtitleStyle style)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    prefs->setValue(kSubSizeKey, style.fontSize);
    prefs->setValue(kSubBgKey, style.backgroundOpacity);
    prefs->setValue(kSubLiftKey, style.lift);
    // Kept unsigned: 0xFFFFFFFF must not come back as -1.
    prefs->setValue(kSubColorKey, qulonglong(style.color.rgba()));
    prefs->sync();
}

// ---------------------------------------------------------------- audio

QCoro::Task<std::optional<QString>> AudioLanguagePrefs::load()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return std::nullopt;
    // Made canonical on reading, because save stores the code as it is given.
    co_return canonicalLanguage(prefs->string(kAudioLanguageKey));
}

QCoro::Task<> AudioLanguagePrefs::save(QString code)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    prefs->setValue(kAudioLanguageKey, code);
    prefs->sync();
}

// ---------------------------------------------------------------- delay, dialogue

double SubtitleDelayMemory::load(qint64 contentId)
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return 0;
    // Each content id has its own key, so a delay set for one title does not affect another; the
    // value is held within 10 seconds either way.
    return subPrefsClamped(prefs->value(QStringLiteral("player.subtitle.delay.%1").arg(contentId), 0.0), 0, -10, 10);
}

void SubtitleDelayMemory::save(qint64 contentId, double seconds)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return;
    const QString key = QStringLiteral("player.subtitle.delay.%1").arg(contentId);
    // A missing key already loads as 0, so removing it means the same and leaves entries only for
    // titles with a delay.
    if (seconds == 0)
        prefs->remove(key);
    else
        prefs->setValue(key, std::clamp(seconds, -10.0, 10.0));
    prefs->sync();
}

bool SubtitleDialoguePrefs::load()
{
    const std::optional<Prefs> prefs = AppStorage::prefs();
    // Off when storage is unavailable or nothing has been saved.
    return prefs && prefs->value(kSubDialogueKey, false).toBool();
}

void SubtitleDialoguePrefs::save(bool value)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        return;
    prefs->setValue(kSubDialogueKey, value);
    prefs->sync();
}

} // namespace qv
