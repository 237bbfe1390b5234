/*
 * Turns the continue-watching store and the recommendation answer into values QML can bind to, and
 * sends taps back out to the player, the store or the screen's page openers. The continue section
 * keeps no copy of the entries: it reads the store anew on each call and passes on the store's
 * changed signal. The next-watch section derives its values from the last setInputs call and the
 * selected shelf, so a change to either has to end in changed(). HomeScreenState calls setInputs
 * at each rebuild.
 */
#include "home_personal.h"

#include "continue_item.h"
#include "home_screen_state.h"
#include "log.h"
#include "player_route.h"
#include "poster_actions_state.h"

#include <algorithm>

namespace qv {

namespace {

// One slot shared by all sections, built on first use. An empty function in it means the default
// player.
HomeContinueSection::LocalPlayer &homeLocalPlayerSlot()
{
    static HomeContinueSection::LocalPlayer slot;
    return slot;
}

// Opens the player on the downloaded file, with the copy's title, run and size.
QCoro::Task<> homeOpenLocalCopy(QQuickItem *context, LocalCopy copy, QString poster)
{
    // The copy and the poster are taken by value, so the coroutine frame owns them across the
    // await below.
    PlayerOpenArgs args;
    args.contentId = copy.contentId;
    args.imageUrl = poster;
    args.title = copy.title;
    args.localPath = copy.path;
    args.localIsSeries = copy.isSeries;
    args.localRun = copy.run;
    // Without a positive size the field keeps its default, so a size of 0 is not passed on as an
    // expectation.
    if (copy.expectedBytes > 0)
        args.localExpectedBytes = copy.expectedBytes;
    auto open = openPlayer(context, std::move(args));
    co_await open;
}

} // namespace

// ---- NextWatchGate

NextWatchGate NextWatchGate::of(const QString &label, qint64 value, qint64 target)
{
    const qint64 goal = std::max<qint64>(0, target);
    NextWatchGate g;
    g.label = label;
    g.text = QStringLiteral("%1/%2").arg(std::clamp<qint64>(value, 0, goal)).arg(goal);
    // Compares the unclamped value. Value 7 of 5 gives "5/5", reached, fraction 1.0; value 0 of 0
    // gives "0/0", reached, yet fraction 0.0, because the next line avoids dividing by zero.
    g.reached = value >= goal;
    g.fraction = goal <= 0 ? 0.0 : std::clamp(double(value) / double(goal), 0.0, 1.0);
    return g;
}

QVariantMap NextWatchGate::toMap() const
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("text"), text},
            {QStringLiteral("reached"), reached},
            {QStringLiteral("fraction"), fraction}};
}

// ---- HomeContinueSection

void HomeContinueSection::setLocalPlayer(LocalPlayer player)
{
    homeLocalPlayerSlot() = std::move(player);
}

HomeContinueSection::HomeContinueSection(HomeScreenState *screen) : HomeSection(screen)
{
    m_title = QStringLiteral("Continue watching");
    connect(&ContinueWatching::instance(), &ContinueWatching::changed, this, &HomeSection::changed);
}

QVariantList HomeContinueSection::items() const
{
    // Keeps the store's order, since play() and remove() take an index into this list and apply it
    // to the store's entries.
    QVariantList out;
    for (const ContinueEntry &e : ContinueWatching::instance().entries()) {
        const ContinueItem item = ContinueItem::from(e);
        out.append(QVariantMap{{QStringLiteral("contentId"), e.contentId},
                               {QStringLiteral("titleLine"), item.titleLine},
                               {QStringLiteral("progress"), item.progress},
                               {QStringLiteral("remainingLabel"), item.remainingLabel},
                               {QStringLiteral("imageUrl"), item.imageUrl}});
    }
    return out;
}

void HomeContinueSection::play(int index)
{
    const auto &entries = ContinueWatching::instance().entries();
    // The index comes from QML and may be out of date if the store has shrunk since the list was
    // read.
    if (index < 0 || index >= entries.size())
        return;
    playTask(entries[index]); // catches everything itself
}

void HomeContinueSection::remove(int index)
{
    const auto &entries = ContinueWatching::instance().entries();
    if (index < 0 || index >= entries.size())
        return;
    // The id is a parameter, not a capture: parameters are copied into the coroutine frame, while
    // captures would die with this temporary lambda at the end of the statement. The section isn't
    // used inside, so it may go before the removal ends.
    [](qint64 id) -> QCoro::Task<> {
        try {
            auto removal = ContinueWatching::instance().remove(id);
            co_await removal;
        } catch (...) {
            log(u"home", QStringLiteral("continue entry %1 was not removed").arg(id));
        }
    }(entries[index].contentId);
}

QCoro::Task<> HomeContinueSection::playTask(ContinueEntry entry)
{
    QPointer<HomeContinueSection> self(this);
    try {
        auto lookup = finishedLocalCopy(entry.contentId, entry.episodeIndex, entry.episodeLabel, entry.seasonKey);
        std::optional<LocalCopy> copy = co_await lookup;
        // The section or its screen can be destroyed during the lookup, so both are tested before
        // the view is read.
        if (!self || !self->m_screen)
            co_return;
        QQuickItem *context = self->m_screen->view();
        if (!copy) {
            // No finished copy, so the title is streamed. The image is the entry's poster, else
            // its backdrop, else an empty string.
            PosterActionsState::StreamStarter starter = PosterActionsState::streamStarter();
            auto start = starter(context, entry.contentId, entry.poster.value_or(entry.backdrop.value_or(QString())),
                                 entry.title, {});
            co_await start;
            co_return;
        }
        const QString poster = !copy->posterUrl.isEmpty() ? copy->posterUrl
                                                          : entry.poster.value_or(entry.backdrop.value_or(QString()));
        // Works on a copy of the slot that lives in this frame, so setLocalPlayer() can replace
        // the slot without destroying the function whose task is being awaited.
        LocalPlayer player = homeLocalPlayerSlot();
        if (!player)
            player = [](QQuickItem *c, const LocalCopy &l, QString p) { return homeOpenLocalCopy(c, l, p); };
        auto open = player(context, *copy, poster);
        co_await open;
    } catch (...) {
        // Reads only the frame's own entry, so the message can be written even when the section is
        // gone.
        log(u"home", QStringLiteral("playback of %1 did not start").arg(entry.contentId));
    }
}

// ---- HomeNextWatchSection

HomeNextWatchSection::HomeNextWatchSection(HomeScreenState *screen) : HomeSection(screen)
{
    m_title = QStringLiteral("Your Next Watch");
}

void HomeNextWatchSection::setInputs(NextWatchView view, const std::optional<NextWatchData> &data,
                                     const QList<ApiContent> &teaser)
{
    m_view = view;
    m_data = data;
    m_teaser = teaser;
    // Has to follow the assignment of m_data, which scope() reads. m_selected is left alone, so
    // the chosen shelf position survives a new answer.
    m_heroScope = scope();
    Q_EMIT changed();
}

QString HomeNextWatchSection::face() const
{
    if (m_view == NextWatchView::loading)
        return QStringLiteral("loading");
    if (m_view == NextWatchView::ready && hasShelves())
        return QStringLiteral("ready");
    // Also reached when the view is ready but the answer has no shelves.
    return QStringLiteral("locked");
}

std::optional<NextWatchProgress> HomeNextWatchSection::progress() const
{
    if (!signedInFace() || !m_data)
        return std::nullopt;
    return m_data->progress;
}

QString HomeNextWatchSection::lockTitle() const
{
    return signedInFace() ? QStringLiteral("You're almost there") : QStringLiteral("Recommendations made just for you");
}

QString HomeNextWatchSection::lockBody() const
{
    return signedInFace()
               ? QStringLiteral("Log the films and shows you've already seen, then rate the ones you loved. That's "
                                "what Quorvane learns your taste from. The more you mark and rate, the sharper your "
                                "picks get.")
               : QStringLiteral("Sign in, then watch and rate what you love. Quorvane learns the directors, genres and "
                                "cast you gravitate to, then gives you a fresh set of picks every day.");
}

QVariantList HomeNextWatchSection::gates() const
{
    const auto p = progress();
    if (!p)
        return {};
    return {NextWatchGate::of(QStringLiteral("Watched"), p->watched, p->watchedNeeded).toMap(),
            NextWatchGate::of(QStringLiteral("Rated"), p->rated, p->ratedNeeded).toMap()};
}

QString HomeNextWatchSection::ctaLabel() const
{
    if (!signedInFace())
        return QStringLiteral("Sign in");
    const auto p = progress();
    // Missing progress counts as not enough watched. With 12 of 10 watched and 3 of 5 rated the
    // label moves on to rating.
    if (!p || p->watched < p->watchedNeeded)
        return QStringLiteral("Mark movies as watched");
    return QStringLiteral("Rate your movies");
}

QStringList HomeNextWatchSection::teaserPosters() const
{
    QStringList out;
    for (const ApiContent &c : uniqueById(m_teaser)) {
        if (c.posterUrl.isEmpty())
            continue;
        out.append(c.posterUrl);
        // Counted after duplicates and titles without a poster are dropped, so seven usable
        // posters are found if the teaser has them.
        if (out.size() == 7)
            break;
    }
    return out;
}

QStringList HomeNextWatchSection::shelfLabels() const
{
    QStringList out;
    if (m_data)
        for (const ApiShelf &s : m_data->shelves)
            out.append(s.label);
    return out;
}

int HomeNextWatchSection::shownIndex() const
{
    // Needed before the clamp: an empty list would give an upper bound of -1, below the lower
    // bound, which std::clamp doesn't allow.
    if (!hasShelves())
        return 0;
    // The selection is clamped on reading, not corrected. With 3 selected and only two shelves
    // this gives 1; a later answer with four shelves shows 3 again.
    return std::clamp(m_selected, 0, int(m_data->shelves.size()) - 1);
}

QList<ApiContent> HomeNextWatchSection::shelfTitles() const
{
    if (!hasShelves())
        return {};
    return uniqueById(m_data->shelves[shownIndex()].items);
}

QString HomeNextWatchSection::reason() const
{
    if (!hasShelves())
        return {};
    return m_data->shelves[shownIndex()].reason.value_or(QString()).trimmed();
}

QString HomeNextWatchSection::scope() const
{
    if (!hasShelves())
        return QStringLiteral("next-watch/0");
    const QString key = m_data->shelves[shownIndex()].key;
    // A shelf without a key is named by position, such as "next-watch/1" for the second one.
    return QStringLiteral("next-watch/") + (key.isEmpty() ? QString::number(shownIndex()) : key);
}

void HomeNextWatchSection::selectShelf(int index)
{
    // Only negative indexes are refused here; one past the end is stored and clamped by
    // shownIndex().
    if (index == m_selected || index < 0)
        return;
    m_selected = index;
    // Computed after m_selected changes, as scope() goes through shownIndex(), and before the
    // signal, so listeners read the new scope.
    m_heroScope = scope();
    Q_EMIT changed();
}

void HomeNextWatchSection::openShelf()
{
    if (!m_screen || !hasShelves())
        return;
    // A shelf's own label is used only when there are at least two to tell apart.
    const QString label = m_data->shelves.size() >= 2 ? m_data->shelves[shownIndex()].label
                                                       : QStringLiteral("Your Next Watch");
    m_screen->openNextWatchShelf(label, scope(), shelfTitles());
}

void HomeNextWatchSection::act()
{
    if (!m_screen)
        return;
    // Both signed-in labels of ctaLabel(), marking and rating, lead to the same collection page.
    if (signedInFace())
        m_screen->openWatchedCollection();
    else
        m_screen->openLogin();
}

} // namespace qv
