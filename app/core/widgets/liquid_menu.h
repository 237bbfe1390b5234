#pragma once
// The popover menu: a small frosted panel next to an anchor that answers the
// value of the item the user picks, or nothing when the menu is dismissed.
//
//   auto picked = co_await showLiquidMenu(button, anchorRectInScene, items, selected);
//
// The placement beside the anchor is a pure function (placeLiquidMenu),
// computed again whenever the window changes size.
#include "app_export.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

struct LiquidMenuItem {
    QString value;
    QString label;
};

struct QV_APP_EXPORT LiquidMenuPlacement {
    Q_GADGET
    QML_VALUE_TYPE(liquidMenuPlacement)
    Q_PROPERTY(bool below MEMBER below)
    Q_PROPERTY(bool rightAligned MEMBER rightAligned)
    Q_PROPERTY(double left MEMBER left)
    Q_PROPERTY(double rightInset MEMBER rightInset)
    Q_PROPERTY(double top MEMBER top)
    Q_PROPERTY(double bottomEdge MEMBER bottomEdge)
    Q_PROPERTY(double minWidth MEMBER minWidth)
    Q_PROPERTY(double maxWidth MEMBER maxWidth)
    Q_PROPERTY(double maxHeight MEMBER maxHeight)
    Q_PROPERTY(double originX MEMBER originX)
    Q_PROPERTY(double originY MEMBER originY)
public:
    bool below = true;        // opens under the anchor (else above it)
    bool rightAligned = false;
    double left = 0;          // left-aligned: the panel's left edge
    double rightInset = 0;    // right-aligned: its right edge's distance from the overlay's right edge
    double top = 0;           // opening below: the panel's top edge
    double bottomEdge = 0;    // opening above: the panel's bottom edge
    double minWidth = 0;
    double maxWidth = 0;
    double maxHeight = 0;
    // The corner the panel grows from (0 or 1 in each axis): the one nearest the anchor.
    double originX = 0;
    double originY = 0;

    // The panel's rectangle for a panel of the given size.
    QRectF panelRect(double width, double height, double overlayWidth) const;
};

// anchor: in the overlay's coordinates; overlay: its size; paddings: the
// window's safe-area insets at the top and bottom.
QV_APP_EXPORT LiquidMenuPlacement placeLiquidMenu(const QRectF &anchor, const QSizeF &overlay,
                                                  double topPadding = 0, double bottomPadding = 0);

// A count badge's text: empty for 0 or less, "99+" above 99.
QV_APP_EXPORT QString liquidMenuBadgeText(int count);

struct LiquidMenuOptions {
    // Item value -> icon (an icon name or element list, as AppIcon takes).
    QMap<QString, QVariant> icons = {};
    // Item value -> its count.
    QMap<QString, std::function<int()>> badges = {};
    // Notifies when counts change: an object and its signal (SIGNAL(...)).
    QObject *badgeListenable = nullptr;
    const char *badgeSignal = nullptr;
    bool roomy = false;
};

// One open menu: what its panel shows and how it ends. Lives until a pick or
// a dismissal, then goes with its panel.
class QV_APP_EXPORT LiquidMenuRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by showLiquidMenu")
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(QString selected READ selected CONSTANT)
    Q_PROPERTY(bool roomy READ roomy CONSTANT)
    Q_PROPERTY(QRectF anchor READ anchor CONSTANT)
    Q_PROPERTY(QSizeF overlaySize READ overlaySize WRITE setOverlaySize NOTIFY placementChanged)
    Q_PROPERTY(qv::LiquidMenuPlacement placement READ placement NOTIFY placementChanged)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    Q_PROPERTY(int transitionMs READ transitionMs CONSTANT)

public:
    LiquidMenuRoute(const QRectF &anchor, QList<LiquidMenuItem> items, QString selected,
                    LiquidMenuOptions options, QObject *parent = nullptr);

    QVariantList items() const;
    QString selected() const { return m_selected; }
    bool roomy() const { return m_options.roomy; }
    QRectF anchor() const { return m_anchor; }
    QSizeF overlaySize() const { return m_overlay; }
    void setOverlaySize(const QSizeF &size);
    LiquidMenuPlacement placement() const { return m_placement; }
    bool isFinished() const { return m_finished; }
    std::optional<QString> result() const { return m_result; }
    QString barrierLabel() const { return QStringLiteral("Dismiss menu"); }
    int transitionMs() const { return 140; }

    Q_INVOKABLE void pick(const QString &value);
    Q_INVOKABLE void dismiss();

public Q_SLOTS:
    void refreshBadges();

Q_SIGNALS:
    void itemsChanged();
    void placementChanged();
    void finished();

private:
    void finish(std::optional<QString> result);

    QRectF m_anchor;
    QList<LiquidMenuItem> m_items;
    QString m_selected;
    LiquidMenuOptions m_options;
    QSizeF m_overlay;
    LiquidMenuPlacement m_placement;
    bool m_finished = false;
    std::optional<QString> m_result;
};

// Opens the menu over the window of `context`, next to `anchor` (in the
// window's scene coordinates). Completes with the picked value, or nothing
// when the menu was dismissed (or could not open: no window, no engine).
QV_APP_EXPORT QCoro::Task<std::optional<QString>>
showLiquidMenu(QQuickItem *context, QRectF anchor, QList<LiquidMenuItem> items, QString selected,
               LiquidMenuOptions options = {});

} // namespace qv
