#pragma once
// The clear history card: wipes the watchlist, the watched marks or the likes
// on the service after a confirmation, then the client's own copies (and for
// watched marks this device's Continue watching). One kind at a time.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

enum class Interaction;

class QV_APP_EXPORT ClearHistoryCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The word of the kind being cleared ("watchlist", "watched", "liked"), or "".
    Q_PROPERTY(QString clearing READ clearing NOTIFY changed)

public:
    explicit ClearHistoryCardState(QObject *parent = nullptr);

    QString clearing() const;

    // The success snack bar's detail; none when there is nothing to say.
    static std::optional<QString> successDetail(Interaction kind, qint64 removed);

    // A row's "Clear", by the kind's word.
    Q_INVOKABLE void clear(const QString &kind);
    QCoro::Task<> clearNow(Interaction kind);

Q_SIGNALS:
    void changed();

private:
    std::optional<Interaction> m_clearing;
};

} // namespace qv
