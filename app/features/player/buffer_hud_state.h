#pragma once
// The buffer readout: while the player connects or waits for data, a small
// card says what is happening (connecting, reading the media information,
// buffering), how far the buffer ahead has filled towards the ten seconds of
// a smooth start, and, when the controls are hidden, the seconds ahead, the
// download speed and the amount buffered. It leaves as soon as playback
// moves forward.
//
// Waiting starts a 250 ms sampler on the clock seam; the card shows from the
// first sample on, so shorter stalls show nothing. The speed is asked on
// every fourth sample (about once a second) with a one-second limit; an
// answer that arrives after the wait ended is dropped.
#include "app_export.h"
#include "buffer_snapshot.h"
#include "player_backend.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT BufferHudState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The player whose buffer is read (its buffering flag, position, buffer
    // end, duration, playing flag and "cache-speed").
    Q_PROPERTY(PlayerBackend *player READ player WRITE setPlayer NOTIFY inputsChanged)
    // True while the player still claims and opens the stream.
    Q_PROPERTY(bool connecting READ connecting WRITE setConnecting NOTIFY inputsChanged)
    // True while the controls are shown: the card drops its detail lines.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY inputsChanged)
    // The playing file's size in bytes; 0 or less when unknown.
    Q_PROPERTY(qint64 totalBytes READ totalBytes WRITE setTotalBytes NOTIFY inputsChanged)
    // The playing file's key: another key starts the readout afresh.
    Q_PROPERTY(QString fileKey READ fileKey WRITE setFileKey NOTIFY inputsChanged)

    Q_PROPERTY(bool shown READ shown NOTIFY viewChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY viewChanged)
    Q_PROPERTY(double readiness READ readiness NOTIFY viewChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY viewChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY viewChanged)
    Q_PROPERTY(QString rates READ rates NOTIFY viewChanged)

public:
    static constexpr qint64 kSampleMs = 250;
    static constexpr qint64 kSpeedTimeoutMs = 1000;

    using SnapshotSource = std::function<BufferSnapshot()>;
    using SpeedSource = std::function<QCoro::Task<std::optional<double>>()>;

    explicit BufferHudState(QObject *parent = nullptr);
    ~BufferHudState() override;

    PlayerBackend *player() const { return m_player; }
    void setPlayer(PlayerBackend *player);
    bool connecting() const { return m_connecting; }
    void setConnecting(bool connecting);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    qint64 totalBytes() const { return m_totalBytes; }
    void setTotalBytes(qint64 bytes);
    QString fileKey() const { return m_fileKey; }
    void setFileKey(const QString &key);
    // One buffering flag from the engine.
    void setBuffering(bool buffering);

    // Where snapshots and speeds come from (tests); by default the player.
    void setSnapshotSource(SnapshotSource source) { m_snapshotSource = std::move(source); }
    void setSpeedSource(SpeedSource source) { m_speedSource = std::move(source); }

    bool shown() const { return m_visible; }
    bool measured() const;
    double readiness() const;
    QString heading() const;
    QString detail() const;
    QString rates() const;
    std::optional<double> speed() const { return m_speed; }
    bool sampling() const;

Q_SIGNALS:
    void inputsChanged();
    void viewChanged();

private:
    void waiting(bool wait);
    void endWaiting();
    void sample();
    QCoro::Task<> sampleSpeed();
    BufferSnapshot takeSnapshot() const;
    QCoro::Task<std::optional<double>> askSpeed();

    QPointer<PlayerBackend> m_player;
    QMetaObject::Connection m_bufferingLink;
    bool m_connecting = false;
    bool m_buffering = false;
    bool m_compact = false;
    qint64 m_totalBytes = 0;
    QString m_fileKey;

    bool m_visible = false;
    ClockTimer *m_timer = nullptr;
    BufferSnapshot m_snapshot;
    int m_ticks = 0;
    int m_generation = 0;
    bool m_speedBusy = false;
    std::optional<double> m_speed;
    SnapshotSource m_snapshotSource;
    SpeedSource m_speedSource;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
