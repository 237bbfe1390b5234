#pragma once
// The host of the player's side panels: a panel slides in at the right edge
// of the window over the dimmed picture, at most `maxWidth` wide and never
// wider than 46 % of the window, and answers what it picked. A tap outside
// it, Escape or its close button answer nothing. When it closes, the
// keyboard focus goes back to the player's "player-keys" scope.
#include "app_export.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

// `panel` is the QML file of the content, made with `properties`; `prepare`
// sees the content before the panel opens. The content answers through its
// `chosen(value)` or `answered(record)` signal; its `done()` closes it
// without an answer. The panel belongs to `context` and to `owner`: it
// closes without an answer when either goes, or when `owner` emits
// closeRequested() (the player closing or opening afresh).
QV_APP_EXPORT QCoro::Task<std::optional<QVariant>>
showPlayerPanel(QQuickItem *context, QUrl panel, QVariantMap properties, double maxWidth,
                std::function<void(QQuickItem *)> prepare = {}, QObject *owner = nullptr);

// The URL of a QML file of the player's folder.
QV_APP_EXPORT QUrl playerQmlUrl(const QString &fileName);

// The player's "player-keys" scope at or below `item`, if any.
QQuickItem *playerKeysBelow(QQuickItem *item);

} // namespace qv
