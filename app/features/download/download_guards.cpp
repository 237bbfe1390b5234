/*
 * Answers whether a download may start, from the device's network and disk facts, the user's
 * preferences and, if needed, a question. The device sources and the dialog presenter sit in one
 * shared GuardSources object, which the setters replace and the checks read at each call.
 * confirmMeteredStart joins the parts: it loads DownloadPrefs, asks DownloadDevice, then shows the
 * texts of meteredDialogFor through the presenter. spaceComplaint is separate and works only on
 * the numbers it is given.
 */
#include "download_guards.h"

#include "app_dialog.h"
#include "app_storage.h"
#include "format.h"

#include <QtQuick/QQuickItem>

#include <algorithm>

namespace qv {

namespace {

// The question goes to the window's dialog host: the cancel action first,
// then the one that starts the download.
QCoro::Task<bool> askMeteredInAppDialog(QQuickItem *context, MeteredDialog dialog)
{
    Q_UNUSED(context)
    auto asking = showAppDialog(AppDialogRequest{dialog.title, dialog.body,
                                                 {dialog.cancelText, dialog.confirmText}, true});
    const std::optional<int> choice = co_await asking;
    // Index 1 is the confirm action in the list above, so the order of the two matters. A
    // dismissed dialog has no index and compares unequal, which means no.
    co_return choice == 1;
}

struct GuardSources {
    DownloadDevice::MeteredSource metered;
    DownloadDevice::FreeBytesSource freeBytes;
    MeteredDialogPresenter presenter = askMeteredInAppDialog;
};

GuardSources &guardSources()
{
    static GuardSources sources;
    return sources;
}

// A reference to the pointer itself, so that instance() can fill it and resetForTest() can clear
// it. References taken from instance() before a reset must not be used after it.
DownloadPrefs *&prefsSlot()
{
    static DownloadPrefs *prefs = nullptr;
    return prefs;
}

} // namespace

QCoro::Task<std::optional<bool>> DownloadDevice::metered()
{
    // Stays empty when no source is set, which callers must read as "unknown", not as "no".
    std::optional<bool> answer;
    if (guardSources().metered)
        answer = guardSources().metered();
    co_return answer;
}

QCoro::Task<std::optional<qint64>> DownloadDevice::freeBytes(QString path)
{
    std::optional<qint64> answer;
    if (guardSources().freeBytes)
        answer = guardSources().freeBytes(path);
    co_return answer;
}

// Replaces both sources together: an empty function passed for one makes that fact unknown. The
// presenter is left as it is.
void DownloadDevice::setSources(MeteredSource metered, FreeBytesSource freeBytes)
{
    guardSources().metered = std::move(metered);
    guardSources().freeBytes = std::move(freeBytes);
}

void DownloadDevice::resetSources()
{
    setSources({}, {});
}

void setMeteredDialogPresenter(MeteredDialogPresenter presenter)
{
    guardSources().presenter = std::move(presenter);
}

MeteredDialog meteredDialogFor(qint64 bytes, int files)
{
    const QString subject = files < 2 ? QStringLiteral("This download") : QStringLiteral("%1 files").arg(files);
    const QString tail = QStringLiteral(" Switch on Wi-Fi-only downloads in Settings to always wait for Wi-Fi.");
    MeteredDialog dialog;
    dialog.title = QStringLiteral("You're on mobile data");
    // A size below 1 is unknown and is left out: 0 bytes and 3 files give "3 files will use your
    // data allowance."
    dialog.body = bytes < 1 ? subject + QStringLiteral(" will use your data allowance.") + tail
                            : subject + QStringLiteral(" will use about ") + formatBytes(bytes)
                                  + QStringLiteral(" of your data allowance.") + tail;
    dialog.cancelText = QStringLiteral("Cancel");
    dialog.confirmText = QStringLiteral("Download anyway");
    return dialog;
}

QCoro::Task<bool> confirmMeteredStart(QQuickItem *context, qint64 bytes, int files)
{
    try {
        DownloadPrefs::instance().load();
        // With Wi-Fi-only on there is no question to ask, so neither the device nor the user is
        // consulted.
        if (DownloadPrefs::instance().wifiOnly())
            co_return true;
        auto asking = DownloadDevice::metered();
        const std::optional<bool> metered = co_await asking;
        // An unknown network counts as unmetered here; only a definite yes leads to the question.
        if (metered != true)
            co_return true;
        // An item outside a window has nowhere to show the dialog, so the answer is no. A null
        // context passes and goes to the presenter.
        if (context && !context->window())
            co_return false;
        // A copy, so the function stays alive while its dialog is awaited even if another
        // presenter is installed meanwhile.
        const MeteredDialogPresenter presenter = guardSources().presenter;
        if (!presenter)
            co_return false;
        auto dialog = presenter(context, meteredDialogFor(bytes, files));
        const bool choice = co_await dialog;
        co_return choice;
    } catch (...) {
        // An error in any step above means the download does not start.
        co_return false;
    }
}

// neededBytes must already include the queued files, as the text presents it as the sum. With
// 1,000,000,000 bytes free and 800,000,000 needed, the reserve raises the need to 1,068,435,456,
// so there is a complaint; an exact fit gives none.
std::optional<QString> spaceComplaint(qint64 freeBytes, qint64 neededBytes, int queuedFiles)
{
    if (neededBytes < 1 || freeBytes >= neededBytes + DownloadPrefs::kReserveBytes)
        return std::nullopt;
    QString lead;
    if (queuedFiles <= 0)
        lead = QStringLiteral("This needs");
    else if (queuedFiles == 1)
        lead = QStringLiteral("This and the file already queued need");
    else
        lead = QStringLiteral("This and the %1 files already queued need").arg(queuedFiles);
    return lead + u' ' + formatBytes(neededBytes) + QStringLiteral(" plus ")
         + formatBytes(DownloadPrefs::kReserveBytes) + QStringLiteral(" kept free for the device,")
         + QStringLiteral(" and only ") + formatBytes(freeBytes)
         + QStringLiteral(" is free. Clear some space and try again.");
}

DownloadPrefs &DownloadPrefs::instance()
{
    if (!prefsSlot())
        prefsSlot() = new DownloadPrefs;
    return *prefsSlot();
}

void DownloadPrefs::resetForTest()
{
    delete prefsSlot();
    prefsSlot() = nullptr;
}

void DownloadPrefs::load()
{
    if (m_loaded)
        return;
    // Set before the read and the signal, so a slot that calls load() again returns at once.
    m_loaded = true;
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        m_wifiOnly = prefs->value(QString::fromLatin1(kWifiOnlyKey), false).toBool();
        const std::optional<QString> quality = prefs->string(QString::fromLatin1(kQualityKey));
        if (quality)
            m_quality = *quality;
    }
    Q_EMIT changed();
}

void DownloadPrefs::rememberQuality(const std::optional<QString> &label)
{
    // Loads first, so that the comparison is with the stored label and a later load() cannot
    // overwrite the new one.
    load();
    if (label == m_quality)
        return;
    m_quality = label;
    Q_EMIT changed();
    if (std::optional<Prefs> prefs = AppStorage::prefs()) {
        if (label)
            prefs->setValue(QString::fromLatin1(kQualityKey), *label);
        else
            prefs->remove(QString::fromLatin1(kQualityKey));
        prefs->sync();
    }
}

} // namespace qv
