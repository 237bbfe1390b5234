/*
 * Opens the pages reached from the home feed and records each request in one process-wide log.
 * Every opener appends its entry first and then hands over to a push function, so the log shows
 * what was asked for even when no page results. Listing pages receive a function that fetches
 * their titles instead of finished data, while browse, circles and login are pushed as QML files.
 * The pushed item is returned to the caller.
 */
#include "home_openers.h"

#include "api_client.h"
#include "collection_openers.h"
#include "collection_screen.h"
#include "content_api.h"
#include "home_calls.h"
#include "rail_expand.h"
#include "stack_navigation.h"

#include <QtQuick/QQuickItem>

namespace qv {

namespace {

QList<HomeOpened> &homeOpenedLog()
{
    // Created on first use and kept until the process ends; entries pile up until
    // clearHomeOpenedPages is called.
    static QList<HomeOpened> log;
    return log;
}

QQuickItem *homePushPlain(QQuickItem *context, HomeOpened opened)
{
    const QString title = opened.title;
    homeOpenedLog().append(std::move(opened));
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator)
        return nullptr;
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/shell/PlaceholderPage.qml")),
                        {{QStringLiteral("name"), title}, {QStringLiteral("showBack"), true},
                         {QStringLiteral("objectName"), QStringLiteral("homePushedPage")}});
}

QQuickItem *homePushScreen(QQuickItem *context, HomeOpened opened, const QString &file)
{
    // Logged before the navigator is looked up, so a null return still leaves an entry.
    homeOpenedLog().append(std::move(opened));
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator)
        return nullptr;
    // The file is a path below the module's root, without a leading slash.
    return nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/") + file));
}

} // namespace

const QList<HomeOpened> &homeOpenedPages()
{
    // This is a reference to the live log, not a snapshot: later openings grow it and clearing
    // empties it. Copy it to compare states.
    return homeOpenedLog();
}

void clearHomeOpenedPages()
{
    homeOpenedLog().clear();
}

QQuickItem *pushExpand(QQuickItem *context, const HomeExpandRequest &request)
{
    // The first three arguments keep their places even when empty; after them come the names of
    // the flags that are set, in a fixed order. Twelve items with no slug and only clientFilters
    // give the scope, "12", "" and "clientFilters".
    QStringList args{request.heroScope, QString::number(request.items.size()), request.slug};
    if (request.showUpdateNote)
        args << QStringLiteral("showUpdateNote");
    if (request.clientFilters)
        args << QStringLiteral("clientFilters");
    if (request.showWatchStatus)
        args << QStringLiteral("showWatchStatus");
    if (request.showTypeBadge)
        args << QStringLiteral("showTypeBadge");
    homeOpenedLog().append({QStringLiteral("expand"), request.title, args});
    RailExpandScreenState::Inputs inputs;
    inputs.title = request.title;
    inputs.items = request.items;
    inputs.heroScope = request.heroScope;
    inputs.fetch = request.fetch;
    // The request's own fetch wins and a slug is only the fallback; with neither, the function
    // stays empty and the page has just the given items. The slug is copied into the lambda
    // because the request is a reference that may be gone when the page calls it.
    if (!inputs.fetch && !request.slug.isEmpty())
        inputs.fetch = [slug = request.slug] { return fetchWatchTypePage(slug, 48); };
    inputs.slug = request.slug;
    inputs.clientFilters = request.clientFilters;
    inputs.showUpdateNote = request.showUpdateNote;
    inputs.showTypeBadge = request.showTypeBadge;
    inputs.showWatchStatus = request.showWatchStatus;
    return pushRailExpand(context, std::move(inputs));
}

namespace {

// The word is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<ApiPage> homeTrendingPage(QString windowWord)
{
    auto request = fetchTrending(48, windowWord);
    const ContentBySlice bySlice = co_await request;
    ApiPage page;
    // The answer comes split by type; only the "all" list is used, so titles are not repeated from
    // the other lists.
    page.items = sliceItems(bySlice, QStringLiteral("all"));
    // The total is the number of titles received, at most what this one answer holds, so the
    // page's count matches its list.
    page.total = page.items.size();
    co_return page;
}

QCoro::Task<ApiPage> homeWatchedPage()
{
    auto request = fetchMyInteraction(QStringLiteral("watched"));
    co_return co_await request;
}

} // namespace

QQuickItem *openTrendingCollection(QQuickItem *context, const QString &windowWord)
{
    homeOpenedLog().append({QStringLiteral("trending"), QStringLiteral("Trending"), {windowWord}});
    // The lambda only captures the word and calls the coroutine, which takes its own copy. If the
    // lambda were itself a coroutine, its capture would die with the lambda object while the fetch
    // was still waiting.
    return pushCollectionScreen(context, QStringLiteral("Trending"), [windowWord] { return homeTrendingPage(windowWord); },
                                {.showFilters = false, .showWatchStatus = false, .showCount = true, .allowListView = true, .numbered = true,
                                 .layout = CollectionLayout::standard, .onRemove = {}});
}

QQuickItem *openWatchedCollection(QQuickItem *context)
{
    homeOpenedLog().append({QStringLiteral("watched"), QStringLiteral("Watched"), {}});
    // Differs from the trending page in showing the watch status; the fetch needs no arguments, so
    // nothing is captured.
    return pushCollectionScreen(context, QStringLiteral("Watched"), [] { return homeWatchedPage(); },
                                {.showFilters = false, .showWatchStatus = true, .showCount = true, .allowListView = true, .numbered = true,
                                 .layout = CollectionLayout::standard, .onRemove = {}});
}

QQuickItem *openFranchisesPage(QQuickItem *context, const QStringList &firstSlugs)
{
    homeOpenedLog().append({QStringLiteral("franchises"), QStringLiteral("Franchises"), firstSlugs});
    // The slugs go to the page in the order given, and the log entry holds the same list.
    return pushFranchisesScreen(context, firstSlugs);
}

QQuickItem *openFranchise(QQuickItem *context, const QString &name, const QString &slug, const QString &description)
{
    homeOpenedLog().append({QStringLiteral("franchise"), name, {slug, description}});
    // An empty description is passed on as none, so the page can tell a missing text from a real
    // one; the log keeps the empty string, so its entry has two arguments either way.
    return pushFranchisePage(context, name, slug, description.isEmpty() ? std::nullopt : std::optional<QString>(description));
}

QQuickItem *openBrowsePage(QQuickItem *context)
{
    return homePushScreen(context, {QStringLiteral("browse"), QStringLiteral("Browse"), {}},
                          QStringLiteral("features/browse/BrowseScreen.qml"));
}

QQuickItem *openCirclesPage(QQuickItem *context)
{
    return homePushScreen(context, {QStringLiteral("circles"), QStringLiteral("Circles"), {}},
                          QStringLiteral("features/circle/CirclesScreen.qml"));
}

QQuickItem *openLoginPage(QQuickItem *context)
{
    // Takes the same route as browse and circles: without a navigator around the context, nothing
    // is pushed and null comes back.
    return homePushScreen(context, {QStringLiteral("login"), QStringLiteral("Sign in"), {}},
                          QStringLiteral("features/auth/LoginScreen.qml"));
}

} // namespace qv
