#pragma once
// The Stats tab: its cards' rows, built from the Me screen's stats whenever
// they change, and the tab's own state: the milestones (loaded once when the
// tab is created; a failure removes their card for the tab's life), how many
// rings show, and whether the cast and directors cards are open.
//
// StatCharts gives the chart views their drawing numbers.
#include "app_export.h"
#include "me_screen_state.h"
#include "me_stats_api.h"

#include <QtCore/QDate>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT StatsTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Me screen's state the stats come from.
    Q_PROPERTY(MeScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY cardsChanged)
    Q_PROPERTY(QVariantMap cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(bool milestonesLoaded READ milestonesLoaded NOTIFY milestonesChanged)
    Q_PROPERTY(bool milestonesFailed READ milestonesFailed NOTIFY milestonesChanged)
    Q_PROPERTY(QVariantList rings READ rings NOTIFY milestonesChanged)
    Q_PROPERTY(QString ringsButton READ ringsButton NOTIFY milestonesChanged)
    Q_PROPERTY(QVariantList cast READ cast NOTIFY cardsChanged)
    Q_PROPERTY(QString castButton READ castButton NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList directors READ directors NOTIFY cardsChanged)
    Q_PROPERTY(QString directorsButton READ directorsButton NOTIFY cardsChanged)

public:
    explicit StatsTabState(QObject *parent = nullptr);

    MeScreenState *screen() const { return m_screen; }
    void setScreen(MeScreenState *screen);
    // The stats shown (none: the skeleton); set by the screen, or directly.
    void setStats(const std::optional<MeStats> &stats);
    // The day the twelve empty months end with (the clock's, unless set).
    void setToday(const QDate &today);

    bool hasStats() const { return m_stats.has_value(); }
    // One entry per card: ratingColumns, ratingsAverage, ratingsLine,
    // rhythmColumns, genreBars, countryBars, languageBars, typeBars,
    // decadeColumns, weekColumns, growthColumns, tasteBars, tagBars.
    QVariantMap cards() const;
    bool milestonesLoaded() const { return m_milestones.has_value(); }
    bool milestonesFailed() const { return m_milestonesFailed; }
    const std::optional<QList<Milestone>> &milestones() const { return m_milestones; }
    int ringsShown() const { return m_ringsShown; }
    QVariantList rings() const;
    QString ringsButton() const;
    QVariantList cast() const;
    QString castButton() const;
    QVariantList directors() const;
    QString directorsButton() const;

    Q_INVOKABLE void pressRingsButton();
    Q_INVOKABLE void toggleCast();
    Q_INVOKABLE void toggleDirectors();
    Q_INVOKABLE void openRing(QQuickItem *context, int index) const;
    Q_INVOKABLE void openFace(QQuickItem *context, qint64 id, const QString &name, const QString &photo) const;

    QCoro::Task<> loadMilestones();

Q_SIGNALS:
    void screenChanged();
    void cardsChanged();
    void milestonesChanged();

private:
    void follow();
    QVariantList peopleOf(const QList<StatPerson> &people, bool expanded) const;

    QPointer<MeScreenState> m_screen;
    std::optional<MeStats> m_stats;
    std::optional<QList<Milestone>> m_milestones;
    bool m_milestonesFailed = false;
    int m_ringsShown = 6;
    bool m_castExpanded = false;
    bool m_directorsExpanded = false;
    std::optional<QDate> m_today;
};

// The drawing numbers of the chart views (see stats_cards.h).
class QV_APP_EXPORT StatCharts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit StatCharts(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double trackFill(double fraction) const;
    Q_INVOKABLE double columnScale(const QVariantList &columns) const;
    Q_INVOKABLE double columnShare(double value, double scale) const;
    Q_INVOKABLE QString columnLabel(const QString &label, bool initials) const;
    Q_INVOKABLE double ringSweep(double percent) const;
    Q_INVOKABLE QString initial(const QString &name) const;
    Q_INVOKABLE QString filmsLabel(double count) const;
    Q_INVOKABLE bool loadablePicture(const QString &url) const;
};

// Pushes the milestone page: the canon's titles under a header with its ring.
QV_APP_EXPORT QQuickItem *openMilestone(QQuickItem *context, const Milestone &milestone);

} // namespace qv
