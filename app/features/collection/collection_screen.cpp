/*
 * Starts title-list pages and offers building blocks for their loaders: small readers for JSON
 * members and text, and tasks that report a failure by throwing. A page is pushed first and its
 * state started afterwards with title, loader and options. When a loader awaits one of the
 * throwing tasks, the exception reaches the state, which shows its failure message.
 */
#include "collection_screen.h"

#include "api_exception.h"
#include "json_read.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

void startCollectionScreen(QQuickItem *page, const QString &title, CollectionLoader loader,
                           CollectionScreenOptions options)
{
    auto *state = page ? page->property("collectionState").value<CollectionScreenState *>() : nullptr;
    if (!state)
        return;
    state->start({title, std::move(loader), std::move(options)});
}

QQuickItem *pushCollectionScreen(QQuickItem *context, const QString &title, CollectionLoader loader,
                                 CollectionScreenOptions options)
{
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator)
        return nullptr;
    QQuickItem *page =
        nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/collection/CollectionScreen.qml")));
    // A failed push needs no check: a null page is ignored there and returned as null.
    startCollectionScreen(page, title, std::move(loader), std::move(options));
    return page;
}

QCoro::Task<ApiPage> awaitCollectionPage(PendingCollectionPage pending)
{
    auto awaiter = pending.operator co_await();
    const std::optional<ApiPage> page = co_await awaiter;
    // None becomes an exception, because a CollectionLoader has no other way to report failure.
    if (!page)
        throw ApiException(QStringLiteral("Couldn't load this page"));
    const ApiPage result = *page;
    co_return result;
}

QJsonObject optionalObjectMember(const QJsonObject &object, QStringView key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        throw JsonTypeError(QStringLiteral("\"%1\" is %2").arg(key.toString(), jsonTypeName(v)));
    return v.toObject();
}

std::optional<QString> trimmedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QCoro::Task<ApiPage> failedCollectionLoad()
{
    throw ApiException(QStringLiteral("Couldn't load this page"));
    // Never reached, but it makes this a coroutine: the exception is kept in the task and surfaces
    // at co_await, not at the call.
    co_return ApiPage{};
}

} // namespace qv
