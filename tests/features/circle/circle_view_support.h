/*
 * Gives circle screen tests a fixture that serves canned JSON, opens a window, pushes a QML page
 * and drives it with real mouse events. A test stores its answers first, then pushes the page, so
 * that the page's first load finds them; storing again under the same method and path changes what
 * the next load gets. State objects are read from properties of the pushed page, so checks can
 * compare the screen's state with the text its items show. The JSON builders leave optional fields
 * out instead of sending them empty.
 */
#pragma once
// The circle screens in the client's own window against the test service:
// signed in through the service, the social calls answered by routes each
// test sets (a call's answer can change between loads), and small builders
// of the service's JSON.
#include "../me/me_view_support.h"

#include "app_image_cache.h"
#include "clock.h"
#include "circle_activity_screen_state.h"
#include "circles_screen_state.h"
#include "desktop_shell.h"
#include "stack_navigation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QMutex>

#include <iostream>
#include <memory>

namespace qvtest {

// The feed's address under the service's API.
inline const QString kActivity = QStringLiteral("/api/social/activity");

// Answers of social calls that tests change while the screen is open. Each
// path answers its current response every time it is asked.
class SocialAnswers {
public:
    explicit SocialAnswers(TestService &service) : m_service(service) {}

    // The route is registered only the first time a method and path are seen; later calls just
    // swap the stored response. For "GET" and "/api/social/activity" the key is "GET
    // /api/social/activity", while the route itself is "/svc/api/social/activity".
    void set(const QString &method, const QString &apiPath, const ScriptedResponse &response)
    {
        const QString key = method + u' ' + apiPath;
        bool known = false;
        {
            // The answer is stored before its route exists, so even the first request finds one.
            // The lock ends with this block and is not held while the route is registered.
            QMutexLocker lock(&m_state->mutex);
            known = m_state->answers.contains(key);
            m_state->answers.insert(key, response);
        }
        if (known)
            return;
        // The handler captures its own shared pointer, not this object, so the answers stay valid
        // for as long as the service keeps the route, even after the fixture drops its
        // SocialAnswers.
        auto state = m_state;
        m_service.route(method, QStringLiteral("/svc") + apiPath, [state, key](const RecordedRequest &) {
            QMutexLocker lock(&state->mutex);
            return state->answers.value(key);
        });
    }
    void json(const QString &method, const QString &apiPath, const QJsonValue &value, int delayMs = 0)
    {
        ScriptedResponse r = ScriptedResponse::json(200, value);
        r.delayMs = delayMs;
        set(method, apiPath, r);
    }

private:
    struct State {
        // Guards the answers between set() and the route handlers, which both take it.
        QMutex mutex;
        QHash<QString, ScriptedResponse> answers;
    };
    TestService &m_service;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// An ISO-8601 UTC time `seconds` before now.
inline QString agoIso(qint64 seconds)
{
    // Time comes from the app's clock, so ages agree with what code reading that clock computes.
    // At 12:00:00 UTC, 90 seconds gives a time ending in 11:58:30Z; fractions of a second are
    // dropped.
    return qv::Clock::instance().now().toUTC().addSecs(-seconds).toString(Qt::ISODate);
}

inline QJsonObject userObject(const QString &id, const QString &name, const QString &username = {},
                              const QString &image = {})
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (!username.isEmpty())
        o.insert(QStringLiteral("username"), username);
    if (!image.isEmpty())
        o.insert(QStringLiteral("image"), image);
    return o;
}

inline QJsonObject circleObject(qint64 id, const QString &name, qint64 unread = 0, const QString &kind = QStringLiteral("circle"),
                                const QString &author = {}, const QString &preview = {}, const QString &at = {})
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("memberCount"), 3},
                  {QStringLiteral("unread"), unread}};
    // Only the parts given go in, and with none of them the circle has no lastMessage key at all.
    QJsonObject last;
    if (!author.isEmpty())
        last.insert(QStringLiteral("author"), author);
    if (!preview.isEmpty())
        last.insert(QStringLiteral("preview"), preview);
    if (!at.isEmpty())
        last.insert(QStringLiteral("at"), at);
    if (!last.isEmpty())
        o.insert(QStringLiteral("lastMessage"), last);
    return o;
}

inline QJsonObject activityObject(const QString &id, const QString &verb, qint64 secondsAgo,
                                  const std::optional<QJsonObject> &actor, const QJsonObject &extra = {})
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("verb"), verb}, {QStringLiteral("at"), agoIso(secondsAgo)}};
    if (actor)
        o.insert(QStringLiteral("actor"), *actor);
    // Inserted last, so a key in extra replaces the field built above; an "at" there overrides the
    // time from secondsAgo.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

inline QJsonObject contentObject(qint64 id, const QString &title, const QString &poster)
{
    QJsonObject o{{QStringLiteral("content_id"), id}, {QStringLiteral("title"), title}};
    if (!poster.isEmpty())
        o.insert(QStringLiteral("poster"), poster);
    return o;
}

class CircleViewFixture : public MeViewFixture {
protected:
    void SetUp() override
    {
        MeViewFixture::SetUp();
        answers = std::make_unique<SocialAnswers>(service);
    }
    void TearDown() override
    {
        // Dropped before the base teardown because it holds a reference to the service.
        answers.reset();
        MeViewFixture::TearDown();
    }
    std::unique_ptr<ShellWindow> window(int width, int height = 900)
    {
        return std::make_unique<ShellWindow>(width, height,
                                             [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
    }
    // A picture on the test service's image path (answered with a PNG).
    QString picture(const QString &name) const { return service.origin() + QStringLiteral("/d/320/") + name + QStringLiteral(".png"); }

    // Pushes a screen onto the root navigator and answers it once shown.
    static QQuickItem *push(ShellWindow &w, const char *file)
    {
        QQuickItem *page = qv::nav::pushUrl(w.rootNavigator(),
                                            QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/circle/") + QLatin1String(file)));
        w.idle();
        w.settle();
        return page;
    }
    static qv::CirclesScreenState *inbox(QQuickItem *page)
    {
        // A missing property or one of another type also gives null, so callers must check the
        // result.
        return page ? page->property("circlesState").value<qv::CirclesScreenState *>() : nullptr;
    }
    static qv::CircleActivityScreenState *feed(QQuickItem *page)
    {
        return page ? page->property("feedState").value<qv::CircleActivityScreenState *>() : nullptr;
    }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(400);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // The top page of the root navigator's object name.
    static QString topPage(ShellWindow &w)
    {
        QQuickItem *nav = w.rootNavigator();
        QQuickItem *page = nav ? nav->property("currentItem").value<QQuickItem *>() : nullptr;
        return page ? page->objectName() : QString();
    }
    // A text item's text within `scope` by object name.
    static QString textIn(QQuickItem *scope, const QString &name)
    {
        if (!scope)
            return QStringLiteral("<none>");
        // Depth first, and the first match wins. It is a std::function so that the lambda can call
        // itself.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem *c : item->childItems())
                if (QQuickItem *f = walk(c))
                    return f;
            return nullptr;
        };
        QQuickItem *found = walk(scope);
        return found ? found->property("text").toString() : QStringLiteral("<hidden>");
    }
    bool clickItem(ShellWindow &w, QQuickItem *item)
    {
        if (!item)
            return false;
        // The centre is mapped to scene coordinates, which the window's mouse events use: a 200 by
        // 60 item at (0, 120) is clicked at (100, 150).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre.toPoint());
        w.settle();
        // True says the click was sent, not that the item reacted to it.
        return true;
    }
    // Pulls the item down past the refresh distance and lets go.
    static void pull(ShellWindow &w, QQuickItem *scroller)
    {
        // The press lands 60 below the scroller's top, and 16 moves of 16 drag it 256 further
        // down, to 316. The scroller must not be null.
        QPoint at = scroller->mapToScene(QPointF(scroller->width() / 2, 60)).toPoint();
        QTest::mousePress(&w.window, Qt::LeftButton, {}, at);
        for (int i = 0; i < 16; ++i) {
            at.ry() += 16;
            QTest::mouseMove(&w.window, at, 16);
        }
        // The pointer is still held here, so the screen settles in its pulled state before the
        // release.
        w.settle();
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, at);
        w.settle();
    }

    std::unique_ptr<SocialAnswers> answers;
};

} // namespace qvtest
