#pragma once
// ShareSheetState: the share sheet's two actions. "Copy link" puts the link
// on the clipboard; "E-mail" hands title and link to the mail program.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT ShareSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY inputsChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    explicit ShareSheetState(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString link() const { return m_link; }
    void setLink(const QString &link);
    bool copied() const { return m_copied; }

    // "mailto:?subject=<title>&body=<title>%0A<link>", each value
    // percent-encoded as a query value.
    static QUrl mailUrl(const QString &title, const QString &link);

    Q_INVOKABLE void copyLink();
    // Failures are not shown.
    Q_INVOKABLE void email();

Q_SIGNALS:
    void inputsChanged();
    void copiedChanged();

private:
    QString m_title;
    QString m_link;
    bool m_copied = false;
};

} // namespace qv
