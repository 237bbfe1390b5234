/*
 * Runs one circle's chat: it fills the message list from the device and the service, and carries
 * out sending, editing, reacting, voting and deleting. Starting launches a cache read and a
 * service read side by side, and a new list always goes through setMessages, which updates the row
 * model before announcing the change. Service reads of the newest page are numbered, so a late
 * answer cannot overwrite a newer one. The coroutines hold a QPointer to this object and test it
 * after waiting, since the screen may close meanwhile. Reactions and votes show at once and are
 * put back on failure.
 */
#include "circle_chat_screen_state.h"

#include "app_dialog.h"
#include "app_lifecycle.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "cdn_image.h"
#include "circle_api.h"
#include "circle_cache.h"
#include "circle_settings_sheet_state.h"
#include "composer_sheets.h"
#include "home_api.h"
#include "message_actions.h"
#include "pick_title_sheet_state.h"
#include "poll_composer_state.h"
#include "clock.h"
#include "content_detail.h"
#include "error_box.h"
#include "stack_navigation.h"
#include "text_cut.h"

#include <QtCore/QSet>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

namespace qv {

namespace {

// The detail line shared by the failures whose only remedy is to try again.
const QString kCheckConnection = QStringLiteral("Check your connection and try again.");

void errorSnack(const QString &message, const QString &detail, std::function<void()> onTap = {})
{
    showAppSnackBar(message, AppSnackOptions{detail, AppSnackKind::error, nullptr, std::move(onTap)});
}

// Whether an item is a Qt Quick Controls StackView.
bool isStackView(const QQuickItem *item) { return item && item->inherits("QQuickStackView"); }

// Whether a popup (a sheet, a menu) is open over the window: Qt Quick
// Controls puts every open popup into the window's overlay.
bool popupOpen(QQuickWindow *window)
{
    if (!window)
        return false;
    // The overlay is recognised by class name among the window's top items. A hidden overlay, or
    // one without a visible child, counts as no popup.
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay") || !child->isVisible())
            continue;
        for (QQuickItem *popup : child->childItems())
            if (popup->isVisible())
                return true;
    }
    return false;
}

// Drops a chat the user left from the device's memory; a failed write is
// ignored (the service's inbox no longer lists it either).
QCoro::Task<> forgetChat(qint64 circleId)
{
    try {
        auto forgetting = CircleCache::instance().forget(circleId);
        co_await forgetting;
    } catch (...) {
    }
}

// Writes a chat's messages to the device's memory; a failed write is
// ignored (the memory is only a head start for the next opening).
QCoro::Task<> saveChat(qint64 circleId, QList<CircleMessage> messages)
{
    // The list comes by value, so what is written is the chat as it stood at the call, whatever
    // the screen does to its own list afterwards.
    try {
        auto saving = CircleCache::instance().saveMessages(circleId, std::move(messages));
        co_await saving;
    } catch (...) {
    }
}

} // namespace

CircleChatScreenState::CircleChatScreenState(QObject *parent) : QObject(parent)
{
    // With this object as the context, Qt drops the connection when the screen goes.
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &CircleChatScreenState::resumed);
}

CircleChatScreenState::~CircleChatScreenState() = default;

// Takes effect once; later calls are ignored. A null name or a negative count means not known yet,
// so the title reads "Circle" and the member line stays empty until load() brings the detail.
// hydrate() and load() race on purpose, and hydrate() yields if messages are already there.
void CircleChatScreenState::start(qint64 circleId, const QString &name, int memberCount)
{
    if (m_started)
        return;
    m_started = true;
    m_circleId = circleId;
    if (!name.isNull())
        m_name = name;
    if (memberCount >= 0)
        m_memberCount = memberCount;
    Q_EMIT headerChanged();
    ErrorBox::guard(hydrate());
    ErrorBox::guard(load());
}

void CircleChatScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void CircleChatScreenState::setList(QQuickItem *list)
{
    if (m_list == list)
        return;
    m_list = list;
    Q_EMIT listChanged();
}

void CircleChatScreenState::setEmbedded(bool embedded)
{
    if (m_embedded == embedded)
        return;
    m_embedded = embedded;
    Q_EMIT headerChanged();
}

// ---- what the views read ----

QString CircleChatScreenState::title() const
{
    return m_name && !m_name->isEmpty() ? *m_name : QStringLiteral("Circle");
}

QString CircleChatScreenState::faceInitial() const
{
    return m_name && !m_name->isEmpty() ? nameInitial(*m_name) : QStringLiteral("?");
}

QString CircleChatScreenState::faceImage() const { return m_detail ? avatarSource(m_detail->image) : QString(); }

QString CircleChatScreenState::memberLine() const
{
    // An unknown count gives no line, while a known 0 gives "0 members" and 1 gives "1 member".
    if (!m_memberCount)
        return {};
    return QString::number(*m_memberCount) + (*m_memberCount == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
}

QString CircleChatScreenState::bodyView() const
{
    // A load error shows only while there is no list; once saved messages are up, a failed load
    // leaves them in place.
    if (!m_messages)
        return m_loadError ? QStringLiteral("failed") : QStringLiteral("skeleton");
    return m_messages->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString CircleChatScreenState::seenLabel() const
{
    if (m_seenBy.isEmpty())
        return {};
    return isDm() ? QStringLiteral("Seen") : QStringLiteral("Seen by");
}

QVariantList CircleChatScreenState::seenFaces() const
{
    QVariantList out;
    if (isDm())
        return out;
    // At most six faces are listed; seenMore() counts the rest, so nine readers give six faces and
    // "+3".
    for (qsizetype i = 0; i < std::min<qsizetype>(6, m_seenBy.size()); ++i)
        out.append(QVariantMap{{QStringLiteral("image"), avatarSource(m_seenBy[i].image)},
                               {QStringLiteral("initial"), m_seenBy[i].initial()}});
    return out;
}

QString CircleChatScreenState::seenMore() const
{
    if (isDm() || m_seenBy.size() <= 6)
        return {};
    return u'+' + QString::number(m_seenBy.size() - 6);
}

QString CircleChatScreenState::composerMode() const
{
    // An edit outranks a reply here, and modeAuthor() and modeExcerpt() follow the same order, so
    // the three agree.
    if (m_editing)
        return QStringLiteral("edit");
    return m_replyTarget ? QStringLiteral("reply") : QString();
}

QString CircleChatScreenState::modeAuthor() const
{
    return !m_editing && m_replyTarget ? m_replyTarget->author->label() : QString();
}

QString CircleChatScreenState::modeExcerpt() const
{
    if (m_editing)
        return m_editing->excerpt();
    return m_replyTarget ? m_replyTarget->excerpt() : QString();
}

QString CircleChatScreenState::composerHint() const
{
    return m_editing ? QStringLiteral("Edit message") : QStringLiteral("Message");
}

QString CircleChatScreenState::sendLabel() const
{
    return m_editing ? QStringLiteral("Save edit") : QStringLiteral("Send");
}

void CircleChatScreenState::setComposerText(const QString &text)
{
    // Setting the same text emits nothing, which keeps a two-way binding with the text field from
    // looping.
    if (m_composerText == text)
        return;
    m_composerText = text;
    Q_EMIT composerTextChanged();
}

QString CircleChatScreenState::myId() { return AuthService::instance().userId(); }

double CircleChatScreenState::distanceFromEnd() const
{
    if (!m_list)
        return 0;
    const double contentY = m_list->property("contentY").toDouble();
    const double originY = m_list->property("originY").toDouble();
    const double contentHeight = m_list->property("contentHeight").toDouble();
    // The contentY at which the list rests on its last row. Rows inserted above can move originY
    // off zero: with origin -200, content 1000 and height 600 the end is 200, so a contentY of 150
    // is 50 away. Content shorter than the list has its end at the origin.
    const double end = std::max(originY, originY + contentHeight - m_list->height());
    return end - contentY;
}

bool CircleChatScreenState::atEnd() const
{
    // Without a list the chat counts as being at its end. Dragging past the end gives a negative
    // distance, which counts too.
    return !m_list || distanceFromEnd() < kAtEndPx;
}

bool CircleChatScreenState::isCurrentRoute() const
{
    if (!m_view)
        return true;
    // An item outside a window or hidden cannot be what the user is looking at, so this is settled
    // before dialogs and popups are asked about.
    if (!m_view->window() || !m_view->isVisible())
        return false;
    if (AppDialogs::instance() && AppDialogs::instance()->active())
        return false;
    if (popupOpen(m_view->window()))
        return false;
    // On every navigator above it, the page holding the chat is the top one.
    for (QQuickItem *p = m_view->parentItem(); p; p = p->parentItem()) {
        if (!p->isVisible())
            return false;
        if (isStackView(p)) {
            // The stack's top page may be the chat itself or something that contains it, as when
            // the chat is embedded; any other page on top means the chat is covered.
            const QQuickItem *current = p->property("currentItem").value<QQuickItem *>();
            if (!current || (current != m_view && !current->isAncestorOf(m_view)))
                return false;
        }
    }
    return true;
}

// ---- filling the list ----

bool CircleChatScreenState::takeTicket(quint64 ticket)
{
    // Reads are numbered when issued and accepted only if no later one has been applied. If reads
    // 3 and 4 are out and 4 lands first, 3 is refused when it arrives. A failed read never gets
    // here, so it does not block an older one still on its way.
    if (ticket < m_readApplied)
        return false;
    m_readApplied = ticket;
    return true;
}

QCoro::Task<> CircleChatScreenState::hydrate()
{
    QPointer<CircleChatScreenState> self(this);
    try {
        auto loading = CircleCache::instance().load();
        co_await loading;
    } catch (...) {
        // An unreadable memory is no error to the user, because load() is already fetching the
        // real list.
        co_return;
    }
    // Gives way once the service has answered.
    if (!self || m_messages)
        co_return;
    std::optional<QList<CircleMessage>> saved = CircleCache::instance().messagesFor(m_circleId);
    // An empty saved list is passed over, so the skeleton stays up instead of claiming that the
    // chat is empty before the service has answered.
    if (!saved || saved->isEmpty())
        co_return;
    setMessages(std::move(saved));
    toBottom();
}

void CircleChatScreenState::persist()
{
    if (m_messages)
        ErrorBox::guard(saveChat(m_circleId, *m_messages));
}

QCoro::Task<> CircleChatScreenState::load()
{
    QPointer<CircleChatScreenState> self(this);
    const qint64 id = m_circleId;
    // The number is taken before the requests go out, so it reflects the order of asking and not
    // of answering.
    const quint64 ticket = ++m_readsIssued;
    // Both requests start at once; each is awaited for its value or failure.
    QCoro::Task<CircleDetail> detailTask = CircleApi::detail(id);
    QCoro::Task<CircleMessagePage> pageTask = CircleApi::messages(id);
    std::optional<CircleDetail> detail;
    try {
        detail = co_await std::move(detailTask);
    } catch (...) {
    }
    std::optional<CircleMessagePage> page;
    // The failure is carried out of the catch block because it is needed further down, after the
    // detail has been handled.
    std::exception_ptr pageError;
    try {
        page = co_await std::move(pageTask);
    } catch (...) {
        pageError = std::current_exception();
    }
    // Without a view nothing is applied, neither the answer nor the error.
    if (!self || !m_view)
        co_return;
    // The detail is applied even when the page failed, so name and member count can be fresh above
    // an older list. A failed detail is passed over silently.
    if (detail) {
        m_detail = detail;
        m_name = detail->name;
        m_memberCount = int(detail->members.size());
        Q_EMIT headerChanged();
        Q_EMIT seenChanged();
    }
    if (page) {
        // A page that has been overtaken is neither shown nor followed by marking the chat as
        // read.
        if (takeTicket(ticket)) {
            applyPage(*page, true, false);
            ErrorBox::guard(markRead());
        }
        co_return;
    }
    // With nothing to show, the error takes the whole body. With a list already up, a snack bar
    // reports it and keeps the list; its tap action tests the pointer, since the snack bar may
    // outlive the screen.
    if (!m_messages) {
        m_loadError = pageError;
        Q_EMIT bodyChanged();
        co_return;
    }
    errorSnack(QStringLiteral("Couldn't refresh this circle"),
               QStringLiteral("Showing what this device saved. Tap to try again."), [self] {
                   if (self)
                       ErrorBox::guard(self->load());
               });
}

// Failure is silent, and readMarked goes out only after the service has accepted, so listeners do
// not clear an unread mark too early.
QCoro::Task<> CircleChatScreenState::markRead()
{
    QPointer<CircleChatScreenState> self(this);
    const qint64 id = m_circleId;
    try {
        auto marking = CircleApi::markRead(id);
        co_await marking;
    } catch (...) {
        co_return;
    }
    if (self)
        Q_EMIT self->readMarked(id);
}

// A quiet read of the newest page: a failure shows nothing and leaves the list as it is.
QCoro::Task<> CircleChatScreenState::refresh()
{
    QPointer<CircleChatScreenState> self(this);
    const quint64 ticket = ++m_readsIssued;
    std::optional<CircleMessagePage> page;
    try {
        auto reading = CircleApi::messages(m_circleId);
        page = co_await reading;
    } catch (...) {
        co_return;
    }
    if (!self || !takeTicket(ticket))
        co_return;
    // atEnd() is evaluated before the rows change. A reader at the end follows the new messages
    // down, and one who has scrolled up is not moved.
    applyPage(*page, atEnd(), false);
}

// The read that follows a successful send or post. It always scrolls to the bottom, and each way
// out with the screen alive lowers the sending flag, or the composer would stay blocked.
QCoro::Task<> CircleChatScreenState::reload()
{
    QPointer<CircleChatScreenState> self(this);
    const quint64 ticket = ++m_readsIssued;
    std::optional<CircleMessagePage> page;
    try {
        auto reading = CircleApi::messages(m_circleId);
        page = co_await reading;
    } catch (...) {
    }
    if (!self)
        co_return;
    // The message did go out, so a failed or overtaken read raises no error.
    if (!page || !takeTicket(ticket)) {
        setSending(false);
        co_return;
    }
    applyPage(*page, true, true);
}

// Merges the newest page into the list. Held messages older than the page's first id stay, and
// everything from that id on is replaced, so edits and deletions made elsewhere come through.
// Holding 1 to 50 and receiving 31 to 60 gives 1 to 30 followed by the page. This relies on ids
// rising from oldest to newest. An empty page leaves an empty list.
void CircleChatScreenState::applyPage(const CircleMessagePage &page, bool toBottomAfter, bool sent)
{
    QList<CircleMessage> next;
    bool olderKept = false;
    if (m_messages && !page.items.isEmpty()) {
        const qint64 first = page.items.first().id;
        for (const CircleMessage &m : *m_messages) {
            if (m.id < first) {
                next.append(m);
                olderKept = true;
            }
        }
    }
    next.append(page.items);
    // The page's hasMore speaks of what lies before its own first message. Once the user has paged
    // back and those older messages are kept, the answer from runEarlier() is the one that holds.
    if (!(olderKept && m_pagedBack))
        m_hasMore = page.hasMore;
    m_seenBy = page.seenBy;
    const bool hadError = bool(m_loadError);
    // The fields are all set before setMessages() emits, so a handler of bodyChanged already reads
    // the new state.
    m_loadError = nullptr;
    if (sent)
        m_sending = false;
    setMessages(next);
    Q_EMIT pagingChanged();
    Q_EMIT seenChanged();
    if (sent)
        Q_EMIT sendingChanged();
    if (hadError)
        Q_EMIT bodyChanged();
    persist();
    if (toBottomAfter)
        toBottom();
}

// The only place where m_messages is assigned. It replaces the list, so pointers obtained from
// find() must not be used after it.
void CircleChatScreenState::setMessages(std::optional<QList<CircleMessage>> messages)
{
    m_messages = std::move(messages);
    // Has to come before apply(): the row model takes its own copy of the list, and a later change
    // here would not reach it.
    if (m_messages)
        shareRepeatedAuthors(*m_messages);
    m_rows.apply(m_messages.value_or(QList<CircleMessage>()), myId());
    Q_EMIT bodyChanged();
}

void CircleChatScreenState::toBottom() { Q_EMIT toBottomRequested(); }

void CircleChatScreenState::resumed()
{
    // A chat that is covered or hidden is not refreshed on return to the app.
    if (!m_started || !m_view || !isCurrentRoute())
        return;
    ErrorBox::guard(refresh());
}

void CircleChatScreenState::retry()
{
    // Clearing the error first turns the body from "failed" back to "skeleton" while the new load
    // runs.
    m_loadError = nullptr;
    Q_EMIT bodyChanged();
    ErrorBox::guard(load());
}

void CircleChatScreenState::earlier()
{
    // The oldest message's id is the cursor for the next page, so an empty list has nothing to ask
    // from. The flag keeps two requests for the same page from overlapping.
    if (!m_messages || m_messages->isEmpty() || m_loadingEarlier)
        return;
    ErrorBox::guard(runEarlier());
}

// Fetches the page before the oldest message and puts it in front. It takes no ticket, because the
// page is merged into whatever list stands when it lands and replaces nothing.
QCoro::Task<> CircleChatScreenState::runEarlier()
{
    QPointer<CircleChatScreenState> self(this);
    m_loadingEarlier = true;
    Q_EMIT pagingChanged();
    const qint64 before = m_messages->first().id;
    std::optional<CircleMessagePage> page;
    try {
        auto reading = CircleApi::messages(m_circleId, before);
        page = co_await reading;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!page) {
        m_loadingEarlier = false;
        Q_EMIT pagingChanged();
        errorSnack(QStringLiteral("Couldn't load earlier messages"), kCheckConnection);
        co_return;
    }
    // The list as it is now: a refresh may have landed meanwhile.
    const QList<CircleMessage> shown = m_messages.value_or(QList<CircleMessage>());
    // Messages already shown are skipped, since a repeated id would give two rows the same key.
    QSet<qint64> ids;
    for (const CircleMessage &m : shown)
        ids.insert(m.id);
    QList<CircleMessage> next;
    for (const CircleMessage &m : page->items)
        if (!ids.contains(m.id))
            next.append(m);
    next.append(shown);
    // Measured before the rows are inserted, because they change the content height. The view is
    // then asked to restore this distance: a reader 300 from the end is 300 from it again, with
    // the older messages above.
    const double fromEnd = distanceFromEnd();
    m_hasMore = page->hasMore;
    // Tells applyPage() to keep m_hasMore as it is set here when a newest page comes in later.
    m_pagedBack = true;
    m_loadingEarlier = false;
    setMessages(next);
    Q_EMIT pagingChanged();
    if (m_list)
        Q_EMIT keepFromEndRequested(fromEnd);
}

// ---- actions ----

const CircleMessage *CircleChatScreenState::find(qint64 messageId) const
{
    // The pointer leads into m_messages and is good only until the list is next replaced. Callers
    // that go on to change things copy the message first.
    if (!m_messages)
        return nullptr;
    for (const CircleMessage &m : *m_messages)
        if (m.id == messageId)
            return &m;
    return nullptr;
}

// Works out what the action sheet may offer, or nothing for a system message or an id no longer in
// the list.
std::optional<CircleChatScreenState::Offer> CircleChatScreenState::offerFor(qint64 messageId) const
{
    const CircleMessage *m = find(messageId);
    if (!m || m->isSystem())
        return std::nullopt;
    const QString me = myId();
    const bool own = !me.isEmpty() && m->userId == me;
    Offer offer;
    for (const MessageReaction &r : m->reactions)
        if (r.mine)
            offer.reacted.append(r.emoji);
    // Only the user's own text can be edited, and never a poll. Deleting is also open to the
    // circle's owner, but only once the detail has loaded, as ownership is read from there.
    offer.canEdit = own && m->hasBody() && !m->poll;
    offer.canCopy = m->hasBody();
    offer.canDelete = own || (m_detail && m_detail->isOwner);
    return offer;
}

void CircleChatScreenState::openActions(qint64 messageId)
{
    const std::optional<Offer> offer = offerFor(messageId);
    if (!offer)
        return;
    ErrorBox::guard(runActions(messageId, *offer));
}

// Carries the id and not the message across the wait, because the list may be replaced while the
// sheet is open; carryOut() looks the message up again.
QCoro::Task<> CircleChatScreenState::runActions(qint64 messageId, Offer offer)
{
    QPointer<CircleChatScreenState> self(this);
    const QSet<QString> reacted(offer.reacted.begin(), offer.reacted.end());
    auto asking = showMessageActions(m_view, reacted, offer.canEdit, offer.canCopy, offer.canDelete);
    const std::optional<MessageActionsChoice> choice = co_await asking;
    if (!self || !choice)
        co_return;
    if (choice->emoji)
        carryOut(messageId, *choice->emoji);
    else if (choice->action)
        carryOut(messageId, messageActionKey(*choice->action));
}

void CircleChatScreenState::attach()
{
    if (m_sending)
        return;
    ErrorBox::guard(runAttach());
}

QCoro::Task<> CircleChatScreenState::runAttach()
{
    QPointer<CircleChatScreenState> self(this);
    auto asking = showAttachMenu(m_view);
    const std::optional<QString> choice = co_await asking;
    if (!self || !choice)
        co_return;
    const qint64 id = m_circleId;
    // A poll is composed in its own sheet, while the other two choices share the title picker and
    // differ only in its heading and in the request. Closing any of these sheets sends nothing.
    if (*choice == u"poll") {
        auto composing = showPollComposer(m_view);
        const std::optional<PollDraft> poll = co_await composing;
        if (!self || !poll)
            co_return;
        auto posting = self->post(CircleApi::sendPoll(id, poll->question, poll->options));
        co_await posting;
        co_return;
    }
    const bool watch = *choice == u"watch";
    if (!watch && *choice != u"share")
        co_return;
    auto picking = showPickTitleSheet(m_view, watch ? QStringLiteral("Watch together") : QStringLiteral("Share a title"));
    const std::optional<ApiContent> title = co_await picking;
    if (!self || !title)
        co_return;
    const qint64 contentId = title->contentId;
    auto posting = self->post(watch ? CircleApi::sendWatch(id, contentId) : CircleApi::sendShare(id, contentId));
    co_await posting;
}

// Follows a request that is already running, as a QCoro task starts when it is created. The
// sending flag goes up here; it comes down here on failure and through reload() on success.
QCoro::Task<> CircleChatScreenState::post(QCoro::Task<> sending)
{
    QPointer<CircleChatScreenState> self(this);
    setSending(true);
    try {
        QCoro::Task<> running = std::move(sending);
        co_await running;
    } catch (...) {
        if (self) {
            setSending(false);
            errorSnack(QStringLiteral("That didn't send"), kCheckConnection);
        }
        co_return;
    }
    if (self)
        ErrorBox::guard(self->reload());
}

void CircleChatScreenState::pickEmoji(int selectionStart, int selectionEnd)
{
    if (m_sending)
        return;
    ErrorBox::guard(runPickEmoji(selectionStart, selectionEnd));
}

QCoro::Task<> CircleChatScreenState::runPickEmoji(int selectionStart, int selectionEnd)
{
    QPointer<CircleChatScreenState> self(this);
    auto asking = showEmojiSheet(m_view);
    const std::optional<QString> emoji = co_await asking;
    // The selection dates from before the sheet opened, so insertEmoji() limits it to the text as
    // it is now.
    if (self && emoji)
        self->insertEmoji(*emoji, selectionStart, selectionEnd);
}

void CircleChatScreenState::openSettings()
{
    // The sheet is built from the detail, so it cannot open until load() has brought one.
    if (!m_detail)
        return;
    ErrorBox::guard(runSettings());
}

QCoro::Task<> CircleChatScreenState::runSettings()
{
    QPointer<CircleChatScreenState> self(this);
    const qint64 id = m_circleId;
    auto showing = showCircleSettingsSheet(m_view, *m_detail);
    const bool leftCircle = co_await showing;
    if (!self)
        co_return;
    // Closing the sheet without leaving still reloads, since the circle may have been changed
    // there.
    if (!leftCircle) {
        ErrorBox::guard(load());
        co_return;
    }
    ErrorBox::guard(forgetChat(id));
    // Embedded, the inbox owns the page: it drops its selection and reloads.
    if (m_embedded)
        Q_EMIT left(id);
    else
        back();
}

// The choice is either one of four action words or an emoji, both as a string. The words are
// tested first, and any other non-empty string is taken as a reaction to switch on or off.
void CircleChatScreenState::carryOut(qint64 messageId, const QVariant &choice)
{
    const CircleMessage *found = find(messageId);
    if (!found || !choice.isValid() || choice.isNull())
        return;
    // A copy, so that replacing the list in one of the branches cannot pull the message away.
    const CircleMessage m = *found;
    const QString c = choice.toString();
    if (c == u"reply") {
        composeReply(m.id);
    } else if (c == u"edit") {
        composeEdit(m.id);
    } else if (c == u"copy") {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(m.body.value_or(QString()));
            showAppSnackBar(QStringLiteral("Copied"), AppSnackOptions{{}, AppSnackKind::success});
        }
    } else if (c == u"delete") {
        deleteMessage(m.id);
    } else if (!c.isEmpty()) {
        // Choosing an emoji the user has already given takes it back.
        bool mine = false;
        for (const MessageReaction &r : m.reactions)
            if (r.emoji == c && r.mine)
                mine = true;
        react(m.id, c, !mine);
    }
}

void CircleChatScreenState::send()
{
    // Trimming here only tests for blank text. The untrimmed text is passed on, because it is
    // later matched against the start of the field.
    const QString text = m_composerText.trimmed();
    if (text.isEmpty() || m_sending)
        return;
    if (m_editing) {
        ErrorBox::guard(runSaveEdit(*m_editing, m_composerText));
        return;
    }
    ErrorBox::guard(runSend(m_composerText));
}

void CircleChatScreenState::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void CircleChatScreenState::replaceComposer(const QString &text, int caret)
{
    setComposerText(text);
    // A negative caret means the end of the text. This signal carries the caret as well, which
    // composerTextChanged does not.
    Q_EMIT composerReplaced(text, caret < 0 ? int(text.size()) : caret);
}

// Posts the trimmed text, but afterwards cuts the whole of raw from the field: with "Hi " sent and
// "Hi you" typed by then, "you" remains. A field that no longer starts with raw is left alone. On
// failure nothing has been removed yet, so the text is still there to send again.
QCoro::Task<> CircleChatScreenState::runSend(QString raw)
{
    QPointer<CircleChatScreenState> self(this);
    setSending(true);
    const std::optional<qint64> replyTo = m_replyTarget ? std::optional<qint64>(m_replyTarget->id) : std::nullopt;
    try {
        auto sending = CircleApi::send(m_circleId, raw.trimmed(), replyTo);
        co_await sending;
    } catch (...) {
        if (self) {
            setSending(false);
            errorSnack(QStringLiteral("That didn't send"), QStringLiteral("Your message is still in the box — try again."));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Only what was sent leaves the field; typing that came meanwhile stays.
    if (m_composerText.startsWith(raw))
        replaceComposer(m_composerText.mid(raw.size()));
    if (m_replyTarget) {
        m_replyTarget.reset();
        Q_EMIT composerModeChanged();
    }
    // The flag stays up until this read ends, so a second send cannot start before then.
    ErrorBox::guard(reload());
}

// Saves an edit and patches the message in the list without reading the page again. The message is
// held by value, because the composer may have moved to another one by the time the answer comes.
QCoro::Task<> CircleChatScreenState::runSaveEdit(CircleMessage message, QString raw)
{
    QPointer<CircleChatScreenState> self(this);
    setSending(true);
    std::optional<QString> editedAt;
    try {
        auto saving = CircleApi::editMessage(message.id, raw.trimmed());
        editedAt = co_await saving;
    } catch (...) {
        if (self) {
            setSending(false);
            errorSnack(QStringLiteral("That edit didn't save"), QStringLiteral("The message keeps what it said."));
        }
        co_return;
    }
    if (!self)
        co_return;
    // The service's own time is preferred; without one the app's clock gives a UTC time.
    const QString stamp = editedAt.value_or(Clock::instance().now().toUTC().toString(Qt::ISODateWithMs));
    // Typing that came after the edit text was sent stays after the draft.
    const QString later = m_composerText.startsWith(raw) ? m_composerText.mid(raw.size()) : QString();
    // The edit ends only if the composer is still on this message. With the draft "abc" put aside,
    // "fix" sent and " now" typed after it, the field goes back to "abc" and then becomes "abc
    // now". The extra typing is read first, because endEdit() overwrites the field.
    if (m_editing && m_editing->id == message.id)
        endEdit();
    if (!later.isEmpty())
        replaceComposer(m_composerText + later);
    // Lowered without a signal for now; sendingChanged goes out last, when the list already shows
    // the edit.
    m_sending = false;
    if (m_messages) {
        QList<CircleMessage> next = *m_messages;
        for (CircleMessage &m : next) {
            if (m.id == message.id) {
                m.body = raw.trimmed();
                m.editedAt = stamp;
            }
        }
        setMessages(next);
        persist();
    }
    Q_EMIT sendingChanged();
}

void CircleChatScreenState::composeReply(qint64 messageId)
{
    const CircleMessage *m = find(messageId);
    if (!m)
        return;
    const CircleMessage target = *m;
    // Ending the edit brings the put-aside draft back, so the reply starts from that and not from
    // the edited message's text.
    if (m_editing)
        endEdit();
    m_replyTarget = target;
    Q_EMIT composerModeChanged();
    Q_EMIT focusComposer();
}

// Moves the composer to editing this message. Going straight from one edit to another keeps the
// first draft aside; saving again would replace it with the text of the message edited before.
void CircleChatScreenState::composeEdit(qint64 messageId)
{
    const CircleMessage *m = find(messageId);
    if (!m)
        return;
    const CircleMessage target = *m;
    // The draft typed so far waits aside until the edit ends.
    if (!m_editing)
        m_draftAside = m_composerText;
    replaceComposer(target.body.value_or(QString()));
    m_editing = target;
    m_replyTarget.reset();
    Q_EMIT composerModeChanged();
    Q_EMIT focusComposer();
}

void CircleChatScreenState::endEdit()
{
    if (!m_editing)
        return;
    // Reset before the field is refilled, so that handlers of the text change already find the
    // edit over.
    m_editing.reset();
    replaceComposer(m_draftAside);
    m_draftAside.clear();
    Q_EMIT composerModeChanged();
}

void CircleChatScreenState::cancelComposerMode()
{
    // Cancelling an edit restores the draft, while dropping a reply leaves the typed text alone.
    endEdit();
    if (m_replyTarget) {
        m_replyTarget.reset();
        Q_EMIT composerModeChanged();
    }
}

// Gives the reactions as they will look after the change. Taking back one of 3 leaves 2 that are
// no longer the user's, taking back the only one removes the entry, and a new emoji is added at
// the end with 1. The count moves without looking at r.mine, so on must be a real change, as
// carryOut() makes sure.
QList<MessageReaction> CircleChatScreenState::applied(const QList<MessageReaction> &reactions, const QString &emoji,
                                                      bool on)
{
    QList<MessageReaction> out;
    bool found = false;
    for (const MessageReaction &r : reactions) {
        if (r.emoji != emoji) {
            out.append(r);
            continue;
        }
        found = true;
        const qint64 count = r.count + (on ? 1 : -1);
        if (count > 0)
            out.append(MessageReaction{r.emoji, count, on});
    }
    if (!found && on)
        out.append(MessageReaction{emoji, 1, true});
    return out;
}

void CircleChatScreenState::react(qint64 messageId, const QString &emoji, bool on)
{
    // runReact() uses the found message without testing it, and it runs at once up to its first
    // wait, so this check still holds there.
    if (!m_messages || !find(messageId))
        return;
    ErrorBox::guard(runReact(messageId, emoji, on));
}

QCoro::Task<> CircleChatScreenState::runReact(qint64 messageId, QString emoji, bool on)
{
    QPointer<CircleChatScreenState> self(this);
    // Kept for a restore: this message's reactions only, so that a refusal
    // never brings back a message deleted meanwhile.
    const QList<MessageReaction> kept = find(messageId)->reactions;
    changeMessage(messageId, [&](CircleMessage &m) { m.reactions = applied(m.reactions, emoji, on); });
    try {
        auto reacting = CircleApi::react(messageId, emoji, on);
        co_await reacting;
    } catch (...) {
        if (!self)
            co_return;
        changeMessage(messageId, [&](CircleMessage &m) { m.reactions = kept; });
        errorSnack(QStringLiteral("That reaction didn't stick"), kCheckConnection);
        co_return;
    }
    // The device's copy is written only after the service has agreed, so a refused reaction is
    // never saved.
    if (self)
        persist();
}

void CircleChatScreenState::changeMessage(qint64 messageId, const std::function<void(CircleMessage &)> &change)
{
    // A message deleted meanwhile stays deleted.
    if (!m_messages || !find(messageId))
        return;
    // The change is made on a copy, so the row model still holds the old message to compare with
    // and can update just that row.
    QList<CircleMessage> next = *m_messages;
    for (CircleMessage &m : next)
        if (m.id == messageId)
            change(m);
    setMessages(next);
}

// A negative option takes the vote back. The poll is tested here because runVote() reads it
// without asking.
void CircleChatScreenState::vote(qint64 messageId, int optionIndex)
{
    const CircleMessage *m = find(messageId);
    if (!m || !m->poll)
        return;
    ErrorBox::guard(runVote(messageId, optionIndex < 0 ? std::nullopt : std::optional<qint64>(optionIndex)));
}

QCoro::Task<> CircleChatScreenState::runVote(qint64 messageId, std::optional<qint64> index)
{
    QPointer<CircleChatScreenState> self(this);
    // The poll before the vote is both what the new vote is worked out from and what a refusal
    // restores.
    const MessagePoll kept = *find(messageId)->poll;
    changeMessage(messageId, [&](CircleMessage &m) { m.poll = kept.withVote(index); });
    try {
        auto voting = CircleApi::votePoll(messageId, index);
        co_await voting;
    } catch (...) {
        if (!self)
            co_return;
        changeMessage(messageId, [&](CircleMessage &m) { m.poll = kept; });
        errorSnack(QStringLiteral("That vote didn't stick"), kCheckConnection);
        co_return;
    }
    if (self)
        persist();
}

void CircleChatScreenState::deleteMessage(qint64 messageId)
{
    if (!find(messageId))
        return;
    ErrorBox::guard(runDelete(messageId));
}

// Unlike a reaction, a deletion shows only after the user has confirmed and the service has
// agreed, so a failure has nothing to undo.
QCoro::Task<> CircleChatScreenState::runDelete(qint64 messageId)
{
    QPointer<CircleChatScreenState> self(this);
    auto asking = confirmMessageDelete();
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    try {
        auto deleting = CircleApi::deleteMessage(messageId);
        co_await deleting;
    } catch (...) {
        if (self)
            errorSnack(QStringLiteral("That didn't delete"), kCheckConnection);
        co_return;
    }
    if (!self || !m_messages)
        co_return;
    // Built from the list as it is now, which keeps messages that arrived while waiting.
    QList<CircleMessage> next;
    for (const CircleMessage &m : *m_messages)
        if (m.id != messageId)
            next.append(m);
    // The composer must not go on replying to or editing a message that is gone; ending the edit
    // also brings the draft back.
    if (m_replyTarget && m_replyTarget->id == messageId) {
        m_replyTarget.reset();
        Q_EMIT composerModeChanged();
    }
    if (m_editing && m_editing->id == messageId)
        endEdit();
    setMessages(next);
    persist();
}

void CircleChatScreenState::insertEmoji(const QString &emoji, int selectionStart, int selectionEnd)
{
    const int size = int(m_composerText.size());
    // A negative position means the end of the text, one past the end is pulled back to it, and a
    // selection made backwards is turned round below.
    int start = selectionStart < 0 ? size : std::min(selectionStart, size);
    int end = selectionEnd < 0 ? size : std::min(selectionEnd, size);
    if (start > end)
        std::swap(start, end);
    // Replaces the selection: in "hello" with 1 to 3 selected, an emoji of two UTF-16 units gives
    // "h", the emoji and "lo", with the caret at 3.
    const QString text = m_composerText.left(start) + emoji + m_composerText.mid(end);
    replaceComposer(text, start + int(emoji.size()));
    Q_EMIT focusComposer();
}

void CircleChatScreenState::openTitle(qint64 contentId)
{
    // Id 0 is what the row model gives for a message without a reference, so it opens nothing.
    if (m_view && contentId > 0)
        openContentDetail(m_view, contentId);
}

void CircleChatScreenState::back()
{
    if (!m_view)
        return;
    QQuickItem *navigator = nav::nearestNavigator(m_view);
    // The first page of a navigator cannot be popped, so there the call does nothing.
    if (nav::canPop(navigator))
        nav::pop(navigator);
}

} // namespace qv

