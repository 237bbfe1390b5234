#pragma once
// The profile edit sheet (ProfileEditSheet.qml): portrait, name, username
// (asked after about while typing) and gender of the signed-in user. Nothing
// reaches the account until Save; then the signed-in user is read again so
// every screen shows the new values. Requests that end after the sheet
// closed change nothing.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT ProfileEditSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(QString letter READ letter NOTIFY changed)
    Q_PROPERTY(QString gender READ gender NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // "checking", "free", "taken" or "" (no status line).
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY changed)

public:
    static constexpr qint64 kCheckDelayMs = 400;
    static constexpr qint64 kMaxPortraitBytes = 5242880;

    explicit ProfileEditSheetState(QObject *parent = nullptr);
    ~ProfileEditSheetState() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString username() const { return m_username; }
    QString image() const { return m_image.value_or(QString()); }
    QString imageSource() const;
    QString letter() const { return m_letter; }
    QString gender() const { return m_gender.value_or(QString()); }
    bool uploading() const { return m_uploading; }
    bool saving() const { return m_saving; }
    bool checking() const { return m_checking; }
    std::optional<bool> availability() const { return m_available; }
    QString status() const;
    QString statusKind() const;
    bool isOpen() const { return m_open; }

    // Every change of the username field (a move of the cursor included).
    Q_INVOKABLE void usernameEdited(const QString &text);
    // A gender chip: selects it, or clears the choice when it is the one chosen.
    Q_INVOKABLE void tapGender(const QString &label);
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The sheet went away (any way): the pending check stops, late answers are dropped.
    void markClosed();

    QCoro::Task<> pickImageNow();
    QCoro::Task<> saveNow();

Q_SIGNALS:
    void nameChanged();
    void usernameChanged();
    void changed();
    // The sheet closes.
    void done();

private:
    QCoro::Task<> check(QString candidate);
    void fail(const QString &message, const QString &detail = {});

    QString m_name;
    QString m_username;
    QString m_startUsername;
    std::optional<QString> m_image;
    std::optional<QString> m_gender;
    QString m_letter = QStringLiteral("?");
    bool m_uploading = false;
    bool m_saving = false;
    bool m_checking = false;
    bool m_open = true;
    std::optional<bool> m_available;
    ClockTimer *m_timer = nullptr;
    QString m_pending;
};

// Opens the profile edit sheet over the window of `context`; completes when
// it closes. Save refreshes the signed-in user (AuthService), which every
// view of it (the Me tab's hero among them) follows.
QV_APP_EXPORT QCoro::Task<> showProfileEditSheet(QQuickItem *context);

// The sheet's opener for QML: ProfileEdit.open(item), e.g. from a pen.
class QV_APP_EXPORT ProfileEdit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void open(QQuickItem *context);
};

} // namespace qv
