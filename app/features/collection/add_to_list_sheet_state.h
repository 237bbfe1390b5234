#pragma once
// AddToListSheetState: the owner's sheet that fills one list from a catalogue
// search (AddToListSheet.qml): a search 300 ms after typing pauses, only the
// newest search's answer shown, and each title's add or remove sent at once.
// It outlives its sheet so that the opener reads what was written.
#include "app_export.h"
#include "home_api.h"
#include "lists_logic.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class ClockTimer;
class PendingMembership;

class QV_APP_EXPORT AddToListSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showAddToListSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    // "message" or "rows".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // {id, title, meta, rating, poster, state: "busy" | "in" | "out"} per title.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr int kDelayMs = 300;
    explicit AddToListSheetState(QObject *parent = nullptr);

    void setup(const QSet<qint64> &inList, qint64 listId, const QString &listName);
    QString title() const { return QStringLiteral("Add to ") + m_listName; }
    QString phase() const;
    QString message() const;
    QVariantList rows() const;
    const std::optional<QList<ApiContent>> &results() const { return m_results; }
    ListEdits edits() const;
    int searches() const { return m_searches; }

    Q_INVOKABLE void changeText(const QString &text);
    Q_INVOKABLE void toggle(qint64 contentId);
    void markClosed();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search(QString text);

    qint64 m_listId = 0;
    QString m_listName;
    QSet<qint64> m_atOpen;
    PendingMembership *m_writes = nullptr;
    ClockTimer *m_timer = nullptr;
    QString m_text;
    int m_searches = 0;
    std::optional<QList<ApiContent>> m_results;
    bool m_searching = false;
    bool m_failed = false;
    bool m_closed = false;
};

} // namespace qv
