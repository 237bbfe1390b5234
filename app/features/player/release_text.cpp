/*
 * Scans release file names for the conventions in them: year and height markers, codecs, sources,
 * editions and release groups. LoweredText prepares the text, since the literals here are
 * lower-case; fixedGroupRank and trailingGroupWord instead take the name as written. For a release
 * body, withoutExtensionAndGroup trims the end, findReleaseMarker gives the place to cut, and
 * readBody collects the facts of the rest as bits, which sourceRankOf turns into a rank. readName
 * walks the whole name for heights, codecs and groups. Returned views point into the caller's text
 * and must not outlive it.
 */
#include "release_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qv::release_text {

namespace {

// The end of `lit` when it starts at `at`, else -1.
inline qsizetype literalEnd(QStringView text, qsizetype at, QLatin1StringView lit)
{
    // The bounds are checked once here, so callers may pass any position, including one at the
    // very end that skipping an optional character produced.
    if (at < 0 || at + lit.size() > text.size())
        return -1;
    for (qsizetype i = 0; i < lit.size(); ++i)
        if (text[at + i].unicode() != char16_t(uchar(lit.data()[i])))
            return -1;
    return at + lit.size();
}

inline bool literalAt(QStringView text, qsizetype at, QLatin1StringView lit)
{
    return literalEnd(text, at, lit) >= 0;
}

// Skips one optional character of `set` at `at`.
qsizetype skipOneOf(QStringView text, qsizetype at, QLatin1StringView set)
{
    // At the end of the text the position comes back unchanged, so skips can be chained without a
    // check between them.
    if (at >= text.size())
        return at;
    const char16_t c = text[at].unicode();
    for (char s : set)
        if (c == char16_t(uchar(s)))
            return at + 1;
    return at;
}

qsizetype skipBlank(QStringView text, qsizetype at)
{
    return at < text.size() && isBlank(text[at].unicode()) ? at + 1 : at;
}

// "<first>-?<second>": the two parts with an optional hyphen between them.
bool hyphenOptional(QStringView text, qsizetype at, QLatin1StringView first, QLatin1StringView second)
{
    // "bdrip" and "bd-rip" match, while "bd.rip" and "bd rip" do not.
    const qsizetype mid = literalEnd(text, at, first);
    return mid >= 0 && literalAt(text, skipOneOf(text, mid, QLatin1StringView("-")), second);
}

// "<first>-?<blank>?<second>", as in "blu-ray", "web dl" or "webrip".
bool hyphenBlankOptional(QStringView text, qsizetype at, QLatin1StringView first,
                         QLatin1StringView second)
{
    const qsizetype mid = literalEnd(text, at, first);
    // The hyphen is tried before the blank, so "web-dl", "web dl" and even "web- dl" match, but
    // "web -dl" does not.
    return mid >= 0 && literalAt(text, skipBlank(text, skipOneOf(text, mid, QLatin1StringView("-"))), second);
}

// "<first><one of set>?<second>", as in "final.cut" or "dolby vision".
bool separatorOptional(QStringView text, qsizetype at, QLatin1StringView first,
                       QLatin1StringView second, bool underscoreAndHyphen)
{
    // At most one separator is skipped: "final.cut" and "finalcut" match, "final..cut" does not.
    // Underscore and hyphen count only when the caller asks for them.
    qsizetype mid = literalEnd(text, at, first);
    if (mid < 0)
        return false;
    if (mid < text.size() && (text[mid] == u'.' || isBlank(text[mid].unicode()) ||
                              (underscoreAndHyphen && (text[mid] == u'_' || text[mid] == u'-'))))
        ++mid;
    return literalAt(text, mid, second);
}

// Letters compared without regard to case, as the group rules do: besides
// ASCII, the long s and the Kelvin sign are an s and a k.
bool caselessIs(char16_t c, char lower)
{
    if (c >= u'A' && c <= u'Z')
        c = char16_t(c + 32);
    // `lower` must be a lower-case ASCII letter, because only `c` is folded.
    return c == char16_t(uchar(lower)) || (lower == 's' && c == 0x017f) || (lower == 'k' && c == 0x212a);
}

bool caselessAlnum(char16_t c)
{
    // The two special letters count as letters at a boundary too, so a group name followed by a
    // Kelvin sign does not stand alone.
    return isAsciiAlnum(c) || c == 0x017f || c == 0x212a;
}

// A fixed group name, in any case, standing between characters that are not
// letters or digits ("pahe" in "x265-Pahe.in", not in "Paheko").
bool standsAlone(QStringView text, qsizetype at, QLatin1StringView word)
{
    if (at + word.size() > text.size() || (at > 0 && caselessAlnum(text[at - 1].unicode())))
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!caselessIs(text[at + i].unicode(), word.data()[i]))
            return false;
    const qsizetype end = at + word.size();
    return end == text.size() || !caselessAlnum(text[end].unicode());
}

constexpr QLatin1StringView kReleaseMarkerHeights[] = {
    QLatin1StringView("360"), QLatin1StringView("480"), QLatin1StringView("540"),
    QLatin1StringView("576"), QLatin1StringView("720"), QLatin1StringView("1080"),
    QLatin1StringView("1440"), QLatin1StringView("2160")};

// At a digit that starts a word: the end of a marker height with an optional
// "p" that ends the word ("1080", "1080p"), else -1. `withP` tells whether
// the "p" is there.
qsizetype heightWordEnd(QStringView text, qsizetype at, bool *withP = nullptr)
{
    // A height inside a longer word or number is refused, such as the 1080 in "x1080" or "21080".
    if (at > 0 && isWordChar(text[at - 1].unicode()))
        return -1;
    for (QLatin1StringView h : kReleaseMarkerHeights) {
        const qsizetype end = literalEnd(text, at, h);
        if (end < 0)
            continue;
        // Only a lower-case "p" is recognised, so the text must have been lowered.
        const bool p = end < text.size() && text[end] == u'p';
        const qsizetype wordEnd = p ? end + 1 : end;
        // No height in the table is the start of another, so once one has matched and the word
        // runs on, as in "10800", the remaining entries cannot match either.
        if (wordEnd < text.size() && isWordChar(text[wordEnd].unicode()))
            return -1;
        if (withP)
            *withP = p;
        return wordEnd;
    }
    return -1;
}

// The first explicit "<height>p" word, 0 when there is none.
int firstExplicitHeight(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i].unicode()))
            continue;
        bool withP = false;
        if (heightWordEnd(text, i, &withP) >= 0 && withP) {
            // This loop needs no bounds check: withP means a "p" follows the digits, and it stops
            // there.
            qsizetype end = i;
            while (isAsciiDigit(text[end].unicode()))
                ++end;
            return text.mid(i, end - i).toInt();
        }
    }
    return 0;
}

// Where a text ends for a rule anchored at its end: before one final line
// break, when there is one.
qsizetype anchoredEnd(QStringView text)
{
    // trailingGroupWord and withoutExtensionAndGroup both measure the group from here, so a final
    // line break does not hide it.
    return !text.isEmpty() && text.back() == u'\n' ? text.size() - 1 : text.size();
}

bool isLowerAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || isAsciiDigit(c);
}

bool equalsCaseless(QStringView text, QLatin1StringView lower)
{
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!caselessIs(text[i].unicode(), lower.data()[i]))
            return false;
    return true;
}

// Which ASCII character may follow which, as bit masks: every term the walks
// look for is two characters or longer, so a pair that starts none lets a
// walk move on without looking further.
struct AsciiPairs {
    // One row for each first character, with 128 bits for the second. For "av", row 97 is used and
    // "v" is 118, so the bit is number 54 of the second word (118 / 64 = 1, 118 % 64 = 54).
    std::uint64_t next[128][2] = {};
};

// `pairs`: two-character starts separated by blanks ("av hd ...").
constexpr AsciiPairs asciiPairs(const char *pairs)
{
    AsciiPairs p;
    while (pairs[0] && pairs[1]) {
        const uchar first = uchar(pairs[0]), second = uchar(pairs[1]);
        p.next[first][second / 64] |= std::uint64_t(1) << (second % 64);
        // A blank after the pair is stepped over; after the last pair the step is 2, which lands
        // on the terminator and ends the loop instead of passing it.
        pairs += pairs[2] ? 3 : 2;
    }
    return p;
}

// Whether a term of `pairs` may start at `at`. A character outside ASCII
// after an ASCII one answers `otherNext`.
inline bool mayStartTerm(const AsciiPairs &pairs, QStringView text, qsizetype at, bool otherNext)
{
    // No term starts outside ASCII and none is a single character, so such positions are turned
    // down at once. A true answer is only a hint: the caller still compares the full term.
    const char16_t c = text[at].unicode();
    if (c >= 128 || at + 1 >= text.size())
        return false;
    const char16_t next = text[at + 1].unicode();
    if (next >= 128)
        return otherNext;
    return (pairs.next[c][next / 64] >> (next % 64)) & 1;
}

// The starts of readName's terms: heights, "10bit", codecs, "4k", "uhd",
// "main10" and the fixed groups.
constexpr AsciiPairs kNameTermPairs = asciiPairs(
    "10 14 21 36 48 4k 54 57 72 x2 h2 h. he hi av ma uh pa ps ga yt yi");

// The starts of readBody's terms: sources, codecs, HDR and longer cuts.
constexpr AsciiPairs kBodyTermPairs = asciiPairs(
    "av bl bd br ca dv di do ex fi hd hl pd re sc sa ts tc te ul un we xv");

} // namespace

// Expects an already lowered word and matches it whole. Besides full terms the table holds second
// halves such as "ray", "rip" and "dl", so the end of "blu-ray" or "web-dl" is not mistaken for a
// group.
bool isReleaseWordView(QStringView lowerWord)
{
    // Sorted, for a binary search.
    static constexpr QLatin1StringView words[] = {
        QLatin1StringView("aac"), QLatin1StringView("ac3"), QLatin1StringView("amh"),
        QLatin1StringView("ara"), QLatin1StringView("atmos"), QLatin1StringView("av1"),
        QLatin1StringView("avc"), QLatin1StringView("bdrip"), QLatin1StringView("ben"),
        QLatin1StringView("bluray"), QLatin1StringView("brrip"), QLatin1StringView("camrip"),
        QLatin1StringView("ddp"), QLatin1StringView("divx"), QLatin1StringView("dl"),
        QLatin1StringView("dts"), QLatin1StringView("dual"), QLatin1StringView("dub"),
        QLatin1StringView("dubbed"), QLatin1StringView("dvdrip"), QLatin1StringView("eac3"),
        QLatin1StringView("eng"), QLatin1StringView("english"), QLatin1StringView("esub"),
        QLatin1StringView("esubs"), QLatin1StringView("extended"), QLatin1StringView("h264"),
        QLatin1StringView("h265"), QLatin1StringView("hdcam"), QLatin1StringView("hdr"),
        QLatin1StringView("hdr10"), QLatin1StringView("hdrip"), QLatin1StringView("hdts"),
        QLatin1StringView("hdtv"), QLatin1StringView("hevc"), QLatin1StringView("hin"),
        QLatin1StringView("hindi"), QLatin1StringView("imax"), QLatin1StringView("jap"),
        QLatin1StringView("japanese"), QLatin1StringView("jpn"), QLatin1StringView("kan"),
        QLatin1StringView("kor"), QLatin1StringView("korean"), QLatin1StringView("line"),
        QLatin1StringView("mal"), QLatin1StringView("mar"), QLatin1StringView("msubs"),
        QLatin1StringView("multi"), QLatin1StringView("org"), QLatin1StringView("proper"),
        QLatin1StringView("ray"), QLatin1StringView("remux"), QLatin1StringView("repack"),
        QLatin1StringView("rip"), QLatin1StringView("sdr"), QLatin1StringView("sub"),
        QLatin1StringView("subs"), QLatin1StringView("tam"), QLatin1StringView("tamil"),
        QLatin1StringView("tel"), QLatin1StringView("telugu"), QLatin1StringView("uhd"),
        QLatin1StringView("uncut"), QLatin1StringView("unrated"), QLatin1StringView("urd"),
        QLatin1StringView("web"), QLatin1StringView("webdl"), QLatin1StringView("webrip"),
        QLatin1StringView("x264"), QLatin1StringView("x265"), QLatin1StringView("xvid")};
    // Catches a word added or dropped by accident. A new word must also go in its sorted place, or
    // the binary search can miss it and its neighbours.
    static_assert(std::size(words) == 72);
    const auto *end = std::end(words);
    // Plain code-unit order, which is the order of the table.
    const auto compare = [](QLatin1StringView w, QStringView key) {
        const qsizetype common = qMin(w.size(), key.size());
        for (qsizetype i = 0; i < common; ++i) {
            const char16_t a = char16_t(uchar(w.data()[i])), b = key[i].unicode();
            if (a != b)
                return a < b ? -1 : 1;
        }
        // When one word begins the other, the shorter sorts first, as "hdr" before "hdr10" in the
        // table.
        return w.size() == key.size() ? 0 : (w.size() < key.size() ? -1 : 1);
    };
    const auto *found = std::lower_bound(std::begin(words), end, lowerWord,
                                         [&](QLatin1StringView w, QStringView key) { return compare(w, key) < 0; });
    // lower_bound gives the first word not less than the key, which may be a different word or the
    // end, so equality is still tested.
    return found != end && compare(*found, lowerWord) == 0;
}

LoweredText::LoweredText(QStringView text)
{
    // ASCII letters are lowered on the way; any other character sends the
    // whole text through Qt's full lower-casing instead.
    m_text.resize(text.size());
    char16_t *out = m_text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            m_ascii = false;
            const QString lower = text.toString().toLower();
            // Full lower-casing can change the number of code units, so the buffer takes the size
            // of the result. Positions in the lowered text therefore need not match those in the
            // original when ascii() is false.
            m_text.resize(lower.size());
            std::memcpy(m_text.data(), lower.utf16(), size_t(lower.size()) * sizeof(char16_t));
            return;
        }
        out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
}

bool wordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    // Both neighbours are tested, so "ts" is found in "1080p.ts.x264" but not in "dts".
    const qsizetype end = literalEnd(text, at, word);
    if (end < 0 || (at > 0 && isWordChar(text[at - 1].unicode())))
        return false;
    return end == text.size() || !isWordChar(text[end].unicode());
}

bool hasWord(QStringView text, QLatin1StringView word)
{
    // The search goes on after a hit inside a longer word: in "uhdx.uhd" the first "uhd" fails the
    // boundary test and the second one counts.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        if (wordAt(text, at, word))
            return true;
    return false;
}

// Makes one pass over a lowered name, noting what is present, and decides between competing terms
// only after the loop. The result thus depends on fixed priorities, not on which term comes first
// in the name.
NameFacts readName(QStringView t)
{
    // Heights seen anywhere: 360 480 540 576 720 1080 1440 2160.
    enum : unsigned { H360 = 1, H480 = 2, H540 = 4, H576 = 8, H720 = 16, H1080 = 32, H1440 = 64, H2160 = 128 };
    // Kept as a set because several heights can occur together. They match inside longer words as
    // well, so "1920x1080" gives 1080.
    unsigned heights = 0;
    // Together these decide what a 4K word is worth: "4k.remaster.1080p" has an explicit height
    // and reads as 1080, while "4k.remaster.1080" has none and reads as 2160.
    bool ultraWord = false, explicitHeight = false;
    bool avc = false, hevc = false, av1 = false;
    bool pahe = false, galaxy = false, yts = false, psa = false;
    NameFacts facts;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t[i].unicode();
        // An explicit "<height>p" word starts at a digit after a non-word character.
        if (!explicitHeight && isAsciiDigit(c) && (i == 0 || !isWordChar(t[i - 1].unicode()))) {
            bool withP = false;
            explicitHeight = heightWordEnd(t, i, &withP) >= 0 && withP;
        }
        // Most pairs of characters start nothing this walk looks for; a
        // letter outside ASCII after one may start a fixed group ("pſa").
        if (!mayStartTerm(kNameTermPairs, t, i, true))
            continue;
        // A term added to this switch also needs its first two characters in kNameTermPairs, or
        // the filter above skips it before it gets here.
        switch (c) {
        case u'1':
            if (literalAt(t, i, QLatin1StringView("1080")))
                heights |= H1080;
            else if (literalAt(t, i, QLatin1StringView("1440")))
                heights |= H1440;
            else if (i + 1 < n && t[i + 1] == u'0' &&
                     literalAt(t, skipOneOf(t, i + 2, QLatin1StringView("-_. ")), QLatin1StringView("bit")))
                facts.tenBit = true;
            break;
        case u'2':
            if (literalAt(t, i, QLatin1StringView("2160")))
                heights |= H2160;
            break;
        case u'3':
            if (literalAt(t, i, QLatin1StringView("360")))
                heights |= H360;
            break;
        case u'4':
            if (literalAt(t, i, QLatin1StringView("480")))
                heights |= H480;
            else if (wordAt(t, i, QLatin1StringView("4k")))
                ultraWord = true;
            break;
        case u'5':
            if (literalAt(t, i, QLatin1StringView("540")))
                heights |= H540;
            else if (literalAt(t, i, QLatin1StringView("576")))
                heights |= H576;
            break;
        case u'7':
            if (literalAt(t, i, QLatin1StringView("720")))
                heights |= H720;
            break;
        case u'x':
        case u'h':
            if (i + 1 >= n)
                break;
            // The comparisons below start one character on, so "x264" and "h264" share one test,
            // as do "x265" and "h265". The forms that exist only with an "h" check `c` as well.
            switch (t[i + 1].unicode()) {
            case u'2':
                avc = avc || literalAt(t, i + 1, QLatin1StringView("264"));
                hevc = hevc || literalAt(t, i + 1, QLatin1StringView("265"));
                break;
            case u'.':
                avc = avc || (c == u'h' && literalAt(t, i + 1, QLatin1StringView(".264")));
                break;
            case u'e':
                hevc = hevc || (c == u'h' && literalAt(t, i + 1, QLatin1StringView("evc")));
                break;
            case u'i':
                facts.tenBit = facts.tenBit || (c == u'h' && literalAt(t, i + 1, QLatin1StringView("i10")));
                break;
            default:
                break;
            }
            break;
        case u'a':
            avc = avc || literalAt(t, i, QLatin1StringView("avc"));
            av1 = av1 || literalAt(t, i, QLatin1StringView("av1"));
            break;
        case u'm':
            facts.tenBit = facts.tenBit || literalAt(t, i, QLatin1StringView("main10"));
            break;
        case u'u':
            ultraWord = ultraWord || wordAt(t, i, QLatin1StringView("uhd"));
            break;
        case u'p':
            pahe = pahe || standsAlone(t, i, QLatin1StringView("pahe"));
            psa = psa || standsAlone(t, i, QLatin1StringView("psa"));
            break;
        case u'g':
            // Unlike the shorter group names, this one matches inside a longer word.
            // fixedGroupRank does the same.
            galaxy = galaxy || literalAt(t, i, QLatin1StringView("galaxyrg"));
            break;
        case u'y':
            yts = yts || standsAlone(t, i, QLatin1StringView("yts")) || standsAlone(t, i, QLatin1StringView("yify"));
            break;
        default:
            break;
        }
    }

    // Any "720" wins; then "2160", or a 4K word no explicit height contradicts;
    // then the other heights in a fixed order.
    if (heights & H720)
        facts.resolutionHeight = 720;
    else if ((heights & H2160) || (ultraWord && !explicitHeight))
        facts.resolutionHeight = 2160;
    else if (heights & H1440)
        facts.resolutionHeight = 1440;
    else if (heights & H1080)
        facts.resolutionHeight = 1080;
    else if (heights & H576)
        facts.resolutionHeight = 576;
    else if (heights & H540)
        facts.resolutionHeight = 540;
    else if (heights & H480)
        facts.resolutionHeight = 480;
    else if (heights & H360)
        facts.resolutionHeight = 360;
    // H.264 wins over HEVC and HEVC over AV1 when a name mentions several; 2 means none was found.
    facts.codecRank = avc ? 0 : hevc ? 1 : av1 ? 3 : 2;
    // The order of the tests is not the order of the ranks: a name with both YTS and PSA gets 3,
    // though PSA's own rank is 2. fixedGroupRank must use the same order, since either function
    // may supply the encoder term.
    facts.encoderRank = pahe ? 0 : galaxy ? 1 : yts ? 3 : psa ? 2 : 4;
    return facts;
}

// The counterpart of readName's group tests for text that was not lowered. It visits every
// position and compares without regard to case, which is why parseEncoder can pass the name as
// written.
int fixedGroupRank(QStringView t)
{
    bool pahe = false, galaxy = false, yts = false, psa = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (caselessIs(c, 'p')) {
            pahe = pahe || standsAlone(t, i, QLatin1StringView("pahe"));
            psa = psa || standsAlone(t, i, QLatin1StringView("psa"));
        } else if (caselessIs(c, 'g')) {
            // The length check keeps the eight comparisons inside the text. The flag is set first
            // and cleared by the first mismatch, and after a full match later positions are not
            // tried.
            if (!galaxy && i + 8 <= t.size()) {
                galaxy = true;
                for (qsizetype k = 0; k < 8 && galaxy; ++k)
                    galaxy = caselessIs(t[i + k].unicode(), "galaxyrg"[k]);
            }
        } else if (caselessIs(c, 'y')) {
            yts = yts || standsAlone(t, i, QLatin1StringView("yts")) || standsAlone(t, i, QLatin1StringView("yify"));
        }
    }
    return pahe ? 0 : galaxy ? 1 : yts ? 3 : psa ? 2 : 4;
}

// Reads a height from a lowered text, where a 4K word takes priority over plain numbers.
std::optional<int> heightOfLowered(QStringView t)
{
    if (hasWord(t, QLatin1StringView("4k")) || hasWord(t, QLatin1StringView("uhd"))) {
        // Only heights from the marker table with a "p" override the 4K word: "4k 1080p" gives
        // 1080, while "4k 900p" gives 2160.
        const int explicitHeight = firstExplicitHeight(t);
        return explicitHeight ? explicitHeight : 2160;
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        qsizetype end = i;
        while (end < t.size() && isAsciiDigit(t[end].unicode()))
            ++end;
        // Runs of one or two digits are passed over, so "10bit 1080p" gives 1080. At most five
        // digits are converted, which always fits an int.
        if (end - i >= 3)
            return t.mid(i, qMin<qsizetype>(end - i, 5)).toInt();
        // `end` is not a digit, so the loop's own increment can step over it without missing the
        // start of a run.
        i = end;
    }
    return std::nullopt;
}

// Returns the leftmost year, height word or 4K word at or after `from`, as start and end
// positions. Passing the end of one span as `from` looks for the next.
MarkerSpan findReleaseMarker(QStringView t, qsizetype from)
{
    const qsizetype n = t.size();
    // A negative `from` is treated as the start of the text.
    for (qsizetype i = qMax<qsizetype>(from, 0); i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (isAsciiDigit(c)) {
            // A year first, with no word boundary: "(19|20)" and two digits.
            if (i + 3 < n && ((c == u'1' && t[i + 1] == u'9') || (c == u'2' && t[i + 1] == u'0')) &&
                isAsciiDigit(t[i + 2].unicode()) && isAsciiDigit(t[i + 3].unicode()))
                return {i, i + 4};
            // The year test above needs 19 or 20 at the front, so "1080", "1440" and "2160" get
            // past it and are recognised here as heights.
            if (const qsizetype end = heightWordEnd(t, i); end >= 0)
                return {i, end};
            if (c == u'4' && wordAt(t, i, QLatin1StringView("4k")))
                return {i, i + 2};
        } else if (c == u'u' && wordAt(t, i, QLatin1StringView("uhd"))) {
            return {i, i + 3};
        }
    }
    // bodyOfLowered tests `end` for a value of 0 or more to tell a found marker from none.
    return {};
}

// Expects lowered text, since capitals do not count as letters here. It only shortens the view, so
// a name with neither part comes back whole.
QStringView withoutExtensionAndGroup(QStringView t)
{
    // The extension: a dot and two to four letters or digits at the end.
    qsizetype run = 0;
    // Counting goes up to five so that a run of exactly four can be told from a longer one: ".mkv"
    // and ".webm" are removed, ".torrent" is not.
    while (run < 5 && run < t.size() && isLowerAsciiAlnum(t[t.size() - 1 - run].unicode()))
        ++run;
    if (run >= 2 && run <= 4 && t.size() > run && t[t.size() - 1 - run] == u'.')
        t.chop(run + 1);

    // The group: "-word" at the end, a letter then 1 to 19 letters or digits.
    const qsizetype end = anchoredEnd(t);
    qsizetype start = end;
    // Likewise the walk can reach 21 characters, one more than allowed, and the length test below
    // then refuses the word.
    while (start > 0 && end - start <= 20 && isLowerAsciiAlnum(t[start - 1].unicode()))
        --start;
    const qsizetype length = end - start;
    if (length < 2 || length > 20 || start < 1 || t[start - 1] != u'-' ||
        !(t[start].unicode() >= u'a' && t[start].unicode() <= u'z'))
        return t;
    const QStringView word = t.mid(start, length);
    // A known word after the last hyphen belongs to the body: cutting "dvd-rip" or "web-dl" here
    // would lose the source that readBody looks for.
    if (isReleaseWordView(word))
        return t;
    // A hyphenated source at the end ("hd-ts", "web-dl") is no group.
    static constexpr QLatin1StringView seconds[] = {
        QLatin1StringView("ray"), QLatin1StringView("rip"), QLatin1StringView("mux"),
        QLatin1StringView("remux"), QLatin1StringView("dl"), QLatin1StringView("tv"),
        QLatin1StringView("cam"), QLatin1StringView("ts"), QLatin1StringView("tc"),
        QLatin1StringView("scr"), QLatin1StringView("screener")};
    static constexpr QLatin1StringView firsts[] = {
        QLatin1StringView("blu"), QLatin1StringView("blue"), QLatin1StringView("bd"),
        QLatin1StringView("br"), QLatin1StringView("hd"), QLatin1StringView("uhd"),
        QLatin1StringView("web"), QLatin1StringView("dvd"), QLatin1StringView("sat"),
        QLatin1StringView("pd")};
    // Some of these second halves, such as "ts", "cam" and "tv", are not in the release word
    // table, because after another word they may well be a group. What stands before the hyphen
    // decides.
    bool sourceSecond = false;
    for (QLatin1StringView s : seconds)
        sourceSecond = sourceSecond || word == s;
    if (sourceSecond) {
        const qsizetype hyphen = start - 1;
        for (QLatin1StringView f : firsts) {
            const qsizetype at = hyphen - f.size();
            // The first half must itself begin a word. "movie.hd-ts" is kept whole, while
            // "x264-ts" has no source before the hyphen and loses "-ts" as a group.
            if (at >= 0 && literalAt(t, at, f) && (at == 0 || !isWordChar(t[at - 1].unicode())))
                return t;
        }
    }
    // Drops the hyphen with the word, and also the final line break that anchoredEnd left out.
    return t.left(start - 1);
}

// Collects what a lowered release body says as independent bits. A position is not skipped after a
// match, so overlapping terms are all seen: "bdremux" sets BodyBluRay at the "b" and BodyRemux two
// characters later. Choosing between conflicting bits is left to sourceRankOf and readRelease.
unsigned readBody(QStringView t)
{
    using L = QLatin1StringView;
    unsigned facts = 0;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Most pairs of characters start nothing this walk looks for.
        if (!mayStartTerm(kBodyTermPairs, t, i, false))
            continue;
        // Each term tested below needs its first two characters in kBodyTermPairs, or it is never
        // reached.
        switch (t[i].unicode()) {
        case u'a':
            if (wordAt(t, i, L("av1")))
                facts |= BodyAv1;
            break;
        case u'b':
            if (hyphenBlankOptional(t, i, L("blu"), L("ray")) || literalAt(t, i, L("blueray")) ||
                hyphenOptional(t, i, L("bd"), L("rip")) || hyphenOptional(t, i, L("br"), L("rip")) ||
                hyphenOptional(t, i, L("bd"), L("mux")) || hyphenOptional(t, i, L("bd"), L("remux")))
                facts |= BodyBluRay;
            break;
        case u'c':
            if (wordAt(t, i, L("cam")) || hyphenOptional(t, i, L("cam"), L("rip")))
                facts |= BodyPoor;
            break;
        case u'd':
            // A DVD screener sets both bits: it is poor for the grade and still a known source for
            // the source rank.
            if (hyphenOptional(t, i, L("dvd"), L("scr")))
                facts |= BodyPoor | BodyOtherSource;
            if (hyphenOptional(t, i, L("dvd"), L("rip")))
                facts |= BodyOtherSource;
            if (literalAt(t, i, L("divx")))
                facts |= BodyPoor;
            if (separatorOptional(t, i, L("dolby"), L("vision"), false) || wordAt(t, i, L("dv")))
                facts |= BodyHdr;
            if (qsizetype at = literalEnd(t, i, L("director")); at >= 0) {
                // The apostrophe and the "s" are skipped separately, so "director's", "directors"
                // and "director" each leave `at` just where the rest of the phrase is looked for.
                at = skipOneOf(t, skipOneOf(t, at, QLatin1StringView("'")), QLatin1StringView("s"));
                if (separatorOptional(t, at, L(""), L("cut"), true))
                    facts |= BodyLongerCut;
            }
            break;
        case u'e':
            if (wordAt(t, i, L("extended")))
                facts |= BodyLongerCut;
            break;
        case u'f':
            if (separatorOptional(t, i, L("final"), L("cut"), true))
                facts |= BodyLongerCut;
            break;
        case u'h':
            // These need their own tests because in "hdcam" and "hdts" the second half does not
            // start a word, so the whole-word tests for "cam" and "ts" fail.
            if (hyphenOptional(t, i, L("hd"), L("cam")) || hyphenOptional(t, i, L("hd"), L("ts")) ||
                hyphenOptional(t, i, L("hd"), L("tc")))
                facts |= BodyPoor;
            if (hyphenOptional(t, i, L("hd"), L("tv")) || hyphenOptional(t, i, L("hd"), L("rip")))
                facts |= BodyOtherSource;
            // "hdr" must be a whole word, since "hdrip" begins with the same letters and names a
            // source. "hdr10" may run on, so "hdr10plus" still counts.
            if (wordAt(t, i, L("hdr")) || literalAt(t, i, L("hdr10")) || wordAt(t, i, L("hlg")))
                facts |= BodyHdr;
            break;
        case u'p':
            if (hyphenOptional(t, i, L("pd"), L("tv")))
                facts |= BodyOtherSource;
            break;
        case u'r':
            if (literalAt(t, i, L("remux")))
                facts |= BodyRemux;
            if (wordAt(t, i, L("redux")))
                facts |= BodyLongerCut;
            break;
        case u's':
            if (literalAt(t, i, L("screener")) || wordAt(t, i, L("scr")))
                facts |= BodyPoor;
            if (hyphenOptional(t, i, L("sat"), L("rip")))
                facts |= BodyOtherSource;
            break;
        case u't':
            // The two-letter terms must be whole words, or the "ts" in "dts" would mark good audio
            // as a poor copy.
            if (wordAt(t, i, L("ts")) || wordAt(t, i, L("tc")) || literalAt(t, i, L("telesync")) ||
                literalAt(t, i, L("telecine")))
                facts |= BodyPoor;
            break;
        case u'u':
            if (separatorOptional(t, i, L("ultimate"), L("edition"), true) || wordAt(t, i, L("uncut")) ||
                wordAt(t, i, L("unrated")))
                facts |= BodyLongerCut;
            break;
        case u'w':
            if (hyphenBlankOptional(t, i, L("web"), L("rip")))
                facts |= BodyWebRip;
            // "web" alone counts as a web download. In "web rip" it is a whole word too, so that
            // text sets both web bits.
            if (hyphenBlankOptional(t, i, L("web"), L("dl")) || wordAt(t, i, L("web")))
                facts |= BodyWebDl;
            break;
        case u'x':
            if (literalAt(t, i, L("xvid")))
                facts |= BodyPoor;
            break;
        default:
            break;
        }
    }
    return facts;
}

// Reduces the source bits to one rank by taking the first that applies. Bits that name no source,
// such as BodyHdr or BodyRemux, do not matter, and without a source bit the answer is 4.
int sourceRankOf(unsigned facts)
{
    if (facts & BodyBluRay)
        return 0;
    // Must be tested before BodyWebDl, because "web rip" sets both bits and would otherwise rank
    // as a download.
    if (facts & BodyWebRip)
        return 2;
    if (facts & BodyWebDl)
        return 1;
    if (facts & BodyOtherSource)
        return 3;
    return 4;
}

// Finds the group word at the end of a name as written and keeps its case. "Film.2019-Group
// [tag].mkv" loses the extension, then " [tag]", and gives "Group". Whether the word is really a
// group is for the caller to decide; parseEncoder refuses release words.
QStringView trailingGroupWord(QStringView t)
{
    // A video extension, in any case.
    if (const qsizetype dot = t.lastIndexOf(u'.'); dot >= 0) {
        // Only the listed extensions are removed, so another ending such as ".x264" stays in
        // place.
        const QStringView ext = t.mid(dot + 1);
        for (const char *e : {"mkv", "mp4", "m4v", "avi", "webm", "mov", "ts", "wmv", "flv"})
            if (equalsCaseless(ext, QLatin1StringView(e))) {
                t.truncate(dot);
                break;
            }
    }

    // Bracket groups at the end, with the blanks around them: " [YTS.MX] [eztv]".
    qsizetype end = t.size();
    while (end > 0 && isBlank(t[end - 1].unicode()))
        --end;
    // Stays -1 until a bracket group is removed. Blanks at the end are therefore cut only along
    // with brackets; on their own they stay and no word is found.
    qsizetype cut = -1;
    while (end > 0 && t[end - 1] == u']') {
        qsizetype open = -1;
        // Searches left as far as the previous "]" and keeps the leftmost "[" it meets, so "[[a]"
        // goes as one group and "[a][b]" takes two rounds. A "]" with no "[" ends the stripping.
        for (qsizetype k = end - 2; k >= 0 && t[k] != u']'; --k)
            if (t[k] == u'[')
                open = k;
        if (open < 0)
            break;
        while (open > 0 && isBlank(t[open - 1].unicode()))
            --open;
        // Both values move to the left of the removed group and its blanks, so the loop can test
        // whether another "]" comes next.
        cut = end = open;
    }
    if (cut >= 0)
        t.truncate(cut);

    // "-Word" at the end: a letter then 1 to 19 letters or digits.
    const qsizetype wordEnd = anchoredEnd(t);
    qsizetype start = wordEnd;
    // Stops after 21 characters at most, which is enough to know that the word is too long.
    while (start > 0 && wordEnd - start <= 20 && isAsciiAlnum(t[start - 1].unicode()))
        --start;
    const qsizetype length = wordEnd - start;
    if (length < 2 || length > 20 || start < 1 || t[start - 1] != u'-')
        return {};
    // A number after the hyphen, as in "Film-2019", is not a group. The empty view returned here
    // is what parseEncoder tests for.
    const char16_t first = t[start].unicode();
    if (!((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')))
        return {};
    // Still a view into the caller's text, so it must be copied if it is to be kept, as
    // parseEncoder does.
    return t.mid(start, length);
}

} // namespace qv::release_text
