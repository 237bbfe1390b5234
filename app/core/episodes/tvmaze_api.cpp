/*
 * Turns a series title into episode details with two TVmaze requests: a search, narrowed by
 * choose() to one show, then that show's episode list, read by readEpisodes(). episodeMeta() is
 * the way in: it answers from the cache or awaits lookUp(), which runs both requests. The parsers
 * throw on answers of the wrong shape, and episodeMeta() turns whatever is thrown into an empty
 * map that is not cached. One instance per process holds the HTTP client and the cache.
 */
#include "tvmaze_api.h"

#include "episode_hosts.h"
#include "episode_json.h"
#include "outside_json_client.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Holds the instance in a resettable pointer, so that after resetInstance() the next instance()
// call builds a new one with an empty cache.
std::unique_ptr<TvMazeApi> &tvMazeApiSlot()
{
    static std::unique_ptr<TvMazeApi> api;
    return api;
}

// The folded form of an accented lower-case letter; none for any other.
const char *tvMazeFolded(char32_t c)
{
    switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': return "a";
    case U'æ': return "ae";
    case U'ç': return "c";
    case U'è': case U'é': case U'ê': case U'ë': return "e";
    case U'ì': case U'í': case U'î': case U'ï': return "i";
    case U'ñ': return "n";
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ø': return "o";
    case U'ù': case U'ú': case U'û': case U'ü': return "u";
    case U'ý': case U'ÿ': return "y";
    case U'œ': return "oe";
    case U'š': return "s";
    case U'ž': return "z";
    default: return nullptr;
    }
}

struct TvMazeCandidate {
    double score = 0;
    QJsonObject show;
};

} // namespace

TvMazeApi &TvMazeApi::instance()
{
    auto &slot = tvMazeApiSlot();
    if (!slot)
        slot.reset(new TvMazeApi());
    return *slot;
}

void TvMazeApi::resetInstance() { tvMazeApiSlot().reset(); }

TvMazeApi::TvMazeApi() : m_client(new OutsideJsonClient(QByteArray(kUserAgent))) {}

// The client is created without a parent, so it is released here; deleteLater() puts the deletion
// off until control is back in the event loop.
TvMazeApi::~TvMazeApi() { m_client->deleteLater(); }

QString TvMazeApi::normalise(const QString &title)
{
    // Lower-casing comes first because the folding table and the a-z pattern below know lower-case
    // letters only.
    const QString lower = title.toLower();
    QString folded;
    folded.reserve(lower.size());
    // Code points, so that a surrogate pair is one character.
    for (const char32_t c : lower.toUcs4()) {
        if (const char *f = tvMazeFolded(c))
            folded += QLatin1String(f);
        else
            folded += QString::fromUcs4(&c, 1);
    }
    static const QRegularExpression apostrophes(QStringLiteral("['\u2018\u2019`\u00B4]"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Apostrophes must go before the other characters become spaces: "Bob's Café!" gives "bobs
    // cafe", where the reverse order would give "bob s cafe".
    folded.remove(apostrophes);
    folded.replace(others, QStringLiteral(" "));
    return folded.trimmed();
}

std::optional<QString> TvMazeApi::stripHtml(const std::optional<QString> &html)
{
    if (!html || html->isEmpty())
        return std::nullopt;
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = *html;
    // Tags are removed while entities are still encoded, so an escaped "&lt;b&gt;" is not taken
    // for a tag and ends up as the visible text "<b>".
    text.remove(tags);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    text.replace(QLatin1String("&hellip;"), QStringLiteral("\u2026"));
    // Runs after the entities are decoded, so that spaces made from "&nbsp;" are collapsed with
    // their neighbours; a summary of nothing but tags and spaces then counts as none.
    text.replace(spaces, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Compares names in their normalised form, so case, accents and punctuation do not count, and
// prefers no show to a doubtful one.
std::optional<QJsonObject> TvMazeApi::choose(const QJsonArray &answer, const QString &title)
{
    const QString q = normalise(title);
    QList<TvMazeCandidate> candidates;
    for (const QJsonValue &element : answer) {
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        // An element may wrap its show in a "show" member; when that is absent or null, the
        // element itself is read as the show.
        const QJsonValue inner = item.value(u"show");
        QJsonObject show;
        if (inner.isUndefined() || inner.isNull())
            show = item;
        else if (inner.isObject())
            show = inner.toObject();
        else
            throw OutsideFetchError(QStringLiteral("\"show\" is not an object"));
        const QString n = normalise(episode_json::text(show, u"name").value_or(QString()));
        double base = 0;
        // Equality is tested before the empty check because an empty q would be a prefix of every
        // name. A title made only of punctuation can thus match only a name that also normalises
        // to nothing.
        if (n == q)
            base = 10;
        else if (q.isEmpty())
            continue;
        else if (n.startsWith(q) || q.startsWith(n))
            base = 5;
        else
            continue;
        const double weight = episode_json::number(show, u"weight").value_or(0);
        // Weight separates shows of the same base without lifting a prefix match over an exact
        // one: a prefix match with weight 100 or more stops at 6, while an exact match with weight
        // 0 has 10.
        candidates.append({base + std::min(1.0, weight / 100.0), show});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TvMazeCandidate &a, const TvMazeCandidate &b) { return a.score > b.score; });
    if (candidates.isEmpty() || candidates.first().score < 5)
        return std::nullopt;
    // The list is sorted, so comparing the first two finds a tie for the best. Two exact matches
    // with weights 80 and 60 score 10.8 and 10.6 and the first wins; with weights 100 and 250 both
    // score 11 and neither is chosen.
    if (candidates.size() >= 2 && candidates.at(0).score == candidates.at(1).score)
        return std::nullopt;
    return candidates.first().show;
}

EpisodeMetaMap TvMazeApi::readEpisodes(const QJsonValue &answer)
{
    if (!answer.isArray())
        throw OutsideFetchError(QStringLiteral("the episode list is not a list"));
    EpisodeMetaMap map;
    for (const QJsonValue &element : answer.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject o = element.toObject();
        const std::optional<qint64> season = episode_json::integer(o, u"season");
        const std::optional<qint64> number = episode_json::integer(o, u"number");
        EpisodeMeta meta;
        meta.title = episode_json::text(o, u"name").value_or(QString()).trimmed();
        meta.overview = stripHtml(episode_json::text(o, u"summary")).value_or(QString());
        const QJsonValue image = o.value(u"image");
        if (image.isObject()) {
            const QJsonObject i = image.toObject();
            const std::optional<QString> original = episode_json::text(i, u"original");
            const std::optional<QString> medium = episode_json::text(i, u"medium");
            // Each picture size stands in for the other, so an episode with only one of them still
            // gets both a still and a thumb.
            meta.still = original ? original : medium;
            meta.thumb = medium ? medium : original;
        }
        const std::optional<qint64> runtime = episode_json::integer(o, u"runtime");
        // The running time is turned from minutes into seconds, 45 becoming 2700; zero or a
        // negative value leaves the field as it was.
        if (runtime && *runtime >= 1)
            meta.durationSeconds = *runtime * 60;
        // Season and number form the map key, so an episode lacking either cannot be stored.
        if (!season || !number)
            continue;
        meta.season = *season;
        meta.number = *number;
        map.insert(episodeMetaKey(*season, *number), meta);
    }
    return map;
}

QCoro::Task<EpisodeMetaMap> TvMazeApi::episodeMeta(QString title)
{
    // Letter case and outer spaces do not make a new cache entry, while the search below still
    // sends the title in its own case.
    const QString key = title.trimmed().toLower();
    if (key.isEmpty())
        co_return EpisodeMetaMap();
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    try {
        auto looking = lookUp(title.trimmed());
        EpisodeMetaMap map = co_await looking;
        // Goes through instance() because resetInstance() may have destroyed this object while the
        // lookup was suspended. An empty map from a search with no clear match is stored too,
        // since nothing was thrown.
        instance().m_cache.insert(key, map);
        co_return map;
    } catch (...) {
        co_return EpisodeMetaMap();
    }
}

QCoro::Task<EpisodeMetaMap> TvMazeApi::lookUp(QString title)
{
    OutsideJsonClient *client = m_client;
    const QString origin = episode_hosts::tvMazeOrigin();
    // The title is percent-encoded on its own, so that "&" or "#" in it stays part of the query:
    // "A & B" is sent as "A%20%26%20B".
    const QUrl search = QUrl::fromEncoded(
        (origin + QStringLiteral("/search/shows?q=")).toUtf8() + QUrl::toPercentEncoding(title), QUrl::StrictMode);
    auto searching = client->getJson(search);
    const QJsonValue found = co_await searching;
    // A null answer is let through: toArray() makes it an empty list, choose() finds nothing and
    // the result is an empty map.
    if (!found.isNull() && !found.isArray())
        throw OutsideFetchError(QStringLiteral("the search answer is not a list"));
    const std::optional<QJsonObject> show = choose(found.toArray(), title);
    if (!show)
        co_return EpisodeMetaMap();
    const std::optional<qint64> id = episode_json::integer(*show, u"id");
    if (!id)
        co_return EpisodeMetaMap();
    const QUrl episodes(origin + QStringLiteral("/shows/%1/episodes").arg(*id));
    auto listing = client->getJson(episodes);
    const QJsonValue list = co_await listing;
    co_return readEpisodes(list);
}

} // namespace qv
