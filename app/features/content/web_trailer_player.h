#pragma once
// WebTrailerPlayer: the hero's trailer in a web view. The view loads our own
// page (trailer_page.html) with the site's origin as its base; the page loads
// the IFrame API from the trailer origin and creates the player with fixed
// parameters. A web channel carries only the commands (names from a fixed
// set, the video id and numbers as arguments, never pasted into script) and
// the player's state and error reports. The view takes no input or focus,
// stays on its page and the embed path, opens no windows, and uses a profile
// of its own that keeps nothing on disk and shares none of the client's
// cookies or headers.
#include "app_export.h"
#include "trailer_player.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>

class QQmlWebChannel;
class QQuickItem;

namespace qv {

// The page's side of the channel, published to it as "trailer".
class QV_APP_EXPORT TrailerPageBridge : public QObject {
    Q_OBJECT
    // Where the page loads the IFrame API from.
    Q_PROPERTY(QString apiUrl READ apiUrl CONSTANT)
public:
    explicit TrailerPageBridge(QString apiUrl, QObject *parent = nullptr)
        : QObject(parent), m_apiUrl(std::move(apiUrl)) {}
    QString apiUrl() const { return m_apiUrl; }

    // From the page.
    Q_INVOKABLE void playerReady() { Q_EMIT ready(); }
    Q_INVOKABLE void report(int state, int error) { Q_EMIT reported(state, error); }

Q_SIGNALS:
    // To the page: one player call.
    void command(const QString &name, const QVariantList &args);
    void ready();
    void reported(int state, int error);

private:
    QString m_apiUrl;
};

class QV_APP_EXPORT WebTrailerPlayer : public TrailerPlayer {
    Q_OBJECT
public:
    // A player whose view goes into `parentItem`, or none when the web view
    // cannot be made (no engine, no QML engine).
    static WebTrailerPlayer *create(QQuickItem *parentItem);
    // The 11 characters of a video id (letters, digits, "-" and "_").
    static bool validVideoId(const QString &id);
    // Whether the view may go to `url`: its own page, or (in a frame) the
    // embed path of the trailer origin.
    static bool allowsNavigation(const QUrl &url, bool mainFrame, const QUrl &pageUrl, const QString &trailerOrigin);

    ~WebTrailerPlayer() override;

    void mute() override;
    void unMute() override;
    void playVideo() override;
    void seekTo(double seconds, bool allowSeekAhead) override;
    void loadVideoById(const QString &videoId, double startSeconds) override;
    void close() override;
    QQuickItem *view() const override;

    // What the view's handlers ask (public for the view's QML).
    Q_INVOKABLE bool allows(const QUrl &url, bool mainFrame) const;
    Q_INVOKABLE void viewEnded();
    Q_INVOKABLE void pageLoaded(bool ok, const QUrl &url);

private:
    explicit WebTrailerPlayer(QObject *parent = nullptr);
    void send(const QString &name, const QVariantList &args);
    void setMuted(bool muted);

    QPointer<QQuickItem> m_view;
    TrailerPageBridge *m_bridge = nullptr;
    QQmlWebChannel *m_channel = nullptr;
    QUrl m_pageUrl;
    QString m_origin;
    bool m_ready = false;
    bool m_closed = false;
    bool m_failed = false;
    QList<QPair<QString, QVariantList>> m_queued;
};

} // namespace qv
