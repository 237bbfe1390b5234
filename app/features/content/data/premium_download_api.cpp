#include "premium_download_api.h"

#include "api_client.h"
#include "content_api.h"
#include "format.h"
#include "json_read.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace qv {

namespace {

[[noreturn]] void premiumListingFault(const QString &what)
{
    throw ApiException(QStringLiteral("Unexpected download listing: ") + what, std::nullopt, std::nullopt,
                       ApiFailure::malformed);
}

bool premiumAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

QJsonArray premiumArray(const QJsonObject &o, QStringView key)
{
    // A missing or null array counts as an empty one; any other type is a fault that names the
    // key.
    const QJsonValue v = o.value(key);
    if (premiumAbsent(v))
        return {};
    if (!v.isArray())
        premiumListingFault(key.toString());
    return v.toArray();
}

PremiumNode premiumNodeOf(const QJsonObject &o)
{
    PremiumNode node;
    // The id is accepted under either spelling, and "buttonId" wins when both are present.
    const QJsonValue id = premiumAbsent(o.value(u"buttonId")) ? o.value(u"button_id") : o.value(u"buttonId");
    node.buttonId = jsonTextForm(id);
    node.label = json::text(o, u"label");
    node.kind = json::optText(o, u"kind");
    node.token = json::optText(o, u"token");
    node.fileCount = json::optInt(o, u"fileCount");
    node.totalBytes = json::optInt(o, u"totalBytes");
    return node;
}

PremiumNodeFile premiumFileOf(const QJsonObject &o)
{
    PremiumNodeFile file;
    file.fileId = jsonTextForm(o.value(u"fileId"));
    file.channelId = json::integer(o, u"channelId");
    file.messageId = json::integer(o, u"messageId");
    file.name = json::text(o, u"name");
    file.sizeBytes = json::integer(o, u"sizeBytes");
    return file;
}

PremiumListing premiumListingOf(const QJsonObject &o, qint64 requestedOffset)
{
    PremiumListing listing;
    // Any kind other than "nodes", a missing one included, is read as a page of files.
    if (json::optText(o, u"kind") == QStringLiteral("nodes")) {
        listing.isNodes = true;
        for (const QJsonValue &element : premiumArray(o, u"nodes")) {
            if (!element.isObject())
                continue;
            const QJsonObject n = element.toObject();
            // A node without an id could not be opened, because the id forms the path in
            // PremiumDownloadApi::node.
            if (premiumAbsent(n.value(u"buttonId")) && premiumAbsent(n.value(u"button_id")))
                continue;
            listing.nodes.append(premiumNodeOf(n));
        }
        return listing;
    }
    listing.isNodes = false;
    for (const QJsonValue &element : premiumArray(o, u"files")) {
        if (!element.isObject())
            continue;
        const QJsonObject f = element.toObject();
        if (premiumAbsent(f.value(u"fileId")) || premiumAbsent(f.value(u"channelId"))
            || premiumAbsent(f.value(u"messageId")))
            continue;
        listing.files.append(premiumFileOf(f));
    }
    // Counted after the skipping, so with 20 entries of which 2 lack an id the fallback for total
    // and pageSize is 18.
    const qint64 kept = listing.files.size();
    listing.total = json::optInt(o, u"total").value_or(kept);
    listing.offset = json::optInt(o, u"offset").value_or(requestedOffset);
    listing.pageSize = json::optInt(o, u"pageSize").value_or(kept);
    return listing;
}

// Trimmed, runs of white space made one blank, lower case.
QString seasonMatchNormal(const QString &label)
{
    return label.simplified().toLower();
}

QString seasonMatchUnbracketed(const QString &label)
{
    // Brackets become blanks and their content stays: "Season 1[1080p]" turns into "season 1
    // 1080p". The blank keeps neighbouring words apart.
    static const QRegularExpression brackets(QStringLiteral("[\\[\\]()]"));
    return seasonMatchNormal(QString(label).replace(brackets, QStringLiteral(" ")));
}

QString seasonMatchUnparenthesised(const QString &label)
{
    // Here the content goes as well, so "Season 1 (2019)" turns into "season 1". A bracket that is
    // never closed is left in place.
    static const QRegularExpression parts(QStringLiteral("\\([^)]*\\)"));
    return seasonMatchNormal(QString(label).remove(parts));
}

// Finds the one node whose label equals the wanted text after passing through the given form. Two
// equal labels give none, since choosing either would be a guess.
std::optional<qsizetype> seasonMatchOnly(const QList<PremiumNode> &nodes, const QString &wanted,
                                         QString (*form)(const QString &))
{
    std::optional<qsizetype> found;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (form(nodes[i].label) != wanted)
            continue;
        if (found)
            return std::nullopt;
        found = i;
    }
    return found;
}

// Tries the strongest evidence first: the token, then the label as written, then without bracket
// signs, then without parenthesised parts. A later form is reached only when the earlier ones
// found no node or an ambiguous one.
std::optional<qsizetype> seasonMatchOf(const SeasonButton &button, const QList<PremiumNode> &nodes)
{
    std::optional<QString> token;
    try {
        token = button.token();
    } catch (...) {
        token.reset(); // a link that cannot be read carries no token
    }
    const QString label = seasonMatchNormal(button.label);
    if (token) {
        QList<qsizetype> withToken;
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (nodes[i].token == token)
                withToken.append(i);
        if (withToken.size() == 1)
            return withToken.first();
        // Several nodes share the token, so the label decides between them. If no label fits, the
        // first of them is taken, as the token still counts for more than a label match elsewhere.
        if (withToken.size() > 1) {
            for (qsizetype i : withToken)
                if (seasonMatchNormal(nodes[i].label) == label)
                    return i;
            return withToken.first();
        }
    }
    if (auto i = seasonMatchOnly(nodes, label, seasonMatchNormal))
        return i;
    if (auto i = seasonMatchOnly(nodes, seasonMatchUnbracketed(button.label), seasonMatchUnbracketed))
        return i;
    return seasonMatchOnly(nodes, seasonMatchUnparenthesised(button.label), seasonMatchUnparenthesised);
}

// Queries are built outside the coroutines (a braced list of literals in a
// coroutine trips GCC 12).
ApiQuery premiumNodeQuery(qint64 contentId, qint64 offset)
{
    return {{QStringLiteral("contentId"), QString::number(contentId)},
            {QStringLiteral("offset"), QString::number(offset)},
            {QStringLiteral("limit"), QString::number(PremiumDownloadApi::kPageSize)}};
}

ApiQuery premiumSeriesQuery()
{
    return {{QStringLiteral("type"), QStringLiteral("SERIES")}};
}

} // namespace

PremiumListing PremiumListing::fromJson(const QJsonValue &answer, qint64 requestedOffset)
{
    // An answer that is not an object gives a default listing instead of a failure.
    if (!answer.isObject())
        return PremiumListing{};
    try {
        return premiumListingOf(answer.toObject(), requestedOffset);
    } catch (const JsonTypeError &e) {
        // Callers thus meet the same exception type for a wrongly typed member as for a wrongly
        // typed array.
        premiumListingFault(e.message());
    }
}

QCoro::Task<PremiumListing> PremiumDownloadApi::node(QString buttonId, qint64 contentId, qint64 offset)
{
    // An empty, "." or ".." id is refused rather than sent as another path.
    const QString path = QStringLiteral("/api/premium/download/node/") + apiPathSegment(buttonId);
    const ApiQuery query = premiumNodeQuery(contentId, offset);
    auto request = api().getJson(path, query);
    const QJsonValue answer = co_await request;
    PremiumListing listing = PremiumListing::fromJson(answer, offset);
    co_return listing;
}

QCoro::Task<PremiumListing> PremiumDownloadApi::forContent(qint64 contentId)
{
    const ApiQuery query = premiumSeriesQuery();
    auto request = api().getJson(QStringLiteral("/api/premium/download/") + QString::number(contentId), query);
    const QJsonValue answer = co_await request;
    // No offset was sent, so 0 is what the listing falls back on when the answer names none.
    PremiumListing listing = PremiumListing::fromJson(answer, 0);
    co_return listing;
}

std::optional<QString> DownloadNode::sizeLabel() const
{
    if (!totalBytes || *totalBytes < 1)
        return std::nullopt;
    return formatBytes(*totalBytes, 1);
}

std::optional<QString> DownloadNode::subtitle() const
{
    // Parts without a value are left out together with their separator: 3 files with a known size
    // read like "3 files · 1.5 GB", and an unknown size leaves "3 files".
    QStringList parts;
    if (fileCount && *fileCount > 0)
        parts << QString::number(*fileCount) + (*fileCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (auto size = sizeLabel())
        parts << *size;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

DownloadNode toDownloadNode(const PremiumNode &node)
{
    return DownloadNode{node.buttonId, node.label, node.fileCount, node.totalBytes,
                        node.kind == QStringLiteral("menu")};
}

DownloadFile toDownloadFile(const PremiumNodeFile &file)
{
    DownloadFile d;
    bool numeric = false;
    const qint64 id = file.fileId.toLongLong(&numeric);
    // DownloadFile needs a number, so an id that is not a whole number is replaced by the message
    // id.
    d.id = numeric ? id : file.messageId;
    d.fileName = file.name;
    d.resolutionLabel = QString();
    d.sizeBytes = file.sizeBytes;
    d.channelId = file.channelId;
    d.messageId = file.messageId;
    return d;
}

QString downloadFileKey(const DownloadFile &file)
{
    // Built from both ids, for example "5:42", so equal message ids in two channels stay apart. A
    // missing id is written as 0.
    return QString::number(file.channelId.value_or(0)) + u':' + QString::number(file.messageId.value_or(0));
}

QList<DownloadSeason> matchSeasonRows(const QList<SeasonButton> &buttons, const QList<PremiumNode> &nodes)
{
    QList<DownloadSeason> rows;
    // Without season buttons the nodes themselves become the rows, in their own order and with no
    // link.
    if (buttons.isEmpty()) {
        for (const PremiumNode &node : nodes)
            rows.append(DownloadSeason{node.label, QString(), toDownloadNode(node)});
        return rows;
    }
    // Marks the nodes some button has claimed. A claimed node is still open to later buttons, so
    // two rows can hold the same one.
    QList<bool> matched(nodes.size(), false);
    for (const SeasonButton &button : buttons) {
        DownloadSeason row{button.label, button.url, std::nullopt};
        if (const auto i = seasonMatchOf(button, nodes)) {
            row.node = toDownloadNode(nodes[*i]);
            matched[*i] = true;
        }
        rows.append(row);
    }
    // Nodes no button claimed follow at the end, so none is lost. Buttons S1 and S2 with nodes S1
    // and S3 give three rows: S1 with link and node, S2 with only its link, S3 with only its node.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        if (!matched[i])
            rows.append(DownloadSeason{nodes[i].label, QString(), toDownloadNode(nodes[i])});
    return rows;
}

} // namespace qv
