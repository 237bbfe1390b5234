#pragma once
// The circle settings sheet (CircleSettingsSheet.qml), on the detail its
// opener passes: the name (the owner renames it; sent, trimmed, on Close when
// it changed), the invite link to copy, the members (the owner removes any
// but an owner), people found by a search 300 ms after typing and added, and
// leaving. Every change shows once the service confirmed it; a person with a
// request in flight shows a spinner and takes no second tap.
//
// The searches are numbered: only the newest one's answer applies, and
// clearing the field advances the number, so an answer never refills a
// cleared field nor replaces a newer query's rows.
#include "app_export.h"
#include "circle_records.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT CircleSettingsSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString image READ image CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)
    Q_PROPERTY(bool isOwner READ isOwner CONSTANT)
    Q_PROPERTY(QString startName READ startName CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // Empty: the circle has no invite link.
    Q_PROPERTY(QString inviteUrl READ inviteUrl CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    // [{userId, label, initial, image, owner, removable, busy}]
    Q_PROPERTY(QVariantList members READ memberRows NOTIFY changed)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)
    // [{userId, label, initial, image, busy}]; empty while there are none.
    Q_PROPERTY(QVariantList found READ foundRows NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)

public:
    static constexpr qint64 kSearchDelayMs = 300;

    explicit CircleSettingsSheetState(CircleDetail detail, QObject *parent = nullptr);
    ~CircleSettingsSheetState() override;

    QString image() const;
    QString initial() const;
    bool isOwner() const { return m_detail.isOwner; }
    QString startName() const { return m_detail.name; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString inviteUrl() const { return m_detail.inviteUrl().value_or(QString()); }
    bool copied() const { return m_copied; }
    QVariantList memberRows() const;
    int memberCount() const { return int(m_members.size()); }
    QVariantList foundRows() const;
    bool closing() const { return m_closing; }

    const QList<CircleMember> &members() const { return m_members; }
    const std::optional<QList<SocialUser>> &found() const { return m_found; }
    bool isBusy(const QString &userId) const { return m_busy.contains(userId); }

    Q_INVOKABLE void searchEdited(const QString &query);
    Q_INVOKABLE void add(const QString &userId);
    Q_INVOKABLE void remove(const QString &userId);
    Q_INVOKABLE void copyInvite();
    Q_INVOKABLE void leave();
    // The close button (and Escape): a changed name is sent first.
    Q_INVOKABLE void close();
    // The sheet went away: the pending search stops, late answers are dropped.
    void markClosed();

Q_SIGNALS:
    void nameChanged();
    void changed();
    // The sheet closes: true when the user left the circle.
    void done(bool left);

private:
    QCoro::Task<> searchNow(QString query, quint64 number);
    QCoro::Task<> addNow(SocialUser user);
    QCoro::Task<> removeNow(CircleMember member);
    QCoro::Task<> leaveNow();
    QCoro::Task<> closeNow();

    CircleDetail m_detail;
    QString m_name;
    QList<CircleMember> m_members;
    std::optional<QList<SocialUser>> m_found;
    QSet<QString> m_busy;
    bool m_copied = false;
    bool m_open = true;
    bool m_closing = false;
    bool m_leaving = false;
    quint64 m_searchNumber = 0;
    QString m_pendingQuery;
    ClockTimer *m_timer = nullptr;
};

// Opens the settings sheet of `detail` over the window of `context`: true
// when the user left the circle, false when the sheet was closed.
QV_APP_EXPORT QCoro::Task<bool> showCircleSettingsSheet(QQuickItem *context, CircleDetail detail);

} // namespace qv
