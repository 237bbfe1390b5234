#pragma once
// The binary encoding of values, method calls and replies spoken on every
// channel between the host and App.
//
// A value is a type byte followed by its payload (little-endian):
//   0 null, 1 true, 2 false, 3 int32, 4 int64,
//   6 double (padded with zero bytes to a multiple of 8 from the start of the
//     message, then 8 bytes),
//   7 UTF-8 text (size, bytes), 8 bytes (size, bytes),
//   12 list (size, values), 13 map (size, then key value pairs; keys are texts).
// A size is one byte below 254; 254 is followed by a 16-bit size, 255 by a
// 32-bit size.
// A method call is the method name (a text value) followed by its argument.
// A reply is either 0 and the result, or 1 and the error code (text), the
// message (text or null) and the details; an empty reply means the other end
// does not implement the call.
//
// In C++ the values are QVariant: invalid = null, bool, int, qlonglong, double,
// QString, QByteArray, QVariantList, QVariantMap (QStringList, QVariantHash,
// uint, float and the like are accepted when encoding).
#include "engine_export.h"
#include "method_types.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

namespace qv {

class QV_ENGINE_EXPORT StandardMethodCodec {
public:
    // Deepest nesting of lists and maps that decoding accepts.
    static constexpr int kMaxDepth = 256;

    // Values. Encoding fails (nullopt, *error set) for a type that has no
    // encoding; decoding fails for malformed or trailing bytes.
    static std::optional<QByteArray> encodeValue(const QVariant &value, QString *error = nullptr);
    static std::optional<QVariant> decodeValue(QByteArrayView bytes, QString *error = nullptr);

    // Method calls.
    static std::optional<QByteArray> encodeMethodCall(const MethodCall &call, QString *error = nullptr);
    static std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes, QString *error = nullptr);

    // Replies. encodeResponse gives an empty array for NotImplemented. A
    // result that cannot be encoded turns into an error reply.
    static QByteArray encodeResponse(const MethodResponse &response);
    static QByteArray encodeSuccessEnvelope(const QVariant &result);
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message = {},
                                          const QVariant &details = {});
    // Empty bytes give NotImplemented; malformed bytes give an Error whose
    // code is "malformed_reply".
    static MethodResponse decodeResponse(QByteArrayView bytes);
};

} // namespace qv
