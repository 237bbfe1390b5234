#pragma once
// The three-step move of the account to a new e-mail address: a code to the
// current address, the new address, a code to the new address. Every call
// sends or spends a one-time code, so none is retried by the client.
#include "app_export.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv::EmailChange {

// Mails a code to the account's current address.
QV_APP_EXPORT QCoro::Task<> start();
QV_APP_EXPORT QCoro::Task<> verifyCurrent(QString code);
QV_APP_EXPORT QCoro::Task<> requestNew(QString email);
// The answer's "email" when it holds one.
QV_APP_EXPORT QCoro::Task<std::optional<QString>> confirm(QString code);

// The address with its local part cut to two characters and "•••"; an
// address without "@", or starting with it, as it is.
QV_APP_EXPORT QString mask(const QString &email);

} // namespace qv::EmailChange
