/*
 * Computes sizes, scroll positions and short texts for the home feed's views, mostly as static
 * functions of their arguments, so the same input gives the same layout. Text widths are measured
 * with the fonts named here and must stay in step with what the views draw. The one stateful part
 * reports the first finished poster row once per process, passing from the caller through the
 * window's frame signal to the application's thread.
 */
#include "home_metrics.h"

#include "app_typography.h"
#include "cdn_images.h"
#include "format.h"
#include "home_calls.h"
#include "liquid_menu.h"
#include "startup_watchdog.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace qv {

HomeMetrics *HomeMetrics::create(QQmlEngine *, QJSEngine *)
{
    // One object serves every call. C++ ownership keeps a QML engine from deleting it on shutdown,
    // which would leave this static pointer dangling.
    static HomeMetrics *single = [] {
        auto *m = new HomeMetrics;
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return single;
}

void HomeMetrics::posterRowPainted(QQuickItem *row)
{
    static bool asked = false;
    if (asked || !row || !row->window())
        return;
    // Set only after the checks, so a call with no row or no window does not use up the single
    // report.
    asked = true;
    QQuickWindow *window = row->window();
    const bool bench = qEnvironmentVariableIntValue("QV_BENCH_FIRST_FRAME") == 1;
    auto reported = std::make_shared<std::atomic_bool>(false);
    // frameSwapped may come from the render thread: it only prints there,
    // and tells the start on the window's thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported, bench] {
        // The connection stays and frameSwapped fires for each later frame; the atomic exchange
        // lets only the first one through, whichever thread it comes on.
        if (reported->exchange(true))
            return;
        if (bench) {
            std::fputs("qv-first-poster-row\n", stdout);
            std::fflush(stdout);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { FirstScreen::noteSettled(); },
                                  Qt::QueuedConnection);
    }, Qt::DirectConnection);
    // Requests a frame, since an idle window might not swap again and the report would never come.
    window->update();
}

double HomeMetrics::heroHeightFor(double width, double screenHeight)
{
    const double cap = std::min(0.72 * screenHeight, 620.0);
    // std::clamp needs its lower bound not above its upper one, so low windows leave here. A
    // height of 400 gives a cap of 288 and returns 320; width 1000 with height 800 gives a cap of
    // 576 and returns 562.5.
    if (cap <= 320)
        return 320;
    return std::clamp(width * 9.0 / 16.0, 320.0, cap);
}

double HomeMetrics::heroWidthFor(double width)
{
    return std::clamp((width - 32) * 0.54, 280.0, 533.2);
}

double HomeMetrics::railStepFor(double viewportWidth)
{
    // Moves one card less than fits whole, so a card stays in view as a landmark. A viewport of
    // 1000 fits 6 cards and steps 5, or 818; a very narrow one still steps one card.
    const int n = int(std::floor(viewportWidth / kCardExtent));
    return std::max(1, n - 1) * kCardExtent;
}

double HomeMetrics::railTargetFor(double offset, double maxExtent, double viewportWidth, int direction)
{
    // A negative extent is raised to 0 to keep the clamp's bounds in order. From offset 500 with
    // extent 1000 and viewport 1000, a step right aims at 1318 and lands on 1000.
    return std::clamp(offset + direction * railStepFor(viewportWidth), 0.0, std::max(0.0, maxExtent));
}

bool HomeMetrics::railWantsMore(double offset, double maxExtent)
{
    // A strip that cannot scroll would never reach the 80% mark, so it asks straight away.
    if (maxExtent <= 0)
        return true;
    return offset >= 0.8 * maxExtent;
}

double HomeMetrics::railHeightFor(bool tallCards)
{
    return kPosterHeight + (tallCards ? 108 : 84);
}

double HomeMetrics::stripWidthFor(const QStringList &labels, double tabPadding, double outerPadding,
                                  double letterSpacing)
{
    QFont font(QStringLiteral("GeistMono"));
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    const QFontMetricsF metrics(font);
    // Outer padding on both sides plus 2 fixed; each label then adds its text and two paddings,
    // with 2 between neighbours. Three labels with tab padding 10 and outer padding 4 take 74 plus
    // their text.
    double width = 2 * outerPadding + 2;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        width += metrics.horizontalAdvance(labels[i]) + 2 * tabPadding;
        if (i > 0)
            width += 2;
    }
    return width;
}

double HomeMetrics::headingTitleWidth(const QString &title, bool icon, bool chevron)
{
    QFont font(AppTypography::instance()->headFamily());
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    double width = QFontMetricsF(font).horizontalAdvance(title);
    if (icon)
        width += 28;
    if (chevron)
        width += 20;
    return width;
}

QVariantMap HomeMetrics::franchiseShelfFor(double cardWidth, int entries)
{
    const double column = cardWidth > 0 ? std::clamp(0.4 * cardWidth, 132.0, 190.0) : 132.0;
    const double inner = column - 20;
    // Counts how many 70-wide entries fit when each overlaps the last and shows at least 8 of it.
    // A card of 400 gives column 160, inner 140 and a fit of 9.
    const int fit = int(std::floor((inner - 70) / 8)) + 1;
    const int count = std::max(1, std::min(fit, entries));
    // Spreads the entries over the inner width, at most 70 apart so they never leave gaps. With
    // inner 140, 5 entries step 17.5. A single entry skips the division by zero.
    const double step = count > 1 ? std::clamp((inner - 70) / (count - 1), 0.0, 70.0) : 0.0;
    return {{QStringLiteral("column"), column},
            {QStringLiteral("inner"), inner},
            {QStringLiteral("count"), entries > 0 ? count : 0},
            {QStringLiteral("step"), step}};
}

QVariantMap HomeMetrics::franchiseProgressFor(const QVariant &watched, qint64 titleCount)
{
    if (!watched.isValid() || watched.isNull() || titleCount <= 0)
        return {};
    const qint64 w = watched.toLongLong();
    // 3 of 8 is 37.5 and rounds to 38; the clamp keeps the percentage within 0 to 100 whatever the
    // counts.
    const int percent = int(std::clamp<double>(std::round(double(w) / double(titleCount) * 100.0), 0, 100));
    return {{QStringLiteral("line"), QStringLiteral("%1/%2 watched").arg(w).arg(titleCount)},
            {QStringLiteral("percent"), percent},
            {QStringLiteral("percentText"), QStringLiteral("%1%").arg(percent)}};
}

QStringList HomeMetrics::franchiseFactsFor(qint64 titleCount, const QVariant &startYear, const QVariant &endYear,
                                           const QVariant &avgRating, const QVariant &totalVotes)
{
    // Returns four parts in a fixed order, with an empty string for an unknown one, so callers can
    // rely on positions. Without a start year the end year is ignored.
    const auto known = [](const QVariant &v) { return v.isValid() && !v.isNull(); };
    QStringList facts{QStringLiteral("%1 titles").arg(titleCount)};
    if (known(startYear)) {
        const qint64 start = startYear.toLongLong();
        if (!known(endYear) || endYear.toLongLong() == start)
            facts.append(QString::number(start));
        else
            facts.append(QStringLiteral("%1–%2").arg(start).arg(endYear.toLongLong()));
    } else {
        facts.append(QString());
    }
    facts.append(known(avgRating) ? QStringLiteral("%1 avg").arg(avgRating.toDouble(), 0, 'f', 1) : QString());
    facts.append(known(totalVotes) ? formatVotes(totalVotes.toLongLong()) + QStringLiteral(" votes") : QString());
    return facts;
}

QString HomeMetrics::badgeText(int count)
{
    return liquidMenuBadgeText(count);
}

double HomeMetrics::continueCardWidthFor(double screenWidth)
{
    return std::min(0.62 * screenWidth, 320.0);
}

double HomeMetrics::clampedProgress(double progress)
{
    return std::clamp(progress, 0.0, 1.0);
}

QString HomeMetrics::sizedBackdrop(const QString &url, int width)
{
    // The qualifier is needed: the bare name would find this member and recurse.
    return qv::sizedBackdrop(url, width);
}

} // namespace qv

namespace qv {

QUrl HomeMetrics::backdropSource(const QString &url, int pixels)
{
    if (url.isEmpty() || pixels <= 0)
        return {};
    const QString sized = qv::sizedBackdrop(url, pixels);
    // An unchanged result alone does not prove the address lacks a width, since it may already
    // hold the asked one. The second test keeps such an address away from the CDN sizing below.
    if (sized != url || url.contains(QLatin1String("width=")))
        return CdnImages::sourceOf(sized, std::nullopt);
    return CdnImages().source(url, pixels);
}

} // namespace qv
