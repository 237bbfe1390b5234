#pragma once
// What is asked before a download is queued: is the network metered, is
// there room on the disk, and on a metered network does the user want to
// spend data on it. Also the download preferences that steer the answers.
#include "app_export.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

// Device facts. Unknown on this platform: both answer nothing. Tests and
// platforms that know them replace the sources.
class QV_APP_EXPORT DownloadDevice {
public:
    using MeteredSource = std::function<std::optional<bool>()>;
    using FreeBytesSource = std::function<std::optional<qint64>(const QString &path)>;

    static QCoro::Task<std::optional<bool>> metered();
    static QCoro::Task<std::optional<qint64>> freeBytes(QString path);

    static void setSources(MeteredSource metered, FreeBytesSource freeBytes);
    static void resetSources();
};

// The metered-start question as a modal dialog: title, body and the two
// actions ("Cancel", "Download anyway"); completes with the choice (false
// when dismissed).
struct MeteredDialog {
    QString title;
    QString body;
    QString cancelText;
    QString confirmText;
};
using MeteredDialogPresenter = std::function<QCoro::Task<bool>(QQuickItem *context, MeteredDialog dialog)>;

// Where the question is shown; none installed answers false.
QV_APP_EXPORT void setMeteredDialogPresenter(MeteredDialogPresenter presenter);

// The dialog's texts for `bytes` (0 or less: unknown) and `files`.
QV_APP_EXPORT MeteredDialog meteredDialogFor(qint64 bytes, int files);

// True when the download(s) may start.
QV_APP_EXPORT QCoro::Task<bool> confirmMeteredStart(QQuickItem *context, qint64 bytes, int files = 1);

// The refusal text when the disk would keep less than 256 MiB free; nothing
// when there is room.
QV_APP_EXPORT std::optional<QString> spaceComplaint(qint64 freeBytes, qint64 neededBytes, int queuedFiles);


class QV_APP_EXPORT DownloadPrefs : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kWifiOnlyKey = "qv:downloadWifiOnly:v1";
    static constexpr const char *kQualityKey = "qv:downloadQuality:v1";
    static constexpr qint64 kReserveBytes = 268435456;

    static DownloadPrefs &instance();
    static void resetForTest();

    void load();
    bool wifiOnly() const { return m_wifiOnly; }
    std::optional<QString> quality() const { return m_quality; }
    void rememberQuality(const std::optional<QString> &label);

Q_SIGNALS:
    void changed();

private:
    DownloadPrefs() = default;
    bool m_loaded = false;
    bool m_wifiOnly = false;
    std::optional<QString> m_quality;
};

} // namespace qv
