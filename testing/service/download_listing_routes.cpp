/*
 * Serves a small tree of download buttons and the file lists at its ends. A request for a title's
 * id answers with top nodes; a client then asks for a node by its buttonId, and listingNodeAnswer
 * returns either more nodes or one page of files, told apart by "kind". Names and numbers are
 * computed from the title's sample record and the button id, so no state is kept between requests.
 * Two claim outcomes are scripted by channel number, and an empty optional leaves a request to the
 * caller.
 */
#include "download_listing_routes.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

namespace qvtest {

namespace {

// Besides the page length, this places the repeated entry of "big" and sets the length of "deep",
// so those cases follow a change here.
constexpr int kListingPage = 50;
// Shared by the node totals and the episode files, so that a season's total matches its files: 3
// episodes make 786432 bytes.
constexpr qint64 kListingEpisodeBytes = 256 * 1024;

// Gives an empty object when the record is missing or unusable, which the callers read as "no such
// title".
QJsonObject listingTitle(const QString &dataDir, const QString &id)
{
    QFile f(dataDir + QStringLiteral("/svc/api/content/") + id + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A run of characters other than ASCII letters and digits becomes a single dot, so "Salt & Stone:
// Two" turns into "Salt.Stone.Two".
QString listingDotted(const QString &title)
{
    QString out = title;
    out.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("."));
    return out;
}

// Token, kind and the two counts are left out of the object, not sent as null or 0, when there is
// nothing to say.
QJsonObject listingNode(const QString &id, const QString &label, std::optional<QString> token, int files,
                        std::optional<QString> kind = std::nullopt)
{
    QJsonObject node{{QStringLiteral("buttonId"), id}, {QStringLiteral("label"), label}};
    if (token)
        node.insert(QStringLiteral("token"), *token);
    if (kind)
        node.insert(QStringLiteral("kind"), *kind);
    if (files > 0) {
        node.insert(QStringLiteral("fileCount"), files);
        node.insert(QStringLiteral("totalBytes"), double(files * kListingEpisodeBytes));
    }
    return node;
}

// The fileId packs channel and message into one number, sent as a string. It stays unique while
// message ids are below 100000: channel 7202 with message 20211 gives "720220211".
QJsonObject listingFile(qint64 channel, qint64 message, const QString &name, qint64 bytes)
{
    return QJsonObject{{QStringLiteral("fileId"), QString::number(channel * 100000 + message)},
                       {QStringLiteral("channelId"), channel},
                       {QStringLiteral("messageId"), message},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("sizeBytes"), bytes}};
}

ScriptedResponse listingNodes(const QJsonArray &nodes)
{
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("nodes")},
                                                   {QStringLiteral("nodes"), nodes}});
}

// One page of `all` from `offset`.
ScriptedResponse listingPage(const QJsonArray &all, int offset)
{
    QJsonArray page;
    // An offset past the end yields no files, while "total" still reports the full count. With 120
    // entries, offset 100 returns the last 20.
    for (int i = offset; i < qMin(int(all.size()), offset + kListingPage); ++i)
        page.append(all.at(i));
    return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("kind"), QStringLiteral("files")},
                                                   {QStringLiteral("files"), page},
                                                   {QStringLiteral("total"), all.size()},
                                                   {QStringLiteral("offset"), offset},
                                                   {QStringLiteral("pageSize"), kListingPage}});
}

QJsonArray listingEpisodes(const QString &dataDir, const QString &id, int season, int count)
{
    const QString title = listingDotted(listingTitle(dataDir, id).value(u"title").toString(QStringLiteral("Show")));
    QJsonArray files;
    for (int e = 1; e <= count; ++e) {
        // The dotted title can't contain a percent sign, so the later arg calls fill only their
        // own markers.
        const QString name = QStringLiteral("%1.S%2E%3.720p.mkv")
                                 .arg(title)
                                 .arg(season, 2, 10, QLatin1Char('0'))
                                 .arg(e, 2, 10, QLatin1Char('0'));
        // The message id leaves one decimal digit for the episode, so a season must stay below ten
        // episodes or it runs into the next one. Title 202, season 1, episode 1 is channel 7202,
        // message 20211.
        files.append(listingFile(7000 + id.toLongLong(), id.toLongLong() * 100 + season * 10 + e, name,
                                 kListingEpisodeBytes));
    }
    return files;
}

// Each entry is 1024 bytes larger than the one before, so sizes tell entries apart. Numbers are
// padded to three digits and simply grow wider from 1000 on.
QJsonArray listingNumbered(int count, qint64 channel, const QString &stem)
{
    QJsonArray files;
    for (int i = 0; i < count; ++i)
        files.append(listingFile(channel, 1 + i, QStringLiteral("%1.S01E%2.mkv").arg(stem).arg(i + 1, 3, 10, QLatin1Char('0')),
                                 1024 * (i + 1)));
    return files;
}

std::optional<ScriptedResponse> listingNodeAnswer(const QString &dataDir, const QString &button, const QString &contentId,
                                                  int offset)
{
    // Button ids such as "202-s2-720" carry the title, one season digit and an optional branch;
    // listingNode ids built elsewhere have to keep this form.
    static const QRegularExpression season(QStringLiteral("^(\\d+)-s(\\d)(-720|-extras)?$"));
    if (const auto m = season.match(button); m.hasMatch()) {
        const QString id = m.captured(1);
        const int n = m.captured(2).toInt();
        // Season 1 opens straight into its files, while season 2 has one more level of nodes
        // before any file appears.
        if (n == 1 && m.captured(3).isEmpty())
            return listingPage(listingEpisodes(dataDir, id, 1, 3), offset);
        if (n == 2 && m.captured(3).isEmpty()) {
            return listingNodes(QJsonArray{listingNode(id + QStringLiteral("-s2-720"), QStringLiteral("720p"), std::nullopt, 2),
                                           listingNode(id + QStringLiteral("-s2-extras"), QStringLiteral("Extras"),
                                                       std::nullopt, 0, QStringLiteral("menu"))});
        }
        if (n == 2 && m.captured(3) == u"-720")
            return listingPage(listingEpisodes(dataDir, id, 2, 2), offset);
        // An empty menu: the answer is of kind "nodes" with none in it, unlike "empty" below,
        // which is a file list with total 0.
        if (n == 2 && m.captured(3) == u"-extras")
            return listingNodes({});
        return std::nullopt;
    }
    if (button == u"big") {
        QJsonArray all = listingNumbered(119, 7100, QStringLiteral("Big"));
        // Entry 50 closes the first page and also opens the second, so a client joining pages
        // meets fileId 710000050 twice. The total is 120 for 119 different files.
        all.insert(kListingPage, all.at(kListingPage - 1)); // a repeat across the page boundary
        return listingPage(all, offset);
    }
    if (button == u"empty")
        return listingPage({}, offset);
    if (button == u"broken")
        return ScriptedResponse::error(500, QStringLiteral("Listing failed"));
    // 45 full pages, 2250 entries in all.
    if (button == u"deep")
        return listingPage(listingNumbered(45 * kListingPage, 7200, QStringLiteral("Deep")), offset);
    // This button id names no title, so the title has to come from the contentId query value.
    if (button == u"slow")
        return listingPage(listingEpisodes(dataDir, contentId, 1, 3), offset).withDelay(1500);
    return std::nullopt;
}

} // namespace

std::optional<ScriptedResponse> downloadListingRoute(const RecordedRequest &request, const QString &dataDir)
{
    // Only digits fit after "download/", so the claim and node paths can't be taken for a title.
    // The node pattern accepts any non-empty rest, and unknown buttons are turned down later.
    static const QRegularExpression top(QStringLiteral("^/svc/api/premium/download/(\\d+)$"));
    static const QRegularExpression node(QStringLiteral("^/svc/api/premium/download/node/(.+)$"));
    if (request.method == u"POST" && request.path == u"/svc/api/premium/download/claim") {
        // A body without a channelId reads as channel 0 and is left to the caller, as is any
        // channel but the two below.
        const qint64 channel = request.json().toObject().value(u"channelId").toInteger();
        if (channel == 7999)
            return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("counted"), true}});
        if (channel == 7998)
            return ScriptedResponse::error(429, QStringLiteral("Monthly allowance used"));
        return std::nullopt;
    }
    // The claim is a POST and so has to be dealt with above this check.
    if (request.method != u"GET")
        return std::nullopt;
    // contentRoute also matches this path, so this function must be asked first for these buttons
    // to be seen.
    if (request.path == u"/svc/api/content/202/buttons") {
        // The first link's start value equals the token of the title's Season 1 node. The second
        // ends in an incomplete percent escape, and the third has no season number.
        const QJsonArray buttons{
            QJsonObject{{QStringLiteral("text"), QStringLiteral("Season 1")},
                        {QStringLiteral("url"), QStringLiteral("https://t.me/quorvane_bot?start=c202_s1")}},
            QJsonObject{{QStringLiteral("text"), QStringLiteral("Big (2024)")},
                        {QStringLiteral("url"), QStringLiteral("https://t.me/quorvane_bot?start=%E0%A4%")}},
            QJsonObject{{QStringLiteral("text"), QStringLiteral("Specials")},
                        {QStringLiteral("url"), QStringLiteral("https://t.me/quorvane_bot?start=c202_sp")}}};
        return ScriptedResponse::json(200, QJsonObject{{QStringLiteral("buttons"), buttons}});
    }
    if (const auto m = top.match(request.path); m.hasMatch()) {
        const QString id = m.captured(1);
        const QJsonObject title = listingTitle(dataDir, id);
        QJsonArray nodes;
        // Movies, unknown ids and records without a content_type answer 200 with no nodes.
        if (!title.isEmpty() && title.value(u"content_type").toString(QStringLiteral("MOVIE")) != u"MOVIE") {
            nodes.append(listingNode(id + QStringLiteral("-s1"), QStringLiteral("Season 1"),
                                     QStringLiteral("c%1_s1").arg(id), 3));
            nodes.append(listingNode(id + QStringLiteral("-s2"), QStringLiteral("Season 2"),
                                     QStringLiteral("c%1_s2").arg(id), 2));
            if (id == u"202") {
                // The lower-case name becomes the buttonId and must equal a case in
                // listingNodeAnswer. The file count of 3 is only what the node announces: "Big"
                // lists 120 entries and "Empty" none.
                for (const char *name : {"Big", "Empty", "Broken", "Deep", "Slow"})
                    nodes.append(listingNode(QString::fromLatin1(name).toLower(), QString::fromLatin1(name),
                                             std::nullopt, 3));
            }
        }
        return listingNodes(nodes);
    }
    if (const auto m = node.match(request.path); m.hasMatch()) {
        // A missing offset parses as 0, the first page.
        return listingNodeAnswer(dataDir, m.captured(1), request.query.queryItemValue(QStringLiteral("contentId")),
                                 request.query.queryItemValue(QStringLiteral("offset")).toInt());
    }
    return std::nullopt;
}

} // namespace qvtest
