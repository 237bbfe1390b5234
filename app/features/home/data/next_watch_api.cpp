/*
 * Turns the answer of the recommendations call into typed shelves and progress. fetchNextWatch
 * awaits the JSON and hands it to NextWatchData::fromJson, which reads the progress and builds the
 * shelves in answer order.
 */
#include "next_watch_api.h"

#include "api_client.h"
#include "json_read.h"

#include <QtCore/QJsonArray>

namespace qv {

NextWatchProgress NextWatchProgress::fromJson(const QJsonObject &o)
{
    // The fallbacks match the member defaults of the struct, so an empty object reads as 0 of 10
    // watched and 0 of 5 rated.
    NextWatchProgress p;
    p.watched = json::lenientInt(o, u"watched").value_or(0);
    p.watchedNeeded = json::lenientInt(o, u"watchedNeeded").value_or(10);
    p.rated = json::lenientInt(o, u"rated").value_or(0);
    p.ratedNeeded = json::lenientInt(o, u"ratedNeeded").value_or(5);
    return p;
}

ApiShelf ApiShelf::fromJson(const QJsonObject &o)
{
    ApiShelf shelf;
    shelf.key = json::text(o, u"key");
    shelf.label = json::text(o, u"label");
    shelf.reason = json::optText(o, u"reason");
    // A type error thrown for one item is not caught here, so it ends the reading of the whole
    // answer, not just of this shelf.
    for (const QJsonValue &item : json::list(o, u"items"))
        if (item.isObject())
            shelf.items.append(ApiContent::fromJson(item.toObject()));
    return shelf;
}

NextWatchData NextWatchData::fromJson(const QJsonValue &answer)
{
    const QJsonObject o = json::object(answer, u"the next-watch answer");
    NextWatchData data;
    // Absent, null or non-object progress leaves the optional empty, which differs from a progress
    // of zero.
    const QJsonValue progress = o.value(u"progress");
    if (progress.isObject())
        data.progress = NextWatchProgress::fromJson(progress.toObject());
    // Checked for their type, not kept.
    json::flag(o, u"eligible");
    json::optText(o, u"tier");
    for (const QJsonValue &shelf : json::list(o, u"shelves"))
        if (shelf.isObject())
            data.shelves.append(ApiShelf::fromJson(shelf.toObject()));
    return data;
}

QCoro::Task<NextWatchData> fetchNextWatch()
{
    co_return NextWatchData::fromJson(co_await api().getJson(QStringLiteral("/api/me/recommendations")));
}

} // namespace qv
