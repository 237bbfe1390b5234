#pragma once
// The client's palette: nineteen opaque colours, each chosen by its role.
// Views read the one process-wide instance (QML: the AppColors singleton;
// C++: AppColors::instance()) and never pick a colour by value.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace qv {

class QV_APP_EXPORT AppColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor raised READ raised CONSTANT)
    Q_PROPERTY(QColor onRaised READ onRaised CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)
    Q_PROPERTY(QColor onSelection READ onSelection CONSTANT)
    Q_PROPERTY(QColor control READ control CONSTANT)
    Q_PROPERTY(QColor onControl READ onControl CONSTANT)
    Q_PROPERTY(QColor placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor shimmer READ shimmer CONSTANT)
    Q_PROPERTY(QColor onShimmer READ onShimmer CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineAlt READ outlineAlt CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)

public:
    // The fields in their fixed order.
    enum Field {
        Background, Text, Surface, OnSurface, Raised, OnRaised, Selection, OnSelection,
        Control, OnControl, Placeholder, Muted, Shimmer, OnShimmer, Danger, Outline,
        OutlineAlt, Highlight, Accent, FieldCount
    };
    using Values = std::array<QColor, FieldCount>;

    // Not default-constructible on purpose: QML (Qt 6.4) would build its own
    // singleton with a default constructor instead of calling create().
    explicit AppColors(const Values &values, QObject *parent = nullptr);

    static const Values &darkValues();
    // The palette the whole client reads; never null.
    static AppColors *instance();
    static AppColors *create(QQmlEngine *, QJSEngine *);

    const Values &values() const { return m_values; }
    QColor value(Field f) const { return m_values[f]; }
    static const char *fieldName(Field f);

    // Blends towards another theme extension: when `other` is a palette too,
    // a new palette whose every field is the per-channel blend at t;
    // otherwise a copy of this palette.
    std::unique_ptr<AppColors> lerp(const QObject *other, double t) const;
    static QColor lerpColor(const QColor &a, const QColor &b, double t);

    // The colour c at the given opacity (0..1); for views that need a role
    // colour at a fraction of its alpha.
    Q_INVOKABLE static QColor alpha(const QColor &c, double opacity);

    QColor background() const { return m_values[Background]; }
    QColor text() const { return m_values[Text]; }
    QColor surface() const { return m_values[Surface]; }
    QColor onSurface() const { return m_values[OnSurface]; }
    QColor raised() const { return m_values[Raised]; }
    QColor onRaised() const { return m_values[OnRaised]; }
    QColor selection() const { return m_values[Selection]; }
    QColor onSelection() const { return m_values[OnSelection]; }
    QColor control() const { return m_values[Control]; }
    QColor onControl() const { return m_values[OnControl]; }
    QColor placeholder() const { return m_values[Placeholder]; }
    QColor muted() const { return m_values[Muted]; }
    QColor shimmer() const { return m_values[Shimmer]; }
    QColor onShimmer() const { return m_values[OnShimmer]; }
    QColor danger() const { return m_values[Danger]; }
    QColor outline() const { return m_values[Outline]; }
    QColor outlineAlt() const { return m_values[OutlineAlt]; }
    QColor highlight() const { return m_values[Highlight]; }
    QColor accent() const { return m_values[Accent]; }

private:
    Values m_values;
};

} // namespace qv
