#pragma once
// SearchHistory: the user's recent searches, newest first, at most ten, no
// two equal in lower case, kept in the preferences store under
// "qv:search:recent". The stored list is read once, on the first load(); from
// then on the items in memory are the truth and every change is written back
// whole. Failures of the store are silent.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

namespace qv {

class QV_APP_EXPORT SearchHistory : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items NOTIFY changed)

public:
    static inline const QString kKey = QStringLiteral("qv:search:recent");
    static constexpr int kMaxItems = 10;

    static SearchHistory &instance();
    // Tests: forget the instance (the next instance() starts unloaded).
    static void resetInstance();

    QStringList items() const { return m_items; }

    // Reads the stored list the first time; later calls do nothing.
    QCoro::Task<> load();
    QCoro::Task<> record(QString text);
    QCoro::Task<> remove(QString text);
    QCoro::Task<> clear();

    // The stored entries trimmed, blanks and later lower-case repeats
    // dropped, cut to ten.
    static QStringList tidy(const QStringList &stored);

Q_SIGNALS:
    void changed();

private:
    SearchHistory() = default;
    void read();
    void save() const;
    void setItems(const QStringList &items);

    QStringList m_items;
    bool m_loaded = false;
};

} // namespace qv
