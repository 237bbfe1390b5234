#pragma once
// The pictures of soft shadows: a rounded rectangle of a colour that fades
// out around its edges, made once by the CPU for each shape and drawn as a
// nine-patch (BorderImage), so a shadow needs no shader and no off-screen
// layer. The fall-off is a glow's: at `distance` pixels in from the outer edge
// the strength along each axis is smoothstep(0, reach, distance), with reach
// = (1 - spread)^2 * glowRadius + 2 * cornerRadius; the product of both axes,
// cut by half the spread at either end and squared, scales the colour.
//
// Once the box is wider (taller) than twice the reach, its middle column (row)
// is the same whatever the width (height): the picture is then 2 * reach + 1
// pixels across, shared by every shadow of that shape, and BorderImage
// stretches its middle. The provider ("image://softshadow/...") is installed
// on every engine that registers the Quorvane module.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickImageProvider>

class QQmlEngine;

namespace qv {

class QV_APP_EXPORT SoftShadowImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char *kName = "softshadow";

    // Registers the provider on the engine (once per engine).
    static void install(QQmlEngine &engine);

    // The picture for a glow box of width x height (the shape plus the glow
    // and corner reach on every side): {source, borderX, borderY}, the
    // borders being what BorderImage keeps unstretched.
    Q_INVOKABLE QVariantMap shape(double glowRadius, double spread, double cornerRadius, const QColor &color,
                                         double width, double height) const;

    // The picture itself, `size` pixels (premultiplied ARGB).
    static QImage render(double glowRadius, double spread, double cornerRadius, const QColor &color, QSize size);
};

class QV_APP_EXPORT SoftShadowImageProvider : public QQuickImageProvider {
public:
    SoftShadowImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace qv
