#pragma once
// NewListSheetState: the new or edit list sheet (NewListSheet.qml): name,
// description and visibility, and the save that creates or updates the list.
// It outlives its sheet: a save still running when the sheet closes goes on,
// and its list is the sheet's outcome when it succeeds.
#include "app_export.h"
#include "content_api.h"
#include "shared_result.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class QV_APP_EXPORT NewListSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showNewListSheet")
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString visibility READ visibility WRITE setVisibility NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)

public:
    explicit NewListSheetState(QObject *parent = nullptr);

    void setEdit(const std::optional<MyList> &edit);
    bool editing() const { return m_edit.has_value(); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString visibility() const { return m_visibility; }
    void setVisibility(const QString &visibility);
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    bool canSave() const { return !m_saving && !m_name.trimmed().isEmpty(); }
    QString title() const { return editing() ? QStringLiteral("Edit List") : QStringLiteral("New List"); }
    QString saveLabel() const { return editing() ? QStringLiteral("Save changes") : QStringLiteral("Create list"); }
    QString helpText() const;

    // The primary button and the name field's Return.
    Q_INVOKABLE void create();
    // The sheet has closed: with no save running the outcome is none.
    void markClosed();
    // The saved list, or none.
    SharedResult<std::optional<MyList>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();
    // A save succeeded while the sheet shows: it closes.
    void done();

private:
    QCoro::Task<> runSave();
    void finish(std::optional<MyList> list);

    std::optional<MyList> m_edit;
    QString m_name;
    QString m_description;
    QString m_visibility = QStringLiteral("private");
    bool m_saving = false;
    bool m_closed = false;
    QString m_error;
    SharedResult<std::optional<MyList>> m_outcome;
};

} // namespace qv
