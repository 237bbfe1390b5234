#pragma once
// The three interaction sets of a user and the changes announced on them.
// InteractionEvents broadcasts every single change of a set, and a wholesale
// change when a set was replaced or emptied, for screens that keep derived
// numbers.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace qv {

enum class Interaction { watchlist, watched, liked };

inline constexpr Interaction kInteractions[] = {Interaction::watchlist, Interaction::watched, Interaction::liked};

// The word that names the set on the service: "watchlist", "watched", "liked".
QV_APP_EXPORT QString interactionPathWord(Interaction kind);
// "Interaction.watchlist", ...
QV_APP_EXPORT QString interactionText(Interaction kind);

struct QV_APP_EXPORT InteractionChange {
    Interaction kind = Interaction::watchlist;
    qint64 contentId = 0;
    bool active = false;
    bool settled = false;
    bool rollback = false;

    // "InteractionChange(watched, 12, active: true, settled)"
    QString toString() const;
    bool operator==(const InteractionChange &) const = default;
};

class QV_APP_EXPORT InteractionEvents : public QObject {
    Q_OBJECT
public:
    static InteractionEvents &instance();
    static void resetInstance();

    const std::optional<InteractionChange> &last() const { return m_last; }
    qint64 sequence() const { return m_sequence; }

    void announce(const InteractionChange &change);
    void wholesale();

Q_SIGNALS:
    void changed();

private:
    InteractionEvents() = default;
    std::optional<InteractionChange> m_last;
    qint64 m_sequence = 0;
};

} // namespace qv
