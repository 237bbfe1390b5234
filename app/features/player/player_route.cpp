#include "player_route.h"

#include "mac_window.h"
#include "player_screen_state.h"
#include "shared_result.h"
#include "stack_navigation.h"

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

#include <memory>

namespace qv {

namespace {

PlayerOpener &testPlayerOpener()
{
    static PlayerOpener opener;
    return opener;
}

const QUrl &playerScreenUrl()
{
    static const QUrl url(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/PlayerScreen.qml"));
    return url;
}

QQuickItem *findPlayerNavigatorBelow(QQuickItem *item)
{
    if (item->objectName() == u"appNavigator")
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findPlayerNavigatorBelow(child))
            return found;
    return nullptr;
}

// The root view's navigator: found from the window, else in the item tree
// the context belongs to (a root view placed into a window by hand).
QQuickItem *playerRootNavigator(QQuickItem *context)
{
    if (QQuickItem *navigator = nav::rootNavigator(context))
        return navigator;
    if (!context)
        return nullptr;
    QQuickItem *top = context;
    while (top->parentItem())
        top = top->parentItem();
    return findPlayerNavigatorBelow(top);
}

// A player run: from the start through any relaunches to the full screen
// left again. There is one player at a time: a newer run supersedes the one
// under way, which closes its screen and ends.
struct PlayerRun {
    QPointer<PlayerScreenState> state;
    bool superseded = false;
    SharedResult<bool> ended;
};

std::shared_ptr<PlayerRun> &currentPlayerRun()
{
    static std::shared_ptr<PlayerRun> run;
    return run;
}

// Ends a run however its coroutine ends (returned, thrown or destroyed).
struct PlayerRunEnd {
    std::shared_ptr<PlayerRun> run;
    explicit PlayerRunEnd(std::shared_ptr<PlayerRun> r) : run(std::move(r)) {}
    PlayerRunEnd(const PlayerRunEnd &) = delete;
    PlayerRunEnd &operator=(const PlayerRunEnd &) = delete;
    ~PlayerRunEnd()
    {
        if (currentPlayerRun() == run)
            currentPlayerRun().reset();
        if (!run->ended.isDone())
            run->ended.resolve(true);
    }
};

// One player route: pushed, then waited for until it is gone.
QCoro::Task<std::optional<PlayerRelaunch>> showPlayerRoute(QPointer<QQuickItem> navigator, PlayerOpenArgs args,
                                                           std::shared_ptr<PlayerRun> run)
{
    auto *state = new PlayerScreenState(std::move(args));
    QPointer<QQuickItem> page = nav::pushUrl(navigator, playerScreenUrl(),
                                             {{QStringLiteral("screenState"), QVariant::fromValue(state)}}, true);
    if (!page) {
        delete state;
        throw std::runtime_error("the player screen cannot be shown");
    }
    run->state = state;
    state->begin();
    if (run->superseded)
        state->close();
    auto gone = nav::untilGone(page);
    co_await gone;
    const std::optional<PlayerRelaunch> relaunch = state->relaunch();
    state->dispose();
    state->deleteLater();
    co_return relaunch;
}

} // namespace

PlayerOpenArgs relaunchedArgs(const PlayerOpenArgs &opened, const PlayerRelaunch &relaunch)
{
    PlayerOpenArgs route = opened;
    route.startAtSeconds = relaunch.startAtSeconds;
    if (relaunch.series)
        route.series = relaunch.series;
    route.startOver = false;
    if (relaunch.fileKey) {
        for (qsizetype i = 0; i < route.options.size(); ++i) {
            if (route.options[i].fileKey() == *relaunch.fileKey) {
                route.options.move(i, 0);
                break;
            }
        }
    }
    if (relaunch.localRun)
        route.localRun = relaunch.localRun;
    return route;
}

void setPlayerOpenerForTest(PlayerOpener opener)
{
    testPlayerOpener() = std::move(opener);
}

QCoro::Task<> openPlayer(QQuickItem *context, PlayerOpenArgs args)
{
    if (testPlayerOpener()) {
        auto opening = testPlayerOpener()(context, std::move(args));
        co_await opening;
        co_return;
    }
    // One player: a start while another plays (Stream on a title page opened
    // from under it) closes that one and waits for its whole run to end, the
    // full screen it had entered left again, before this one opens.
    while (const std::shared_ptr<PlayerRun> earlier = currentPlayerRun()) {
        earlier->superseded = true;
        if (earlier->state)
            earlier->state->close();
        const SharedResult<bool> earlierEnded = earlier->ended;
        co_await earlierEnded;
    }
    const PlayerRunEnd runEnd{std::make_shared<PlayerRun>()};
    const std::shared_ptr<PlayerRun> run = runEnd.run;
    currentPlayerRun() = run;
    QPointer<QQuickItem> navigator = playerRootNavigator(context);
    if (!navigator)
        throw std::runtime_error("no window to show the player in");
    // The host is asked (a failed question counts as not in full screen).
    auto asking = MacWindow::isFullscreen();
    const bool wasFullscreen = co_await asking;
    if (!wasFullscreen) {
        auto entering = MacWindow::setFullscreen(true);
        co_await entering;
    }
    std::exception_ptr failure;
    try {
        PlayerOpenArgs route = args;
        for (;;) {
            if (!navigator || run->superseded)
                break;
            auto showing = showPlayerRoute(navigator, route, run);
            const std::optional<PlayerRelaunch> relaunch = co_await showing;
            if (!relaunch)
                break;
            route = relaunchedArgs(route, *relaunch);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!wasFullscreen) {
        auto leaving = MacWindow::setFullscreen(false);
        co_await leaving;
    }
    if (failure)
        std::rethrow_exception(failure);
}

QQuickItem *playerNavigatorOf(QQuickItem *context)
{
    return playerRootNavigator(context);
}

} // namespace qv
