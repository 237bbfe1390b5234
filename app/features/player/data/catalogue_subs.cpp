/*
 * Fetches the subtitle tracks a catalogue offers for a title, then orders, names, filters and
 * picks among them, and remembers the chosen language per title. Answers pass through
 * readCatalogueSubTracks() and orderCatalogueSubs() before callers see them. Language keys have
 * the form "eng" or "eng-2", and ordering, naming and comparing share one pattern and one code
 * table, so they agree on what a key means. The fetches turn a thrown error into an empty result.
 */
#include "catalogue_subs.h"

#include "api_client.h"
#include "app_storage.h"
#include "content_api.h"
#include "language_codes.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qv {

namespace {

// Followed by a colon and the content id, this forms the key of one title's choice; load() deletes
// a value stored under the bare prefix.
const QString kCatalogueChoicePrefix = QStringLiteral("qv:player:catalogueSubLang:v1");

const QRegularExpression &catalogueKeyShape()
{
    // Group 1 is the language, group 2 an optional number. "eng" and "en-2" match; "pt-BR" does
    // not and is then treated as plain text by the callers.
    static const QRegularExpression re(QStringLiteral("^([a-z]{2,3})(?:-(\\d+))?$"));
    return re;
}

int catalogueRankOf(const QString &base)
{
    static const QHash<QString, int> ranks = {
        {QStringLiteral("eng"), 0}, {QStringLiteral("en"), 0},  {QStringLiteral("ara"), 1}, {QStringLiteral("ar"), 1},
        {QStringLiteral("fas"), 2}, {QStringLiteral("per"), 2}, {QStringLiteral("fa"), 2},  {QStringLiteral("fre"), 3},
        {QStringLiteral("fra"), 3}, {QStringLiteral("fr"), 3},  {QStringLiteral("heb"), 4}, {QStringLiteral("he"), 4},
    };
    // Spellings of one language share a rank. 100 stands for a well-formed code without a fixed
    // place, and orderCatalogueSubs() relies on listed ranks being below it.
    return ranks.value(base, 100);
}

QString catalogueCodeOf(const QString &base)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("en"), QStringLiteral("eng")},  {QStringLiteral("ar"), QStringLiteral("ara")},
        {QStringLiteral("fa"), QStringLiteral("fas")},  {QStringLiteral("per"), QStringLiteral("fas")},
        {QStringLiteral("fr"), QStringLiteral("fre")},  {QStringLiteral("fra"), QStringLiteral("fre")},
        {QStringLiteral("es"), QStringLiteral("spa")},  {QStringLiteral("he"), QStringLiteral("heb")},
    };
    // Maps different codes of a language to one, "per" and "fa" both to "fas". A code not in the
    // table is returned as it is.
    return codes.value(base, base);
}

} // namespace

// Two kinds of poor answer are kept apart: an answer without a track array gives an empty list,
// while one mistyped field in a row gives no value and discards the whole list.
std::optional<QList<CatalogueSubTrack>> readCatalogueSubTracks(const QJsonValue &answer)
{
    if (!answer.isObject())
        return QList<CatalogueSubTrack>{};
    const QJsonValue rows = answer.toObject().value(QStringLiteral("tracks"));
    if (!rows.isArray())
        return QList<CatalogueSubTrack>{};
    QList<CatalogueSubTrack> tracks;
    for (const QJsonValue &rowValue : rows.toArray()) {
        if (!rowValue.isObject())
            continue;
        const QJsonObject row = rowValue.toObject();
        // Missing and null both count as absent. The flag is only ever set here, so one variable
        // can gather the result of several fields.
        const auto textOf = [&row](const char *name, bool &bad) -> std::optional<QString> {
            const QJsonValue v = row.value(QLatin1String(name));
            if (v.isUndefined() || v.isNull())
                return std::nullopt;
            if (!v.isString()) {
                bad = true;
                return std::nullopt;
            }
            return v.toString();
        };
        bool bad = false;
        const std::optional<QString> key = textOf("key", bad);
        const std::optional<QString> language = textOf("language", bad);
        const std::optional<QString> label = textOf("label", bad);
        std::optional<qint64> lastCue;
        const QJsonValue cue = row.value(QStringLiteral("lastCueMs"));
        // Fractions are cut off: 1234.9 becomes 1234. A number that is not finite falls through to
        // the branch below and marks the row as bad.
        if (cue.isDouble() && std::isfinite(cue.toDouble()))
            lastCue = qint64(std::trunc(cue.toDouble()));
        else if (!cue.isUndefined() && !cue.isNull())
            bad = true;
        // Checked before the key, so a mistyped field rejects the answer even in a row that would
        // have been skipped for lacking a key.
        if (bad)
            return std::nullopt;
        if (!key || key->isEmpty())
            continue;
        CatalogueSubTrack t;
        t.key = *key;
        // "und" is the standard code for an undetermined language; a missing label then falls back
        // to the language.
        t.language = language.value_or(QStringLiteral("und"));
        t.label = label.value_or(t.language);
        t.lastCueMs = lastCue;
        tracks.append(t);
    }
    return tracks;
}

QCoro::Task<QList<CatalogueSubTrack>> fetchCatalogueSubTracks(qint64 contentId, std::optional<int> season,
                                                             std::optional<int> episode)
{
    try {
        ApiQuery query;
        if (season)
            query.append({QStringLiteral("season"), QString::number(*season)});
        if (episode)
            query.append({QStringLiteral("episode"), QString::number(*episode)});
        auto get = ApiClient::instance().getJson(
            QStringLiteral("/api/premium/stream/") + apiPathSegment(contentId) + QStringLiteral("/catalogue-subs"),
            query);
        const QJsonValue answer = co_await get;
        const std::optional<QList<CatalogueSubTrack>> tracks = readCatalogueSubTracks(answer);
        // A rejected answer and a failed request look the same to the caller as a title without
        // subtitles.
        co_return tracks ? orderCatalogueSubs(*tracks) : QList<CatalogueSubTrack>{};
    } catch (...) {
        co_return QList<CatalogueSubTrack>{};
    }
}

// The key is taken by value because the coroutine may suspend, and a reference could outlive the
// caller's string.
QCoro::Task<std::optional<QString>> fetchCatalogueSubVtt(qint64 contentId, QString key)
{
    try {
        auto get = ApiClient::instance().getText(QStringLiteral("/api/premium/stream/") + apiPathSegment(contentId) +
                                                     QStringLiteral("/catalogue-subs/file"),
                                                 {{QStringLiteral("path"), key}});
        const QString text = co_await get;
        // White space ahead of the signature is tolerated for the check only; the text is returned
        // with it still in place.
        qsizetype start = 0;
        while (start < text.size() && text[start].isSpace())
            ++start;
        if (QStringView(text).mid(start).startsWith(QLatin1String("WEBVTT")))
            co_return text;
        // Something other than WebVTT, such as an error page sent as text, counts as no subtitle.
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

QList<CatalogueSubTrack> orderCatalogueSubs(const QList<CatalogueSubTrack> &tracks)
{
    const auto sortKey = [](const CatalogueSubTrack &t) {
        const QRegularExpressionMatch m = catalogueKeyShape().match(t.language);
        // Keys that do not fit the pattern go last, sorted among themselves by their raw text.
        if (!m.hasMatch())
            return std::make_tuple(999, t.language, 0);
        const QString base = m.captured(1);
        const int rank = catalogueRankOf(base);
        const int number = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        // Listed languages sort by code, the rest by display name, then by number: "eng-2", "spa",
        // "ara", "eng" become "eng", "eng-2", "ara", "spa".
        return std::make_tuple(rank, rank < 100 ? base : catalogueSubName(base), number);
    };
    QList<CatalogueSubTrack> out = tracks;
    // Stable, so tracks with equal sort keys stay in the order the server sent them.
    std::stable_sort(out.begin(), out.end(),
                     [&](const CatalogueSubTrack &a, const CatalogueSubTrack &b) { return sortKey(a) < sortKey(b); });
    return out;
}

QString catalogueSubName(const QString &code)
{
    const QRegularExpressionMatch m = catalogueKeyShape().match(code);
    if (!m.hasMatch())
        return code;
    const QString mapped = catalogueCodeOf(m.captured(1));
    // The name comes from the mapped code, so "per-2" and "fas-2" both read "Farsi 2". A code
    // languageName() does not know is shown in capitals.
    QString name;
    if (mapped == u"fas")
        name = QStringLiteral("Farsi");
    else
        name = languageName(mapped).value_or(mapped.toUpper());
    if (!m.captured(2).isEmpty())
        name += QLatin1Char(' ') + m.captured(2);
    return name;
}

std::optional<CatalogueSubTrack> pickCatalogueSub(const QList<CatalogueSubTrack> &tracks)
{
    std::optional<CatalogueSubTrack> best;
    for (const CatalogueSubTrack &t : tracks) {
        const QString &l = t.language;
        const bool english = l == u"eng" || l == u"en" || l.startsWith(u"eng-") || l.startsWith(u"en-");
        // The shortest English key wins, which prefers "eng" to "eng-2"; among equal lengths the
        // first one stays. Without an English track the result is empty.
        if (english && (!best || l.size() < best->language.size()))
            best = t;
    }
    return best;
}

QList<CatalogueSubTrack> catalogueSubsThatFit(const QList<CatalogueSubTrack> &tracks, qint64 durationUs)
{
    // Without a known duration there is nothing to compare with, so no track is dropped.
    if (durationUs <= 0)
        return tracks;
    // Microseconds to milliseconds with a minute of slack. A film of 3600000000 µs gives 3660000
    // ms, so a last cue at 3700000 ms rules a track out.
    const qint64 limitMs = (durationUs + 60000000) / 1000;
    QList<CatalogueSubTrack> out;
    for (const CatalogueSubTrack &t : tracks) {
        // A track whose last cue is unknown is kept.
        if (!t.lastCueMs || *t.lastCueMs <= limitMs)
            out.append(t);
    }
    return out;
}

bool sameCatalogueLanguage(const QString &a, const QString &b)
{
    const auto pairOf = [](const QString &key) {
        const QRegularExpressionMatch m = catalogueKeyShape().match(key);
        if (!m.hasMatch())
            return std::make_pair(key, 0);
        return std::make_pair(catalogueCodeOf(m.captured(1)), m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
    };
    // "per" equals "fas" and "en" equals "eng", but "eng" differs from "eng-2". Keys outside the
    // pattern are equal only when their text is identical.
    return pairOf(a) == pairOf(b);
}

QCoro::Task<std::optional<QString>> CatalogueSubChoice::load(qint64 contentId)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return std::nullopt;
    if (prefs->contains(kCatalogueChoicePrefix)) {
        prefs->remove(kCatalogueChoicePrefix);
        prefs->sync();
    }
    const std::optional<QString> value =
        prefs->string(kCatalogueChoicePrefix + QLatin1Char(':') + QString::number(contentId));
    // An empty stored value means the same as none, matching save(), which never writes one.
    if (!value || value->isEmpty())
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<> CatalogueSubChoice::save(qint64 contentId, std::optional<QString> language)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs)
        co_return;
    const QString key = kCatalogueChoicePrefix + QLatin1Char(':') + QString::number(contentId);
    // No language, or an empty one, clears the choice by removing the key.
    if (language && !language->isEmpty())
        prefs->setValue(key, *language);
    else
        prefs->remove(key);
    prefs->sync();
}

} // namespace qv
