#pragma once
// MpvPlayer: the libmpv player.
//
// The handle is created with user configuration, scripts, ytdl, default key
// bindings and the on-screen controller off, and with video going to a render
// context (vo=libmpv) that a VideoView creates. libmpv's wakeup callback only
// queues a drain of its event queue onto the thread of this object (the UI
// thread); every event is handled there.
//
// libmpv is opened at run time (MpvLibrary). A player made before it is open
// gets its handle once it is (started() then tells); until then its
// asynchronous operations wait for it and its synchronous ones answer as a
// player without a handle does. When libmpv cannot be opened, created or
// initialised the player reports it through errorString() and failed() and
// every operation then throws; nothing aborts.
//
// A finished file stays loaded at its end (keep-open), so the end shows as
// completed with the last position kept. Only local files and http(s)
// locations are opened.
//
// The handle is shared with the render contexts made from it, so it is
// destroyed (on the UI thread) only after the last render context was freed.
// libmpv needs LC_NUMERIC to be "C": the constructor sets it. Players live on
// the application's (UI) thread.
#include "player_backend.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

using MpvHandlePtr = std::shared_ptr<mpv_handle>;

// Completion of one asynchronous libmpv request. The awaiting coroutine is
// resumed from the event loop, never from inside the event drain.
class QV_APP_EXPORT MpvReply {
public:
    struct Result {
        int error = 0;        // libmpv error code, 0 on success
        QString message;      // error text when error != 0
        QVariant value;       // command result, if any
    };

    void complete(Result result);
    bool isDone() const { return m_result.has_value(); }

    struct Awaiter {
        std::shared_ptr<MpvReply> reply;
        bool await_ready() const noexcept { return reply->isDone(); }
        void await_suspend(std::coroutine_handle<> h) { reply->m_waiter = h; }
        Result await_resume() { return *reply->m_result; }
    };

private:
    std::optional<Result> m_result;
    std::coroutine_handle<> m_waiter;
};

class QV_APP_EXPORT MpvPlayer : public PlayerBackend {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are created in C++")
public:
    // extraOptions are set before libmpv starts, after the fixed ones (tests
    // use them to pick the null audio output).
    explicit MpvPlayer(QObject *parent = nullptr, const QVariantMap &extraOptions = {});
    ~MpvPlayer() override;

    // PlayerBackend
    QCoro::Task<> open(QString location, double startSeconds = 0, bool play = true) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> seek(double seconds) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> selectAudioTrack(QString id) override;
    QCoro::Task<> selectSubtitleTrack(QString id) override;
    QCoro::Task<> setPlayerProperty(QString name, QVariant value) override;
    QVariant playerProperty(const QString &name) const override;
    // A libmpv command, run asynchronously; throws PlayerException when it fails.
    QCoro::Task<QVariant> command(QVariantList args) override;
    void dispose() override;
    bool isDisposed() const override { return m_disposed; }
    QString errorString() const override { return m_error; }
    // libmpv cores made and not yet ended, whoever holds them.
    static int coresAlive();

    // Synchronous property access. Getters answer nullopt when the property is
    // unavailable; setters answer libmpv's error code (0 on success).
    std::optional<QString> stringProperty(const QString &name) const;
    std::optional<bool> flagProperty(const QString &name) const;
    std::optional<qint64> intProperty(const QString &name) const;
    std::optional<double> doubleProperty(const QString &name) const;
    int setStringProperty(const QString &name, const QString &value);
    int setFlagProperty(const QString &name, bool value);
    int setIntProperty(const QString &name, qint64 value);
    int setDoubleProperty(const QString &name, double value);


    // Reports every change of a property through propertyChanged. The common
    // ones are always observed and also feed the typed signals.
    void observeProperty(const QString &name);

    // The shared handle, for render contexts; null while libmpv is still
    // being opened, and once disposed or failed.
    MpvHandlePtr handle() const { return m_handle; }
    bool isValid() const { return m_handle != nullptr; }

Q_SIGNALS:
    void propertyChanged(const QString &name, const QVariant &value);
    void pauseChanged(bool paused);
    void idleChanged(bool idle);
    void eofReachedChanged(bool eof);
    void pausedForCacheChanged(bool paused);
    void timePosChanged(double seconds);
    void trackListChanged(const QVariantList &tracks);
    void fileStarted();
    void fileLoaded();
    // reason: "eof", "stop", "quit", "error" or "redirect"; error: libmpv's
    // error text for "error", else empty.
    void endFile(const QString &reason, const QString &error);
    void logMessage(const QString &prefix, const QString &level, const QString &text);
    // The handle was created after the player (libmpv was opened meanwhile).
    void started();
    // The handle is about to be released (dispose or destruction).
    void disposing();

private:
    struct PendingOpen {
        std::shared_ptr<MpvReply> reply;
        qint64 entryId = -1;      // playlist entry of the load, once known
    };

    void createHandle(const QVariantMap &extraOptions);
    void finishStart();
    // Waits for libmpv when the player was made before it was open.
    QCoro::Task<> awaitStart();
    void fail(const QString &error, bool logIt = true);
    void scheduleDrain();
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void onProperty(const QString &name, const QVariant &value);
    void refreshPlaying();
    void refreshBuffering();
    std::shared_ptr<MpvReply> newReply(quint64 *id);
    void failPending(const QString &message);
    void finishOpen(int error, const QString &message);
    QCoro::Task<> awaitReply(std::shared_ptr<MpvReply> reply);
    [[noreturn]] void throwUnusable() const;

    MpvHandlePtr m_handle;
    QString m_error;
    bool m_disposed = false;
    bool m_starting = false;       // waiting for libmpv to be opened
    QVariantMap m_options;         // the extra options, kept until then
    std::atomic<bool> m_drainQueued{false};
    quint64 m_nextReplyId = 1;
    QHash<quint64, std::shared_ptr<MpvReply>> m_pending;
    QStringList m_observed;
    std::optional<PendingOpen> m_open;
    struct EndedEntry {
        qint64 entryId = -1;
        int error = 0;
        QString message;
    };
    qint64 m_startedEntry = -1;
    qint64 m_loadedEntry = -1;
    EndedEntry m_lastEnd;
    bool m_paused = false;
    bool m_idle = true;
    bool m_eof = false;
    bool m_loaded = false;
    bool m_pausedForCache = false;
    bool m_seeking = false;
};
