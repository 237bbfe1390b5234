#pragma once
// The two cards that change a field of the account: who sees four parts of
// it (privacy) and whether a title page plays its trailer. A change shows at
// once and is sent as one field; a failed save puts back only that field, and
// only while it still holds the value that failed, so that a later change of
// the same or another field is never undone.
#include "app_export.h"
#include "auth_user.h"

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

// The value of an account field the settings change ("trailerAutoplay",
// "privacyWatched", "privacyReviews", "privacyWatchlist", "privacyLikes");
// none for any other key.
QV_APP_EXPORT std::optional<QJsonValue> accountField(const AuthUser &user, const QString &key);
// The user with that field set; unchanged for another key or a value of the
// wrong type.
QV_APP_EXPORT AuthUser withAccountField(const AuthUser &user, const QString &key, const QJsonValue &value);
// Applies the field to the signed-in user at once and sends it. On failure
// puts the field's earlier value back while it still holds `value` (same
// user), and answers false. Never throws.
QV_APP_EXPORT QCoro::Task<bool> saveAccountField(QString key, QJsonValue value);

class QV_APP_EXPORT PrivacyCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The rows' {key, label}, in order.
    Q_PROPERTY(QVariantList keys READ keys CONSTANT)
    // One map a row, in that order: key, label, value (the audience), busy.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The three audiences as {value, label}, in menu order.
    Q_PROPERTY(QVariantList audiences READ audiences CONSTANT)

public:
    explicit PrivacyCardState(QObject *parent = nullptr);

    QVariantList rows() const;
    static QVariantList keys();
    static QVariantList audiences();
    bool saving(const QString &key) const { return m_saving.contains(key); }

    // A row's choice; the value shown now sends nothing.
    Q_INVOKABLE void set(const QString &key, const QString &value);
    QCoro::Task<> setNow(QString key, QString value);

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_saving;
};

class QV_APP_EXPORT TrailerAutoplayCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit TrailerAutoplayCardState(QObject *parent = nullptr);

    bool on() const;
    bool busy() const { return m_busy; }

    Q_INVOKABLE void toggle(bool on);
    QCoro::Task<> toggleNow(bool on);

Q_SIGNALS:
    void changed();

private:
    bool m_busy = false;
};

} // namespace qv
