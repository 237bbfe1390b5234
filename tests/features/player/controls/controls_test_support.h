#pragma once
// A player whose state the controls' tests set by hand, for runs on the
// virtual clock (libmpv's own time cannot follow it). It records every seek
// and property write (a "set" command is read back as libmpv would); a
// seek can be held open until the test releases it.
#include "player_backend.h"

#include <QtCore/QList>
#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>

class ScriptedPlayer : public PlayerBackend {
    Q_OBJECT
public:
    using PlayerBackend::PlayerBackend;

    QList<double> seeks;
    QList<QVariantList> commands;
    QList<QPair<QString, QVariant>> writes;
    bool holdSeeks = false;
    bool disposed = false;
    QVariantMap properties;

    void setState(double position, double duration, bool playing = true)
    {
        updateDuration(duration);
        updatePosition(position);
        updatePlaying(playing);
    }
    void setPosition(double p) { updatePosition(p); }
    void setDuration(double d) { updateDuration(d); }
    void setPlayingNow(bool p) { updatePlaying(p); }
    void setBuffering(bool b) { updateBuffering(b); }
    void setBufferEnd(double s) { updateBufferEnd(s); }
    void releaseSeeks() { Q_EMIT seeksReleased(); }

    QCoro::Task<> open(QString, double, bool) override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(double seconds) override
    {
        if (disposed)
            throw PlayerException(QStringLiteral("Player has been disposed"));
        seeks << seconds;
        if (holdSeeks) {
            auto released = qCoro(this, &ScriptedPlayer::seeksReleased);
            co_await released;
        }
        updatePosition(seconds);
    }
    QCoro::Task<> setRate(double) override { co_return; }
    QCoro::Task<> selectAudioTrack(QString) override { co_return; }
    QCoro::Task<> selectSubtitleTrack(QString) override { co_return; }
    QCoro::Task<> setPlayerProperty(QString name, QVariant value) override
    {
        writes << qMakePair(name, value);
        co_return;
    }
    QCoro::Task<QVariant> command(QVariantList args) override
    {
        commands << args;
        // As libmpv: a "set" is read back afterwards.
        if (args.value(0).toString() == QStringLiteral("set"))
            properties.insert(args.value(1).toString(), args.value(2));
        co_return QVariant();
    }
    QVariant playerProperty(const QString &name) const override { return properties.value(name); }
    void dispose() override { disposed = true; }
    bool isDisposed() const override { return disposed; }
    QString errorString() const override { return {}; }

Q_SIGNALS:
    void seeksReleased();
};
