/*
 * Holds what the Stats tab shows and hands it to QML as lists and maps rebuilt on each read. Stats
 * arrive from the Me screen through follow() and setStats(), while the milestones come from a
 * request of their own that starts in the constructor. The two halves announce themselves
 * separately, with cardsChanged and milestonesChanged, so either may be ready first. The rest
 * passes chart numbers on to the functions of stats_cards and opens the milestone and person
 * pages.
 */
#include "stats_tab_state.h"

#include "clock.h"
#include "collection_screen.h"
#include "log.h"
#include "person_page.h"
#include "stack_navigation.h"
#include "stats_cards.h"

#include <QtCore/QUrl>
#include <QtQuick/QQuickItem>

namespace qv {

StatsTabState::StatsTabState(QObject *parent) : QObject(parent)
{
    // The coroutine starts running at this call, and dropping the task does not cancel it. It can
    // therefore outlive this object, which is why loadMilestones guards its use of it.
    auto load = loadMilestones();
    Q_UNUSED(load);
}

void StatsTabState::setScreen(MeScreenState *screen)
{
    if (m_screen == screen)
        return;
    // Without this, a screen that was replaced would go on overwriting the stats with its own.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen)
        connect(m_screen, &MeScreenState::statsChanged, this, &StatsTabState::follow);
    // Takes over stats the new screen already holds, for which no further signal may come; a null
    // screen clears the cards.
    follow();
    Q_EMIT screenChanged();
}

void StatsTabState::follow() { setStats(m_screen ? m_screen->stats() : std::nullopt); }

void StatsTabState::setStats(const std::optional<MeStats> &stats)
{
    m_stats = stats;
    Q_EMIT cardsChanged();
}

void StatsTabState::setToday(const QDate &today)
{
    m_today = today;
    Q_EMIT cardsChanged();
}

QVariantMap StatsTabState::cards() const
{
    if (!m_stats)
        return {};
    const MeStats &s = *m_stats;
    // Unless setToday was called, the day is read anew each time in local time, so the month
    // labels follow the user's calendar rather than UTC.
    const QDate today = m_today.value_or(Clock::instance().now().toLocalTime().date());
    QVariantMap out;
    out.insert(QStringLiteral("ratingColumns"), columnsToVariant(ratingColumns(s.distribution)));
    const auto summary = ratingsSummary(s);
    // Without ratings both texts are present but empty, so the keys of the map stay the same.
    out.insert(QStringLiteral("ratingsAverage"), summary ? summary->average : QString());
    out.insert(QStringLiteral("ratingsLine"), summary ? summary->line : QString());
    out.insert(QStringLiteral("rhythmColumns"), columnsToVariant(statMonths(s.overTime, today)));
    out.insert(QStringLiteral("genreBars"), barsToVariant(statBars(s.topGenres)));
    out.insert(QStringLiteral("countryBars"), barsToVariant(statBars(s.topCountries)));
    out.insert(QStringLiteral("languageBars"), barsToVariant(statBars(s.topLanguages)));
    out.insert(QStringLiteral("typeBars"), barsToVariant(contentTypeBars(s.byType)));
    out.insert(QStringLiteral("decadeColumns"), columnsToVariant(statColumns(s.byDecade)));
    out.insert(QStringLiteral("weekColumns"), columnsToVariant(weekColumns(s.byWeekday)));
    out.insert(QStringLiteral("growthColumns"), columnsToVariant(statMonths(s.watchlistGrowth, today)));
    out.insert(QStringLiteral("tasteBars"), barsToVariant(statBars(s.tasteTags)));
    out.insert(QStringLiteral("tagBars"), barsToVariant(statBars(s.topTags)));
    return out;
}

QVariantList StatsTabState::rings() const
{
    QVariantList out;
    if (!m_milestones)
        return out;
    // m_ringsShown grows in steps of six and may pass the size of the list: with 8 milestones one
    // press makes it 12, and the smaller number bounds the loop.
    for (int i = 0; i < std::min<int>(m_ringsShown, m_milestones->size()); ++i) {
        const Milestone &m = m_milestones->at(i);
        out.append(QVariantMap{{QStringLiteral("title"), m.title},
                               {QStringLiteral("subtitle"), m.subtitle.value_or(QString())},
                               {QStringLiteral("total"), m.total},
                               {QStringLiteral("watched"), m.watched},
                               {QStringLiteral("pct"), m.pct}});
    }
    return out;
}

QString StatsTabState::ringsButton() const
{
    return m_milestones ? milestonesButton(m_ringsShown, int(m_milestones->size())) : QString();
}

QVariantList StatsTabState::peopleOf(const QList<StatPerson> &people, bool expanded) const
{
    QVariantList out;
    for (int i = 0; i < peopleShown(int(people.size()), expanded); ++i) {
        const StatPerson &p = people[i];
        out.append(QVariantMap{{QStringLiteral("id"), p.id},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("photo"), p.photo.value_or(QString())},
                               {QStringLiteral("count"), p.count}});
    }
    return out;
}

QVariantList StatsTabState::cast() const { return m_stats ? peopleOf(m_stats->topActors, m_castExpanded) : QVariantList(); }

QString StatsTabState::castButton() const
{
    return m_stats ? peopleButton(int(m_stats->topActors.size()), m_castExpanded) : QString();
}

QVariantList StatsTabState::directors() const
{
    return m_stats ? peopleOf(m_stats->topDirectors, m_directorsExpanded) : QVariantList();
}

QString StatsTabState::directorsButton() const
{
    return m_stats ? peopleButton(int(m_stats->topDirectors.size()), m_directorsExpanded) : QString();
}

void StatsTabState::pressRingsButton()
{
    if (!m_milestones)
        return;
    // With 14 milestones the presses give 6, 12, 18 and then 6 again. The count is not cut to 14,
    // as rings() and milestonesButton both cope with a larger one.
    if (m_ringsShown < m_milestones->size())
        m_ringsShown += 6;
    else if (m_ringsShown > 6)
        m_ringsShown = 6;
    Q_EMIT milestonesChanged();
}

void StatsTabState::toggleCast()
{
    m_castExpanded = !m_castExpanded;
    // The faces share this signal with the cards, so bindings to cards() are evaluated again as
    // well.
    Q_EMIT cardsChanged();
}

void StatsTabState::toggleDirectors()
{
    m_directorsExpanded = !m_directorsExpanded;
    Q_EMIT cardsChanged();
}

void StatsTabState::openRing(QQuickItem *context, int index) const
{
    // The rings shown are the front of the list, so a ring's index in the view is also its index
    // here. The range check covers an index from QML that no longer fits.
    if (m_milestones && index >= 0 && index < m_milestones->size())
        openMilestone(context, m_milestones->at(index));
}

void StatsTabState::openFace(QQuickItem *context, qint64 id, const QString &name, const QString &photo) const
{
    openPerson(context, photo, name, id);
}

QCoro::Task<> StatsTabState::loadMilestones()
{
    // The tab may be destroyed while the request is pending. The coroutine's frame lives on, so
    // members are reached through this pointer and only after it has been tested following the
    // wait.
    QPointer<StatsTabState> self(this);
    try {
        auto request = fetchMilestones();
        QList<Milestone> list = co_await request;
        if (!self)
            co_return;
        self->m_milestones = std::move(list);
    } catch (...) {
        // Logging needs no member, so the failure is recorded even when the tab is gone. The
        // exception ends here: m_milestones stays unset, which leaves rings() and ringsButton()
        // empty.
        log(u"me", QStringLiteral("milestones failed to load"));
        if (!self)
            co_return;
        self->m_milestonesFailed = true;
    }
    // Reached after success and failure alike, since the loaded and the failed flag both notify
    // through this signal.
    Q_EMIT self->milestonesChanged();
}

// The qv:: prefix is needed in these forwarders: without it the name would find the member itself,
// which would then call itself.
double StatCharts::trackFill(double fraction) const { return qv::trackFill(fraction); }

double StatCharts::columnScale(const QVariantList &columns) const
{
    QList<StatColumn> list;
    // Just the value matters for the scale, so the label stays empty. An entry without a "value"
    // counts as 0.
    for (const QVariant &c : columns)
        list.append({{}, c.toMap().value(QStringLiteral("value")).toLongLong(), false});
    return double(qv::columnScale(list));
}

double StatCharts::columnShare(double value, double scale) const { return qv::columnShare(qint64(value), qint64(scale)); }

QString StatCharts::columnLabel(const QString &label, bool initials) const { return qv::columnLabel(label, initials); }

// The conversion cuts off the fraction: 99.9 becomes 99 and sweeps 356.4 degrees, so the ring
// closes only from a full 100.
double StatCharts::ringSweep(double percent) const { return qv::ringSweep(qint64(percent)); }

QString StatCharts::initial(const QString &name) const { return nameInitial(name); }

QString StatCharts::filmsLabel(double count) const { return qv::filmsLabel(qint64(count)); }

bool StatCharts::loadablePicture(const QString &url) const { return qv::loadablePicture(url); }

QQuickItem *openMilestone(QQuickItem *context, const Milestone &milestone)
{
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator)
        return nullptr;
    QQuickItem *page = nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/me/MilestoneScreen.qml")));
    if (!page)
        return nullptr;
    // The page exists only once it has been pushed, so its header values are set afterwards. The
    // counts go over as double, the number type of QML.
    page->setProperty("milestoneTitle", milestone.title);
    page->setProperty("milestoneSubtitle", milestone.subtitle.value_or(QString()));
    page->setProperty("milestoneTotal", double(milestone.total));
    page->setProperty("milestoneWatched", double(milestone.watched));
    page->setProperty("milestonePct", double(milestone.pct));
    // The fetch callback holds its own copy of the key, because `milestone` is a reference, for
    // instance into the tab's list, and may be gone by the time the callback runs.
    const QString key = milestone.key;
    startCollectionScreen(page, milestone.title, [key] { return fetchMilestoneItems(key); },
                          {.showFilters = true, .showWatchStatus = true, .showCount = false, .allowListView = true,
                           .numbered = true, .layout = CollectionLayout::standard, .onRemove = {}});
    return page;
}

} // namespace qv
