#pragma once
// The title picker (PickTitleSheet.qml): searches the catalogue 300 ms after
// the last edit and lists what it found (franchise entries left out). The
// searches are numbered: only the newest one's answer is used, and clearing
// the field advances the number too, so no answer refills a cleared field.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class ClockTimer;

class QV_APP_EXPORT PickTitleSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // [{title, meta, poster}] in the answer's order; poster is an http(s)
    // address or empty.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // The centred message while no rows show; empty when rows show.
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    static constexpr qint64 kDebounceMs = 300;

    explicit PickTitleSheetState(QString title = {}, QObject *parent = nullptr);
    ~PickTitleSheetState() override;

    QString title() const { return m_title; }
    QVariantList rows() const;
    bool searching() const { return m_searching; }
    QString message() const;
    const std::optional<QList<ApiContent>> &results() const { return m_results; }
    std::optional<ApiContent> resultAt(int index) const;

    // Every edit of the search field.
    Q_INVOKABLE void edited(const QString &query);
    // The sheet went away: the pending search stops, later answers are dropped.
    void markClosed();

    // "Movie  ·  2021"; the type label alone without a year.
    static QString metaLine(const ApiContent &content);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search(QString query);

    QString m_title;
    std::optional<QList<ApiContent>> m_results;
    bool m_searching = false;
    bool m_open = true;
    quint64 m_generation = 0;
    QString m_pending;
    ClockTimer *m_timer = nullptr;
};

// Opens the title picker with `title` in its header over the window of
// `context`: the picked title, or none when it was closed.
QV_APP_EXPORT QCoro::Task<std::optional<ApiContent>> showPickTitleSheet(QQuickItem *context, QString title);

} // namespace qv
