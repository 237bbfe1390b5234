/*
 * Claims a download link from the service and turns season and episode numbers into labels of one
 * shape. A claim runs in three steps: the request body is built as text, posted, and the JSON
 * answer is checked member by member. A member of the wrong type throws ApiException, while an
 * absent or null one stays unset. Copying a link wraps a claim and turns its failures into a
 * message for the user, so callers of the copy need no handler for a failed claim.
 */
#include "download_api.h"

#include "api_client.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <stdexcept>

namespace qv {

namespace {

[[noreturn]] void claimFormatFault(const QString &what)
{
    throw ApiException(QStringLiteral("Unexpected download claim answer: ") + what, std::nullopt, std::nullopt,
                       ApiFailure::malformed);
}

// Missing and null both answer nothing, so a caller can tell an unreported figure from a real 0.
// Another type throws, naming the key. JSON numbers arrive as doubles, and the cast drops a
// fraction: 1.9 becomes 1.
std::optional<qint64> claimNumber(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        claimFormatFault(QLatin1String(key));
    return qint64(v.toDouble());
}

// Pads to at least two digits and cuts nothing: "5" becomes "05", "100" stays "100".
QString claimPadded(const QString &digits)
{
    return digits.size() >= 2 ? digits : digits.rightJustified(2, u'0');
}

} // namespace

// Fills a local claim, so a fault in a later member throws and the caller gets no half-read
// answer. Members it does not know are ignored.
DownloadClaim DownloadClaim::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        claimFormatFault(QStringLiteral("not an object"));
    const QJsonObject o = json.toObject();
    DownloadClaim claim;
    // A missing or null url is accepted here and leaves the string empty; a caller that needs a
    // link has to test for that, as copyClaimedLink does.
    const QJsonValue url = o.value(u"url");
    if (url.isString())
        claim.url = url.toString();
    else if (!url.isUndefined() && !url.isNull())
        claimFormatFault(QStringLiteral("url"));
    const QJsonValue counted = o.value(u"counted");
    if (counted.isBool())
        claim.counted = counted.toBool();
    else if (!counted.isUndefined() && !counted.isNull())
        claimFormatFault(QStringLiteral("counted"));
    // Without a quota object its five members stay unset, which differs from limits of 0.
    const QJsonValue quota = o.value(u"quota");
    if (quota.isObject()) {
        const QJsonObject q = quota.toObject();
        claim.quota.usedTodayBytes = claimNumber(q, "usedTodayBytes");
        claim.quota.usedMonthBytes = claimNumber(q, "usedMonthBytes");
        claim.quota.dailyLimitBytes = claimNumber(q, "dailyLimitBytes");
        claim.quota.monthlyLimitBytes = claimNumber(q, "monthlyLimitBytes");
        const QJsonValue unlimited = q.value(u"unlimited");
        if (unlimited.isBool())
            claim.quota.unlimited = unlimited.toBool();
        else if (!unlimited.isUndefined() && !unlimited.isNull())
            claimFormatFault(QStringLiteral("unlimited"));
    } else if (!quota.isUndefined() && !quota.isNull()) {
        claimFormatFault(QStringLiteral("quota"));
    }
    return claim;
}

// QJsonObject would sort the keys by name, hence the concatenation. An absent optional is left
// out, not sent as null: channel 7, message 42 and "a.mkv" alone give
// {"channelId":7,"messageId":42,"fileName":"a.mkv"}.
QByteArray DownloadApi::claimBody(qint64 channelId, qint64 messageId, const QString &fileName,
                                  std::optional<qint64> bytes, std::optional<qint64> contentId)
{
    // Written by hand: the members go out in the service's order.
    QByteArray out = "{\"channelId\":" + QByteArray::number(channelId) + ",\"messageId\":" + QByteArray::number(messageId);
    if (bytes)
        out += ",\"bytes\":" + QByteArray::number(*bytes);
    if (contentId)
        out += ",\"contentId\":" + QByteArray::number(*contentId);
    // The file name is the one free text, so the JSON writer does its quoting and escaping. The
    // wrapper takes 5 characters in front and 1 behind: {"n":"a.mkv"} has 13, and the 7 from index
    // 5 are the quoted name.
    const QByteArray name = QJsonDocument(QJsonObject{{QStringLiteral("n"), fileName}}).toJson(QJsonDocument::Compact);
    // {"n":"..."} -> "..."
    out += ",\"fileName\":" + name.mid(5, name.size() - 6) + '}';
    return out;
}

// The name is taken by value because the coroutine can outlive the caller's string while it is
// suspended. Request and format errors pass through to whoever awaits the task.
QCoro::Task<DownloadClaim> DownloadApi::claim(qint64 channelId, qint64 messageId, QString fileName,
                                              std::optional<qint64> bytes, std::optional<qint64> contentId)
{
    auto request = api().postJsonText(QStringLiteral("/api/premium/download/claim"),
                                      claimBody(channelId, messageId, fileName, bytes, contentId), false);
    const QJsonValue answer = co_await request;
    DownloadClaim claim = DownloadClaim::fromJson(answer);
    co_return claim;
}

QCoro::Task<std::optional<QString>> DownloadApi::copyClaimedLink(qint64 channelId, qint64 messageId,
                                                                QString fileName, std::optional<qint64> bytes)
{
    // Stays empty unless the service's error carried a status, so a malformed answer or a
    // clipboard failure ends in the general message.
    std::optional<int> status;
    try {
        auto claiming = claim(channelId, messageId, fileName, bytes);
        const DownloadClaim answer = co_await claiming;
        // A claim without a link is a failed claim: the clipboard stays as it was.
        if (answer.url.isEmpty())
            throw std::runtime_error("claim answered without a link");
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        clipboard->setText(answer.url);
        // Reading the text back is the check that the copy took effect, since setText reports no
        // result.
        if (clipboard->text() != answer.url)
            throw std::runtime_error("clipboard refused the link");
        co_return std::nullopt;
    } catch (const ApiException &e) {
        status = e.status;
    } catch (...) {
    }
    co_return status == 429 ? QStringLiteral("Monthly download allowance used. It resets on the 1st.")
                            : QStringLiteral("Try again in a moment.");
}

// Takes the first match, in either case, with at most one separator between the parts:
// "Show.s1e2.mkv" and "S01 E02" both give "S01E02", while "S1 - E2" gives nothing.
std::optional<QString> episodeLabelOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("[Ss](\\d{1,2})[ ._-]?[Ee](\\d{1,3})"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return QStringLiteral("S") + claimPadded(m.captured(1)) + QStringLiteral("E") + claimPadded(m.captured(2));
}

// Pads like episodeLabelOf, so a label made from numbers equals one read from a name: 1 and 2 give
// "S01E02".
QString episodeLabelFor(int season, int episode)
{
    return QStringLiteral("S") + claimPadded(QString::number(season)) + QStringLiteral("E")
         + claimPadded(QString::number(episode));
}

} // namespace qv
