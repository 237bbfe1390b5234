/*
 * Turns the shared download state and the offered build into the texts and actions of the update
 * card, the banner and the modal sheet. The getters read UpdateDownload::state() afresh on each
 * call, and a changed signal tells QML to ask again. A button press goes to UpdateDownload or
 * UpdateCheck, whose signals bring the result back to the views. The banner also watches for the
 * end of a minimised download and raises a snack bar whose tap installs or retries. Several
 * coroutines are started and not awaited, so their outcome arrives through these signals and not
 * through a return value.
 */
#include "update_card_state.h"

#include "app_context.h"
#include "app_snack_bar.h"
#include "format.h"
#include "log.h"
#include "update_check.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

#include <cmath>

namespace qv {

namespace {

// One opener for the whole process, built on first use. While it is empty, primary() falls back to
// the desktop's browser.
UpdateCardState::UrlOpener &updateCardUrlOpener()
{
    static UpdateCardState::UrlOpener opener;
    return opener;
}

QString updateCardPercent(const UpdateDownloadState &state)
{
    // An unknown size gives an empty text, which also keeps the division below away from zero.
    if (state.total < 1)
        return {};
    // Integer division rounds down: 1999 of 2000 bytes gives 99%, so 100% shows only once received
    // has reached total.
    return QString::number(state.received * 100 / state.total) + u'%';
}

// Forwards the sheet's "closed" signal so that a coroutine can wait for it.
class UpdateSheetCloseWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The sheet's own signal exists only in its QML meta-object, while qCoro needs a member
    // pointer known to the compiler; this signal stands between the two.
    void closed();
};

} // namespace

// ---- card ----

UpdateCardState::UpdateCardState(QObject *parent) : QObject(parent)
{
    // Every card follows the one shared download, so a change made from any view refreshes them
    // all.
    connect(UpdateDownload::instance(), &UpdateDownload::stateChanged, this, &UpdateCardState::changed);
}

QVariant UpdateCardState::entry() const
{
    // An invalid QVariant stands for no offer; setEntry() takes it back as a request to clear.
    return m_info ? QVariant::fromValue(*m_info) : QVariant();
}

void UpdateCardState::setEntry(const QVariant &entry)
{
    // Whatever is not an UpdateInfo, such as null or undefined from QML, clears the card. A card
    // that is already empty stays silent.
    if (!entry.canConvert<UpdateInfo>()) {
        if (!m_info)
            return;
        m_info.reset();
        m_showAll = false;
        Q_EMIT entryChanged();
        Q_EMIT changed();
        return;
    }
    setInfo(entry.value<UpdateInfo>());
}

void UpdateCardState::setInfo(const UpdateInfo &info)
{
    // An equal entry emits nothing, so a binding that writes the same value again causes no
    // refresh.
    if (m_info == info)
        return;
    // Compared before m_info is overwritten. The opened change list folds only for another build;
    // a new entry for the same build keeps what the user has opened.
    if (!m_info || m_info->latestVersionCode != info.latestVersionCode)
        m_showAll = false;
    m_info = info;
    Q_EMIT entryChanged();
    Q_EMIT changed();
}

QString UpdateCardState::stage() const
{
    const UpdateDownloadState state = UpdateDownload::state();
    // With build 57 staged and build 58 on the card this reports idle, so the card offers a
    // download and not the wrong install. Running and failed pass through whichever build they
    // concern.
    if (state.stage == UpdateStage::ready && (!m_info || !UpdateDownload::holdsApkFor(*m_info)))
        return UpdateDownload::stageName(UpdateStage::idle);
    return UpdateDownload::stageName(state.stage);
}

QString UpdateCardState::title() const
{
    // The texts, the icon and the buttons all branch on stage() and not on the raw download state,
    // so they cannot contradict each other about another build's image.
    const QString s = stage();
    if (s == u"running")
        return QStringLiteral("Downloading update");
    if (s == u"ready")
        return QStringLiteral("Ready to install");
    if (s == u"failed")
        return QStringLiteral("Download failed");
    return QStringLiteral("Update available");
}

QString UpdateCardState::iconName() const
{
    const QString s = stage();
    if (s == u"ready")
        return QStringLiteral("check");
    if (s == u"failed")
        return QStringLiteral("warning");
    return QStringLiteral("tray-down");
}

QString UpdateCardState::versionLine() const
{
    if (!m_info)
        return {};
    const QString running = UpdateInfo::runningVersion();
    // With the name 2.1.0 and code 58 the right-hand side reads 2.1.0+58; without a name it reads
    // build 58.
    if (m_info->latestVersionName.isEmpty())
        return running + QStringLiteral("  →  build ") + QString::number(m_info->latestVersionCode);
    return running + QStringLiteral("  →  ") + m_info->latestVersionName + u'+' + QString::number(m_info->latestVersionCode);
}

QStringList UpdateCardState::bullets() const
{
    // The change list belongs to the offer alone; in the other stages the card has progress or a
    // body text to show.
    if (!m_info || stage() != u"idle")
        return {};
    const QStringList all = m_info->bullets();
    return m_showAll ? all : all.mid(0, 4);
}

QString UpdateCardState::moreLabel() const
{
    if (!m_info || stage() != u"idle")
        return {};
    // bullets() is the list as shown now: of 7 changes 4 are visible and 3 hidden. Once showMore()
    // has run the difference is 0 and the label disappears.
    const qsizetype hidden = m_info->bullets().size() - bullets().size();
    if (hidden <= 0)
        return {};
    if (hidden == 1)
        return QStringLiteral("Show 1 more change");
    return QStringLiteral("Show %1 more changes").arg(hidden);
}

QString UpdateCardState::bodyText() const
{
    const QString s = stage();
    if (s == u"ready") {
        // start() publishes the received count as the total of a ready image, so the size is known
        // here even when the server announced none.
        const qint64 total = UpdateDownload::state().total;
        if (total < 1)
            return QStringLiteral("The download finished.");
        return QStringLiteral("The download finished — ") + formatBytes(total) + u'.';
    }
    if (s == u"failed")
        return QStringLiteral("The download stopped before it finished. Nothing was installed.");
    return {};
}

double UpdateCardState::fraction() const
{
    // QML cannot take a std::optional, so a value outside 0 to 1 marks the unknown size.
    return UpdateDownload::state().fraction().value_or(-1.0);
}

QString UpdateCardState::amountText() const
{
    const UpdateDownloadState state = UpdateDownload::state();
    // When the server announced no length, only the bytes received so far can be told.
    if (state.total < 1)
        return formatBytes(state.received);
    return formatBytes(state.received) + QStringLiteral(" of ") + formatBytes(state.total);
}

QString UpdateCardState::percentText() const
{
    return updateCardPercent(UpdateDownload::state());
}

QString UpdateCardState::primaryLabel() const
{
    const QString s = stage();
    if (s == u"running")
        return QStringLiteral("Download in background");
    if (s == u"ready")
        return QStringLiteral("Install");
    if (s == u"failed")
        return QStringLiteral("Try again");
    return QStringLiteral("Download");
}

QString UpdateCardState::secondaryLabel() const
{
    const QString s = stage();
    if (s == u"running")
        return QStringLiteral("Cancel");
    if (s == u"ready")
        return QStringLiteral("Later");
    return QStringLiteral("Skip this version");
}

QString UpdateCardState::installNote() const
{
    // The same test decides in primary() between the browser and a download, so the note and the
    // button agree.
    return UpdateDownload::canInstall() ? QString() : kNoInstallerNote;
}

// Follows the same stage as primaryLabel(), so the button does what it says. Running and ready are
// tested before canInstall(): that test only decides how a new download begins.
void UpdateCardState::primary()
{
    if (!m_info)
        return;
    const QString s = stage();
    if (s == u"running") {
        // The transfer goes on; the minimised mark turns the banner into a strip and has its end
        // announced by a snack bar.
        UpdateDownload::minimise();
        Q_EMIT done();
    } else if (s == u"ready") {
        // A QCoro task starts at once and runs on after its handle is dropped. The weak pointer
        // tells it later whether this card still exists.
        auto installing = runInstall(QPointer<QObject>(this));
        Q_UNUSED(installing);
    } else if (!UpdateDownload::canInstall()) {
        // Nothing is staged for a copy that cannot replace itself: the
        // browser fetches the build, to be installed the way this one was.
        const QUrl url(m_info->url);
        if (const UrlOpener &opener = updateCardUrlOpener())
            opener(url);
        else if (!QDesktopServices::openUrl(url))
            log(u"update", QStringLiteral("could not open the download link"));
    } else {
        // Serves both a first try and a retry after a failure, since start() turns back only when
        // a download is running or this copy cannot replace itself.
        auto starting = UpdateDownload::start(*m_info);
        Q_UNUSED(starting);
    }
}

void UpdateCardState::secondary()
{
    // skip() reads m_info without a test of its own and relies on this one.
    if (!m_info)
        return;
    const QString s = stage();
    if (s == u"running") {
        // No done() here: the card stays and returns to the offer when start() publishes idle.
        UpdateDownload::cancel();
    } else if (s == u"ready") {
        // Withdraws the offer without marking the build as skipped, so a later check may offer it
        // again. The staged file stays where it is.
        UpdateCheck::setAvailable(std::nullopt);
        Q_EMIT done();
    } else {
        skip();
    }
}

void UpdateCardState::showMore()
{
    if (m_showAll)
        return;
    m_showAll = true;
    Q_EMIT changed();
}

void UpdateCardState::skip()
{
    // Copied first, because listeners of done() may clear or replace m_info before the build is
    // handed to UpdateCheck::skip().
    const qint64 build = m_info->latestVersionCode;
    showAppSnackBar(QStringLiteral("Skipped this version"),
                    {.detail = QStringLiteral("You won't be asked about this build again."), .kind = AppSnackKind::info});
    Q_EMIT done();
    UpdateCheck::skip(build);
}

void UpdateCardState::setUrlOpener(UrlOpener opener)
{
    updateCardUrlOpener() = std::move(opener);
}

// Static, so that a snack bar can start it without a card. The asker serves only as a sign of
// life: when it has gone, a failure is not shown.
QCoro::Task<> UpdateCardState::runInstall(QPointer<QObject> asker)
{
    try {
        auto installing = UpdateDownload::install(true);
        const UpdateInstall answer = co_await installing;
        if (answer != UpdateInstall::failed || !asker)
            co_return;
        // Holds a reason the user can act on, such as a folder that cannot be written to.
        // install() clears it at its start, so it does not date from an earlier try.
        const std::optional<QString> hint = UpdateDownload::installHint();
        showAppSnackBar(QStringLiteral("Couldn't open the installer"),
                        {.detail = hint.value_or(QStringLiteral("The download is saved — try Install once more.")),
                         .kind = AppSnackKind::error});
    } catch (const std::exception &error) {
        log(u"update", QStringLiteral("install refused: ") + QString::fromUtf8(error.what()));
    }
}

// ---- banner ----

UpdateBannerState::UpdateBannerState(QObject *parent) : QObject(parent), m_lastStage(UpdateDownload::state().stage)
{
    // mode() depends on both the offer and the download, so either signal must refresh the banner.
    connect(UpdateCheck::instance(), &UpdateCheck::availableChanged, this, &UpdateBannerState::onAvailable);
    connect(UpdateDownload::instance(), &UpdateDownload::stateChanged, this, &UpdateBannerState::onDownload);
    // An offer made before this object existed sends no further signal, so its saved image is
    // looked for here; later offers come through onAvailable().
    if (const std::optional<UpdateInfo> offered = UpdateCheck::available()) {
        auto restoring = UpdateDownload::restore(*offered);
        Q_UNUSED(restoring);
    }
}

QString UpdateBannerState::mode() const
{
    // Without an offer the banner is hidden, even while a download is still running.
    if (!UpdateCheck::available())
        return QStringLiteral("none");
    const UpdateDownloadState state = UpdateDownload::state();
    // The strip stands only for a transfer under way. Once that ends the card returns with its
    // next action, although minimised may still be set.
    if (state.minimised && state.stage == UpdateStage::running)
        return QStringLiteral("strip");
    return QStringLiteral("card");
}

QVariant UpdateBannerState::entry() const
{
    const std::optional<UpdateInfo> offered = UpdateCheck::available();
    return offered ? QVariant::fromValue(*offered) : QVariant();
}

double UpdateBannerState::fraction() const
{
    return UpdateDownload::state().fraction().value_or(-1.0);
}

QString UpdateBannerState::percentText() const
{
    return updateCardPercent(UpdateDownload::state());
}

QString UpdateBannerState::stripLabel() const
{
    QString label = QStringLiteral("Downloading update");
    const UpdateDownloadState state = UpdateDownload::state();
    // At 30 of 120 bytes the label reads: Downloading update, 25 per cent. Show the update card.
    if (state.total >= 1)
        label += QStringLiteral(", %1 per cent").arg(state.received * 100 / state.total);
    return label + QStringLiteral(". Show the update card.");
}

void UpdateBannerState::expand()
{
    UpdateDownload::expand();
}

void UpdateBannerState::onAvailable()
{
    // A saved image of this build turns up as a ready state through stateChanged. A withdrawn
    // offer has nothing to restore, but the views must still refresh.
    if (const std::optional<UpdateInfo> offered = UpdateCheck::available()) {
        auto restoring = UpdateDownload::restore(*offered);
        Q_UNUSED(restoring);
    }
    Q_EMIT changed();
}

void UpdateBannerState::onDownload()
{
    const UpdateDownloadState state = UpdateDownload::state();
    // Only the step out of running counts. From running to ready raises one snack bar; the next
    // signal finds m_lastStage at ready and raises none. A download that is not minimised tells
    // its end on the card itself.
    if (state.minimised && m_lastStage == UpdateStage::running) {
        QPointer<QObject> self(this);
        if (state.stage == UpdateStage::ready) {
            showAppSnackBar(QStringLiteral("Update ready to install"),
                            {.detail = QStringLiteral("Tap to install it."),
                             .kind = AppSnackKind::success,
                             .onTap = [self] {
                                 auto installing = UpdateCardState::runInstall(self);
                                 Q_UNUSED(installing);
                             }});
        } else if (state.stage == UpdateStage::failed) {
            showAppSnackBar(QStringLiteral("Update didn't download"),
                            {.detail = QStringLiteral("Tap to try again."),
                             .kind = AppSnackKind::error,
                             .onTap = [] {
                                 // The offer is read when the tap comes, so a withdrawn one starts
                                 // nothing. Passing true keeps the retry minimised, so that its
                                 // end is announced again.
                                 if (const std::optional<UpdateInfo> offered = UpdateCheck::available()) {
                                     auto starting = UpdateDownload::start(*offered, true);
                                     Q_UNUSED(starting);
                                 }
                             }});
        }
    }
    // Must follow the test above, which needs the stage of the previous signal.
    m_lastStage = state.stage;
    Q_EMIT changed();
}

// ---- sheet ----

QCoro::Task<> showUpdateSheet(QQuickItem *context, UpdateInfo info)
{
    try {
        // The sheet shows the whole card, so the strip is given up and an end seen there raises no
        // snack bar.
        UpdateDownload::expand();
        // Engine and window are looked up separately, so a null context or an item outside a
        // window falls back to the application's own.
        QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
        if (!engine)
            engine = AppContext::qmlEngine();
        QQuickWindow *window = context ? context->window() : nullptr;
        if (!window)
            window = AppContext::window();
        if (!engine || !window)
            co_return;
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/core/update_check/UpdateSheet.qml")));
        QPointer<QObject> sheet = component.createWithInitialProperties(
            {{QStringLiteral("entry"), QVariant::fromValue(info)},
             {QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}});
        if (!sheet) {
            log(u"update", QStringLiteral("update sheet failed: ") + component.errorString());
            co_return;
        }
        // Only this coroutine holds the sheet, so the QML garbage collector must not take it. In
        // return the deleteLater() below has to end it.
        QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
        // A build downloaded in an earlier run shows as ready.
        auto restoring = UpdateDownload::restore(info);
        Q_UNUSED(restoring);
        UpdateSheetCloseWatch watch;
        QObject::connect(sheet, SIGNAL(closed()), &watch, SIGNAL(closed()));
        QMetaObject::invokeMethod(sheet, "open");
        co_await qCoro(&watch, &UpdateSheetCloseWatch::closed);
        // The sheet may have been destroyed during the wait. Deferred deletion lets it finish its
        // own handling of the signal that woke this coroutine.
        if (sheet)
            sheet->deleteLater();
    } catch (const std::exception &error) {
        log(u"update", QStringLiteral("update sheet failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace qv

#include "update_card_state.moc"
