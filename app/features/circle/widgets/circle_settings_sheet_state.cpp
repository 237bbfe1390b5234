#include "circle_settings_sheet_state.h"

#include "app_snack_bar.h"
#include "circle_api.h"
#include "circle_texts.h"
#include "clock.h"
#include "content_sheet.h"
#include "error_box.h"
#include "text_cut.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <memory>

namespace qv {

namespace {

QVariantMap personRow(const SocialUser &user, bool busy)
{
    return {{QStringLiteral("userId"), user.id},
            {QStringLiteral("label"), circleLine(user.label())},
            {QStringLiteral("initial"), user.initial()},
            {QStringLiteral("image"), user.image.value_or(QString())},
            {QStringLiteral("busy"), busy}};
}

void failSnack(const QString &message, const QString &detail)
{
    showAppSnackBar(message, {.detail = detail, .kind = AppSnackKind::error});
}

} // namespace

CircleSettingsSheetState::CircleSettingsSheetState(CircleDetail detail, QObject *parent)
    : QObject(parent), m_detail(std::move(detail)), m_name(m_detail.name), m_members(m_detail.members)
{
}

CircleSettingsSheetState::~CircleSettingsSheetState() = default;

QString CircleSettingsSheetState::image() const { return m_detail.image.value_or(QString()); }

QString CircleSettingsSheetState::initial() const { return nameInitial(m_detail.name); }

void CircleSettingsSheetState::setName(const QString &name)
{
    if (name == m_name || !m_detail.isOwner)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QVariantList CircleSettingsSheetState::memberRows() const
{
    QVariantList out;
    for (const CircleMember &m : m_members) {
        QVariantMap row = personRow(m.user, m_busy.contains(m.user.id));
        const bool owner = m.role == u"owner";
        row.insert(QStringLiteral("owner"), owner);
        row.insert(QStringLiteral("removable"), m_detail.isOwner && !owner);
        out << row;
    }
    return out;
}

QVariantList CircleSettingsSheetState::foundRows() const
{
    QVariantList out;
    if (m_found)
        for (const SocialUser &u : *m_found)
            out << personRow(u, m_busy.contains(u.id));
    return out;
}

void CircleSettingsSheetState::searchEdited(const QString &query)
{
    if (!m_open)
        return;
    if (m_timer)
        m_timer->stop();
    if (query.trimmed().isEmpty()) {
        // A search already sent finds its number out of date.
        ++m_searchNumber;
        if (m_found) {
            m_found.reset();
            Q_EMIT changed();
        }
        return;
    }
    m_pendingQuery = query;
    if (!m_timer) {
        m_timer = new ClockTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this,
                [this] { ErrorBox::guard(searchNow(m_pendingQuery, ++m_searchNumber)); });
    }
    m_timer->start(kSearchDelayMs);
}

QCoro::Task<> CircleSettingsSheetState::searchNow(QString query, quint64 number)
{
    QPointer<CircleSettingsSheetState> self(this);
    try {
        auto asking = CircleApi::searchUsers(query);
        const QList<SocialUser> users = co_await asking;
        if (!self || !self->m_open || self->m_searchNumber != number)
            co_return;
        QSet<QString> inCircle;
        for (const CircleMember &m : self->m_members)
            inCircle.insert(m.user.id);
        QList<SocialUser> found;
        for (const SocialUser &u : users)
            if (!inCircle.contains(u.id))
                found << u;
        self->m_found = found;
        Q_EMIT self->changed();
    } catch (...) {
        if (!self || !self->m_open || self->m_searchNumber != number)
            co_return;
        self->m_found = QList<SocialUser>();
        Q_EMIT self->changed();
    }
}

void CircleSettingsSheetState::add(const QString &userId)
{
    if (!m_open || m_busy.contains(userId) || !m_found)
        return;
    for (const SocialUser &u : *m_found) {
        if (u.id == userId) {
            ErrorBox::guard(addNow(u));
            return;
        }
    }
}

QCoro::Task<> CircleSettingsSheetState::addNow(SocialUser user)
{
    m_busy.insert(user.id);
    Q_EMIT changed();
    QPointer<CircleSettingsSheetState> self(this);
    try {
        auto adding = CircleApi::addMember(m_detail.id, user.id);
        co_await adding;
        if (!self || !self->m_open)
            co_return;
        self->m_busy.remove(user.id);
        QList<CircleMember> members = self->m_members;
        members.append(CircleMember{user, QStringLiteral("member")});
        self->m_members = members;
        QList<SocialUser> found;
        for (const SocialUser &u : self->m_found.value_or(QList<SocialUser>()))
            if (u.id != user.id)
                found << u;
        self->m_found = found;
        Q_EMIT self->changed();
    } catch (...) {
        if (!self || !self->m_open)
            co_return;
        self->m_busy.remove(user.id);
        Q_EMIT self->changed();
        failSnack(QStringLiteral("Couldn't add ") + user.label(),
                  QStringLiteral("You can only add people who follow you back."));
    }
}

void CircleSettingsSheetState::remove(const QString &userId)
{
    if (!m_open || !m_detail.isOwner || m_busy.contains(userId))
        return;
    for (const CircleMember &m : m_members) {
        if (m.user.id == userId && m.role != u"owner") {
            ErrorBox::guard(removeNow(m));
            return;
        }
    }
}

QCoro::Task<> CircleSettingsSheetState::removeNow(CircleMember member)
{
    const QString id = member.user.id;
    m_busy.insert(id);
    Q_EMIT changed();
    QPointer<CircleSettingsSheetState> self(this);
    try {
        auto removing = CircleApi::removeMember(m_detail.id, id);
        co_await removing;
        if (!self || !self->m_open)
            co_return;
        self->m_busy.remove(id);
        QList<CircleMember> members;
        for (const CircleMember &m : self->m_members)
            if (m.user.id != id)
                members << m;
        self->m_members = members;
        Q_EMIT self->changed();
    } catch (...) {
        if (!self || !self->m_open)
            co_return;
        self->m_busy.remove(id);
        Q_EMIT self->changed();
        failSnack(QStringLiteral("Couldn't remove ") + member.user.label(),
                  QStringLiteral("Check your connection and try again."));
    }
}

void CircleSettingsSheetState::copyInvite()
{
    const std::optional<QString> link = m_detail.inviteUrl();
    if (!link || !m_open)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(*link);
    if (!m_copied) {
        m_copied = true;
        Q_EMIT changed();
    }
}

void CircleSettingsSheetState::leave()
{
    if (m_open)
        ErrorBox::guard(leaveNow());
}

QCoro::Task<> CircleSettingsSheetState::leaveNow()
{
    QPointer<CircleSettingsSheetState> self(this);
    try {
        auto leaving = CircleApi::leave(m_detail.id);
        co_await leaving;
        if (!self || !self->m_open)
            co_return;
        Q_EMIT self->done(true);
    } catch (...) {
        if (!self || !self->m_open)
            co_return;
        failSnack(QStringLiteral("Couldn't leave that circle"), QStringLiteral("Check your connection and try again."));
    }
}

void CircleSettingsSheetState::close()
{
    // One close at a time: a second tap while the rename runs sends nothing.
    if (!m_open || m_closing)
        return;
    ErrorBox::guard(closeNow());
}

QCoro::Task<> CircleSettingsSheetState::closeNow()
{
    const QString text = m_name.trimmed();
    QPointer<CircleSettingsSheetState> self(this);
    if (!text.isEmpty() && text != m_detail.name) {
        m_closing = true;
        Q_EMIT changed();
        try {
            auto renaming = CircleApi::rename(m_detail.id, text);
            co_await renaming;
        } catch (...) {
            if (self && self->m_open)
                failSnack(QStringLiteral("That name didn't save"), QStringLiteral("The circle keeps its old name."));
        }
    }
    if (!self || !self->m_open)
        co_return;
    Q_EMIT self->done(false);
}

void CircleSettingsSheetState::markClosed()
{
    m_open = false;
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<bool> showCircleSettingsSheet(QQuickItem *context, CircleDetail detail)
{
    // The state outlives the sheet, so that answers arriving after it closed
    // find it and are dropped.
    auto state = std::make_shared<CircleSettingsSheetState>(std::move(detail));
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/CircleSettingsSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    const QVariant closed = co_await sheet;
    state->markClosed();
    co_return closed.toBool();
}

} // namespace qv
