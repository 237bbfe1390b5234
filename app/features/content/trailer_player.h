#pragma once
// TrailerPlayer: what a hero asks of an embedded trailer player (the YouTube
// IFrame player's operations) and what it hears back. Commands are fire and
// forget: a command that fails is dropped, the stage machine alone decides
// what the hero shows.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT TrailerPlayer : public QObject {
    Q_OBJECT
public:
    // The IFrame API's state codes.
    enum State { unknown = -100, unstarted = -1, ended = 0, playing = 1, paused = 2, buffering = 3, cued = 5 };
    static State stateOf(int code);

    using QObject::QObject;

    virtual void mute() = 0;
    virtual void unMute() = 0;
    virtual void playVideo() = 0;
    virtual void seekTo(double seconds, bool allowSeekAhead) = 0;
    virtual void loadVideoById(const QString &videoId, double startSeconds) = 0;
    // Stops the video and lets go of the view; no values follow.
    virtual void close() = 0;
    // The item that shows the video (none for players without a picture).
    virtual QQuickItem *view() const { return nullptr; }

Q_SIGNALS:
    // A state code of the IFrame API, and the player's error code (0: none).
    void value(int state, int error);
    // The web engine behind the player could not start (distinct from an
    // error of the player itself).
    void engineFailed();
    void viewChanged();
};

// Makes the player of a hero; the hero owns it. `parentItem` is where its view goes.
using TrailerPlayerFactory = std::function<TrailerPlayer *(QQuickItem *parentItem)>;

} // namespace qv
