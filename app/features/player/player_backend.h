#pragma once
// The player as the playback screens see it: open a media location, control
// playback, read and set player properties by name, and follow its state
// through signals. MpvPlayer is the libmpv implementation; the screens talk
// to this interface only, so their logic can run against another player.
//
// Asynchronous operations return QCoro tasks and throw PlayerException on
// failure. Once a player has been disposed every operation throws a
// PlayerException whose message contains "has been disposed".
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QV_APP_EXPORT PlayerException : public std::exception {
public:
    explicit PlayerException(QString message, int code = 0)
        : m_message(std::move(message)), m_code(code), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    // The player's own error code, 0 when there is none.
    int code() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    bool isDisposed() const { return m_message.contains(QLatin1String("has been disposed")); }

private:
    QString m_message;
    int m_code;
    QByteArray m_utf8;
};

// One entry of the player's track list.
struct QV_APP_EXPORT PlayerTrack {
    Q_GADGET
    QML_VALUE_TYPE(playerTrack)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QString codec MEMBER codec)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool isDefault MEMBER isDefault)
    Q_PROPERTY(bool external MEMBER external)
public:
    qint64 id = 0;
    QString type;      // "video", "audio" or "sub"
    QString title;
    QString language;  // as tagged in the file ("eng", "fra", ...), may be empty
    QString codec;
    bool selected = false;
    bool isDefault = false;
    bool external = false;

    // Reads one entry of libmpv's "track-list" node.
    static PlayerTrack fromNode(const QVariantMap &node);
    bool operator==(const PlayerTrack &) const = default;
};

// The decoded picture's geometry ("video-params").
struct QV_APP_EXPORT VideoParams {
    Q_GADGET
    QML_VALUE_TYPE(videoParams)
    Q_PROPERTY(int width MEMBER width)
    Q_PROPERTY(int height MEMBER height)
    Q_PROPERTY(int displayWidth MEMBER displayWidth)
    Q_PROPERTY(int displayHeight MEMBER displayHeight)
    Q_PROPERTY(int rotate MEMBER rotate)
public:
    int width = 0;
    int height = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int rotate = 0;

    static VideoParams fromNode(const QVariantMap &node);
    bool operator==(const VideoParams &) const = default;
};

class QV_APP_EXPORT PlayerBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are created in C++")
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ isCompleted NOTIFY completedChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double bufferEnd READ bufferEnd NOTIFY bufferEndChanged)
    Q_PROPERTY(QList<PlayerTrack> tracks READ tracks NOTIFY tracksChanged)
    Q_PROPERTY(VideoParams videoParams READ videoParams NOTIFY videoParamsChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY failed)
public:
    using QObject::QObject;
    ~PlayerBackend() override = default;

    // Opens a location (URL or local path). With startSeconds above zero
    // playback begins there; with play false it opens paused. Completes once
    // the media is loaded; throws when it cannot be opened, when another
    // open replaces it first, or when the player is disposed meanwhile.
    virtual QCoro::Task<> open(QString location, double startSeconds = 0, bool play = true) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> playOrPause() = 0;
    virtual QCoro::Task<> seek(double seconds) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    // id: a track id as text, or "no" / "auto".
    virtual QCoro::Task<> selectAudioTrack(QString id) = 0;
    virtual QCoro::Task<> selectSubtitleTrack(QString id) = 0;
    virtual QCoro::Task<> setPlayerProperty(QString name, QVariant value) = 0;
    // Runs a player command by name with its arguments (e.g. {"sub-add", url,
    // "select"}); completes with its result.
    virtual QCoro::Task<QVariant> command(QVariantList args) = 0;
    // The property's current value; an invalid QVariant when it is unavailable.
    virtual QVariant playerProperty(const QString &name) const = 0;
    // Stops playback and releases the player. Idempotent.
    virtual void dispose() = 0;

    virtual bool isDisposed() const = 0;
    virtual QString errorString() const = 0;   // empty unless the player failed to start

    bool isPlaying() const { return m_playing; }
    bool isCompleted() const { return m_completed; }
    bool isBuffering() const { return m_buffering; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double bufferEnd() const { return m_bufferEnd; }
    QList<PlayerTrack> tracks() const { return m_tracks; }
    QList<PlayerTrack> tracksOfType(const QString &type) const;
    // The selected track of a type ("audio", "sub", "video"), if any.
    std::optional<PlayerTrack> currentTrack(const QString &type) const;
    VideoParams videoParams() const { return m_videoParams; }

Q_SIGNALS:
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void bufferingChanged(bool buffering);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void bufferEndChanged(double seconds);
    void tracksChanged(const QList<PlayerTrack> &tracks);
    void videoParamsChanged(const VideoParams &params);
    // A text the player reported as an error (a failed open, a decoder or
    // network error).
    void errorText(const QString &text);
    // The player could not be created; errorString() tells why.
    void failed(const QString &error);

protected:
    // Stores a new value and announces it, only when it changed.
    template <typename T, typename Signal>
    void assign(T &field, const T &value, Signal changed)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)(value);
    }
    void updatePlaying(bool v);
    void updateCompleted(bool v);
    void updateBuffering(bool v);
    void updatePosition(double v);
    void updateDuration(double v);
    void updateBufferEnd(double v);
    void updateTracks(const QList<PlayerTrack> &v);
    void updateVideoParams(const VideoParams &v);

private:
    bool m_playing = false;
    bool m_completed = false;
    bool m_buffering = false;
    double m_position = 0;
    double m_duration = 0;
    double m_bufferEnd = 0;
    QList<PlayerTrack> m_tracks;
    VideoParams m_videoParams;
};
