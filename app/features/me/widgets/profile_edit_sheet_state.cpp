/*
 * Edits a copy of the signed-in user's profile, checks a changed handle for availability after a
 * typing pause, uploads a portrait and sends only the fields that differ. Typing goes through
 * usernameEdited and the timer to check, while pickImageNow uploads at once and keeps the returned
 * address in m_image until saveNow sends it. Coroutines test both the QPointer and m_open after a
 * wait, because the sheet can close before the object is gone. The object can be closed once and
 * is not opened again.
 */
#include "profile_edit_sheet_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "cdn_image.h"
#include "clock.h"
#include "content_sheet.h"
#include "error_box.h"
#include "file_pick.h"
#include "profile_edit_api.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroFuture>

#include <memory>

namespace qv {

namespace {

enum class PortraitRead { ok, unreadable, tooLarge };

// Starts as unreadable, so each early return in readPortrait reports a failure without setting
// anything. The bytes are filled only when the outcome is ok.
struct PortraitBytes {
    PortraitRead outcome = PortraitRead::unreadable;
    QByteArray bytes;
};

// The file's bytes, read only when its size on disk is within the limit,
// and never more than one byte past it (the file may grow meanwhile).
PortraitBytes readPortrait(const QString &path, qint64 limit)
{
    PortraitBytes out;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return out;
    if (info.size() > limit) {
        out.outcome = PortraitRead::tooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The extra byte tells a full file from one that is too long: with a limit of 10, a file grown
    // to 12 bytes yields 11 and is refused, while one of exactly 10 yields 10 and passes.
    out.bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return out;
    out.outcome = out.bytes.size() > limit ? PortraitRead::tooLarge : PortraitRead::ok;
    if (out.outcome != PortraitRead::ok)
        out.bytes.clear();
    return out;
}

// The bare throw rethrows the exception being handled, so this may be called only from inside a
// catch handler; elsewhere it ends the program. Failures other than ApiException give an empty
// text, and the snack bar then has no detail.
QString failureMessage()
{
    try {
        throw;
    } catch (const ApiException &e) {
        return e.message;
    } catch (...) {
    }
    return {};
}

} // namespace

ProfileEditSheetState::ProfileEditSheetState(QObject *parent) : QObject(parent)
{
    if (const std::optional<AuthUser> &user = AuthService::instance().user()) {
        m_name = user->name;
        m_username = user->username.value_or(QString());
        // The handle at opening is kept apart from the edited one; usernameEdited and saveNow
        // compare with it to see whether the handle is really new.
        m_startUsername = m_username;
        m_image = user->image;
        m_gender = user->gender;
        m_letter = user->initial();
    }
}

ProfileEditSheetState::~ProfileEditSheetState() = default;

void ProfileEditSheetState::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QString ProfileEditSheetState::imageSource() const
{
    const QString source = avatarSource(m_image);
    return source.isEmpty() ? QString() : cdnImage(source, 240);
}

// While a check runs, the previous answer may still be in m_available, so the checking state has
// to be tested first here and in statusKind.
QString ProfileEditSheetState::status() const
{
    const QString shown = u'@' + m_username.trimmed();
    if (m_checking)
        return QStringLiteral("Checking…");
    if (!m_available)
        return {};
    return shown + (*m_available ? QStringLiteral(" is free") : QStringLiteral(" is taken"));
}

QString ProfileEditSheetState::statusKind() const
{
    if (m_checking)
        return QStringLiteral("checking");
    if (!m_available)
        return {};
    return *m_available ? QStringLiteral("free") : QStringLiteral("taken");
}

// Each edit stops the waiting timer, so a request goes out only after kCheckDelayMs without
// typing. A handle equal to the starting one apart from case, or shorter than three characters,
// needs no check and clears the status: "ab" shows nothing, "abc" shows the checking state.
void ProfileEditSheetState::usernameEdited(const QString &text)
{
    if (!m_open)
        return;
    if (m_username != text) {
        m_username = text;
        Q_EMIT usernameChanged();
    }
    if (m_timer)
        m_timer->stop();
    const QString candidate = text.trimmed().toLower();
    if (candidate == m_startUsername.toLower() || candidate.size() < 3) {
        m_available.reset();
        m_checking = false;
        Q_EMIT changed();
        return;
    }
    m_checking = true;
    Q_EMIT changed();
    if (!m_timer) {
        m_timer = new ClockTimer(this);
        m_timer->setSingleShot(true);
        // The handler reads m_pending when the timer fires, so the single connection made here
        // serves every later edit.
        connect(m_timer, &ClockTimer::timeout, this, [this] { ErrorBox::guard(check(m_pending)); });
    }
    m_pending = candidate;
    m_timer->start(kCheckDelayMs);
}

// The candidate is taken by value because m_pending can change while the request waits. An empty
// answer ends the checking state and shows neither free nor taken.
QCoro::Task<> ProfileEditSheetState::check(QString candidate)
{
    QPointer<ProfileEditSheetState> self(this);
    auto request = ProfileEditApi::isUsernameAvailable(candidate);
    const std::optional<bool> answer = co_await request;
    // An answer for an older text is dropped.
    if (!self || !self->m_open || self->m_username.trimmed().toLower() != candidate)
        co_return;
    self->m_available = answer;
    self->m_checking = false;
    Q_EMIT self->changed();
}

// Tapping the chosen label again clears the choice.
void ProfileEditSheetState::tapGender(const QString &label)
{
    if (m_gender == label)
        m_gender.reset();
    else
        m_gender = label;
    Q_EMIT changed();
}

void ProfileEditSheetState::fail(const QString &message, const QString &detail)
{
    showAppSnackBar(message, {.detail = detail, .kind = AppSnackKind::error});
}

void ProfileEditSheetState::pickImage()
{
    if (m_uploading || !m_open)
        return;
    ErrorBox::guard(pickImageNow());
}

QCoro::Task<> ProfileEditSheetState::pickImageNow()
{
    QPointer<ProfileEditSheetState> self(this);
    FilePicker *picker = FilePick::picker();
    if (!picker || m_uploading)
        co_return;
    auto picking = FilePick::once<QString>([picker]() {
        return picker->pickFile(QStringLiteral("Choose a portrait"),
                                {QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.JPG *.JPEG *.PNG *.WEBP *.GIF)")});
    });
    const std::optional<QString> path = co_await picking;
    if (!path || !self || !self->m_open)
        co_return;
    const QString fileName = QFileInfo(*path).fileName();
    // The type comes from the file name alone and is settled before anything is read; the picker's
    // filter does not guarantee it.
    const std::optional<QString> contentType = portraitContentType(fileName);
    if (!contentType) {
        self->fail(QStringLiteral("That kind of image is not supported"), QStringLiteral("Pick a JPEG, PNG, WebP or GIF."));
        co_return;
    }
    // Set before the reading starts, so a second pick and a save are both refused until the upload
    // has ended.
    self->m_uploading = true;
    Q_EMIT self->changed();
    // The size on disk is checked before anything is read, off the UI thread.
    const QString file = *path;
    // The worker gets only a copy of the path and never touches this object, which may be
    // destroyed while the read runs. The code after co_await takes the result.
    QFuture<PortraitBytes> reading = QtConcurrent::run([file] { return readPortrait(file, kMaxPortraitBytes); });
    const PortraitBytes read = co_await reading;
    if (!self || !self->m_open)
        co_return;
    if (read.outcome != PortraitRead::ok) {
        self->m_uploading = false;
        Q_EMIT self->changed();
        if (read.outcome == PortraitRead::tooLarge)
            self->fail(QStringLiteral("That image is too large"), QStringLiteral("The limit is 5 MB."));
        else
            self->fail(QStringLiteral("That image could not be read"));
        co_return;
    }
    try {
        auto upload = ProfileEditApi::uploadAvatar(read.bytes, *contentType, fileName);
        const QString url = co_await upload;
        if (!self || !self->m_open)
            co_return;
        // Only the sheet's copy changes here; the profile itself gets the new address when saveNow
        // sends it.
        self->m_image = url;
        self->m_uploading = false;
        Q_EMIT self->changed();
    } catch (...) {
        const QString detail = failureMessage();
        if (!self || !self->m_open)
            co_return;
        self->m_uploading = false;
        Q_EMIT self->changed();
        self->fail(QStringLiteral("That image did not upload"), detail);
    }
}

void ProfileEditSheetState::save()
{
    if (!m_open || m_saving || m_uploading)
        return;
    ErrorBox::guard(saveNow());
}

// Validates first, then builds a body of changed fields only. The user is copied, not referenced,
// so the comparisons use one fixed snapshot.
QCoro::Task<> ProfileEditSheetState::saveNow()
{
    QPointer<ProfileEditSheetState> self(this);
    const std::optional<AuthUser> user = AuthService::instance().user();
    if (!user || m_saving)
        co_return;
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        fail(QStringLiteral("A name is needed"));
        co_return;
    }
    const QString handle = m_username.trimmed();
    // Compared without case, so "Anna" and "anna" count as the same handle and skip the checks on
    // length and availability.
    const bool handleChanged = handle.toLower() != m_startUsername.toLower();
    if (handleChanged && handle.size() < 3) {
        fail(QStringLiteral("A handle needs at least three characters"));
        co_return;
    }
    // Comparing the optional with false matches only a definite "taken". An unknown or unfinished
    // check lets the save go on, and the service's answer decides.
    if (handleChanged && m_available == false) {
        fail(u'@' + handle + QStringLiteral(" is taken"));
        co_return;
    }
    QJsonObject body;
    if (name != user->name)
        body.insert(QStringLiteral("name"), name);
    if (m_image.value_or(QString()) != user->image.value_or(QString()))
        body.insert(QStringLiteral("image"), m_image.value_or(QString()));
    if (handleChanged) {
        // The lower-case form is the handle itself, and the spelling the user typed travels beside
        // it for display.
        body.insert(QStringLiteral("username"), handle.toLower());
        body.insert(QStringLiteral("displayUsername"), handle);
    }
    if (m_gender && m_gender != user->gender)
        body.insert(QStringLiteral("gender"), *m_gender);
    // With nothing changed the sheet closes without a request.
    if (body.isEmpty()) {
        Q_EMIT done();
        co_return;
    }
    m_saving = true;
    Q_EMIT changed();
    try {
        auto update = ProfileEditApi::update(body);
        co_await update;
        // The user is fetched again before done is emitted, so the views behind the sheet have the
        // new profile when it closes. A failure of this refresh is reported like a failed save.
        auto refresh = AuthService::instance().refresh(true);
        co_await refresh;
        if (!self || !self->m_open)
            co_return;
        Q_EMIT self->done();
        showAppSnackBar(QStringLiteral("Profile updated"));
    } catch (...) {
        const QString detail = failureMessage();
        if (!self || !self->m_open)
            co_return;
        // Reset only on failure, so the user can try again; after success it stays set and blocks
        // another save while the sheet closes.
        self->m_saving = false;
        Q_EMIT self->changed();
        self->fail(QStringLiteral("That did not save"), detail);
    }
}

// Ignored during a save, so the sheet stays open to report how it ended.
void ProfileEditSheetState::cancel()
{
    if (m_saving)
        return;
    Q_EMIT done();
}

void ProfileEditSheetState::markClosed()
{
    m_open = false;
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<> showProfileEditSheet(QQuickItem *context)
{
    // The state outlives the sheet, so that answers arriving after it closed
    // find it and are dropped.
    auto state = std::make_shared<ProfileEditSheetState>();
    // The sheet receives a bare pointer, and ownership stays in this coroutine's frame until the
    // sheet has finished. markClosed then stops the timer before the state is released.
    auto sheet = runContentSheet(context, QStringLiteral("features/me/widgets/ProfileEditSheet"),
                                 {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}});
    co_await sheet;
    state->markClosed();
}

void ProfileEdit::open(QQuickItem *context) { ErrorBox::guard(showProfileEditSheet(context)); }

} // namespace qv
