#pragma once
// QualityPanelState: the state behind the "Quality" panel. It groups the
// playable files by picture height, marks the one playing, opens and closes
// a group's alternates, and answers the chosen file's index or a report
// that the file will not play. The switch and the report are the session's.
#include "app_export.h"
#include "stream_option.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT QualityPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
public:
    explicit QualityPanelState(QObject *parent = nullptr);

    void setInputs(const QList<StreamOption> &options, int currentIndex, int audioChoiceCount);
    QVariantList groups() const;

    Q_INVOKABLE void toggle(const QString &key);
    // A tier row (its representative file) or an alternate row.
    Q_INVOKABLE void pick(int optionIndex);
    Q_INVOKABLE void reportUnplayable();

Q_SIGNALS:
    void changed();
    // option: an index into the options, or -1; problem: a PlaybackProblem,
    // or -1. Exactly one is set.
    void answered(int option, int problem);

private:
    QList<StreamOption> m_options;
    int m_current = -1;
    int m_audioChoices = 0;
    QSet<QString> m_expanded;
};

} // namespace qv
