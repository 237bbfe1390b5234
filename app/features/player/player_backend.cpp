/*
 * The part of a player that does not depend on its engine: it converts property maps into track
 * and video values, answers track queries from the stored list, and takes state reports through
 * the update methods. Each of those hands the field, the new value and the matching signal to
 * assign.
 */
#include "player_backend.h"

namespace {
int toInt(const QVariant &v)
{
    return v.isValid() ? v.toInt() : 0;
}
} // namespace

// A missing key is no error: it leaves 0, an empty string or false, so an entry without "id" gets
// id 0.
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

// Sizes missing from the node read as 0, which callers cannot tell from a reported 0.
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

// Returns copies in list order, and an empty list when no track has the type.
QList<PlayerTrack> PlayerBackend::tracksOfType(const QString &type) const
{
    QList<PlayerTrack> out;
    for (const PlayerTrack &t : m_tracks) {
        if (t.type == type)
            out.append(t);
    }
    return out;
}

// The first selected track of the type wins. Tracks that exist but are not selected, such as two
// unselected audio tracks, still give none.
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
    assign(m_playing, v, &PlayerBackend::playingChanged);
}

void PlayerBackend::updateCompleted(bool v)
{
    assign(m_completed, v, &PlayerBackend::completedChanged);
}

void PlayerBackend::updateBuffering(bool v)
{
    assign(m_buffering, v, &PlayerBackend::bufferingChanged);
}

void PlayerBackend::updatePosition(double v)
{
    assign(m_position, v, &PlayerBackend::positionChanged);
}

void PlayerBackend::updateDuration(double v)
{
    assign(m_duration, v, &PlayerBackend::durationChanged);
}

void PlayerBackend::updateBufferEnd(double v)
{
    assign(m_bufferEnd, v, &PlayerBackend::bufferEndChanged);
}

// Expects the complete list, not a change to it, since both track queries read this one field.
void PlayerBackend::updateTracks(const QList<PlayerTrack> &v)
{
    assign(m_tracks, v, &PlayerBackend::tracksChanged);
}

// Size, display size and rotation travel as one value under one signal, so listeners need not
// combine separate changes.
void PlayerBackend::updateVideoParams(const VideoParams &v)
{
    assign(m_videoParams, v, &PlayerBackend::videoParamsChanged);
}
