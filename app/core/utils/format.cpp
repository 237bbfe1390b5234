/*
 * Turns numbers into short display texts and checks link schemes, with no state shared between
 * calls. The vote and compact formatters pick a suffix by magnitude, get their decimals from
 * fixedDecimals, then drop zeros that carry no information. The byte formatter scales by 1024 and
 * leaves the rounding to Qt.
 */
#include "format.h"

#include <QtCore/QUrl>

#include <algorithm>

#include <charconv>

namespace qv {

namespace {

// The value of a double written with exactly `decimals` decimals. Rounding is
// judged on the exact binary value the double holds, and an exact tie rounds
// away from zero (1.25 -> "1.3"), which printf's round-half-even would not do.
QString fixedDecimals(double value, int decimals)
{
    // Every double of the magnitudes used here has at most 52 fractional
    // binary digits, so 60 decimals write it exactly.
    char buf[400];
    // The buffer holds even the largest double: a sign, 309 integer digits, the point and 60
    // decimals make 371 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 60);
    std::string exact(buf, res.ptr);
    bool negative = false;
    if (!exact.empty() && exact.front() == '-') {
        negative = true;
        exact.erase(0, 1);
    }
    const std::size_t point = exact.find('.');
    // The kept digits are joined without the point so that a carry can run through them: 1.25 with
    // one decimal gives "12" and next '5', which becomes "13" and then "1.3". `decimals` must stay
    // below 60 so that a next digit exists.
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, decimals);
    const char next = exact[point + 1 + std::size_t(decimals)];
    if (next >= '5') {
        // Carry through the kept digits.
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[std::size_t(i)] == '9') {
                digits[std::size_t(i)] = '0';
            } else {
                ++digits[std::size_t(i)];
                break;
            }
        }
        // Every kept digit was a 9 and is now 0, so the number grows by one digit: 9.96 with one
        // decimal goes from "99" to "100", giving "10.0".
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    std::string out = digits.substr(0, digits.size() - std::size_t(decimals));
    if (decimals > 0)
        out += '.' + digits.substr(digits.size() - std::size_t(decimals));
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString stripFinalPointZero(QString text)
{
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString formatThousands(qint64 n)
{
    // Unsigned so that the most negative value has an absolute value too.
    quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (n < 0)
        out.append(QLatin1Char('-'));
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: for 1234567 that is before
        // the 2 (six left) and before the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

QString formatRuntime(std::optional<qint64> minutes)
{
    if (!minutes || *minutes <= 0)
        return {};
    const qint64 h = *minutes / 60;
    const qint64 m = *minutes % 60;
    if (h == 0)
        return QStringLiteral("%1m").arg(m);
    if (m == 0)
        return QStringLiteral("%1h").arg(h);
    return QStringLiteral("%1h %2m").arg(h).arg(m);
}

QString formatVotes(std::optional<qint64> value)
{
    const qint64 n = value.value_or(0);
    if (n < 1000)
        return QString::number(n);
    // Adding 500 rounds half up in integers: 1499 gives "1k", 1500 gives "2k", and 999999 gives
    // "1000k" because the suffix is chosen before rounding.
    if (n < 1000000)
        return QString::number((n + 500) / 1000) + QLatin1Char('k');
    return stripFinalPointZero(fixedDecimals(double(n) / 1000000.0, 1)) + QLatin1Char('M');
}

QString formatCompact(qint64 n)
{
    if (n < 1000)
        return QString::number(n);
    if (n < 1000000)
        return stripFinalPointZero(fixedDecimals(double(n) / 1000.0, 1)) + QLatin1Char('k');
    QString text = fixedDecimals(double(n) / 1000000.0, 2);
    // The two decimals guarantee a point, which stops this loop before the integer part: "10.00"
    // becomes "10." and then "10".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QLatin1Char('M');
}

QString formatBytes(qint64 bytes, int decimals)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(std::max<qint64>(0, bytes));
    int unit = 0;
    // TB is the last unit, so larger sizes keep growing in it. The unit is fixed before rounding:
    // 1048575 bytes show as "1024 KB".
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const int shown = decimals >= 0 ? decimals : (unit > 0 && value < 100 ? 1 : 0);
    return QString::number(value, 'f', shown) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

bool isLaunchableUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // A text without a scheme can still be a valid relative URL; its empty scheme fails the
    // comparison below.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("tg");
}

} // namespace qv
