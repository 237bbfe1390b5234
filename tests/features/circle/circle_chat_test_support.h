/*
 * Cases script the detail and the message page first, then make a window, push the chat with
 * openChat, take its state with stateOf and wait on loaded before checking anything. The builders
 * nest: messages go as an array into pageJson, whose result goes to scriptPage, while detailJson
 * feeds scriptDetail. The paths, the read answer, detailJson and openChat share the id 7, so
 * changing it in one place leaves the chat asking for something no case scripted.
 */
#pragma once
// The chat screen in the client's own window against the test service:
// signed in as the sample account (u-1), the chat pushed as the inbox
// pushes it, its pages and detail scripted where a case needs exact data,
// and small builders of the service's message JSON.
#include "../me/me_view_support.h"

#include "app_image_cache.h"
#include "app_lifecycle.h"
#include "circle_chat_screen_state.h"
#include "stack_navigation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <iostream>

namespace qvtest {

inline const QString kChatPath = QStringLiteral("/svc/api/social/circles/7/messages");
inline const QString kDetailPath = QStringLiteral("/svc/api/social/circles/7");

inline QJsonObject userJsonOf(const QString &id, const QString &name, const QString &image = {})
{
    QJsonObject u{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    // Without an image the key is left out altogether, rather than sent as an empty string.
    if (!image.isEmpty())
        u.insert(QStringLiteral("image"), image);
    return u;
}

// A message of `userId` ("u-1" is the signed-in user) written at a local time.
inline QJsonObject messageJson(qint64 id, const QString &userId, const QString &body, const QString &at,
                               const QJsonObject &extra = {})
{
    // An id outside this table still gets an author, named "Someone".
    static const QHash<QString, QString> names{{QStringLiteral("u-1"), QStringLiteral("Demo")},
                                               {QStringLiteral("u-2"), QStringLiteral("Tomas Reel")},
                                               {QStringLiteral("u-3"), QStringLiteral("Nora")}};
    QJsonObject m{{QStringLiteral("id"), id},
                  {QStringLiteral("userId"), userId},
                  {QStringLiteral("author"), userJsonOf(userId, names.value(userId, QStringLiteral("Someone")))},
                  {QStringLiteral("kind"), QStringLiteral("text")},
                  {QStringLiteral("createdAt"), at}};
    // Tests for null, not empty: QString() leaves the key out, as for a system line or a bare
    // poll, while an empty non-null string is still written.
    if (!body.isNull())
        m.insert(QStringLiteral("body"), body);
    // Runs last so that a case can replace a default: {"kind": "system"} in `extra` overwrites the
    // "text" set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Local time today (or `daysAgo` days before) at hh:mm.
inline QString localAt(int hour, int minute, int daysAgo = 0)
{
    const QDate day = QDate::currentDate().addDays(-daysAgo);
    // The text is local time without an offset; localAt(19, 2, 2) gives 19:02:00 on the day before
    // yesterday.
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime).toString(Qt::ISODate);
}

inline QJsonObject pageJson(const QJsonArray &items, bool hasMore = false, const QJsonArray &seenBy = {})
{
    return {{QStringLiteral("items"), items}, {QStringLiteral("hasMore"), hasMore}, {QStringLiteral("seenBy"), seenBy}};
}

inline QJsonObject detailJson(bool owner = false, const QString &kind = QStringLiteral("circle"), int members = 4)
{
    QJsonArray list;
    // Ids run from u-1, so the signed-in user is the first member and the only one who can be the
    // owner. With `owner` true and 3 members the roles are owner, member, member.
    for (int i = 1; i <= members; ++i)
        list.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("u-%1").arg(i)},
                                {QStringLiteral("name"), QStringLiteral("Member %1").arg(i)},
                                {QStringLiteral("role"), i == 1 && owner ? QStringLiteral("owner") : QStringLiteral("member")}});
    return {{QStringLiteral("id"), 7}, {QStringLiteral("kind"), kind}, {QStringLiteral("name"), QStringLiteral("Film Club")},
            {QStringLiteral("isOwner"), owner}, {QStringLiteral("members"), list}};
}

class CircleChatFixture : public MeViewFixture {
protected:
    void SetUp() override
    {
        MeViewFixture::SetUp();
        signInDemo();
        service.script(QStringLiteral("POST"), QStringLiteral("/svc/api/social/circles/7/read"),
                       ScriptedResponse::json(200, QJsonObject{}).withTimes(-1));
    }
    void TearDown() override
    {
        // The lifecycle object outlives the test, so a case that ended while inactive would
        // otherwise pass that state to the next one.
        qv::AppLifecycle::instance().apply(Qt::ApplicationActive);
        MeViewFixture::TearDown();
    }
    std::unique_ptr<ShellWindow> window(int width = 1100, int height = 800)
    {
        return std::make_unique<ShellWindow>(width, height,
                                             [](QQmlEngine &engine) { qv::AppImageCache::installAsDefault(engine); });
    }
    void scriptDetail(const QJsonObject &detail = detailJson(), int delayMs = 0)
    {
        service.script(QStringLiteral("GET"), kDetailPath, ScriptedResponse::json(200, detail).withDelay(delayMs));
    }
    void scriptPage(const QJsonValue &page, int delayMs = 0, int status = 200, int times = 1)
    {
        // `page` is used only with status 200; any other status answers with an error and ignores
        // it. The delay and the number of times apply to both.
        ScriptedResponse r = status == 200 ? ScriptedResponse::json(200, page) : ScriptedResponse::error(status);
        service.script(QStringLiteral("GET"), kChatPath, r.withDelay(delayMs).withTimes(times));
    }
    // The page, held back until the returned flag is set.
    std::shared_ptr<std::atomic<bool>> scriptHeldPage(const QJsonValue &page)
    {
        // Shared between the scripted response and the case, so the flag lives as long as either
        // holds it.
        auto released = std::make_shared<std::atomic<bool>>(false);
        service.script(QStringLiteral("GET"), kChatPath, ScriptedResponse::json(200, page).withHold(released));
        return released;
    }
    // Pushes the chat onto the root navigator as the inbox does.
    QQuickItem *openChat(ShellWindow &w, const QString &name = QStringLiteral("Film Club"), int members = 4)
    {
        // The name and member count are the opener's values, which the header shows until the
        // detail arrives.
        QQuickItem *page = qv::nav::pushUrl(w.rootNavigator(),
                                            QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/circle/CircleChatScreen.qml")),
                                            {{QStringLiteral("circleId"), QStringLiteral("7")},
                                             {QStringLiteral("name"), name},
                                             {QStringLiteral("memberCount"), members}});
        w.idle();
        return page;
    }
    static qv::CircleChatScreenState *stateOf(QQuickItem *page)
    {
        // Null for a missing page or a property of another type. Check it before calling loaded,
        // which dereferences it: `s && loaded(w, s)`.
        return page ? page->property("chatState").value<qv::CircleChatScreenState *>() : nullptr;
    }
    static bool loaded(ShellWindow &w, qv::CircleChatScreenState *s)
    {
        // Covers the messages only; a case that needs the detail also waits for detailLoaded().
        // Any other view, such as one after a failed read, lets the wait run out and gives false.
        return w.waitFor([&] { return s->bodyView() == u"list" || s->bodyView() == u"empty"; });
    }
    int pageReads() const { return service.requestCount(QStringLiteral("GET"), kChatPath); }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(400);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }
    // Bodies of the shown messages, oldest first.
    static QStringList bodies(const qv::CircleChatScreenState &s)
    {
        QStringList out;
        // Before a first page there are no messages and the list is empty, so last() on it is not
        // allowed. A message without a body gives "-", which keeps the positions in step with
        // ids().
        for (const qv::CircleMessage &m : s.messages().value_or(QList<qv::CircleMessage>()))
            out << m.body.value_or(QStringLiteral("-"));
        return out;
    }
    static QList<qint64> ids(const qv::CircleChatScreenState &s)
    {
        QList<qint64> out;
        for (const qv::CircleMessage &m : s.messages().value_or(QList<qv::CircleMessage>()))
            out << m.id;
        return out;
    }
    // The user leaves for another program and comes back.
    static void awayAndBack()
    {
        // Nothing is waited for here, so messages fetched on return are not there yet when this
        // ends; callers wait for them.
        qv::AppLifecycle::instance().apply(Qt::ApplicationInactive);
        qv::AppLifecycle::instance().apply(Qt::ApplicationActive);
    }
    static QQuickItem *list(ShellWindow &w) { return w.visibleItem(QStringLiteral("chatMessages")); }
    // Scrolls the list so that its end is `fromEnd` pixels below the view.
    static void scrollFromEnd(ShellWindow &w, double fromEnd)
    {
        QQuickItem *l = list(w);
        // Going to the end first makes the list build its last rows; its contentHeight is an
        // estimate until rows are built, and the sum below depends on it.
        QMetaObject::invokeMethod(l, "positionViewAtEnd");
        w.settle();
        // The list's origin can move away from 0, so it counts too: originY -200, contentHeight
        // 3000 and height 700 put the end at 2100, and a `fromEnd` of 150 then sets contentY to
        // 1950.
        const double end = l->property("originY").toDouble() + l->property("contentHeight").toDouble() - l->height();
        l->setProperty("contentY", end - fromEnd);
        w.settle();
    }
};

} // namespace qvtest
