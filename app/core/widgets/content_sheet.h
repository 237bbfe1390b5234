#pragma once
// Opens a sheet (a ContentBottomSheet, or any popup with open(), a closed()
// signal and an "answer") over the window of `context` and waits until it
// closes. Every feature opens its sheets through it.
#include "app_export.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QCoro/QCoroTask>

class QQuickItem;

namespace qv {

// `qmlName` names a file of app/features/content/widgets/ ("ShareSheet"), the
// title page's sheets, or one below app/ with its folder
// ("features/me/widgets/X").
// Answers the sheet's "answer" property as it was when the sheet closed
// (undefined when the sheet could not open).
QV_APP_EXPORT QCoro::Task<QVariant> runContentSheet(QQuickItem *context, QString qmlName, QVariantMap properties);

} // namespace qv
