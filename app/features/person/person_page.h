#pragma once
// The person page of a credited director or actor: portrait, name, birth date
// with age, roles, biography and share action over the titles the person is
// known for.
#include "app_export.h"
#include "home_api.h"
#include "text_cut.h"
#include "collection_screen.h"

#include <QtCore/QDate>
#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace qv {

// One person as the service describes it.
struct QV_APP_EXPORT PersonItem {
    QString name;
    std::optional<QString> image;
    std::optional<QDate> dateOfBirth;
    std::optional<QString> biography;
    QStringList roles;
    QList<ApiContent> knownFor;
    std::optional<qint64> knownForCount;

    // "March 5, 1970"; none without a date.
    std::optional<QString> dobLabel() const;
    // Full years on `today`, only from 0 to 129.
    std::optional<int> age(const QDate &today) const;
    // "March 5, 1970 · 55 years old", the date alone without an age, none without a date.
    std::optional<QString> metaLine(const QDate &today) const;
};

// Reads the answer of GET "/api/people/<id>": a non-object answer is an empty
// person; a member of the wrong kind throws JsonTypeError.
QV_APP_EXPORT PersonItem readPersonAnswer(const QJsonValue &answer, const QStringList &roles);
QV_APP_EXPORT QCoro::Task<PersonItem> fetchPerson(qint64 personId, QStringList roles);

// The biography as shown: whole up to 300 characters, else cut to 300,
// trailing blanks removed and "…" added, unless expanded.
QV_APP_EXPORT QString shownBiography(const QString &biography, bool expanded);
// The web link of a person or studio page: the site, the kind ("person",
// "studio") and the name as one encoded path segment. None for an empty
// name, "." or "..".
QV_APP_EXPORT std::optional<QString> pageShareLink(const QString &kind, const QString &name);

// "person/<scope>/<id>": the tag of a portrait that flies into a person page.
QV_APP_EXPORT QString personHeroTag(const QString &scope, qint64 personId);

// Pushes the person page onto the navigator nearest to `context`. With a
// hero scope the page opens only while the calling page is the top page, and
// (unless motion is reduced) the portrait tagged with the scope under
// `context` flies into the page's portrait. Returns the page.
QV_APP_EXPORT QQuickItem *openPerson(QQuickItem *context, const QString &photo, const QString &name,
                                     std::optional<qint64> personId, const QString &heroScope = {},
                                     const QStringList &roles = {});

class QV_APP_EXPORT PersonScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString photo READ photo NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed)
    Q_PROPERTY(QStringList roles READ roles NOTIFY changed)
    Q_PROPERTY(QString biography READ biography NOTIFY changed)
    Q_PROPERTY(bool biographyCut READ biographyCut NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Set when the page was opened with a portrait flight.
    Q_PROPERTY(QString heroScope READ heroScope NOTIFY changed)
    Q_PROPERTY(qint64 personId READ personId NOTIFY changed)

public:
    explicit PersonScreenState(QObject *parent = nullptr);

    // The caller's values; starts the one load.
    void start(qint64 personId, const QString &name, const QString &photo, const QStringList &roles,
               const QString &heroScope = {});

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString name() const { return m_item ? m_item->name : m_name; }
    QString photo() const;
    QString initial() const { return nameInitial(name()); }
    QString metaLine() const;
    QStringList roles() const { return m_roles; }
    QString biography() const;
    bool biographyCut() const;
    bool expanded() const { return m_expanded; }
    bool canShare() const { return pageShareLink(QStringLiteral("person"), name()).has_value(); }
    bool loaded() const { return m_item.has_value(); }
    QString heroScope() const { return m_heroScope; }
    qint64 personId() const { return m_personId; }
    std::optional<PersonItem> item() const { return m_item; }

    Q_INVOKABLE void toggleBiography();
    Q_INVOKABLE void share();
    // The known-for titles, after the load (fails with it).
    QCoro::Task<ApiPage> titles();

Q_SIGNALS:
    void viewChanged();
    void changed();

private:
    QCoro::Task<> load(qint64 personId);

    QPointer<QQuickItem> m_view;
    QString m_name;
    QString m_photo;
    QStringList m_roles;
    QString m_heroScope;
    qint64 m_personId = 0;
    std::optional<PersonItem> m_item;
    bool m_expanded = false;
    PendingCollectionPage m_titles;
};

} // namespace qv
