/*
 * Gives QML one object for the player's texts, mostly by passing values on to the shared
 * formatting functions; only the speed row label is formed here.
 */
#include "controls_texts.h"

#include "player_key_map.h"
#include "seek_math.h"

#include <QtQml/QQmlEngine>

#include <cmath>

namespace qv {

ControlsTexts *ControlsTexts::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine becomes the parent, so the object is deleted along with it.
    return new ControlsTexts(engine);
}

QString ControlsTexts::clock(double seconds) const
{
    return formatClock(seconds);
}

QString ControlsTexts::delta(double seconds) const
{
    return signedDelta(seconds);
}

QString ControlsTexts::rate(double rate) const
{
    return rateLabel(rate);
}

bool ControlsTexts::normalRate(double rate) const
{
    return isNormalRate(rate);
}

QString ControlsTexts::speedRowLabel(double speed) const
{
    if (speed == 1.0)
        return QStringLiteral("Normal");
    // Two decimals first, then spare zeros go: 1.50 becomes "1.5x", while 2.00 stops at "2.0x".
    QString text = QString::number(speed, 'f', 2);
    // At least one digit after the point: 2.0, 0.5, 0.75.
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text + QLatin1Char('x');
}

QVariantList ControlsTexts::shortcutHelp() const
{
    return desktopShortcutHelp();
}

} // namespace qv
