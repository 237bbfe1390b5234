#pragma once
// The measures of the home feed's views, shared by the QML views and their
// tests: hero and card sizes, rail steps and load-more points, the width of a
// tab strip, the franchise shelf and the unread badge.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace qv {

class QV_APP_EXPORT HomeMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double kCardWidth = 153.6;
    static constexpr double kCardExtent = 163.6;
    static constexpr double kPosterHeight = 225.28;

    static HomeMetrics *create(QQmlEngine *, QJSEngine *);

    // The trending hero's height for its width and the window's height.
    Q_INVOKABLE static double heroHeightFor(double width, double screenHeight);
    // One trending card of the desktop placeholder strip.
    Q_INVOKABLE static double heroWidthFor(double width);
    // How far a rail's arrow moves it for its viewport width.
    Q_INVOKABLE static double railStepFor(double viewportWidth);
    // The arrow's target, clamped to the strip.
    Q_INVOKABLE static double railTargetFor(double offset, double maxExtent, double viewportWidth, int direction);
    // Whether a rail at this offset asks for more titles.
    Q_INVOKABLE static bool railWantsMore(double offset, double maxExtent);
    // The strip height of a poster rail.
    Q_INVOKABLE static double railHeightFor(bool tallCards);
    // The width SegmentedTabs takes: laid out in the monospaced body face at 12, weight 500.
    Q_INVOKABLE static double stripWidthFor(const QStringList &labels, double tabPadding, double outerPadding,
                                            double letterSpacing = 0);
    // The heading's title width (text in the heading face at 16, weight 500,
    // letter spacing -0.4), with an icon and a chevron.
    Q_INVOKABLE static double headingTitleWidth(const QString &title, bool icon, bool chevron);
    // The franchise card's shelf: {column, inner, count, step}.
    Q_INVOKABLE static QVariantMap franchiseShelfFor(double cardWidth, int entries);
    // "<watched>/<count> watched" and the percentage, or an empty map when not shown.
    Q_INVOKABLE static QVariantMap franchiseProgressFor(const QVariant &watched, qint64 titleCount);
    // The franchise facts line parts: titles, years, rating and votes texts.
    Q_INVOKABLE static QStringList franchiseFactsFor(qint64 titleCount, const QVariant &startYear,
                                                     const QVariant &endYear, const QVariant &avgRating,
                                                     const QVariant &totalVotes);
    // The unread badge: empty for 0 or less, "99+" above 99.
    Q_INVOKABLE static QString badgeText(int count);
    // The width of a continue-watching card for the window width.
    Q_INVOKABLE static double continueCardWidthFor(double screenWidth);
    // A progress fraction clamped to 0..1.
    Q_INVOKABLE static double clampedProgress(double progress);
    // The image address with its width parameter set (backdrop sizing).
    Q_INVOKABLE static QString sizedBackdrop(const QString &url, int width);
    // The image source of a backdrop painted `pixels` wide: its own width
    // parameter set when it has one, else the CDN's image for that size.
    Q_INVOKABLE static QUrl backdropSource(const QString &url, int pixels);

    // The first poster row whose visible posters have all come in: once the
    // window's next frame is up, Home's first screen is in (FirstScreen), once
    // per process. For the launch benchmark (QV_BENCH_FIRST_FRAME=1) also
    // "qv-first-poster-row" on standard output then.
    Q_INVOKABLE static void posterRowPainted(QQuickItem *row);

private:
    HomeMetrics() = default;
};

} // namespace qv
