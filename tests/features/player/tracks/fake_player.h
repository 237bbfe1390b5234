/*
 * Lets a test decide what the code above the player sees, and keeps a log of what it asks for.
 * Selections, property writes and commands each append one string to calls, in call order; open,
 * play, pause, seek and rate requests finish at once and leave no entry. Nothing feeds back:
 * asking for a track neither lists nor selects it, so a test has to call setTracks itself to let
 * one land.
 */
#pragma once
// A player that is not libmpv: its track list is set by the test and every
// selection and command is recorded. It stands in where real media cannot
// show the case (picture subtitles, a track that never lands).
#include "player_backend.h"

#include <QtCore/QStringList>

namespace trackstest {

class FakePlayer : public PlayerBackend {
    Q_OBJECT
public:
    using PlayerBackend::PlayerBackend;

    void setTracks(const QList<PlayerTrack> &tracks) { updateTracks(tracks); }
    void setPlaying(bool playing) { updatePlaying(playing); }

    QCoro::Task<> open(QString, double, bool) override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> playOrPause() override { co_return; }
    QCoro::Task<> seek(double) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    QCoro::Task<> selectAudioTrack(QString id) override
    {
        calls.append(QStringLiteral("aid=") + id);
        co_return;
    }
    QCoro::Task<> selectSubtitleTrack(QString id) override
    {
        // Logged before the throw, so a refused selection still shows up in calls.
        calls.append(QStringLiteral("sid=") + id);
        if (failSelect)
            throw PlayerException(QStringLiteral("refused"));
        co_return;
    }
    QCoro::Task<> setPlayerProperty(QString name, QVariant value) override
    {
        calls.append(name + QLatin1Char('=') + value.toString());
        co_return;
    }
    QCoro::Task<QVariant> command(QVariantList args) override
    {
        QStringList words;
        for (const QVariant &a : args)
            words.append(a.toString());
        // Arguments are joined with a bar, so adding a subtitle reads as "sub-add|" followed by
        // its path. Tests match on that prefix.
        calls.append(words.join(QLatin1Char('|')));
        if (failCommands)
            throw PlayerException(QStringLiteral("refused"));
        co_return QVariant();
    }
    QVariant playerProperty(const QString &) const override { return {}; }
    void dispose() override { m_disposed = true; }
    bool isDisposed() const override { return m_disposed; }
    QString errorString() const override { return {}; }

    static PlayerTrack track(qint64 id, const char *type, const char *language, const char *codec = "subrip",
                             const char *title = nullptr, bool selected = false)
    {
        PlayerTrack t;
        t.id = id;
        t.type = QString::fromLatin1(type);
        // A null language, codec or title becomes an empty string, since the test helpers pass
        // nullptr for values a track does not have.
        t.language = QString::fromLatin1(language ? language : "");
        t.codec = QString::fromLatin1(codec ? codec : "");
        t.title = QString::fromUtf8(title ? title : "");
        t.selected = selected;
        return t;
    }

    QStringList calls;
    bool failSelect = false;
    bool failCommands = false;

private:
    bool m_disposed = false;
};

} // namespace trackstest
