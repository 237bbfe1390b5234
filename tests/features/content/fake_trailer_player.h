#pragma once
// A trailer player that records the commands it gets and reports what a test
// tells it to. Stands in for the web engine, which needs a display and its
// own processes; the real one has tests of its own.
#include "hero_state.h"
#include "trailer_player.h"

#include <QtCore/QStringList>

namespace qvtest {

class FakeTrailerPlayer : public qv::TrailerPlayer {
public:
    explicit FakeTrailerPlayer(QStringList *log) : m_log(log) {}
    ~FakeTrailerPlayer() override
    {
        if (m_log)
            m_log->append(QStringLiteral("destroyed"));
    }
    void mute() override { m_log->append(QStringLiteral("mute")); }
    void unMute() override { m_log->append(QStringLiteral("unMute")); }
    void playVideo() override { m_log->append(QStringLiteral("playVideo")); }
    void seekTo(double seconds, bool ahead) override
    {
        m_log->append(QStringLiteral("seekTo(%1, %2)").arg(seconds).arg(ahead ? "true" : "false"));
    }
    void loadVideoById(const QString &id, double start) override
    {
        m_log->append(QStringLiteral("loadVideoById(%1, %2)").arg(id).arg(start));
    }
    void close() override { m_log->append(QStringLiteral("close")); }
    void report(int state, int error = 0) { Q_EMIT value(state, error); }
    void failEngine() { Q_EMIT engineFailed(); }

private:
    QStringList *m_log;
};

// Installs a factory of fake players for one test; `last` is the newest.
struct FakePlayers {
    QStringList log;
    QPointer<FakeTrailerPlayer> last;
    int made = 0;
    bool refuse = false;
    FakePlayers()
    {
        qv::HeroState::resetEngineFailures();
        qv::HeroState::setPlayerFactory([this](QQuickItem *) -> qv::TrailerPlayer * {
            if (refuse)
                return nullptr;
            ++made;
            log.append(QStringLiteral("created"));
            last = new FakeTrailerPlayer(&log);
            return last;
        });
    }
    ~FakePlayers()
    {
        qv::HeroState::setPlayerFactory(nullptr);
        qv::HeroState::resetEngineFailures();
    }
};

} // namespace qvtest
