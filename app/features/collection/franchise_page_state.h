/*
 * Declares the QML-facing state of a franchise page, whose properties share the one signal
 * changed(). The name and description may come from start() first and from the fetched detail
 * later, while saving needs the id that only the detail brings.
 */
#pragma once
// FranchisePageState: the page of one franchise (FranchisePage.qml): its
// name and description over its titles, and the bookmark that saves it.
#include "app_export.h"
#include "content_api.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

class QV_APP_EXPORT FranchisePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)

public:
    explicit FranchisePageState(QObject *parent = nullptr);

    void start(QQuickItem *page, const QString &slug, const QString &name, const std::optional<QString> &description);
    QString name() const { return m_name; }
    // A missing description reads as an empty string, and surrounding white space is dropped.
    QString description() const { return m_description.value_or(QString()).trimmed(); }
    std::optional<qint64> franchiseId() const;
    bool saved() const;
    bool canSave() const { return franchiseId().has_value(); }
    bool busy() const { return m_busy; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    Q_INVOKABLE void toggleSaved();
    // Whether the description needs more than 4 lines at this width.
    Q_INVOKABLE bool overflows(const QFont &font, double width, double textScale) const;

    // Public because the loader that start() passes on calls it from outside the class.
    QCoro::Task<ApiPage> load();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadSaved();
    QCoro::Task<> runToggle(qint64 id, bool wanted);

    QString m_slug;
    QString m_name;
    std::optional<QString> m_description;
    // Empty until load() succeeds; until then franchiseId() has no value and canSave() is false.
    std::optional<ApiFranchiseDetail> m_detail;
    // While unset, saved() answers false, just as for an id that is not in the set.
    std::optional<QSet<qint64>> m_saved;
    // True from toggleSaved() until the answer to that toggle is handled.
    bool m_busy = false;
    bool m_expanded = false;
};

} // namespace qv
