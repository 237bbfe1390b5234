#pragma once
// Qt Quick's Text starts out watching where it sits in a scrolling view (so
// that a very long text can build only the lines in view) and decides again
// only when it is given a text. A text that stays empty, such as a card's
// note or badge when there is none, keeps watching, and while it does every
// step of a scroll walks every item of the delegates above it to tell it that
// it moved: on a page of cards that is a good share of each frame.
//
//   Tactile { id: card; Component.onCompleted: QuietTexts.settle(card) }
//
// settle() stops the empty texts under an item from watching. A text given
// later decides for itself again, as Qt's Text always does.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT QuietTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The empty texts under `root` (itself included) stop watching the view.
    Q_INVOKABLE static void settle(QQuickItem *root);
};

} // namespace qv
