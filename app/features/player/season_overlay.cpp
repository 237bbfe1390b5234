/*
 * Turns a list of seasons into plain rows for a QML page, pushes that page and maps the row number
 * it answers with back to a season. The rows, the opening offset and the answer all count
 * positions in one list, so their order has to agree. The calling coroutine stays suspended until
 * the page is gone.
 */
#include "season_overlay.h"

#include "layer_answer.h"
#include "stack_navigation.h"

#include <memory>

#include <QtCore/QPointer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlProperty>
#include <QtQuick/QQuickItem>

namespace qv {

QString seasonRowLabel(const SeasonVariant &variant)
{
    return variant.season ? QStringLiteral("Season %1").arg(*variant.season) : variant.label;
}

QVariantList seasonOverlayRows(std::optional<qint64> currentSeason, const QList<SeasonVariant> &seasons)
{
    QVariantList rows;
    for (const SeasonVariant &v : seasons)
        rows.append(QVariantMap{{QStringLiteral("label"), seasonRowLabel(v)},
                                {QStringLiteral("current"), v.season == currentSeason}});
    return rows;
}

double seasonOverlayOffset(std::optional<qint64> currentSeason, const QList<SeasonVariant> &seasons)
{
    for (qsizetype i = 0; i < seasons.size(); ++i) {
        // The first match wins; with seasons 1, 2, 3 and current 3 the offset is 2 x 62.4 = 124.8.
        if (seasons.at(i).season == currentSeason)
            return double(i) * kSeasonOverlayRowPixels;
    }
    return 0;
}

void keepCurrentPageDrawing(QQuickItem *navigator)
{
    auto *current = navigator ? qobject_cast<QQuickItem *>(navigator->property("currentItem").value<QObject *>()) : nullptr;
    // An attached property has no plain setter here, so it is resolved by name in the page's own
    // QML context.
    if (current)
        QQmlProperty(current, QStringLiteral("StackView.visible"), qmlContext(current)).write(true);
}

QCoro::Task<std::optional<SeasonVariant>> showSeasonOverlay(QQuickItem *context, std::optional<qint64> currentSeason,
                                                            QList<SeasonVariant> seasons)
{
    // The root navigator; a root view placed into a window by hand is found
    // through the item tree.
    QPointer<QQuickItem> navigator = nav::rootNavigator(context);
    if (!navigator)
        navigator = nav::nearestNavigator(context);
    if (!navigator)
        co_return std::nullopt;
    keepCurrentPageDrawing(navigator);
    // The page gets a bare pointer to this object, so the coroutine frame owns it until untilGone
    // has finished.
    auto answer = std::make_unique<LayerAnswer>();
    QPointer<QQuickItem> page = nav::pushUrl(
        navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/player/SeasonOverlay.qml")),
        {{QStringLiteral("rows"), seasonOverlayRows(currentSeason, seasons)},
         {QStringLiteral("initialOffset"), seasonOverlayOffset(currentSeason, seasons)},
         {QStringLiteral("answer"), QVariant::fromValue(static_cast<QObject *>(answer.get()))}},
        true);
    if (!page)
        co_return std::nullopt;
    auto gone = nav::untilGone(page);
    co_await gone;
    if (!answer->given())
        co_return std::nullopt;
    bool ok = false;
    const int row = answer->value().toInt(&ok);
    // The answer is untyped, so it must convert to a number inside the list before it is used as
    // an index.
    if (!ok || row < 0 || row >= seasons.size())
        co_return std::nullopt;
    const SeasonVariant picked = seasons.at(row);
    co_return picked;
}

} // namespace qv
