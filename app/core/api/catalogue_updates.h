#pragma once
// CatalogueUpdates: announces that a catalogue answer revalidated in the
// background differed from the stored one, so that a screen showing that
// path reloads. Listeners compare lastPath with their own path; the sequence
// number tells two announcements of the same path apart.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace qv {

class QV_APP_EXPORT CatalogueUpdates : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastPath READ lastPath NOTIFY announced)
    Q_PROPERTY(int sequence READ sequence NOTIFY announced)
public:
    static CatalogueUpdates &instance();
    static void resetInstance();

    QString lastPath() const { return m_lastPath; }
    int sequence() const { return m_sequence; }
    void announce(const QString &path);

Q_SIGNALS:
    void announced(const QString &path, int sequence);

private:
    CatalogueUpdates() = default;
    QString m_lastPath;
    int m_sequence = 0;
};

} // namespace qv
