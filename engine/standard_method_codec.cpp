/*
 * Turns QVariant values, method calls and replies into bytes and back. Writer appends to a growing
 * buffer and Reader moves a position through a view of the message; both recurse through value()
 * for lists and maps, return false at the first failure and keep the reason in error. The codec
 * functions use a fresh Writer or Reader for each message, because padding is counted from the
 * message's first byte. A failure becomes nullopt with an error text or, for replies, an error
 * reply. Decoding ends with finish(), so leftover bytes are refused.
 */
#include "standard_method_codec.h"

#include <QtCore/QStringList>
#include <QtCore/QtEndian>

#include <cstring>
#include <limits>

namespace qv {

namespace {

// The type byte in front of each payload. Both ends must agree on these numbers, so changing one
// makes existing peers misread the message.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// The contents of out count only when the call returned true: a failure halfway leaves the bytes
// already appended in place.
class Writer {
public:
    QByteArray out;
    QString error;

    void byte(quint8 b) { out.append(char(b)); }

    // Appends v low byte first whatever the machine's own byte order: the quint16 300 (0x012C)
    // goes out as 2C 01.
    template<typename T>
    void little(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        out.append(buf, sizeof(T));
    }

    // The first bytes 254 and 255 are markers, so 254 itself already needs the longer form: 253 is
    // written as FD, 254 as FE FE 00, and 65536 as FF 00 00 01 00. Callers must keep n within 32
    // bits, since the last cast drops anything higher.
    void size(qsizetype n)
    {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            little<quint16>(quint16(n));
        } else {
            byte(255);
            little<quint32>(quint32(n));
        }
    }

    // Pads with zeros to the next multiple of `to`, counted from the start of out: at 9 bytes,
    // align(8) adds 7. An aligned buffer is left as it is.
    void align(int to)
    {
        const qsizetype rem = out.size() % to;
        if (rem)
            out.append(QByteArray(to - rem, '\0'));
    }

    // The limit is 4294967295, the largest number the 32-bit size form can carry. It is tested
    // before the tag is written.
    bool sizeFits(qsizetype n)
    {
        if (quint64(n) <= std::numeric_limits<quint32>::max())
            return true;
        error = QStringLiteral("value too large to encode");
        return false;
    }

    // The size counts UTF-8 bytes, not QString's UTF-16 units, so a single accented letter such as
    // é has size 2. A null string is written as an empty text, not as null; a caller that needs
    // the difference must test for it first.
    bool text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        if (!sizeFits(utf8.size()))
            return false;
        byte(TagString);
        size(utf8.size());
        out.append(utf8);
        return true;
    }

    // Appends the tag and then the payload, calling itself for list items and map values. The
    // first item without an encoding ends the whole walk with false.
    bool value(const QVariant &v)
    {
        if (!v.isValid()) {
            byte(TagNull);
            return true;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            byte(v.toBool() ? TagTrue : TagFalse);
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            byte(TagInt32);
            little<qint32>(qint32(v.toInt()));
            return true;
        // Takes the narrower form when the value fits: 2147483647 goes as int32, while 2147483648
        // would turn negative there and goes as int64.
        case QMetaType::UInt: {
            const quint32 u = v.toUInt();
            if (u <= quint32(std::numeric_limits<qint32>::max())) {
                byte(TagInt32);
                little<qint32>(qint32(u));
            } else {
                byte(TagInt64);
                little<qint64>(qint64(u));
            }
            return true;
        }
        // long is 32 or 64 bits wide depending on the platform, and int64 holds both. The tag
        // follows the type, not the value, so a qlonglong 5 still takes eight payload bytes.
        case QMetaType::Long:
        case QMetaType::LongLong:
            byte(TagInt64);
            little<qint64>(v.toLongLong());
            return true;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            // The encoding has only signed integers; a larger value would arrive as a negative
            // number, so it is refused.
            if (u > qulonglong(std::numeric_limits<qint64>::max())) {
                error = QStringLiteral("unsigned integer too large to encode");
                return false;
            }
            byte(TagInt64);
            little<qint64>(qint64(u));
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            byte(TagDouble);
            // The padding comes after the tag. A double alone in a message is the tag, seven zeros
            // and eight payload bytes, 16 in all.
            align(8);
            const double d = v.toDouble();
            quint64 raw = 0;
            // Copies the bit pattern into an integer so that little() can order its bytes without
            // changing the number.
            std::memcpy(&raw, &d, sizeof raw);
            little<quint64>(raw);
            return true;
        }
        case QMetaType::QString:
            return text(v.toString());
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            if (!sizeFits(b.size()))
                return false;
            byte(TagBytes);
            size(b.size());
            out.append(b);
            return true;
        }
        // Written as a list of text values, so it decodes as a QVariantList and not as a
        // QStringList.
        case QMetaType::QStringList: {
            const QStringList list = v.toStringList();
            byte(TagList);
            size(list.size());
            for (const QString &s : list) {
                if (!text(s))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            if (!sizeFits(list.size()))
                return false;
            byte(TagList);
            size(list.size());
            for (const QVariant &item : list) {
                if (!value(item))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // QVariantHash is written in key order too, so equal maps give equal bytes.
            const QVariantMap map = v.typeId() == QMetaType::QVariantMap
                ? v.toMap()
                : [&] {
                      QVariantMap m;
                      const QVariantHash h = v.toHash();
                      for (auto it = h.begin(); it != h.end(); ++it)
                          m.insert(it.key(), it.value());
                      return m;
                  }();
            if (!sizeFits(map.size()))
                return false;
            byte(TagMap);
            size(map.size());
            for (auto it = map.begin(); it != map.end(); ++it) {
                // Keys go through text() and so carry their own tag, which Reader::text() expects.
                if (!text(it.key()) || !value(it.value()))
                    return false;
            }
            return true;
        }
        // A QVariant holding nullptr is valid, so the isValid() test above does not catch it.
        case QMetaType::Nullptr:
            byte(TagNull);
            return true;
        default:
            error = QStringLiteral("no encoding for values of type %1")
                        .arg(QString::fromLatin1(v.typeName() ? v.typeName() : "unknown"));
            return false;
        }
    }
};

// Reads from a view without copying, so the message bytes must outlive the Reader. Output
// parameters count only when the call returned true.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_data(bytes) {}

    QString error;

    bool atEnd() const { return m_pos == m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    // Keeps only the first error, so the innermost cause survives while the callers unwind. It
    // returns false so that a caller can report and leave in one statement.
    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("%1 at byte %2").arg(what).arg(m_pos);
        return false;
    }

    bool byte(quint8 &b)
    {
        if (remaining() < 1)
            return fail(QStringLiteral("unexpected end of message"));
        b = quint8(m_data[m_pos++]);
        return true;
    }

    // The bytes at m_pos need no particular alignment, because qFromLittleEndian reads from a
    // plain address.
    template<typename T>
    bool little(T &v)
    {
        if (remaining() < qsizetype(sizeof(T)))
            return fail(QStringLiteral("unexpected end of message"));
        v = qFromLittleEndian<T>(m_data.data() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    // Longer forms are accepted for small numbers too: FE 05 00 reads as 5, just like the single
    // byte 05.
    bool size(qsizetype &n)
    {
        quint8 b = 0;
        if (!byte(b))
            return false;
        if (b < 254) {
            n = b;
        } else if (b == 254) {
            quint16 s = 0;
            if (!little(s))
                return false;
            n = s;
        } else {
            quint32 s = 0;
            if (!little(s))
                return false;
            n = qsizetype(s);
        }
        return true;
    }

    // Gives a view into the message, not a copy. Comparing n with remaining() avoids adding an
    // unchecked length to m_pos.
    bool raw(qsizetype n, QByteArrayView &out)
    {
        if (n > remaining())
            return fail(QStringLiteral("length %1 runs past the end of the message").arg(n));
        out = m_data.sliced(m_pos, n);
        m_pos += n;
        return true;
    }

    // Mirrors Writer::align(): at position 1, align(8) skips 7 bytes, whatever they contain. Both
    // sides count from the message's first byte, so a Reader must start there.
    bool align(int to)
    {
        const qsizetype rem = m_pos % to;
        if (rem) {
            QByteArrayView pad;
            if (!raw(to - rem, pad))
                return false;
        }
        return true;
    }

    // For places where only a text may stand, such as method names, error codes and map keys; null
    // is refused there as well.
    bool text(QString &out)
    {
        quint8 tag = 0;
        if (!byte(tag))
            return false;
        if (tag != TagString)
            return fail(QStringLiteral("expected a text"));
        return textBody(out);
    }

    // Expects the tag to be consumed already. Invalid UTF-8 does not fail: fromUtf8() puts
    // replacement characters in its place.
    bool textBody(QString &out)
    {
        qsizetype n;
        QByteArrayView body;
        if (!size(n) || !raw(n, body))
            return false;
        out = QString::fromUtf8(body);
        return true;
    }

    bool value(QVariant &out, int depth = 0)
    {
        // The outermost value has depth 0 and each list or map adds 1, so a value inside 256
        // containers is read and one inside 257 is refused. This bounds the recursion.
        if (depth > StandardMethodCodec::kMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(StandardMethodCodec::kMaxDepth));
        quint8 tag = 0;
        if (!byte(tag))
            return false;
        switch (tag) {
        case TagNull:
            out = QVariant();
            return true;
        case TagTrue:
            out = QVariant(true);
            return true;
        case TagFalse:
            out = QVariant(false);
            return true;
        case TagInt32: {
            qint32 v = 0;
            if (!little(v))
                return false;
            out = QVariant(int(v));
            return true;
        }
        case TagInt64: {
            qint64 v = 0;
            if (!little(v))
                return false;
            out = QVariant(qlonglong(v));
            return true;
        }
        case TagDouble: {
            quint64 raw = 0;
            if (!align(8) || !little(raw))
                return false;
            double d;
            std::memcpy(&d, &raw, sizeof d);
            out = QVariant(d);
            return true;
        }
        case TagString: {
            QString s;
            if (!textBody(s))
                return false;
            out = QVariant(s);
            return true;
        }
        case TagBytes: {
            qsizetype n;
            QByteArrayView body;
            if (!size(n) || !raw(n, body))
                return false;
            // Copies the bytes, so the result does not depend on the message buffer.
            out = QVariant(body.toByteArray());
            return true;
        }
        case TagList: {
            qsizetype n;
            if (!size(n))
                return false;
            // Every element takes at least one byte: refuse counts that cannot fit.
            if (n > remaining())
                return fail(QStringLiteral("list of %1 runs past the end of the message").arg(n));
            QVariantList list;
            // Must stay after the count check: a huge count in a short message then fails before
            // memory is set aside for it.
            list.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                QVariant item;
                if (!value(item, depth + 1))
                    return false;
                list.append(item);
            }
            out = QVariant(list);
            return true;
        }
        case TagMap: {
            qsizetype n;
            if (!size(n))
                return false;
            // A pair takes at least three bytes (key tag, key size, value tag), so a count above
            // half the rest cannot fit: with 7 bytes left, 4 pairs are refused.
            if (n > remaining() / 2)
                return fail(QStringLiteral("map of %1 runs past the end of the message").arg(n));
            QVariantMap map;
            for (qsizetype i = 0; i < n; ++i) {
                QString key;
                QVariant item;
                if (!text(key) || !value(item, depth + 1))
                    return false;
                // A repeated key replaces the earlier entry, and the map sorts by key, so the
                // message's order is not kept.
                map.insert(key, item);
            }
            out = QVariant(map);
            return true;
        }
        default:
            // Steps back so that the reported position is that of the type byte itself, not the
            // one after it.
            --m_pos;
            return fail(QStringLiteral("unknown value type %1").arg(tag));
        }
    }

    bool finish()
    {
        if (!atEnd())
            return fail(QStringLiteral("%1 trailing bytes").arg(remaining()));
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

void setError(QString *target, const QString &text)
{
    if (target)
        *target = text;
}

} // namespace

std::optional<QByteArray> StandardMethodCodec::encodeValue(const QVariant &value, QString *error)
{
    Writer w;
    if (!w.value(value)) {
        setError(error, w.error);
        return std::nullopt;
    }
    return w.out;
}

std::optional<QVariant> StandardMethodCodec::decodeValue(QByteArrayView bytes, QString *error)
{
    Reader r(bytes);
    QVariant v;
    if (!r.value(v) || !r.finish()) {
        setError(error, r.error);
        return std::nullopt;
    }
    return v;
}

std::optional<QByteArray> StandardMethodCodec::encodeMethodCall(const MethodCall &call, QString *error)
{
    Writer w;
    // The name and the argument share one buffer, so the name shifts a double's padding: "ping"
    // takes 6 bytes and the double's tag 1, leaving one zero before the payload at byte 8.
    if (!w.text(call.method) || !w.value(call.arguments)) {
        setError(error, w.error);
        return std::nullopt;
    }
    return w.out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(QByteArrayView bytes, QString *error)
{
    Reader r(bytes);
    MethodCall call;
    if (!r.text(call.method) || !r.value(call.arguments) || !r.finish()) {
        setError(error, r.error);
        return std::nullopt;
    }
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant &result)
{
    Writer w;
    w.byte(0);
    // The bytes written so far are abandoned and a new envelope is built. An empty reply would
    // tell the caller that the method is not implemented.
    if (!w.value(result))
        return encodeErrorEnvelope(QStringLiteral("unencodable_result"), w.error);
    return w.out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const QVariant &details)
{
    Writer w;
    w.byte(1);
    w.text(code);
    // Null and empty differ here: a null message, the default, travels as null, an empty one as a
    // text of size 0.
    if (message.isNull())
        w.byte(TagNull);
    else
        w.text(message);
    // The failure may come after part of the details was written, such as a list whose second item
    // has no encoding, so the envelope is rebuilt from its first byte.
    if (!w.value(details)) {
        // Details that cannot travel are dropped; the code and message still do.
        w.out.truncate(0);
        w.byte(1);
        w.text(code);
        if (message.isNull())
            w.byte(TagNull);
        else
            w.text(message);
        w.byte(TagNull);
    }
    return w.out;
}

QByteArray StandardMethodCodec::encodeResponse(const MethodResponse &response)
{
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        return encodeSuccessEnvelope(response.result);
    case MethodResponse::Kind::Error:
        return encodeErrorEnvelope(response.errorCode, response.errorMessage, response.errorDetails);
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    return {};
}

MethodResponse StandardMethodCodec::decodeResponse(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return MethodResponse::notImplemented();
    Reader r(bytes);
    quint8 kind = 0;
    r.byte(kind);
    if (kind == 0) {
        QVariant result;
        if (r.value(result) && r.finish())
            return MethodResponse::success(result);
    } else if (kind == 1) {
        QString code;
        QVariant message;
        QVariant details;
        if (r.text(code) && r.value(message) && r.value(details) && r.finish()) {
            // The message was read with value() because null is allowed, so its type is checked
            // here. Null turns into a null QString.
            if (!message.isValid() || message.typeId() == QMetaType::QString)
                return MethodResponse::error(code, message.toString(), details);
            r.fail(QStringLiteral("error message is not a text"));
        }
    } else {
        r.fail(QStringLiteral("unknown reply kind %1").arg(kind));
    }
    // Reached only after a failed read or an explicit fail() above, so r.error holds the reason.
    return MethodResponse::error(QStringLiteral("malformed_reply"), r.error);
}

} // namespace qv
