#pragma once
// Dialogs: a question with a title, a text and a row of text buttons, shown
// over everything in the window. One dialog at a time; a dialog asked for
// while another shows waits its turn.
//
// AppDialogs holds the dialog on screen and the queue; the QML item
// AppDialogHost, placed once in the root view, draws it.
#include "app_export.h"
#include "shared_result.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qv {

struct AppDialogRequest {
    QString title;
    QString text;
    QStringList buttons;
    // A tap outside the dialog or Escape closes it without a choice.
    bool dismissible = true;
    // The index of a button that ends something for good, drawn in the
    // danger colour (-1: none); filled draws it as a filled danger pill.
    int dangerButton = -1;
    bool dangerFilled = false;
    // How dark the black backdrop is.
    double barrierOpacity = 0.55;
};

// Shows a dialog; completes with the index of the button pressed, or none
// when it was dismissed without a choice.
QV_APP_EXPORT QCoro::Task<std::optional<int>> showAppDialog(AppDialogRequest request);

// Asks before something that cannot be undone: "Cancel" and the confirm
// label in the danger colour. True only when the confirm button was pressed;
// "Cancel", Escape and a tap outside answer false.
QV_APP_EXPORT QCoro::Task<bool> confirmDestructive(QString confirmLabel, QString body, QString title);

class QV_APP_EXPORT AppDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY currentChanged)
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY currentChanged)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY currentChanged)
    Q_PROPERTY(int dangerButton READ dangerButton NOTIFY currentChanged)
    Q_PROPERTY(bool dangerFilled READ dangerFilled NOTIFY currentChanged)
    Q_PROPERTY(double barrierOpacity READ barrierOpacity NOTIFY currentChanged)
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)

public:
    explicit AppDialogs(QObject *parent);
    ~AppDialogs() override;

    static AppDialogs *instance();
    static AppDialogs *create(QQmlEngine *, QJSEngine *);

    // The answer arrives through the returned result.
    SharedResult<std::optional<int>> ask(AppDialogRequest request);

    // The host's buttons: answers the dialog on screen with that button.
    Q_INVOKABLE void choose(int index);
    // Closes the dialog on screen without a choice (when it is dismissible,
    // or always with force).
    Q_INVOKABLE void dismiss(bool force = false);

    bool active() const { return m_current.has_value(); }
    QString title() const { return m_current ? m_current->request.title : QString(); }
    QString text() const { return m_current ? m_current->request.text : QString(); }
    QStringList buttons() const { return m_current ? m_current->request.buttons : QStringList(); }
    bool dismissible() const { return m_current && m_current->request.dismissible; }
    int dangerButton() const { return m_current ? m_current->request.dangerButton : -1; }
    bool dangerFilled() const { return m_current && m_current->request.dangerFilled; }
    // Kept while the backdrop fades out after the dialog closed.
    double barrierOpacity() const { return m_current ? m_current->request.barrierOpacity : m_lastBarrier; }
    int serial() const { return m_serial; }

Q_SIGNALS:
    void currentChanged();

private:
    struct Pending {
        AppDialogRequest request;
        SharedResult<std::optional<int>> answer;
    };
    void answerCurrent(std::optional<int> choice);

    std::optional<Pending> m_current;
    QList<Pending> m_queue;
    int m_serial = 0;
    double m_lastBarrier = 0.55;
};

} // namespace qv
