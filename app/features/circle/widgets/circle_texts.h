#pragma once
// Texts of people and circles as the circle views lay them out: a
// single-line text is laid out from at most its first 300 UTF-16 units (cut
// on a character boundary; the view's elide does the rest), an initial is a
// whole user-perceived character.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qv {

inline constexpr qsizetype kCircleLineUnits = 300;

// The start of `text` a one-line view lays out.
QV_APP_EXPORT QString circleLine(const QString &text);

class QV_APP_EXPORT CircleTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CircleTexts(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString line(const QString &text) const { return circleLine(text); }
    // The first character in capitals, "?" for an empty text.
    Q_INVOKABLE QString initial(const QString &text) const;
};

} // namespace qv
