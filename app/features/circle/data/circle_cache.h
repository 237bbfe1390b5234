#pragma once
// The signed-in user's last inbox and chats, kept in one preference value so
// that circle screens can show what the device saw last while the service is
// asked again.
//
// The memory belongs to one user at a time: another user's rows are never
// handed out, and that user's first save replaces them. Bounded: at most 8
// chats (the most recently saved), per chat the newest messages whose stored
// form fits 256 KiB (at most 40), inbox rows up to 512 KiB.
#include "app_export.h"
#include "circle_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT CircleCache {
public:
    static constexpr const char *kKey = "qv:circles:v1";
    static constexpr int kMaxChats = 8;
    static constexpr int kMaxMessages = 40;
    static constexpr qsizetype kMaxChatBytes = 256 * 1024;
    static constexpr qsizetype kMaxInboxBytes = 512 * 1024;

    static CircleCache &instance();
    // Drops the process-wide cache (tests).
    static void resetInstance();

    // Reads the stored value once per process; later calls do nothing.
    QCoro::Task<> load();
    bool loaded() const { return m_loaded; }

    // The inbox when the memory is the signed-in user's; none otherwise.
    std::optional<QList<CircleListItem>> inbox() const;
    // That chat's messages (oldest first) when cached for the signed-in user.
    std::optional<QList<CircleMessage>> messagesFor(qint64 circleId) const;

    // Replaces the inbox and saves (rows past 512 KiB are not kept).
    QCoro::Task<> saveInbox(QList<CircleListItem> rows);
    // Keeps the chat's newest messages with a fresh stamp, drops the chats
    // past the eighth newest, saves. Nothing fitting drops the chat.
    QCoro::Task<> saveMessages(qint64 circleId, QList<CircleMessage> messages);
    // Drops a chat and its inbox row (after the user left it); a chat that
    // was not cached changes and writes nothing.
    QCoro::Task<> forget(qint64 circleId);
    // Empties the memory and removes the stored value; a failure to remove it
    // is ignored. A later load() does not read again.
    void clear();

    // The stamp the chat was last saved with (tests and eviction).
    std::optional<qint64> stampOf(qint64 circleId) const;

private:
    struct Chat {
        QList<CircleMessage> items;
        qint64 at = 0;
    };

    CircleCache() = default;
    static std::optional<QString> currentUser();
    bool isMine() const;
    void adopt();
    qint64 stamp();
    void readStored();
    void evict();
    void save();

    std::optional<QList<CircleListItem>> m_inbox;
    QHash<qint64, Chat> m_chats;
    qint64 m_lastStamp = 0;
    std::optional<QString> m_owner;
    bool m_loaded = false;
};

} // namespace qv
