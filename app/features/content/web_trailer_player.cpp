#include "web_trailer_player.h"

#include "log.h"
#include "site.h"
#include "trailer_origin.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtWebChannel/QQmlWebChannel>

namespace qv {

namespace {

// The view: no input, no focus, the trailers' own profile, every navigation
// asked of the player, no new windows.
const char kWebTrailerView[] = R"QML(
import QtQuick
import QtWebEngine
WebEngineView {
    property QtObject gate
    enabled: false
    focus: false
    activeFocusOnPress: false
    backgroundColor: "transparent"
    settings.playbackRequiresUserGesture: false
    settings.javascriptCanOpenWindows: false
    settings.focusOnNavigationEnabled: false
    settings.localStorageEnabled: false
    onNavigationRequested: function (request) {
        if (!gate || !gate.allows(request.url, request.isMainFrame))
            request.reject()
    }
    onNewWindowRequested: function (request) { }
    onRenderProcessTerminated: function () { if (gate) gate.viewEnded() }
    onLoadingChanged: function (info) {
        if (!gate || info.status === WebEngineView.LoadStartedStatus)
            return
        gate.pageLoaded(info.status === WebEngineView.LoadSucceededStatus, info.url)
    }
}
)QML";

// The trailers' profile: kept in memory only, sharing nothing with the
// client's own network access.
const char kWebTrailerProfile[] = R"QML(
import QtWebEngine
WebEngineProfile {
    offTheRecord: true
    httpCacheType: WebEngineProfile.MemoryHttpCache
    persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
}
)QML";

// What every trailer view of one QML engine shares, made with the first:
// the view's compiled component and the profile (making a profile starts a
// browser context of its own, too slow to repeat for every page). It goes
// with the engine, taking any view still there with it first.
class WebTrailerShared : public QObject {
public:
    static WebTrailerShared *of(QQmlEngine *engine)
    {
        const QString name = QStringLiteral("qvWebTrailerShared");
        // Only this file makes an object of that name.
        if (QObject *known = engine->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return static_cast<WebTrailerShared *>(known);
        auto *shared = new WebTrailerShared(engine);
        shared->setObjectName(name);
        return shared;
    }
    ~WebTrailerShared() override
    {
        for (const QPointer<QQuickItem> &view : std::as_const(m_views))
            delete view.data();
    }

    QQmlComponent *view() const { return m_view; }
    QObject *profile() const { return m_profile; }
    void keep(QQuickItem *view)
    {
        m_views.removeIf([](const QPointer<QQuickItem> &v) { return v.isNull(); });
        m_views.append(view);
    }

private:
    explicit WebTrailerShared(QQmlEngine *engine) : QObject(engine)
    {
        m_view = new QQmlComponent(engine, this);
        m_view->setData(QByteArray(kWebTrailerView), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/WebTrailerView.qml")));
        QQmlComponent profile(engine);
        profile.setData(QByteArray(kWebTrailerProfile), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/WebTrailerProfile.qml")));
        m_profile = profile.create(engine->rootContext());
        if (m_profile) {
            QQmlEngine::setObjectOwnership(m_profile, QQmlEngine::CppOwnership);
            m_profile->setParent(this);
        } else {
            log(u"trailer", QStringLiteral("no trailer profile: ") + profile.errorString());
        }
    }

    QQmlComponent *m_view = nullptr;
    QObject *m_profile = nullptr;
    QList<QPointer<QQuickItem>> m_views;
};

// The player calls the page runs; anything else is never sent.
const QStringList &webTrailerCommands()
{
    static const QStringList names{QStringLiteral("mute"), QStringLiteral("unMute"), QStringLiteral("playVideo"),
                                   QStringLiteral("seekTo"), QStringLiteral("loadVideoById")};
    return names;
}

QString webTrailerPageHtml()
{
    QFile page(QStringLiteral(":/qt/qml/Quorvane/features/content/trailer_page.html"));
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!page.open(QIODevice::ReadOnly) || !channel.open(QIODevice::ReadOnly))
        return {};
    QString html = QString::fromUtf8(page.readAll());
    // Our own two files; nothing from outside goes into the page's text.
    html.replace(QStringLiteral("/*qwebchannel.js*/"), QString::fromUtf8(channel.readAll()));
    return html;
}

} // namespace

bool WebTrailerPlayer::validVideoId(const QString &id)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return shape.match(id).hasMatch();
}

bool WebTrailerPlayer::allowsNavigation(const QUrl &url, bool mainFrame, const QUrl &pageUrl, const QString &origin)
{
    if (mainFrame)
        return url == pageUrl || url.scheme() == u"data";
    const QUrl trailer(origin);
    return url.scheme() == trailer.scheme() && url.host() == trailer.host() && url.port() == trailer.port()
           && url.userInfo().isEmpty() && url.path().startsWith(u"/embed/");
}

WebTrailerPlayer::WebTrailerPlayer(QObject *parent) : TrailerPlayer(parent) {}

WebTrailerPlayer::~WebTrailerPlayer()
{
    if (m_view)
        delete m_view.data();
}

WebTrailerPlayer *WebTrailerPlayer::create(QQuickItem *parentItem)
{
    QQmlEngine *engine = parentItem ? qmlEngine(parentItem) : nullptr;
    if (!engine)
        return nullptr;
    const QString html = webTrailerPageHtml();
    if (html.isEmpty()) {
        log(u"trailer", QStringLiteral("the trailer page is missing"));
        return nullptr;
    }
    auto *player = new WebTrailerPlayer;
    player->m_origin = trailerOrigin();
    player->m_pageUrl = QUrl(site::origin() + QLatin1Char('/'));
    player->m_bridge = new TrailerPageBridge(player->m_origin + QStringLiteral("/iframe_api"), player);
    connect(player->m_bridge, &TrailerPageBridge::ready, player, [player] {
        player->m_ready = true;
        const auto queued = std::exchange(player->m_queued, {});
        for (const auto &call : queued)
            player->send(call.first, call.second);
    });
    connect(player->m_bridge, &TrailerPageBridge::reported, player, [player](int state, int error) {
        if (!player->m_closed)
            Q_EMIT player->value(state, error);
    });

    WebTrailerShared *shared = WebTrailerShared::of(engine);
    if (!shared->profile() || shared->view()->isError()) {
        log(u"trailer", QStringLiteral("no web view: ") + shared->view()->errorString());
        delete player;
        return nullptr;
    }
    // The view is made in the engine's own context, not the page's: a closed
    // view lives on until its deferred deletion, and the engine keeps asking
    // it about navigations, which needs a QML engine after the page is gone.
    QObject *made = shared->view()->createWithInitialProperties(
        {{QStringLiteral("gate"), QVariant::fromValue<QObject *>(player)},
         {QStringLiteral("profile"), QVariant::fromValue(shared->profile())}},
        engine->rootContext());
    auto *view = qobject_cast<QQuickItem *>(made);
    if (!view) {
        log(u"trailer", QStringLiteral("no web view: ") + shared->view()->errorString());
        delete made;
        delete player;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    shared->keep(view);
    view->setParentItem(parentItem);
    view->setSize(parentItem->size());
    connect(parentItem, &QQuickItem::widthChanged, view, [view, parentItem] { view->setWidth(parentItem->width()); });
    connect(parentItem, &QQuickItem::heightChanged, view, [view, parentItem] { view->setHeight(parentItem->height()); });
    player->m_view = view;
    player->m_channel = new QQmlWebChannel(player);
    player->m_channel->registerObject(QStringLiteral("trailer"), player->m_bridge);
    view->setProperty("webChannel", QVariant::fromValue(player->m_channel));
    view->setProperty("audioMuted", true);
    QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, player->m_pageUrl));
    return player;
}

bool WebTrailerPlayer::allows(const QUrl &url, bool mainFrame) const
{
    const bool ok = allowsNavigation(url, mainFrame, m_pageUrl, m_origin);
    if (!ok)
        log(u"trailer", QStringLiteral("refused a navigation"));
    return ok;
}

void WebTrailerPlayer::viewEnded()
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    Q_EMIT engineFailed();
}

void WebTrailerPlayer::pageLoaded(bool ok, const QUrl &url)
{
    // Only our own page failing to load means the engine cannot play; a
    // refused navigation also ends as a failed load.
    if (!ok && !m_ready && url.scheme() != u"data" && url != m_pageUrl)
        return;
    if (!ok && !m_ready)
        viewEnded();
}

void WebTrailerPlayer::send(const QString &name, const QVariantList &args)
{
    if (m_closed || !webTrailerCommands().contains(name))
        return;
    if (!m_ready) {
        m_queued.append({name, args});
        return;
    }
    Q_EMIT m_bridge->command(name, args);
}

void WebTrailerPlayer::setMuted(bool muted)
{
    if (m_view)
        m_view->setProperty("audioMuted", muted);
}

void WebTrailerPlayer::mute()
{
    setMuted(true);
    send(QStringLiteral("mute"), {});
}

void WebTrailerPlayer::unMute()
{
    setMuted(false);
    send(QStringLiteral("unMute"), {});
}

void WebTrailerPlayer::playVideo() { send(QStringLiteral("playVideo"), {}); }

void WebTrailerPlayer::seekTo(double seconds, bool allowSeekAhead)
{
    send(QStringLiteral("seekTo"), {seconds, allowSeekAhead});
}

void WebTrailerPlayer::loadVideoById(const QString &videoId, double startSeconds)
{
    // The id comes from the service's record: only the id's own shape goes on.
    if (!validVideoId(videoId)) {
        log(u"trailer", QStringLiteral("refused a malformed video id"));
        if (!m_closed)
            Q_EMIT value(int(unknown), 2);
        return;
    }
    send(QStringLiteral("loadVideoById"), {videoId, startSeconds});
}

void WebTrailerPlayer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_queued.clear();
    if (m_view) {
        m_view->setProperty("gate", QVariant::fromValue<QObject *>(nullptr));
        m_view->setVisible(false);
        m_view->setParentItem(nullptr);
        m_view->deleteLater();
        m_view = nullptr;
    }
    Q_EMIT viewChanged();
}

QQuickItem *WebTrailerPlayer::view() const { return m_view; }

} // namespace qv
