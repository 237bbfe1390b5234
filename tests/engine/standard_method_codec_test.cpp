/*
 * Checks StandardMethodCodec from both sides: values must survive encoding followed by decoding,
 * chosen values must give exact bytes, and damaged bytes must be refused. Tables of cases drive
 * many of these checks, with SCOPED_TRACE putting the current case into a failure message. Encoded
 * and decoded values arrive as optionals, with an error text on request. A decoded response
 * arrives directly instead, so damaged reply bytes have to show up as an error response.
 */
#include "standard_method_codec.h"

#include <QtCore/QPoint>
#include <gtest/gtest.h>

#include <limits>

using qv::MethodCall;
using qv::MethodResponse;
using qv::StandardMethodCodec;

namespace {

// Adjacent literals are joined before the call, so a split such as "0c0106" "0000000000" only
// groups the bytes for the reader.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// EXPECT_TRUE records a failure but lets the function go on, so the early return is what keeps an
// empty optional from being dereferenced. A failed decode yields a null QVariant, which would
// equal the "null" case, yet the test still fails through the recorded expectation.
QVariant roundTrip(const QVariant &value)
{
    QString error;
    const auto bytes = StandardMethodCodec::encodeValue(value, &error);
    EXPECT_TRUE(bytes) << error.toStdString();
    if (!bytes)
        return {};
    const auto decoded = StandardMethodCodec::decodeValue(*bytes, &error);
    EXPECT_TRUE(decoded) << error.toStdString();
    return decoded.value_or(QVariant());
}

} // namespace

TEST(StandardMethodCodec, RoundTripsEveryType)
{
    // The byte array starts with a zero byte, so its length of 4 is passed explicitly; otherwise
    // it would end at once. Texts of 300 and 70000 characters reach the 16-bit and 32-bit size
    // forms.
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"null", QVariant()},
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"int zero", QVariant(0)},
        {"int negative", QVariant(-1)},
        {"int max", QVariant(std::numeric_limits<int>::max())},
        {"int min", QVariant(std::numeric_limits<int>::min())},
        {"int64 small", QVariant(qlonglong(7))},
        {"int64 large", QVariant(qlonglong(1) << 40)},
        {"int64 max", QVariant(std::numeric_limits<qlonglong>::max())},
        {"int64 min", QVariant(std::numeric_limits<qlonglong>::min())},
        {"double", QVariant(3.25)},
        {"double negative tiny", QVariant(-1e-300)},
        {"double infinite", QVariant(std::numeric_limits<double>::infinity())},
        {"empty text", QVariant(QString(""))},
        {"unicode text", QVariant(QString::fromUtf8("h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x8e\xac"))},
        {"text with 16-bit size", QVariant(QString(300, QLatin1Char('x')))},
        {"text with 32-bit size", QVariant(QString(70000, QLatin1Char('y')))},
        {"bytes", QVariant(QByteArray("\x00\x01\xff\x7f", 4))},
        {"empty bytes", QVariant(QByteArray(""))},
        {"empty list", QVariant(QVariantList())},
        {"empty map", QVariant(QVariantMap())},
        {"mixed list", QVariant(QVariantList{1, QString("a"), 2.5, QVariant(), true, qlonglong(1) << 33})},
        {"map", QVariant(QVariantMap{{"playing", true}, {"title", QString("Quorvane")}, {"n", 3}})},
        {"nested", QVariant(QVariantMap{
                       {"list", QVariantList{QVariantMap{{"deep", QVariantList{1, 2, QVariantList{3.5}}}}}},
                       {"bytes", QByteArray("abc")},
                       {"none", QVariant()}})},
        {"long list", [] {
             // Every third element is a double and the others are ints. After one double ends on a
             // multiple of 8, two ints of 5 bytes and the next tag take 11 bytes, so 5 padding
             // bytes are due before the next double.
             QVariantList l;
             for (int i = 0; i < 1000; ++i)
                 l.append(i % 3 ? QVariant(i) : QVariant(double(i) / 3));
             return QVariant(l);
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = roundTrip(c.value);
        EXPECT_EQ(back, c.value);
        // QVariant compares numbers across types, so an int 7 equals a qlonglong 7. Only the type
        // check notices an int64 that came back as an int.
        EXPECT_EQ(back.typeId(), c.value.typeId());
    }
}

TEST(StandardMethodCodec, WritesTheDocumentedBytes)
{
    // A size below 254 takes one byte. 254 is written as fe and two bytes (fe00), and 65536 as ff
    // and four bytes (00000100), both low byte first. In the list, tag 0c, count 01 and tag 06
    // fill 3 bytes, so 5 zeros bring the double to offset 8. The map reads as tag 0d, one entry,
    // text "a", then int 1.
    const struct {
        const char *name;
        QVariant value;
        QByteArray bytes;
    } cases[] = {
        {"null", QVariant(), hex("00")},
        {"true", true, hex("01")},
        {"false", false, hex("02")},
        {"int32 little-endian", 0x01020304, hex("0304030201")},
        {"int64 little-endian", qlonglong(0x0102030405060708LL), hex("040807060504030201")},
        // The double is padded to the next multiple of 8 of the whole message.
        {"aligned double in a list", QVariantList{1.5}, hex("0c0106" "0000000000" "000000000000f83f")},
        {"text", QString("ab"), hex("07026162")},
        {"16-bit size", QByteArray(254, 'z'), hex("08fefe00") + QByteArray(254, 'z')},
        {"32-bit size", QByteArray(65536, 'w'), hex("08ff00000100") + QByteArray(65536, 'w')},
        {"map", QVariantMap{{"a", 1}}, hex("0d0107016103" "01000000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = StandardMethodCodec::encodeValue(c.value);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->toHex(), c.bytes.toHex());
    }
    // A call is two values back to back: the name as a text, then the arguments. Here 07 is the
    // text tag, 0c the length 12 of the name, and the closing 00 a null argument.
    const auto call = StandardMethodCodec::encodeMethodCall({QStringLiteral("isFullscreen"), {}});
    ASSERT_TRUE(call);
    EXPECT_EQ(*call, hex("070c") + QByteArray("isFullscreen") + hex("00"));
}

TEST(StandardMethodCodec, RejectsMalformedValuesWithoutOverReading)
{
    // Several cases promise more than they hold: 7fffffff list elements with one byte behind them,
    // or a map count of fe0010, which is 4096, with no entry at all. Cutting 0c020000 to 3 bytes
    // leaves a list of two with a single null. The last case is a complete null followed by a
    // second one, so leftover bytes count as an error too.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated int32", hex("030102")},
        {"truncated int64", hex("04010203040506")},
        {"truncated double padding", hex("0600")},
        {"unknown tag", hex("05")},
        {"unknown tag 255", hex("ff")},
        {"text length past the end", hex("070561")},
        {"32-bit length past the end", hex("07ffffffff7f61")},
        {"missing 16-bit size", hex("08fe01")},
        {"list count past the end", hex("0cffffffff7f00")},
        {"list element missing", hex("0c020000").left(3)},
        {"map count past the end", hex("0dfe0010")},
        {"map key not a text", hex("0d010301000000" "00")},
        {"map value missing", hex("0d01070161")},
        {"trailing bytes", hex("0000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a text left by an earlier case cannot satisfy the check for
        // this one.
        QString error;
        // A detached copy lets sanitizers catch any read past the end.
        const QByteArray exact(c.bytes.constData(), c.bytes.size());
        EXPECT_FALSE(StandardMethodCodec::decodeValue(exact, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(StandardMethodCodec, EveryTruncationOfAValidMessageIsAnError)
{
    const QVariant value = QVariantMap{
        {"list", QVariantList{1, qlonglong(1) << 40, 2.5, QString("text"), QByteArray("\x01\x02", 2)}},
        {"map", QVariantMap{{"x", QVariant()}, {"y", false}}},
        {"long", QString(300, QLatin1Char('q'))}};
    const auto bytes = StandardMethodCodec::encodeMethodCall({QStringLiteral("call"), value});
    ASSERT_TRUE(bytes);
    // The whole message has to decode first; otherwise the loop would pass for a message that was
    // never valid.
    ASSERT_TRUE(StandardMethodCodec::decodeMethodCall(*bytes));
    // Covers lengths from 0 to one byte short of the full size. Sizes and counts are written ahead
    // of their content, so no shorter prefix can pass for a complete call.
    for (qsizetype n = 0; n < bytes->size(); ++n) {
        const QByteArray prefix(bytes->constData(), n);
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(prefix)) << "prefix of " << n << " bytes";
    }
}

TEST(StandardMethodCodec, RefusesNestingBeyondTheLimit)
{
    // Each 0c01 opens a list with one element and the final 00 is the innermost null, so nested(2)
    // gives 0c010c0100.
    const auto nested = [](int depth) {
        QByteArray b;
        for (int i = 0; i < depth; ++i)
            b += hex("0c01");
        return b + hex("00");
    };
    EXPECT_TRUE(StandardMethodCodec::decodeValue(nested(StandardMethodCodec::kMaxDepth)));
    QString error;
    // These 200001 bytes are well formed, so only a depth check can refuse them. The text must
    // mention nesting to show that this was the reason.
    EXPECT_FALSE(StandardMethodCodec::decodeValue(nested(100000), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nesting"))) << error.toStdString();
}

TEST(StandardMethodCodec, MethodCallsAndTheirErrors)
{
    const MethodCall call{QStringLiteral("setPlaying"), QVariantMap{{"playing", true}}};
    const auto bytes = StandardMethodCodec::encodeMethodCall(call);
    ASSERT_TRUE(bytes);
    const auto back = StandardMethodCodec::decodeMethodCall(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, call.method);
    EXPECT_EQ(back->arguments, call.arguments);

    // The first case has the int 1 where the name belongs. The other two hold the name "ab"
    // followed by no argument, and by two nulls.
    const struct {
        const char *name;
        QByteArray bytes;
    } malformed[] = {
        {"name is not a text", hex("0301000000" "00")},
        {"argument missing", hex("07026162")},
        {"two arguments", hex("070261620000")},
    };
    for (const auto &c : malformed) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(c.bytes));
    }
}

TEST(StandardMethodCodec, UnsupportedTypesFailToEncode)
{
    // The point stands alone, in a list and in a map, so a failure deep inside a container must
    // reach the caller and still name the type.
    for (const QVariant &v : {QVariant(QPoint(1, 2)), QVariant(QVariantList{QPoint()}),
                              QVariant(QVariantMap{{"k", QPoint()}})}) {
        QString error;
        EXPECT_FALSE(StandardMethodCodec::encodeValue(v, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("QPoint"))) << error.toStdString();
    }
}

TEST(StandardMethodCodec, ReplyEnvelopes)
{
    const struct {
        const char *name;
        MethodResponse response;
    } cases[] = {
        {"success with value", MethodResponse::success(QVariantList{true, 2})},
        {"success without value", MethodResponse::success()},
        {"error with all fields", MethodResponse::error("already_active", "busy", QVariantMap{{"n", 1}})},
        {"error without message", MethodResponse::error("failed")},
        {"not implemented", MethodResponse::notImplemented()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MethodResponse back =
            StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeResponse(c.response));
        EXPECT_EQ(back.kind, c.response.kind);
        EXPECT_EQ(back.result, c.response.result);
        EXPECT_EQ(back.errorCode, c.response.errorCode);
        EXPECT_EQ(back.errorMessage, c.response.errorMessage);
        EXPECT_EQ(back.errorDetails, c.response.errorDetails);
    }
    // An empty reply is the encoding of "not implemented", so it is a valid answer and does not
    // appear among the malformed ones below.
    EXPECT_TRUE(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented()).isEmpty());

    // A result that cannot travel becomes an error answer instead of garbage.
    const MethodResponse unencodable =
        StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeSuccessEnvelope(QPoint()));
    EXPECT_TRUE(unencodable.isError());
    EXPECT_EQ(unencodable.errorCode, QStringLiteral("unencodable_result"));

    // In order: a success without its value, an unknown first byte, an error code cut short, an
    // error that ends after the code "a", a success with an extra byte, and an error whose message
    // is the int 1 instead of a text.
    for (const QByteArray &bad : {hex("00"), hex("02"), hex("0103"), hex("01070161"), hex("0000ff"),
                                  hex("01070161030100000000")}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        const MethodResponse r = StandardMethodCodec::decodeResponse(bad);
        EXPECT_TRUE(r.isError());
        EXPECT_EQ(r.errorCode, QStringLiteral("malformed_reply"));
    }
}
