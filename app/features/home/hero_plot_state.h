#pragma once
// The trending hero's plot: expanded when shown or changed, collapsed three
// seconds later; a tap cancels a pending collapse and flips it.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT HeroPlotState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)

public:
    static constexpr qint64 kCollapseMs = 3000;

    explicit HeroPlotState(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool expanded() const { return m_expanded; }
    bool collapsePending() const;

    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void textChanged();
    void expandedChanged();

private:
    void setExpanded(bool expanded);
    void armCollapse();

    QString m_text;
    bool m_expanded = true;
    ClockTimer *m_timer;
};

} // namespace qv
