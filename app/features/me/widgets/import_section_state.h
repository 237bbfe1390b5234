#pragma once
// The Import card of the Settings tab: the chosen source with its steps and
// option rows, the attached exports, the start of a job and the following of
// a running one every 2 seconds (one poll at a time; a finished job is never
// replaced by a late answer). A start whose answer never came asks the
// latest job and follows it when it runs. When a job completes, the marks it
// added are read again into the interaction sets.
#include "app_export.h"
#include "library_import.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class ClockTimer;

class QV_APP_EXPORT ImportSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(QString source READ sourceName NOTIFY changed)
    // {name, label, colour} per source, in table order.
    Q_PROPERTY(QVariantList sources READ sources CONSTANT)
    Q_PROPERTY(QColor colour READ colour NOTIFY changed)
    Q_PROPERTY(QColor onColour READ onColour NOTIFY changed)
    // Per step, its words: {text, kind ("plain", "bold", "link"), url, gap}.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    // {key, title, note, on} per row of the current source.
    Q_PROPERTY(QVariantList optionRows READ optionRows NOTIFY changed)
    Q_PROPERTY(QString attachLabel READ attachLabel NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(bool jobShown READ jobShown NOTIFY changed)
    Q_PROPERTY(bool formShown READ formShown NOTIFY changed)
    Q_PROPERTY(bool jobRunning READ jobRunning NOTIFY changed)
    Q_PROPERTY(bool jobFailed READ jobFailed NOTIFY changed)
    Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY changed)
    Q_PROPERTY(QString jobDetail READ jobDetail NOTIFY changed)
    Q_PROPERTY(double barFraction READ barFraction NOTIFY changed)

public:
    static constexpr qint64 kPollMs = 2000;

    explicit ImportSectionState(QObject *parent = nullptr);
    ~ImportSectionState() override;

    bool expanded() const { return m_expanded; }
    bool openedByItself() const { return m_openedByItself; }
    ImportSource source() const { return m_source; }
    QString sourceName() const { return importSourceName(m_source); }
    QVariantList sources() const;
    QColor colour() const { return importConfig(m_source).colour; }
    QColor onColour() const { return importConfig(m_source).onColour; }
    QVariantList steps() const;
    QVariantList optionRows() const;
    QString attachLabel() const;
    // Files attached and one of the rows the source offers ticked (IMDb's
    // hidden "liked" does not count).
    bool canStart() const;
    bool starting() const { return m_starting; }
    const ImportOptions &options() const { return m_options; }
    const QList<ImportFile> &files() const { return m_files; }
    const std::optional<ImportJob> &job() const { return m_job; }
    bool jobShown() const { return m_job.has_value(); }
    bool formShown() const { return !m_job || !m_job->running(); }
    bool jobRunning() const { return m_job && m_job->running(); }
    bool jobFailed() const { return m_job && m_job->failed(); }
    QString jobTitle() const { return m_job ? m_job->panelTitle() : QString(); }
    QString jobDetail() const { return m_job ? m_job->panelDetail() : QString(); }
    double barFraction() const { return m_job ? m_job->barFraction() : 0.04; }
    bool polling() const;
    bool pollInFlight() const { return m_pollInFlight; }

    // Runs the first look-up of the latest job.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void selectSource(const QString &name);
    Q_INVOKABLE void toggleOption(const QString &key);
    Q_INVOKABLE void attach();
    Q_INVOKABLE void startImport();
    // A step link's press: only https addresses leave the client.
    Q_INVOKABLE void openLink(const QString &url);

    void setOptions(const ImportOptions &options);
    QCoro::Task<> loadLatestNow();
    QCoro::Task<> attachNow();
    QCoro::Task<> startNow();
    QCoro::Task<> pollNow();

Q_SIGNALS:
    void changed();

private:
    void startPolling();
    void stopPolling();
    void tick();
    // Takes a job read by a poll or the start; a job that has completed
    // reads the interaction sets again.
    void takeJob(const ImportJob &job);

    bool m_expanded = false;
    bool m_openedByItself = false;
    ImportSource m_source = ImportSource::letterboxd;
    ImportOptions m_options;
    QList<ImportFile> m_files;
    bool m_starting = false;
    std::optional<ImportJob> m_job;
    ClockTimer *m_poll = nullptr;
    bool m_pollInFlight = false;
};

} // namespace qv
