#include "share_sheet.h"

#include "app_snack_bar.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace qv {

QCoro::Task<> showShareSheet(QQuickItem *context, QString title, QString link)
{
    Q_UNUSED(context)
    Q_UNUSED(title)
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    showAppSnackBar(QStringLiteral("Link copied"), {.detail = link});
    co_return;
}

} // namespace qv
