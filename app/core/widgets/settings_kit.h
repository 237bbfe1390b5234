#pragma once
// The C++ side of the settings kit (SettingsCard, SettingsButton, ... in QML):
// the button kinds and the menu of the anchored select pill. The kit holds no
// state: every value and action comes from the card that uses it.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

namespace SettingsButtonKind {
Q_NAMESPACE_EXPORT(QV_APP_EXPORT)
QML_ELEMENT
// plain: transparent, neutral outline; filled: accent (or given) fill;
// danger: transparent, danger-coloured label and outline.
enum Kind { Plain, Filled, Danger };
Q_ENUM_NS(Kind)
} // namespace SettingsButtonKind

// Opens the popover menu of a select pill and reports the value picked.
// Options are a list of {value, label} maps, in menu order.
class QV_APP_EXPORT SettingsSelectMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SettingsSelectMenu(QObject *parent = nullptr) : QObject(parent) {}

    // The label of the first option whose value is `value`; the value itself
    // when none matches.
    Q_INVOKABLE static QString shownText(const QString &value, const QVariantList &options);

    // Opens the menu anchored at the pill's rectangle in the window; nothing
    // happens while the pill has no size. A pick emits picked (also when it is
    // the current value); a dismissal emits nothing.
    Q_INVOKABLE void open(QQuickItem *pill, const QVariantList &options, const QString &current);

Q_SIGNALS:
    void picked(const QString &value);
};

} // namespace qv
