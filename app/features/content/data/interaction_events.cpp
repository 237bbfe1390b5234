/*
 * Words the interaction kinds and runs the one broadcaster of their changes, created on first use.
 * An announcement stores its record and raises the sequence number before it emits changed, so a
 * listener can read last() and sequence() inside its slot.
 */
#include "interaction_events.h"

#include <memory>

namespace qv {

namespace {

std::unique_ptr<InteractionEvents> &interactionEventsSlot()
{
    static std::unique_ptr<InteractionEvents> s;
    return s;
}

} // namespace

QString interactionPathWord(Interaction kind)
{
    switch (kind) {
    case Interaction::watchlist:
        return QStringLiteral("watchlist");
    case Interaction::watched:
        return QStringLiteral("watched");
    case Interaction::liked:
        return QStringLiteral("liked");
    }
    return QString();
}

QString interactionText(Interaction kind)
{
    return QStringLiteral("Interaction.") + interactionPathWord(kind);
}

QString InteractionChange::toString() const
{
    QString s = QStringLiteral("InteractionChange(") + interactionPathWord(kind) + QStringLiteral(", ") +
                QString::number(contentId) + QStringLiteral(", active: ") +
                (active ? QStringLiteral("true") : QStringLiteral("false"));
    if (rollback)
        s += QStringLiteral(", rollback");
    if (settled)
        s += QStringLiteral(", settled");
    return s + QLatin1Char(')');
}

InteractionEvents &InteractionEvents::instance()
{
    auto &s = interactionEventsSlot();
    if (!s)
        s.reset(new InteractionEvents());
    return *s;
}

void InteractionEvents::resetInstance()
{
    // The next instance() call builds a new broadcaster whose sequence starts at 0. References and
    // connections to the old one end here.
    interactionEventsSlot().reset();
}

void InteractionEvents::announce(const InteractionChange &change)
{
    m_last = change;
    ++m_sequence;
    Q_EMIT changed();
}

void InteractionEvents::wholesale()
{
    // An empty last() is the mark of a wholesale change: no single title explains it, so listeners
    // must recount from the sets.
    m_last.reset();
    ++m_sequence;
    Q_EMIT changed();
}

} // namespace qv
