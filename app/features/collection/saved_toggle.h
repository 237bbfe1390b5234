#pragma once
// The save and unsave of a list or a franchise by the signed-in user, shared
// by the list page, the franchise index and the franchise page: the sign-in
// check, the request, and the message that says how it went. The caller shows
// the new state at once and puts it back when the service refuses.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

enum class SavedKind { list, franchise };

// True when someone is signed in; otherwise says "Sign in first" and is false.
bool savedToggleAllowed(SavedKind kind);

// Marks id saved or not in a set of saved ids (none yet: an empty set).
void markSaved(std::optional<QSet<qint64>> &ids, qint64 id, bool saved);

// Saves (wanted) or unsaves the item and answers whether the service took it.
// While `owner` lives, says "List saved" / "Franchise removed" and the like
// with the name, or "That didn't save".
QCoro::Task<bool> sendSavedToggle(SavedKind kind, qint64 id, bool wanted, QString name, QPointer<QObject> owner);

} // namespace qv
