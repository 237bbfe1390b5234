#pragma once
// The answer of a layer pushed on the navigator: the layer's view gives it
// before it pops itself, and the opener reads it once the layer is gone.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT LayerAnswer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Openers of layers make their answers")
public:
    using QObject::QObject;

    // The first answer counts.
    Q_INVOKABLE void give(const QVariant &value)
    {
        if (m_given)
            return;
        m_given = true;
        m_value = value;
    }
    bool given() const { return m_given; }
    QVariant value() const { return m_value; }

private:
    bool m_given = false;
    QVariant m_value;
};

} // namespace qv
