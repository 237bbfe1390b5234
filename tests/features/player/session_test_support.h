#pragma once
// The session engine's test fixture: the test service and fresh stores of
// the launch tests, libmpv with null outputs, and screens opened straight
// from their open values (no route, no view unless a test adds one).
#include "launch_test_support.h"
#include "player_test_support.h"

#include "error_box.h"
#include "player_screen_state.h"
#include "stream_fault_routes.h"
#include "virtual_clock.h"

#include <QtCore/QDeadlineTimer>

#include <atomic>

namespace qvtest {

inline qv::StreamOption sessionOptionOf(qint64 messageId, const QString &name = QStringLiteral("Clip.720p.mp4"))
{
    qv::StreamOption o;
    o.channelId = 9001;
    o.messageId = messageId;
    o.name = name;
    o.sizeBytes = 6442895;
    return o;
}

class SessionFixture : public LaunchFixture {
protected:
    void SetUp() override
    {
        if (!playertest::haveMedia())
            GTEST_SKIP() << "test media missing";
        LaunchFixture::SetUp();
        qv::PlayerScreenState::setPlayerOptionsForTest(playertest::testOptions());
        ASSERT_TRUE(playertest::loadEngine());
    }
    void TearDown() override
    {
        states.clear();
        settle();
        qv::PlayerScreenState::setPlayerOptionsForTest({});
        qv::PlayerScreenState::setWatchFilterForTest({});
        clearStreamFaults(service);
        setStreamClock(service, {});
        if (errorBoxStarted)
            qv::ErrorBox::resetForTest();
        LaunchFixture::TearDown();
    }
    static void settle(int ms = 50)
    {
        QDeadlineTimer until(ms);
        while (!until.hasExpired()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    qv::PlayerScreenState *open(qv::PlayerOpenArgs args, bool viewReady = true)
    {
        if (!args.contentId && !args.localPath)
            args.contentId = 101;
        if (args.title.isEmpty())
            args.title = QStringLiteral("The Lighthouse Keeper");
        states.push_back(std::make_unique<qv::PlayerScreenState>(args));
        qv::PlayerScreenState *s = states.back().get();
        s->begin();
        if (viewReady)
            s->videoReady();
        return s;
    }
    qv::PlayerScreenState *openFilm(qint64 messageId = 1011, bool startOver = false)
    {
        qv::PlayerOpenArgs args;
        args.options = {sessionOptionOf(messageId)};
        args.startOver = startOver;
        return open(args);
    }
    // A claim answer of the service for a session that is never played.
    ScriptedResponse claimAnswer(const QString &token, const QString &clip = QStringLiteral("clip-720.mp4"),
                                 std::optional<QDateTime> expires = std::nullopt) const
    {
        return ScriptedResponse::json(
            200, QJsonObject{{QStringLiteral("url"), service.origin() + QStringLiteral("/media/") + clip
                                                         + QStringLiteral("?session=") + token},
                             {QStringLiteral("sessionToken"), token},
                             {QStringLiteral("expiresAt"),
                              expires.value_or(QDateTime::currentDateTimeUtc().addSecs(300)).toString(Qt::ISODate)}});
    }
    bool playing(qv::PlayerScreenState *s)
    {
        return playertest::spinUntil([s] { return s->player()->isPlaying() && s->player()->position() > 0.5; });
    }
    // The service's sessions follow the virtual clock from now on.
    void linkStreamClock()
    {
        auto now = streamNowMs;
        now->store(qv::Clock::instance().nowMs());
        setStreamClock(service, [now] { return QDateTime::fromMSecsSinceEpoch(now->load(), Qt::UTC); });
    }
    // Moves the virtual clock (and the service's) forward.
    void advance(qv::VirtualClock &clock, qint64 ms)
    {
        clock.advance(ms);
        streamNowMs->store(qv::Clock::instance().nowMs());
    }

    // Playback-quality faults reach the service through the error box.
    void startErrorBox()
    {
        qv::ErrorBox::init();
        errorBoxStarted = true;
    }
    // The fault messages sent so far ("qoe/player: <code> (<detail>)"),
    // after the error box's flush delay on the virtual clock.
    QStringList faultMessages(qv::VirtualClock &clock)
    {
        const QString ingest = QStringLiteral("/svc/api/errors/ingest");
        const int before = service.requestCount(QStringLiteral("POST"), ingest);
        clock.advance(qv::ErrorBox::kFlushDelayMs);
        service.waitForRequests(before + 1, QStringLiteral("POST"), ingest, 3000);
        QStringList out;
        for (const RecordedRequest &r : service.requests(QStringLiteral("POST"), ingest))
            for (const QJsonValue &e : r.json().toObject().value(QStringLiteral("events")).toArray())
                out << e.toObject().value(QStringLiteral("message")).toString();
        return out;
    }

    bool errorBoxStarted = false;
    std::shared_ptr<std::atomic<qint64>> streamNowMs = std::make_shared<std::atomic<qint64>>(0);
    std::vector<std::unique_ptr<qv::PlayerScreenState>> states;
};

} // namespace qvtest
