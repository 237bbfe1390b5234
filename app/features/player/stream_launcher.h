#pragma once
// Turning a title into playback: the one way every play button starts a
// stream (cards, rows, the title page, the continue-watching row).
#include "app_export.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

// Reads the title's stream catalogue, chooses what to play and hands off to
// the player. Completes when the launch is over (the player closed, the launch
// failed, or `context` went away). `onSettled` is called exactly once, when
// the launch has decided what to play or ended without playing.
QV_APP_EXPORT QCoro::Task<> startStream(QQuickItem *context, qint64 contentId, QString imageUrl, QString title,
                                        std::optional<QString> seasonKey = std::nullopt,
                                        std::optional<int> episodeIndex = std::nullopt,
                                        std::function<void()> onSettled = {});

// Prepares a title's launch ahead of time (the title page calls it). Never fails.
QV_APP_EXPORT QCoro::Task<> prefetchStreamCatalogue(qint64 contentId, bool isSeries);

} // namespace qv
