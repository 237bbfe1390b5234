/*
 * Walks JSON text character by character to recover the written order of member names, which
 * decoding into QJsonObject loses. The scans track strings, brackets and commas without checking
 * the grammar, so they rely on text that already parses. JsonMemberOrders::scan files the names
 * under each object's JSON pointer, and orderedKeys later looks up a pointer and reconciles its
 * names with the decoded object. OrderedJson::keysAt first follows the pointer through the decoded
 * value to find that object. A pointer must be spelled alike when stored and when looked up, which
 * jsonPointerChild ensures.
 */
#include "json_member_order.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace qv {

QStringList jsonMemberOrder(const QString &text, int depth)
{
    QStringList names;
    // For each open container: whether it is an object and whether a key comes next.
    QList<std::pair<bool, bool>> stack;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            const qsizetype start = i++;
            while (i < text.size() && text[i] != QLatin1Char('"')) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string.
                if (text[i] == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            // Only a string at key position is a name; clearing the flag makes the string after
            // the colon count as a value.
            if (!stack.isEmpty() && stack.last().first && stack.last().second) {
                stack.last().second = false;
                // Open lists count as levels too: in [{"a":1}] the name a stands at depth 2. The
                // names of all objects at that depth go into one list.
                if (stack.size() == depth) {
                    const QJsonDocument doc =
                        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text.mid(start, i - start + 1)).toUtf8());
                    names.append(doc.array().at(0).toString());
                }
            }
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            stack.append({c == QLatin1Char('{'), c == QLatin1Char('{')});
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (!stack.isEmpty())
                stack.removeLast();
        } else if (c == QLatin1Char(',') && !stack.isEmpty() && stack.last().first) {
            stack.last().second = true;
        }
    }
    return names;
}

namespace {

QString pointerEscaped(QStringView name)
{
    QString out = name.toString();
    // "~" must be replaced first, or the "~" of a freshly written "~1" would be escaped again.
    // "a/b~c" becomes "a~1b~0c".
    if (out.contains(QLatin1Char('~')) || out.contains(QLatin1Char('/')))
        out.replace(QLatin1Char('~'), QLatin1String("~0")).replace(QLatin1Char('/'), QLatin1String("~1"));
    return out;
}

QString pointerUnescaped(QStringView token)
{
    QString out = token.toString();
    // The reverse order of the escaping: "~01" stands for "~1", but undoing "~0" first would make
    // it "~1" and then "/".
    if (out.contains(QLatin1Char('~')))
        out.replace(QLatin1String("~1"), QLatin1String("/")).replace(QLatin1String("~0"), QLatin1String("~"));
    return out;
}

// A quoted JSON string (quotes included) as text.
QString unquoted(const char *begin, qsizetype size)
{
    // Both quotes must be there, so size is at least 2; scan calls this only once it has found the
    // closing quote.
    const QByteArrayView inner(begin + 1, size - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    // Escapes are rare in member names: let the JSON reader undo them.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + QByteArray(begin, size) + "]");
    return doc.array().at(0).toString();
}

} // namespace

QByteArray compactJsonText(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size());
    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c != '"') {
            out.append(c);
            continue;
        }
        const qsizetype start = i++;
        while (i < size && data[i] != '"') {
            if (data[i] == '\\')
                ++i;
            ++i;
        }
        // Copies the string with its quotes in one piece, so spaces and escapes inside it stay as
        // written. When the text ends inside a string, i stands at or past the end, hence the
        // clamp.
        out.append(data + start, qMin(i + 1, size) - start);
    }
    return out;
}

// Keeps the open containers on a stack, each with its own pointer, and files an object's names
// when it closes, inner objects before outer ones. {"rows":[{"a":1},{"b":2}]} files a under
// "/rows/0", b under "/rows/1" and finally rows under "".
JsonMemberOrders JsonMemberOrders::scan(QByteArrayView utf8)
{
    struct Open {
        QString pointer;
        bool object = false;
        bool keyNext = false;
        QString key;          // the member being read (objects)
        qsizetype index = 0;  // the element being read (lists)
        QStringList names;
        // These views point into the caller's text, so they may not outlive the scan.
        QList<QByteArrayView> written; // the names as they stand in the text
    };
    JsonMemberOrders orders;
    std::vector<Open> stack;
    // The last object closed: the rows of a list mostly repeat its names,
    // which then share their text instead of decoding it again.
    QStringList lastNames;
    QList<QByteArrayView> lastWritten;
    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        switch (c) {
        case '"': {
            const qsizetype start = i++;
            while (i < size && data[i] != '"') {
                if (data[i] == '\\')
                    ++i;
                ++i;
            }
            if (i >= size)
                return orders; // cut short: keep what was read
            if (!stack.empty() && stack.back().keyNext) {
                Open &top = stack.back();
                top.keyNext = false;
                const QByteArrayView written(data + start, i - start + 1);
                // Compares with the name at the same position in the object closed last. Equal raw
                // bytes decode to equal names, so reuse is right whichever object that was. Both
                // lists grow together, so an index valid in lastWritten is valid in lastNames.
                const qsizetype at = top.names.size();
                if (at < lastWritten.size() && lastWritten[at] == written)
                    top.key = lastNames[at];
                else
                    top.key = unquoted(data + start, i - start + 1);
                top.names.append(top.key);
                top.written.append(written);
            }
            break;
        }
        case '{':
        case '[': {
            Open open;
            if (!stack.empty()) {
                // The parent's key or index still belongs to the value opening here, since it
                // moves on only after the next comma. The reference must not be used after the
                // push_back below, which may move the stack's elements.
                const Open &parent = stack.back();
                open.pointer = parent.object ? jsonPointerChild(parent.pointer, parent.key)
                                             : jsonPointerChild(parent.pointer, parent.index);
            }
            open.object = c == '{';
            open.keyNext = open.object;
            stack.push_back(std::move(open));
            break;
        }
        case '}':
        case ']':
            if (!stack.empty()) {
                Open &top = stack.back();
                if (top.object) {
                    // The names are copied here because the next insert moves them away; Qt's
                    // implicit sharing keeps the copy cheap. The insert replaces an entry already
                    // filed under the same pointer, so the later of two objects stands.
                    lastNames = top.names;
                    lastWritten = std::move(top.written);
                    orders.m_names.insert(std::move(top.pointer), std::move(top.names));
                }
                stack.pop_back();
            }
            break;
        case ',':
            if (!stack.empty()) {
                Open &top = stack.back();
                if (top.object)
                    top.keyNext = true;
                else
                    ++top.index;
            }
            break;
        default:
            break;
        }
    }
    return orders;
}

// The result points into the hash, so it is valid only while this object lives unchanged.
const QStringList *JsonMemberOrders::namesAt(const QString &pointer) const
{
    const auto it = m_names.constFind(pointer);
    return it == m_names.cend() ? nullptr : &*it;
}

QString jsonPointerChild(const QString &pointer, QStringView name)
{
    return pointer + QLatin1Char('/') + pointerEscaped(name);
}

QString jsonPointerChild(const QString &pointer, qsizetype index)
{
    return pointer + QLatin1Char('/') + QString::number(index);
}

QStringList orderedKeys(const QJsonObject &object, const JsonMemberOrders *orders, const QString &pointer)
{
    const QStringList *names = orders ? orders->namesAt(pointer) : nullptr;
    if (!names)
        return object.keys();
    // A name repeated in the text fails the size test: {"a":1,"b":2,"a":3} has three names but two
    // decoded members. The loop below then keeps first positions and gives a, b.
    if (names->size() == object.size()
        && std::all_of(names->cbegin(), names->cend(), [&](const QString &n) { return object.contains(n); }))
        return *names; // the usual case: the text's names are exactly the members
    QStringList out;
    out.reserve(object.size());
    QSet<QString> listed;
    for (const QString &name : *names) {
        if (object.contains(name) && !listed.contains(name)) {
            listed.insert(name);
            out.append(name);
        }
    }
    for (const QString &name : object.keys())
        if (!listed.contains(name))
            out.append(name);
    return out;
}

QStringList OrderedJson::keysAt(const QString &pointer) const
{
    QJsonValue at = value;
    if (!pointer.isEmpty()) {
        if (!pointer.startsWith(QLatin1Char('/')))
            return {};
        // Dropping the leading slash avoids an empty first token: "/rows/3" gives "rows" and "3".
        // Tokens are unescaped only after the split, or a "/" inside a name would divide it.
        const auto tokens = QStringView(pointer).mid(1).split(QLatin1Char('/'));
        for (const QStringView token : tokens) {
            if (at.isObject()) {
                // A missing member gives an undefined value, which ends in an empty answer at the
                // next token or at the final object test.
                at = at.toObject().value(pointerUnescaped(token));
            } else if (at.isArray()) {
                bool ok = false;
                const qsizetype index = token.toLongLong(&ok);
                const QJsonArray list = at.toArray();
                if (!ok || index < 0 || index >= list.size())
                    return {};
                at = list.at(index);
            } else {
                return {};
            }
        }
    }
    if (!at.isObject())
        return {};
    return keysOf(at.toObject(), pointer);
}

} // namespace qv
