// The player screen's own side of PlayerScreenState: the layers it draws,
// the heading, the picture fit, hold for speed, the controls' chrome, the
// side panels, the window's full screen, the picture-in-picture mode with
// its channel, keyboard focus after the window changed shape, and keeping
// the display awake while the picture plays.
#include "player_screen_state.h"

#include "app_context.h"
#include "app_snack_bar.h"
#include "keep_awake.h"
#include "log.h"
#include "mac_window.h"
#include "method_channel.h"
#include "player_lifetime.h"
#include "player_panel_host.h"
#include "player_screen_layers.h"
#include "player_tracks.h"
#include "quality_panel_state.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace qv {

namespace {

const QString &screenViewPipChannelName()
{
    // Built on first use and then shared, so installing the handler, removing it and sending
    // setPlaying all use the same name.
    static const QString name = QStringLiteral("quorvane/pip");
    return name;
}

// Runs a step of the screen started from an event; nothing reaches the
// event loop.
QCoro::Task<> screenViewQuietly(QCoro::Task<> task)
{
    // The callers drop the returned task, so an exception that got past this point would be seen
    // by nobody. Both catch arms turn it into a log line instead.
    try {
        co_await task;
    } catch (const std::exception &e) {
        log(u"player", QStringLiteral("screen step failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(u"player", QStringLiteral("screen step failed"));
    }
}

QString screenViewTwoDigits(qint64 n)
{
    // Pads with zeros to at least two digits: 3 gives "03", 12 stays "12" and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// Works from its arguments alone, so layers() and updateControlsShown() get the same answer from
// the same state. For example, a started picture without an error that is floating gives picture
// and pipControls, but neither controls nor bufferReadout.
PlayerScreenLayers playerScreenLayers(bool started, bool error, bool retryable, bool floating, bool prompt, bool local)
{
    PlayerScreenLayers l;
    // An error before the start takes the spinner away, so the error panel never shares the screen
    // with it.
    l.spinner = !started && !error;
    l.errorPanel = error;
    l.retry = error && retryable;
    l.picture = !error;
    l.bufferReadout = !local && !floating && !error;
    l.controls = started && !error && !floating;
    // The prompt and the floating controls follow their own flags alone. An error does not hide
    // them here.
    l.prompt = prompt;
    l.pipControls = floating;
    return l;
}

// ---------------------------------------------------------------- set-up

void PlayerScreenState::beginScreenView()
{
    m_keepAwake = new KeepAwake(QStringLiteral("Playing a video"), this);
    // State changes only have to emit viewChanged, and the controls are worked out again from
    // here. updateControlsShown() may emit the same signal itself, so its order of steps matters.
    connect(this, &PlayerScreenState::viewChanged, this, &PlayerScreenState::updateControlsShown);
    connect(m_player, &PlayerBackend::playingChanged, this, [this](bool playing) {
        setPipPlaying(playing);
        updateKeepAwake();
    });
    // The connection is kept so that disposeScreenView() can cut it before it asks the window to
    // leave full screen.
    m_fullscreenListener =
        connect(MacWindow::instance(), &MacWindow::fullscreenChanged, this, [this] { onWindowFullscreen(); });
    if (BinaryMessenger *messenger = AppContext::messenger()) {
        MethodChannel(screenViewPipChannelName(), messenger)
            .setMethodCallHandler([self = QPointer(this)](const MethodCall &call, const MethodChannel::Result &reply) {
                // The handler is held by the channel and not by the screen, so it may be called
                // once the screen is gone. The QPointer covers that, and the caller gets its reply
                // either way.
                if (call.method == u"mode") {
                    reply(MethodResponse::success());
                    if (self)
                        self->onPipMode(call.arguments);
                    return;
                }
                if (call.method == u"toggle") {
                    reply(MethodResponse::success());
                    if (self)
                        self->togglePlayPause();
                    return;
                }
                reply(MethodResponse::notImplemented());
            });
    }
    // The picture fills the rectangle the fit gives the video view; the
    // fit itself keeps or changes the aspect.
    auto stretching = PlayerLifetime::runSafely(m_player->setPlayerProperty(QStringLiteral("keepaspect"), false));
    PlayerLifetime::letRun(std::move(stretching));
    // Sets the first value directly, without waiting for a viewChanged.
    updateControlsShown();
}

void PlayerScreenState::disposeScreenView()
{
    disconnect(m_fullscreenListener);
    disconnect(m_reclaimConnection);
    // Full screen is undone only when this screen asked for it. If the window changed by itself,
    // onWindowFullscreen() has cleared the flag and the window stays as the viewer left it.
    if (m_enteredFullscreen) {
        auto leaving = MacWindow::setFullscreen(false);
        screenViewQuietly(std::move(leaving));
    }
    setPipAutoEnter(false);
    if (BinaryMessenger *messenger = AppContext::messenger())
        MethodChannel(screenViewPipChannelName(), messenger).setMethodCallHandler(nullptr);
    // The hold on the display is given up here whatever the player is doing.
    if (m_keepAwake)
        m_keepAwake->setHeld(false);
}

void PlayerScreenState::attachView(QQuickItem *page)
{
    m_page = page;
    // A null page, or a page not yet in a window, still updates m_page and the watched window, but
    // nothing further is connected and no signal goes out.
    QQuickWindow *window = page ? page->window() : nullptr;
    watchWindow(window);
    if (!window)
        return;
    // Minimised or hidden pauses the picture; it is not resumed on return.
    // Turning inactive (another window has the focus) does not: the floating
    // player plays on while the viewer works elsewhere.
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        // Only a change to minimised or hidden counts, and only while the picture plays, so a
        // paused player gets no second pause.
        if (m_disposed || (v != QWindow::Minimized && v != QWindow::Hidden) || !m_player->isPlaying())
            return;
        auto pausing = PlayerLifetime::runSafely(m_player->pause());
        PlayerLifetime::letRun(std::move(pausing));
    });
    // fitDetail() measures the page, so its answer may differ now that there is one.
    Q_EMIT viewChanged();
}

void PlayerScreenState::updateKeepAwake()
{
    // Testing m_disposed as well keeps a late playingChanged from taking the hold again after the
    // screen has closed.
    if (m_keepAwake)
        m_keepAwake->setHeld(!m_disposed && m_player->isPlaying());
}

bool PlayerScreenState::keepingAwake() const
{
    return m_keepAwake && m_keepAwake->held();
}

// ---------------------------------------------------------------- layers

QVariantMap PlayerScreenState::layers() const
{
    const PlayerScreenLayers l =
        playerScreenLayers(m_ready, m_error.has_value(), m_errorRetryable, m_pipMode, m_nextPromptShown, isLocal());
    // The keys are plain strings that readers look up by name, so renaming one here has to be
    // matched where it is read.
    return {{QStringLiteral("spinner"), l.spinner},         {QStringLiteral("errorPanel"), l.errorPanel},
            {QStringLiteral("retry"), l.retry},             {QStringLiteral("picture"), l.picture},
            {QStringLiteral("bufferReadout"), l.bufferReadout}, {QStringLiteral("controls"), l.controls},
            {QStringLiteral("prompt"), l.prompt},           {QStringLiteral("pipControls"), l.pipControls}};
}

void PlayerScreenState::updateControlsShown()
{
    const bool shown =
        playerScreenLayers(m_ready, m_error.has_value(), m_errorRetryable, m_pipMode, m_nextPromptShown, isLocal())
            .controls;
    // True only at the step from hidden to shown, such as the end of loading or the return from
    // the floating window. While the controls stay shown, chrome the viewer has hidden is left
    // hidden.
    const bool chromeBack = shown && !m_controlsShown && !m_chromeVisible;
    // Must be stored before the signal below. viewChanged is connected to this method, so emitting
    // it runs the method again, and that inner run ends quietly because it finds the controls
    // already marked as shown.
    m_controlsShown = shown;
    if (chromeBack) {
        // The controls come back with their chrome showing.
        m_chromeVisible = true;
        Q_EMIT viewChanged();
    }
}

QString PlayerScreenState::heading() const
{
    static const QString dot = QStringLiteral("  \u00B7  ");
    // A local run comes before the streamed episode. The index is checked at both ends, so an
    // index outside the list falls through to the series test and at last to the bare title.
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        return m_args.title + dot + m_localRun->episodes[m_localRun->index].label;
    if (isSeries()) {
        const std::optional<StreamEpisode> ep = episode();
        // An episode without a label adds nothing, which avoids a heading that ends in a lone dot.
        if (ep && !ep->label.isEmpty())
            return m_args.title + dot + ep->label;
    }
    return m_args.title;
}

QString PlayerScreenState::pipLabel() const
{
    // The same order as heading(), but without the title, which leaves a shorter text.
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        return m_localRun->episodes[m_localRun->index].label;
    if (!isSeries())
        return {};
    // The index counts from zero and the label from one, so index 4 gives "E05". With season 2
    // known the result is "S02E05"; when the variant is missing or has no season number it stays
    // "E05".
    const QString episodeText = QStringLiteral("E") + screenViewTwoDigits(m_episodeIndex + 1);
    const std::optional<SeasonVariant> variant = m_args.series->catalogue.variant(m_seasonKey.value_or(QString()));
    if (variant && variant->season)
        return QStringLiteral("S") + screenViewTwoDigits(*variant->season) + episodeText;
    return episodeText;
}

// ---------------------------------------------------------------- fit, hold, chrome, seeks

QString PlayerScreenState::fitLabel() const
{
    return videoFitLabel(m_fit);
}

QString PlayerScreenState::fitDetail() const
{
    // Only the best fit chooses between filling and showing the whole frame, so only that one
    // needs its choice explained.
    if (m_fit != VideoFit::best)
        return {};
    // Stays empty without a page or while the page has no height, which also keeps the division
    // below from dividing by zero.
    std::optional<double> viewAspect;
    if (m_page && m_page->height() > 0)
        viewAspect = m_page->width() / m_page->height();
    return videoBoxFitFor(m_fit, viewAspect, m_videoAspect) == VideoBoxFit::cover
               ? QStringLiteral("Filling the screen")
               : QStringLiteral("Whole frame, nothing cropped");
}

QRectF PlayerScreenState::pictureRect(double width, double height) const
{
    return videoFitRect(m_fit, width, height, m_videoAspect);
}

void PlayerScreenState::cycleFit()
{
    m_fit = nextVideoFit(m_fit);
    Q_EMIT viewChanged();
}

void PlayerScreenState::holdSpeed(bool held)
{
    if (held) {
        // A repeated press while the hold is on must change nothing. Otherwise the 2.0 set by the
        // first press would be saved as the speed to return to: starting from 1.25, the release
        // would leave the picture at 2.0.
        if (m_rateBeforeHold)
            return;
        m_rateBeforeHold = m_rate;
        setRate(2.0);
        return;
    }
    if (!m_rateBeforeHold)
        return;
    const double back = *m_rateBeforeHold;
    // Emptied so that the next hold can save a fresh speed. A release without a hold has already
    // returned above.
    m_rateBeforeHold.reset();
    setRate(back);
}

void PlayerScreenState::setChromeShown(bool visible)
{
    if (visible == m_chromeVisible)
        return;
    m_chromeVisible = visible;
    Q_EMIT viewChanged();
}

void PlayerScreenState::seekedFromControls(double target)
{
    // Every seek is noted, whatever its target. From 120 upwards that is all this method does;
    // below it the position is also recorded.
    noteReaderSeek(target);
    // Early in the title the position is written at once: a seek back to
    // the start is kept even when the viewer leaves right away.
    if (target < 120)
        recordProgress(target, true);
}

// ---------------------------------------------------------------- full screen

void PlayerScreenState::setFullscreen(bool on)
{
    if (m_disposed || on == m_windowFullscreen)
        return;
    // Both flags are set before the window is asked. When the window then reports the change,
    // onWindowFullscreen() finds the value it expects and returns, so m_enteredFullscreen keeps
    // the value given here.
    m_windowFullscreen = on;
    m_enteredFullscreen = on;
    Q_EMIT viewChanged();
    auto asking = MacWindow::setFullscreen(on);
    screenViewQuietly(std::move(asking));
}

void PlayerScreenState::toggleFullscreen()
{
    setFullscreen(!m_windowFullscreen);
}

void PlayerScreenState::onWindowFullscreen()
{
    if (m_disposed)
        return;
    // The value is read from the window itself, because the signal handler passes none on.
    const bool value = MacWindow::instance()->fullscreen();
    if (value == m_windowFullscreen)
        return;
    m_windowFullscreen = value;
    // A change that arrives here did not come from setFullscreen(), so closing the screen must not
    // undo it.
    m_enteredFullscreen = false;
    Q_EMIT viewChanged();
}

// ---------------------------------------------------------------- picture in picture

void PlayerScreenState::enterPip()
{
    if (m_disposed)
        return;
    // The view leaves its full screen state before the window is asked to float.
    if (m_windowFullscreen) {
        m_windowFullscreen = false;
        Q_EMIT viewChanged();
    }
    // m_pipMode is not touched here. It changes when the "mode" call arrives and onPipMode() runs,
    // so the layers follow what was reported and not what was requested.
    auto entering = MacWindow::enterPip();
    screenViewQuietly(std::move(entering));
}

void PlayerScreenState::exitPip()
{
    auto leaving = MacWindow::exitPip();
    screenViewQuietly(std::move(leaving));
}

void PlayerScreenState::closeFromPip()
{
    // The window leaves the floating mode first and the screen closes only after that wait, during
    // which the screen may go. The pointer is a parameter because parameters live in the
    // coroutine's frame, while captures would go with the temporary lambda.
    [](QPointer<PlayerScreenState> self) -> QCoro::Task<> {
        auto leaving = MacWindow::exitPip();
        co_await leaving;
        if (self && !self->m_disposed)
            self->close();
    }(QPointer(this));
}

void PlayerScreenState::onPipMode(const QVariant &flag)
{
    // Only a real boolean can turn the mode on. A number 1 or the text "true" counts as off.
    const bool on = flag.typeId() == QMetaType::Bool && flag.toBool();
    if (m_disposed || on == m_pipMode)
        return;
    m_pipMode = on;
    Q_EMIT viewChanged();
    reclaimKeys();
}

void PlayerScreenState::reclaimKeys()
{
    QQuickWindow *window = m_page ? m_page->window() : nullptr;
    if (!window)
        return;
    // Drops a request still waiting from an earlier call, so several changes in a row move the
    // focus once.
    disconnect(m_reclaimConnection);
    // frameSwapped comes from the render thread: the focus moves on the GUI
    // thread once the frame is out.
    m_reclaimConnection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Serves a single frame. Left connected, it would pull the focus back to the page
            // after every frame drawn.
            disconnect(m_reclaimConnection);
            if (m_disposed || !m_page)
                return;
            if (QQuickItem *keys = playerKeysBelow(m_page))
                keys->forceActiveFocus();
        },
        Qt::QueuedConnection);
    // Asks for a frame, since a window with nothing new to draw would not swap one and the focus
    // would never move.
    window->update();
}

void PlayerScreenState::setPipPlaying(bool playing)
{
    BinaryMessenger *messenger = AppContext::messenger();
    if (!messenger)
        return;
    // The name, messenger and flag are passed as parameters so they last through the wait. A
    // failed send is dropped, as playback does not depend on it.
    [](QString channel, BinaryMessenger *via, bool flag) -> QCoro::Task<> {
        try {
            auto sending = MethodChannel(channel, via).invoke(QStringLiteral("setPlaying"),
                                                              QVariantMap{{QStringLiteral("playing"), flag}});
            co_await sending;
        } catch (...) {
        }
    }(screenViewPipChannelName(), messenger, playing);
}

void PlayerScreenState::setPipAutoEnter(bool on)
{
    Q_UNUSED(on);
}

void PlayerScreenState::cycleSubtitle()
{
    if (!m_disposed)
        m_tracks->cycleSubtitle();
}

void PlayerScreenState::cycleAudio()
{
    if (!m_disposed)
        m_tracks->cycleAudio();
}

// ---------------------------------------------------------------- panels

QCoro::Task<std::optional<QVariant>> PlayerScreenState::panel(QString panelFile, QVariantMap properties,
                                                              double maxWidth, std::function<void(QQuickItem *)> prepare)
{
    // The panels opened from this screen come through here. The callers read an empty result as no
    // choice made and change nothing.
    auto showing =
        showPlayerPanel(m_page, playerQmlUrl(panelFile), std::move(properties), maxWidth, std::move(prepare), this);
    co_return co_await showing;
}

QCoro::Task<> PlayerScreenState::pickQuality()
{
    // A panel can stay open longer than the screen lives. The members are therefore read before
    // the wait, and the screen is touched afterwards only through this pointer.
    QPointer<PlayerScreenState> self(this);
    const QList<StreamOption> options = m_options;
    const int index = m_optionIndex;
    const int audioChoiceCount = int(m_tracks->audioChoiceList().size());
    // What a report carries, should the screen be gone by the answer.
    const std::optional<qint64> contentId = m_args.contentId;
    const std::optional<QString> key = fileKey();
    std::optional<QString> label;
    if (m_localRun && m_localRun->index >= 0 && m_localRun->index < m_localRun->episodes.size())
        label = m_localRun->episodes[m_localRun->index].label;
    else if (const std::optional<StreamEpisode> ep = episode(); ep && isSeries())
        label = ep->label;
    auto showing = panel(QStringLiteral("QualityPanel.qml"), {}, 440, [=](QQuickItem *item) {
        // If the item has no such property, or one of another type, the cast gives null and the
        // panel simply gets no inputs.
        if (auto *quality = item->property("qualityState").value<QualityPanelState *>())
            quality->setInputs(options, index, audioChoiceCount);
    });
    const std::optional<QVariant> answer = co_await showing;
    if (!answer)
        co_return;
    const QVariantMap record = answer->toMap();
    // A missing key reads as -1, so that an answer without an option cannot be taken for option 0.
    const int option = record.value(QStringLiteral("option"), -1).toInt();
    const int problem = record.value(QStringLiteral("problem"), -1).toInt();
    // The switch and the report below are tested separately, so one answer may carry both.
    if (option >= 0 && self && !self->m_disposed)
        self->switchQuality(option);
    if (problem == int(PlaybackProblem::unplayable)) {
        // Sent even when the screen closed meanwhile; only the note is
        // skipped then.
        PlaybackReport::send(PlaybackProblem::unplayable, contentId, label, key);
        if (self && !self->m_disposed)
            showAppSnackBar(QStringLiteral("Reported"),
                            {QStringLiteral("Thank you \u2014 the file it happened on went with it."),
                             AppSnackKind::success});
    }
}

QCoro::Task<> PlayerScreenState::pickSpeed()
{
    QPointer<PlayerScreenState> self(this);
    auto showing = panel(QStringLiteral("SpeedPanel.qml"), {{QStringLiteral("speed"), m_rate}}, 210);
    const std::optional<QVariant> answer = co_await showing;
    if (answer && self && !self->m_disposed)
        self->setRate(answer->toDouble());
}

QCoro::Task<> PlayerScreenState::pickSleepTimer()
{
    // The order is a contract: the position in this list is the number of the choice, both when
    // the current one is shown and when the answer is read. "minutes15" at position 1 arms choice
    // 1, so reordering the list would arm the wrong timer.
    static const QStringList keys = {QStringLiteral("endOfItem"), QStringLiteral("minutes15"),
                                     QStringLiteral("minutes30"), QStringLiteral("minutes45"),
                                     QStringLiteral("minutes60")};
    QPointer<PlayerScreenState> self(this);
    const QVariantMap properties{
        {QStringLiteral("choice"), m_sleep ? keys.value(int(m_sleep->choice)) : QString()},
        {QStringLiteral("isEpisode"), m_localRun.has_value() || isSeries()},
        {QStringLiteral("remainingText"), sleepRemainingText()}};
    auto showing = panel(QStringLiteral("SleepTimerPanel.qml"), properties, 210);
    const std::optional<QVariant> answer = co_await showing;
    // Closing the panel without an answer leaves a running timer alone, unlike an answer that
    // holds no choice.
    if (!answer || !self || self->m_disposed)
        co_return;
    const QVariant choice = answer->toMap().value(QStringLiteral("choice"));
    // A missing choice is passed on as -1. Unknown text gives the same, because indexOf() returns
    // -1 for it.
    self->armSleep(choice.isValid() ? int(keys.indexOf(choice.toString())) : -1);
}

QCoro::Task<> PlayerScreenState::pickTracks()
{
    // The panel is given the tracks object and works on it directly, so its answer is not used.
    auto showing = panel(QStringLiteral("TracksPanel.qml"), {{QStringLiteral("tracks"), QVariant::fromValue(m_tracks)}},
                         264);
    co_await showing;
}

QCoro::Task<> PlayerScreenState::pickShortcuts()
{
    auto showing = panel(QStringLiteral("ShortcutsPanel.qml"), {}, 440);
    co_await showing;
}

// These five start a panel and return at once. The wrapper logs what goes wrong, since no caller
// waits for the result.
void PlayerScreenState::showQuality() { screenViewQuietly(pickQuality()); }
void PlayerScreenState::showTracks() { screenViewQuietly(pickTracks()); }
void PlayerScreenState::showSpeed() { screenViewQuietly(pickSpeed()); }
void PlayerScreenState::showSleepTimer() { screenViewQuietly(pickSleepTimer()); }
void PlayerScreenState::showShortcuts() { screenViewQuietly(pickShortcuts()); }

} // namespace qv
