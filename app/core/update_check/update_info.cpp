/*
 * Turns the JSON text of an update feed into an UpdateInfo and answers whether that build is newer
 * than the running one. parse() wraps parseBlock(), which picks one named block, insists on a
 * build number and an acceptable address, and fills in the rest only where it is usable. The build
 * number is checked twice, once as decoded and once as written, through a small scanner over the
 * raw bytes. Release notes come either as a ready list or as free text that is split when
 * bullets() is called; both pass through stripBullet().
 */
#include "update_info.h"

#include "site.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace qv {

namespace {

const QRegularExpression &updateInfoBulletMark()
{
    static const QRegularExpression re(QStringLiteral("^\\s*[•‣\\-*–—]\\s*"));
    return re;
}

// Accepts lower-case hex only, so the caller has to lower the text first.
bool updateInfoIsHexDigest(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// The text of the number written for member `key` of the object `block` of a
// valid JSON document (the last one when a name repeats), or "" when there
// is none. Decoding turns 2556.0 into 2556; the text still tells them apart.
QByteArray updateInfoRawNumber(const QByteArray &json, const QByteArray &block, const QByteArray &key)
{
    // One open object or array; `member` is the raw name last read in it, so the stack spells the
    // path to the current value.
    struct Frame {
        bool object;
        QByteArray member;
    };
    QList<Frame> stack;
    QByteArray found;
    // Tells a member name from a string value: set after `{` and after a comma inside an object,
    // cleared once the name is read.
    bool expectKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype j = i + 1;
            // An escape takes two bytes, so an escaped quote does not end the string.
            while (j < json.size() && json[j] != '"')
                j += json[j] == '\\' ? 2 : 1;
            if (!stack.isEmpty() && stack.last().object && expectKey) {
                stack.last().member = json.mid(i + 1, j - i - 1);
                expectKey = false;
            }
            // Resumes after the closing quote, which keeps braces, commas and digits inside
            // strings out of the scan.
            i = j;
        } else if (c == '{' || c == '[') {
            stack.append(Frame{c == '{', {}});
            expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (c == ',') {
            expectKey = !stack.isEmpty() && stack.last().object;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype j = i;
            while (j < json.size() && QByteArrayView("+-.eE0123456789").contains(json[j]))
                ++j;
            // Depth two means a direct member of the block; the same name nested deeper or inside
            // an array does not count.
            if (stack.size() == 2 && stack[0].object && stack[0].member == block && stack[1].object
                && stack[1].member == key)
                found = json.mid(i, j - i);
            i = j - 1;
        }
    }
    return found;
}

bool updateInfoIsWholeNumberText(const QByteArray &text)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+$"));
    return re.match(QString::fromLatin1(text)).hasMatch();
}

QString updateInfoTextOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

// Takes off a single leading mark: "- Faster start" gives "Faster start", while "- - x" keeps its
// second dash.
QString UpdateInfo::stripBullet(const QString &line)
{
    QString out = line;
    const auto match = updateInfoBulletMark().match(out);
    if (match.hasMatch())
        out.remove(0, match.capturedLength());
    return out.trimmed();
}

QStringList UpdateInfo::bullets() const
{
    return notesList.isEmpty() ? splitNotes(notes) : notesList;
}

// Strictly greater, so an offer of the running build itself is not an update.
bool UpdateInfo::isNewer() const
{
    return latestVersionCode > runningBuild();
}

QString UpdateInfo::urlFor(const QString &architecture) const
{
    Q_UNUSED(architecture);
    return url;
}

// An exception ends up as the same empty result as a rejected document, so callers have one
// failure case to handle.
std::optional<UpdateInfo> UpdateInfo::parse(const QString &documentText, const QString &blockName,
                                            const QString &plainHttpOrigin)
{
    try {
        return parseBlock(documentText, blockName, plainHttpOrigin);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<UpdateInfo> UpdateInfo::parseBlock(const QString &documentText, const QString &blockName,
                                                 const QString &plainHttpOrigin)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(documentText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue blockValue = document.object().value(blockName);
    if (!blockValue.isObject())
        return std::nullopt;
    const QJsonObject block = blockValue.toObject();

    // The build number must be a whole number as written: 2556.0 or "2556" are not.
    const QJsonValue code = block.value(u"latestVersionCode");
    if (!code.isDouble())
        return std::nullopt;
    const double number = code.toDouble();
    // Drops fractions such as 2556.5; 2556.0 and 2.556e3 pass here and are caught by the check on
    // the written text.
    if (number != double(qint64(number)))
        return std::nullopt;
    const QByteArray written = updateInfoRawNumber(documentText.toUtf8(), blockName.toUtf8(), "latestVersionCode");
    if (!written.isEmpty() && !updateInfoIsWholeNumberText(written))
        return std::nullopt;
    const QJsonValue url = block.value(u"url");
    if (!url.isString())
        return std::nullopt;
    const bool ownPlainHttp = plainHttpOrigin.startsWith(u"http://")
                           && url.toString().startsWith(plainHttpOrigin + u'/');
    if (!url.toString().startsWith(u"https://") && !ownPlainHttp)
        return std::nullopt;

    UpdateInfo info;
    info.latestVersionCode = qint64(number);
    info.url = url.toString();
    const QJsonValue digest = block.value(u"sha256");
    if (digest.isString()) {
        const QString cleaned = digest.toString().toLower().trimmed();
        // A malformed digest does not reject the offer; the field just stays unset.
        if (updateInfoIsHexDigest(cleaned))
            info.sha256 = cleaned;
    }
    info.latestVersionName = updateInfoTextOf(block.value(u"latestVersionName"));
    info.notes = updateInfoTextOf(block.value(u"notes"));
    const QJsonValue list = block.value(u"notesList");
    if (list.isArray()) {
        for (const QJsonValue &entry : list.toArray()) {
            if (!entry.isString())
                continue;
            const QString line = stripBullet(entry.toString());
            if (!line.isEmpty())
                info.notesList << line;
        }
    }
    return info;
}

QStringList UpdateInfo::splitNotes(const QString &text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    for (const QString &raw : text.split(lineBreaks)) {
        const QString line = stripBullet(raw);
        if (!line.isEmpty())
            lines << line;
    }
    // Several lines are taken as the bullets, and none gives an empty list; only a lone line goes
    // on to be split into sentences.
    if (lines.size() != 1)
        return lines;
    // Needs whitespace after the stop and then a capital, digit, quote or bracket: "Fixed a crash.
    // Faster start." gives two, "Version 2.5 is out" stays whole.
    static const QRegularExpression sentenceBreak(QStringLiteral("(?<=[.!?])\\s+(?=[A-Z0-9\"“(])"));
    QStringList sentences;
    for (const QString &piece : lines.first().split(sentenceBreak)) {
        const QString sentence = piece.trimmed();
        if (!sentence.isEmpty())
            sentences << sentence;
    }
    return sentences;
}

// "1.4.0+2556" gives 2556. Without a plus, or with something other than a number after the last
// one, the result is 0, and isNewer() then holds for any positive build.
qint64 UpdateInfo::buildNumberOf(const QString &versionText)
{
    const qsizetype plus = versionText.lastIndexOf(u'+');
    if (plus < 0)
        return 0;
    bool ok = false;
    const qint64 n = versionText.mid(plus + 1).toLongLong(&ok);
    return ok ? n : 0;
}

qint64 UpdateInfo::runningBuild()
{
    return buildNumberOf(runningVersion());
}

QString UpdateInfo::runningVersion()
{
    return QString::fromLatin1(site::kAppVersion);
}

} // namespace qv
