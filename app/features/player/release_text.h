#pragma once
// Reading release names in one pass. A name is lower-cased once and walked
// once; each reader takes what it needs from that walk instead of matching
// its own patterns. Word boundaries, digits and blanks are ASCII only: a
// letter outside ASCII separates words, as in the readers' written rules.
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <optional>

namespace qv::release_text {

inline bool isWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
inline bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isAsciiAlnum(char16_t c) { return isWordChar(c) && c != u'_'; }
inline bool isBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0d); }

// A name without the blanks around it, as QStringView::trimmed(); most names
// have none, which a look at both ends tells without a call.
inline QStringView trimmedName(QStringView text)
{
    const auto inner = [](char16_t c) { return c > u' ' && c < 0x80; };
    if (!text.isEmpty() && inner(text.front().unicode()) && inner(text.back().unicode()))
        return text;
    return text.trimmed();
}

// Whether a lower-cased word is a source, codec, audio, edition or language
// word, never taken for a release group.
bool isReleaseWordView(QStringView lowerWord);

// A lower-cased copy of a text, on the stack when it is short.
class LoweredText {
public:
    explicit LoweredText(QStringView text);
    QStringView view() const { return QStringView(m_text.constData(), m_text.size()); }
    // Whether the text was plain ASCII (then it maps one to one on the original).
    bool ascii() const { return m_ascii; }

private:
    QVarLengthArray<char16_t, 160> m_text;
    bool m_ascii = true;
};

// Whether `word` starts at `at` and stands alone (no word character touches
// either end). `word` is lower-case ASCII that starts and ends with a word
// character.
bool wordAt(QStringView text, qsizetype at, QLatin1StringView word);
// Whether `text` holds `word` anywhere as a word of its own.
bool hasWord(QStringView text, QLatin1StringView word);

// What the whole lower-cased name says, gathered in one walk.
struct NameFacts {
    // The resolution rule's result: 720, 2160, 1440, 1080, 576, 540, 480, 360,
    // or 0 when the name gives none.
    int resolutionHeight = 0;
    // 0 h264, 1 hevc, 3 av1, 2 none (the order of the codec term).
    int codecRank = 2;
    bool tenBit = false;
    // The encoder term of the fixed groups: Pahe 0, GalaxyRG 1, PSA 2, YTS 3,
    // none 4. Read on lower-cased text, it holds for a plain ASCII name only.
    int encoderRank = 4;
};
NameFacts readName(QStringView lowered);

// The encoder term of the fixed group a trimmed name names as written, any
// case (Pahe 0, GalaxyRG 1, PSA 2, YTS 3, none 4); tested in the order Pahe,
// GalaxyRG, YTS, PSA.
int fixedGroupRank(QStringView trimmed);

// The height of a lower-cased label or name: 2160 for a "4k" or "uhd" word
// unless an explicit "<height>p" word says otherwise, else the first run of
// three to five digits; none when there is none.
std::optional<int> heightOfLowered(QStringView lowered);

// The first year or resolution marker at or after `from`: its start and end,
// or -1 for both.
struct MarkerSpan {
    qsizetype start = -1;
    qsizetype end = -1;
};
MarkerSpan findReleaseMarker(QStringView lowered, qsizetype from = 0);

// Lower-cased, trimmed name without its extension and trailing release group.
QStringView withoutExtensionAndGroup(QStringView lowered);

// What the release body says, gathered in one walk.
enum BodyFact : unsigned {
    BodyPoor = 1u << 0,      // camera copy, telesync, screener or old codec
    BodyRemux = 1u << 1,
    BodyAv1 = 1u << 2,
    BodyBluRay = 1u << 3,
    BodyWebRip = 1u << 4,
    BodyWebDl = 1u << 5,
    BodyOtherSource = 1u << 6, // TV, DVD, satellite and other rips
    BodyHdr = 1u << 7,
    BodyLongerCut = 1u << 8,
};
unsigned readBody(QStringView body);
// The source rank of body facts: 0 Blu-ray, 2 web rip, 1 web, 3 other, 4 none.
int sourceRankOf(unsigned facts);

// The release group after the last hyphen, as written, of a trimmed name
// (the fixed groups aside); empty when there is none.
QStringView trailingGroupWord(QStringView trimmed);

} // namespace qv::release_text
