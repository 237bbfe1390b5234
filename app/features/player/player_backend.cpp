#include "player_backend.h"

namespace {
int toInt(const QVariant &v)
{
    return v.isValid() ? v.toInt() : 0;
}
} // namespace

PlayerTrack PlayerTrack::fromNode(const QVariantMap &node)
{
    PlayerTrack t;
    t.id = node.value(QStringLiteral("id")).toLongLong();
    t.type = node.value(QStringLiteral("type")).toString();
    t.title = node.value(QStringLiteral("title")).toString();
    t.language = node.value(QStringLiteral("lang")).toString();
    t.codec = node.value(QStringLiteral("codec")).toString();
    t.selected = node.value(QStringLiteral("selected")).toBool();
    t.isDefault = node.value(QStringLiteral("default")).toBool();
    t.external = node.value(QStringLiteral("external")).toBool();
    return t;
}

VideoParams VideoParams::fromNode(const QVariantMap &node)
{
    VideoParams p;
    p.width = toInt(node.value(QStringLiteral("w")));
    p.height = toInt(node.value(QStringLiteral("h")));
    p.displayWidth = toInt(node.value(QStringLiteral("dw")));
    p.displayHeight = toInt(node.value(QStringLiteral("dh")));
    p.rotate = toInt(node.value(QStringLiteral("rotate")));
    return p;
}

QList<PlayerTrack> PlayerBackend::tracksOfType(const QString &type) const
{
    QList<PlayerTrack> out;
    for (const PlayerTrack &t : m_tracks) {
        if (t.type == type)
            out.append(t);
    }
    return out;
}

std::optional<PlayerTrack> PlayerBackend::currentTrack(const QString &type) const
{
    for (const PlayerTrack &t : m_tracks) {
        if (t.type == type && t.selected)
            return t;
    }
    return std::nullopt;
}

void PlayerBackend::updatePlaying(bool v)
{
    if (m_playing == v)
        return;
    m_playing = v;
    Q_EMIT playingChanged(v);
}

void PlayerBackend::updateCompleted(bool v)
{
    if (m_completed == v)
        return;
    m_completed = v;
    Q_EMIT completedChanged(v);
}

void PlayerBackend::updateBuffering(bool v)
{
    if (m_buffering == v)
        return;
    m_buffering = v;
    Q_EMIT bufferingChanged(v);
}

void PlayerBackend::updatePosition(double v)
{
    if (m_position == v)
        return;
    m_position = v;
    Q_EMIT positionChanged(v);
}

void PlayerBackend::updateDuration(double v)
{
    if (m_duration == v)
        return;
    m_duration = v;
    Q_EMIT durationChanged(v);
}

void PlayerBackend::updateBufferEnd(double v)
{
    if (m_bufferEnd == v)
        return;
    m_bufferEnd = v;
    Q_EMIT bufferEndChanged(v);
}

void PlayerBackend::updateTracks(const QList<PlayerTrack> &v)
{
    if (m_tracks == v)
        return;
    m_tracks = v;
    Q_EMIT tracksChanged(m_tracks);
}

void PlayerBackend::updateVideoParams(const VideoParams &v)
{
    if (m_videoParams == v)
        return;
    m_videoParams = v;
    Q_EMIT videoParamsChanged(v);
}
