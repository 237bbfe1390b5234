/*
 * Turns language codes, English names and words from release names into one canonical code per
 * language, and audio tags into a line to show. Fixed arrays are loaded once into shared lookup
 * tables, where the first code listed for a name becomes the canonical one, so the array order
 * decides results. Parsing a text marks the stretches where language words count, splits the text
 * into tokens and sends accepted words through the same canonical lookup. The summary then names
 * the finished codes from the same tables.
 */
#include "language_codes.h"

#include "release_ranking.h"
#include "release_text.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <array>

namespace qv {

namespace {

// A pair of null-terminated UTF-16 texts. The second one is a display name in kLanguages, but a
// canonical code in kShortCodes.
struct CodeName {
    const char16_t *code;
    const char16_t *name;
};

// Display name by code, in the fixed table order.
constexpr CodeName kLanguages[] = {
    {u"eng", u"English"},
    {u"en", u"English"},
    {u"spa", u"Spanish"},
    {u"fre", u"French"},
    {u"fra", u"French"},
    {u"ger", u"German"},
    {u"deu", u"German"},
    {u"ita", u"Italian"},
    {u"por", u"Portuguese"},
    {u"rus", u"Russian"},
    {u"jpn", u"Japanese"},
    {u"ja", u"Japanese"},
    {u"kor", u"Korean"},
    {u"ko", u"Korean"},
    {u"chi", u"Chinese"},
    {u"zho", u"Chinese"},
    {u"ara", u"Arabic"},
    {u"hin", u"Hindi"},
    {u"tam", u"Tamil"},
    {u"tel", u"Telugu"},
    {u"amh", u"Amharic"},
    {u"tur", u"Turkish"},
    {u"ind", u"Indonesian"},
    {u"tha", u"Thai"},
    {u"vie", u"Vietnamese"},
    {u"may", u"Malay"},
    {u"msa", u"Malay"},
    {u"fil", u"Filipino"},
    {u"tgl", u"Filipino"},
    {u"pol", u"Polish"},
    {u"dut", u"Dutch"},
    {u"nld", u"Dutch"},
    {u"swe", u"Swedish"},
    {u"nor", u"Norwegian"},
    {u"dan", u"Danish"},
    {u"fin", u"Finnish"},
    {u"heb", u"Hebrew"},
    {u"ukr", u"Ukrainian"},
    {u"cze", u"Czech"},
    {u"ces", u"Czech"},
    {u"hun", u"Hungarian"},
    {u"rum", u"Romanian"},
    {u"ron", u"Romanian"},
    {u"gre", u"Greek"},
    {u"ell", u"Greek"},
    {u"ben", u"Bengali"},
    {u"urd", u"Urdu"},
    {u"mal", u"Malayalam"},
    {u"kan", u"Kannada"},
    {u"mar", u"Marathi"},
    {u"pan", u"Punjabi"},
    {u"bul", u"Bulgarian"},
    {u"est", u"Estonian"},
    {u"lit", u"Lithuanian"},
    {u"lav", u"Latvian"},
    {u"slo", u"Slovak"},
    {u"slk", u"Slovak"},
    {u"slv", u"Slovenian"},
    {u"hrv", u"Croatian"},
    {u"srp", u"Serbian"},
    {u"scc", u"Serbian"},
    {u"isl", u"Icelandic"},
    {u"ice", u"Icelandic"},
    {u"cat", u"Catalan"},
    {u"per", u"Persian"},
    {u"fas", u"Persian"},
    {u"swa", u"Swahili"},
    {u"som", u"Somali"},
    {u"orm", u"Oromo"},
    {u"tir", u"Tigrinya"},
    {u"abk", u"Abkhazian"},
    {u"afr", u"Afrikaans"},
    {u"alb", u"Albanian"},
    {u"arg", u"Aragonese"},
    {u"arm", u"Armenian"},
    {u"asm", u"Assamese"},
    {u"ast", u"Asturian"},
    {u"aze", u"Azerbaijani"},
    {u"baq", u"Basque"},
    {u"bel", u"Belarusian"},
    {u"bos", u"Bosnian"},
    {u"bre", u"Breton"},
    {u"bur", u"Burmese"},
    {u"epo", u"Esperanto"},
    {u"geo", u"Georgian"},
    {u"gla", u"Scottish Gaelic"},
    {u"gle", u"Irish"},
    {u"glg", u"Galician"},
    {u"haw", u"Hawaiian"},
    {u"ibo", u"Igbo"},
    {u"kaz", u"Kazakh"},
    {u"khm", u"Khmer"},
    {u"kur", u"Kurdish"},
    {u"ltz", u"Luxembourgish"},
    {u"mac", u"Macedonian"},
    {u"mon", u"Mongolian"},
    {u"nav", u"Navajo"},
    {u"nep", u"Nepali"},
    {u"nno", u"Norwegian Nynorsk"},
    {u"nob", u"Norwegian Bokmål"},
    {u"oci", u"Occitan"},
    {u"ori", u"Odia"},
    {u"pus", u"Pashto"},
    {u"sco", u"Scots"},
    {u"sin", u"Sinhala"},
    {u"sme", u"Northern Sami"},
    {u"snd", u"Sindhi"},
    {u"syr", u"Syriac"},
    {u"tat", u"Tatar"},
    {u"tuk", u"Turkmen"},
    {u"wel", u"Welsh"},
};

// Two-letter and odd codes that the table does not hold, by canonical code.
constexpr CodeName kShortCodes[] = {
    {u"jap", u"jpn"}, {u"es", u"spa"}, {u"fr", u"fre"}, {u"de", u"ger"}, {u"it", u"ita"},
    {u"pt", u"por"}, {u"ru", u"rus"}, {u"zh", u"chi"}, {u"ar", u"ara"}, {u"hi", u"hin"},
    {u"ta", u"tam"}, {u"te", u"tel"}, {u"am", u"amh"}, {u"tr", u"tur"}, {u"id", u"ind"},
    {u"th", u"tha"}, {u"vi", u"vie"}, {u"ms", u"may"}, {u"tl", u"fil"}, {u"pl", u"pol"},
    {u"nl", u"dut"}, {u"sv", u"swe"}, {u"da", u"dan"}, {u"fi", u"fin"}, {u"he", u"heb"},
    {u"uk", u"ukr"}, {u"cs", u"cze"}, {u"hu", u"hun"}, {u"ro", u"rum"}, {u"el", u"gre"},
    {u"bn", u"ben"}, {u"ur", u"urd"}, {u"ml", u"mal"}, {u"kn", u"kan"}, {u"mr", u"mar"},
    {u"pa", u"pan"}, {u"bg", u"bul"}, {u"et", u"est"}, {u"lt", u"lit"}, {u"lv", u"lav"},
    {u"sk", u"slo"}, {u"sl", u"slv"}, {u"hr", u"hrv"}, {u"sr", u"srp"}, {u"is", u"isl"},
    {u"ca", u"cat"}, {u"fa", u"per"}, {u"sw", u"swa"}, {u"so", u"som"}, {u"om", u"orm"},
    {u"ti", u"tir"},
};

// Texts that say a track has no particular language.
constexpr const char16_t *kNoLanguage[] = {
    u"und", u"auto", u"unknown", u"undetermined", u"undefined", u"none", u"no",
    u"mul", u"mis", u"zxx", u"original", u"org", u"",
};

// Matched against whole tokens, so "subs" counts but "subway" does not. One of these right after a
// language word makes that language a subtitle, not an audio track.
constexpr const char16_t *kSubtitleWords[] = {
    u"sub", u"subs", u"subbed", u"esub", u"esubs", u"msub", u"msubs", u"subtitle",
    u"subtitles", u"softsub", u"softsubs", u"hardsub", u"hardsubs",
};

// Unlike a subtitle word, one of these after a language word leaves the language in: the label
// "hindi dubbed" gives the code "hin" and the dubbed tag.
constexpr const char16_t *kDubWords[] = {u"dub", u"dubs", u"dubbed"};

// The only words of a release name that can add an audio language.
constexpr const char16_t *kLanguageWords[] = {
    u"english", u"eng", u"hindi", u"hin", u"korean", u"kor", u"japanese", u"jpn", u"jap",
    u"chinese", u"chi", u"zho", u"tamil", u"tam", u"telugu", u"tel", u"malayalam", u"mal",
    u"kannada", u"kan", u"marathi", u"mar", u"bengali", u"ben", u"punjabi", u"pan", u"urdu",
    u"urd", u"arabic", u"ara", u"amharic", u"amh", u"spanish", u"spa", u"french", u"fre",
    u"fra", u"german", u"ger", u"deu", u"italian", u"ita", u"portuguese", u"por", u"russian",
    u"rus", u"turkish", u"tur", u"thai", u"tha", u"vietnamese", u"vie", u"indonesian", u"ind",
    u"persian", u"per", u"fas",
};

template<std::size_t N>
QSet<QString> setOf(const char16_t *const (&words)[N])
{
    QSet<QString> out;
    for (const char16_t *w : words)
        out.insert(QString::fromUtf16(w));
    return out;
}

struct Tables {
    QList<std::pair<QString, QString>> ordered;
    QHash<QString, QString> nameByCode;
    // Lower-cased name to the first code of that name.
    QHash<QString, QString> codeByName;
    QHash<QString, QString> shortCodes;
    QSet<QString> noLanguage = setOf(kNoLanguage);
    QSet<QString> subtitleWords = setOf(kSubtitleWords);
    QSet<QString> dubWords = setOf(kDubWords);
    QSet<QString> languageWords = setOf(kLanguageWords);

    Tables()
    {
        for (const CodeName &e : kLanguages) {
            const QString code = QString::fromUtf16(e.code);
            const QString name = QString::fromUtf16(e.name);
            ordered.append({code, name});
            nameByCode.insert(code, name);
            const QString key = name.toLower();
            // Later codes of a name must not replace the first: "fre" comes before "fra", so
            // French maps to "fre". Moving an entry ahead of its sibling changes the canonical
            // code, and values stored under the old one no longer match.
            if (!codeByName.contains(key))
                codeByName.insert(key, code);
        }
        for (const CodeName &e : kShortCodes)
            shortCodes.insert(QString::fromUtf16(e.code), QString::fromUtf16(e.name));
    }
};

const Tables &tables()
{
    // Built on the first call and kept until the program ends, so the reference handed out by
    // languageTable stays valid. C++ makes this first construction thread-safe.
    static const Tables t;
    return t;
}

struct Range {
    qsizetype start;
    qsizetype end;
};

} // namespace

const QList<std::pair<QString, QString>> &languageTable()
{
    return tables().ordered;
}

// Trims and lowers the value, drops a track number or region, then tries no-language markers,
// table codes, names and short codes in turn. "English" finds "eng" by name; "pt-BR" becomes "pt",
// then "por". Unknown text gives none, not the text itself.
std::optional<QString> canonicalLanguage(const std::optional<QString> &value)
{
    QString v = value.value_or(QString()).trimmed().toLower();
    if (v.isEmpty())
        return std::nullopt;
    static const QRegularExpression numberTail(QStringLiteral("^([a-z]{2,3})[-_]\\d+$"));
    static const QRegularExpression regionTail(QStringLiteral("^([a-z]{2,3})[-_][a-z]{2,4}$"));
    // Tails are cut before the marker check, so "und-2" also gives none. Digits cover counters and
    // numeric regions alike: "eng-2" becomes "eng" and "es-419" becomes "es".
    if (const QRegularExpressionMatch m = numberTail.match(v); m.hasMatch())
        v = m.captured(1);
    if (const QRegularExpressionMatch m = regionTail.match(v); m.hasMatch())
        v = m.captured(1);
    const Tables &t = tables();
    if (t.noLanguage.contains(v))
        return std::nullopt;
    // Goes from code to name and back to reach the first code: "deu" gives German, which gives
    // "ger".
    if (const auto name = t.nameByCode.constFind(v); name != t.nameByCode.cend())
        return t.codeByName.value(name->toLower()).toLower();
    if (const auto code = t.codeByName.constFind(v); code != t.codeByName.cend())
        return *code;
    if (const auto code = t.shortCodes.constFind(v); code != t.shortCodes.cend())
        return *code;
    return std::nullopt;
}

// Duplicates are judged after conversion, so "en", "eng" and "fr" give "eng" and "fre".
QStringList canonicalLanguages(const QStringList &values)
{
    QStringList out;
    for (const QString &value : values) {
        const std::optional<QString> code = canonicalLanguage(value);
        if (code && !out.contains(*code))
            out.append(*code);
    }
    return out;
}

// Looks the code up without canonicalLanguage, so one held only in kShortCodes is shown
// upper-cased: "es" gives "ES", while "spa" gives "Spanish". Pass canonical codes to get names.
std::optional<QString> languageName(const std::optional<QString> &code)
{
    const QString c = code.value_or(QString()).trimmed().toLower();
    if (c.isEmpty() || c == QLatin1String("und") || c == QLatin1String("auto"))
        return std::nullopt;
    static const QRegularExpression numbered(QStringLiteral("^([a-z]{2,3})[-_](\\d+)$"));
    QString base = c;
    QString number;
    if (const QRegularExpressionMatch m = numbered.match(c); m.hasMatch()) {
        base = m.captured(1);
        number = m.captured(2);
    }
    const QString name = tables().nameByCode.value(base, base.toUpper());
    if (number.isEmpty())
        return name;
    return name + QLatin1Char(' ') + number;
}

// Collects the regions where a language word counts, splits the text into tokens, then tags token
// by token. Dual, multi, subtitle and dub words count anywhere; a language word needs a region,
// since a title can contain such a word too. Empty text gives the default tags.
AudioTags parseAudioTags(const std::optional<QString> &text, bool isLabel)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {};

    static const QRegularExpression episodeMarker(QStringLiteral("\\bs\\d{1,2}[ ._-]*e\\d{1,3}\\b"));
    static const QRegularExpression bracketGroup(QStringLiteral("\\[[^\\]]*\\]|\\([^)]*\\)|\\{[^}]*\\}"));
    static const QRegularExpression trailingCode(QStringLiteral("-[a-z]{3}$"));
    static const QRegularExpression token(QStringLiteral("[^ ._\\-\\[\\]{}()/+,;:|]+"));

    QString searched;
    bool structured = true;
    // The patterns and word sets are in lower case, so a label is lowered first. It counts as
    // structured, which opens the whole label to language words except an episode's title.
    if (isLabel) {
        searched = trimmed.toLower();
    } else {
        ReleaseBody cut = releaseBodyCut(trimmed);
        searched = std::move(cut.body);
        structured = cut.markerFound;
    }

    // Where language words count: the whole text except the stretch from an
    // episode marker to the next release marker (an episode's title), plus
    // every bracket group; without release structure only bracket groups and a
    // trailing code tag count.
    QList<Range> regions;
    if (structured) {
        // The cursor is the start of the text not yet dealt with. For the label "show s01e02 the
        // english lesson 1080p hindi" the first region is 0 to 5. If the next release marker is
        // "1080p", the second region runs from there to the end, so "english" is skipped and
        // "hindi" counts.
        qsizetype cursor = 0;
        auto markers = episodeMarker.globalMatch(searched);
        while (markers.hasNext()) {
            const QRegularExpressionMatch m = markers.next();
            if (m.capturedStart() < cursor)
                continue;
            if (m.capturedStart() > cursor)
                regions.append({cursor, m.capturedStart()});
            const qsizetype next = release_text::findReleaseMarker(searched, m.capturedEnd()).start;
            // With no release marker after the episode marker, the rest of the text is taken as
            // the episode's title, and only bracket groups in it can add a language.
            cursor = next >= 0 ? next : searched.size();
        }
        if (cursor < searched.size())
            regions.append({cursor, searched.size()});
    } else if (const QRegularExpressionMatch tail = trailingCode.match(searched); tail.hasMatch()) {
        // "movie-hin" gives the region 5 to 9. It includes the hyphen, and the token "hin",
        // starting at 6, falls inside.
        regions.append({tail.capturedStart(), tail.capturedEnd()});
    }
    // Runs with or without release structure. These regions may overlap the ones above, which
    // changes nothing because inRegion only asks whether some region holds the position.
    auto brackets = bracketGroup.globalMatch(searched);
    while (brackets.hasNext()) {
        const QRegularExpressionMatch m = brackets.next();
        regions.append({m.capturedStart(), m.capturedEnd()});
    }
    auto inRegion = [&regions](qsizetype at) {
        for (const Range &r : regions)
            if (r.start <= at && at < r.end)
                return true;
        return false;
    };

    // The start is an offset into the searched text, the same text the regions were measured in,
    // so the two can be compared.
    struct Token {
        QString text;
        qsizetype start;
    };
    QList<Token> tokens;
    auto it = token.globalMatch(searched);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        tokens.append({m.captured(0), m.capturedStart()});
    }

    const Tables &t = tables();
    AudioTags tags;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &word = tokens[i].text;
        if (word == QLatin1String("dual")) {
            tags.dual = true;
        } else if (word == QLatin1String("multi")) {
            tags.multi = true;
        } else if (t.subtitleWords.contains(word)) {
            tags.subbed = true;
        } else if (t.dubWords.contains(word)) {
            tags.dubbed = true;
        } else if (t.languageWords.contains(word)) {
            if (!inRegion(tokens[i].start))
                continue;
            // A language directly before a subtitle word describes subtitles: the label "hindi eng
            // subs" gives only "hin" as audio, plus the subbed tag.
            if (i + 1 < tokens.size() && t.subtitleWords.contains(tokens[i + 1].text)) {
                tags.subbed = true;
                continue;
            }
            // Spellings of one language meet here: "hindi" and "hin" both give "hin", added once
            // at its first place.
            const std::optional<QString> code = canonicalLanguage(word);
            if (code && !tags.codes.contains(*code))
                tags.codes.append(*code);
        }
    }
    return tags;
}

// Known languages win over the tags: "eng" and "hin" with dual set give "English · Hindi". The
// tags are used only for an empty list, dual before multi.
std::optional<QString> audioSummary(const QStringList &languages, const AudioTags &tags)
{
    if (!languages.isEmpty()) {
        QStringList names;
        names.reserve(languages.size());
        for (const QString &code : languages)
            names.append(languageName(code).value_or(code.toUpper()));
        return names.join(QStringLiteral(" · "));
    }
    if (tags.dual)
        return QStringLiteral("Dual audio");
    if (tags.multi)
        return QStringLiteral("Multi audio");
    return std::nullopt;
}

} // namespace qv
