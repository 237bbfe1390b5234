/*
 * Shows and changes the download folder, and loads the download preferences for the network card.
 * The location card keeps no path itself: its texts and menu are read from DownloadLocation, whose
 * changed signal it passes on. A menu value goes through apply() to applyNow(), which resets the
 * folder, opens the picker or chooses the given root, with m_busy set for the whole run.
 */
#include "download_location_card_state.h"

#include "app_snack_bar.h"
#include "download_guards.h"
#include "download_location.h"
#include "error_box.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <exception>

namespace qv {

namespace {

QVariantMap locationMenuEntry(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

void locationCouldNotUse(const QString &detail)
{
    showAppSnackBar(QStringLiteral("Could not use that folder"), {.detail = detail, .kind = AppSnackKind::error});
}

} // namespace

DownloadLocationCardState::DownloadLocationCardState(QObject *parent) : QObject(parent)
{
    connect(&DownloadLocation::instance(), &DownloadLocation::changed, this, &DownloadLocationCardState::changed);
}

// The slashed copy serves only to count parts, with empty ones skipped. "C:\Media" has two, "C:"
// and "Media", and is returned whole; "/home/user/Videos/Shows" has four and, with the label
// "Videos/Shows", becomes "…/Videos/Shows". The separator after the ellipsis follows the label's
// own.
QString DownloadLocationCardState::tailPathOf(const QString &root, const QString &shortLabel)
{
    QString slashed = root;
    slashed.replace(u'\\', u'/');
    if (slashed.split(u'/', Qt::SkipEmptyParts).size() <= 2)
        return root;
    return QStringLiteral("…") + (shortLabel.contains(u'\\') ? QStringLiteral("\\") : QStringLiteral("/")) + shortLabel;
}

QString DownloadLocationCardState::fullPath() const
{
    return DownloadLocation::instance().displayPath();
}

QString DownloadLocationCardState::label() const
{
    return DownloadLocation::instance().displayLabel();
}

QString DownloadLocationCardState::tailPath() const
{
    return tailPathOf(fullPath(), label());
}

// Two entries without a chosen root, three with one. The values are what applyNow() tells apart,
// and current() returns the same strings, so the mark finds its entry.
QVariantList DownloadLocationCardState::menu() const
{
    DownloadLocation &location = DownloadLocation::instance();
    QVariantList out{locationMenuEntry(kDefault, location.defaultLabel())};
    if (const std::optional<QString> chosen = location.chosenRoot())
        out.append(locationMenuEntry(*chosen, DownloadLocation::shortLabel(*chosen)));
    out.append(locationMenuEntry(kPick, QStringLiteral("Choose folder…")));
    return out;
}

QString DownloadLocationCardState::current() const
{
    return DownloadLocation::instance().chosenRoot().value_or(kDefault);
}

void DownloadLocationCardState::start()
{
    DownloadLocation::instance().load();
}

void DownloadLocationCardState::apply(const QString &value)
{
    ErrorBox::guard(applyNow(value));
}

// The value is taken by copy, as a reference could dangle once the coroutine is suspended.
QCoro::Task<> DownloadLocationCardState::applyNow(QString value)
{
    if (m_busy)
        co_return;
    QPointer<DownloadLocationCardState> self(this);
    m_busy = true;
    Q_EMIT changed();
    DownloadLocation &location = DownloadLocation::instance();
    try {
        if (value == kDefault) {
            auto choosing = location.choose(std::nullopt);
            co_await choosing;
        } else if (value == kPick) {
            auto picking = location.pickFolder();
            const FolderPickOutcome outcome = co_await picking;
            // Other outcomes, such as a successful pick, show nothing from here.
            if (outcome == FolderPickOutcome::unusable)
                locationCouldNotUse(QStringLiteral("Pick a folder inside your own storage that opens as a normal path."));
        } else {
            auto choosing = location.choose(value);
            co_await choosing;
        }
    } catch (const std::exception &e) {
        // A choice that could not be stored or applied: the store keeps the
        // old root and every file stays where its record says.
        ErrorBox::record(e, QStringLiteral("download_location_change"));
        locationCouldNotUse(QString::fromStdString(e.what()));
    } catch (...) {
        ErrorBox::record(QStringLiteral("unknown failure"), QStringLiteral("download_location_change"));
        // Without a std::exception there is no text to show, so the message has an empty detail.
        locationCouldNotUse(QString());
    }
    // Both handlers end here instead of rethrowing, so the card is freed after a failure as well.
    if (self) {
        m_busy = false;
        Q_EMIT changed();
    }
}

void DownloadNetworkCardState::start()
{
    DownloadPrefs::instance().load();
}

} // namespace qv
