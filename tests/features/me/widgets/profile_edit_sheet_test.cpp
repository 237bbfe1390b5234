// The profile edit sheet against the test service, on the virtual clock:
// the username check after a pause in typing (free, taken, dropped), what
// Save sends and the refreshed user it leaves, the refusals before sending,
// and the portrait: kinds, the 5 MB limit checked on disk before reading,
// unreadable files, failed uploads and an upload that Cancel leaves unused.
#include "../me_view_support.h"

#include "app_image_cache.h"
#include "rounded_picture_check.h"
#include "file_pick.h"
#include "profile_edit_api.h"
#include "profile_edit_sheet_state.h"
#include "profile_routes.h"
#include "virtual_clock.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QInputMethodEvent>

#include <iostream>

using namespace qv;
using namespace qvtest;

namespace {

// An open panel that answers what the test scripted (no panel can open here).
class ScriptedImagePicker : public FilePicker {
public:
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override
    {
        ++asked;
        std::optional<QString> a = answer;
        co_return a;
    }
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString) override { co_return std::nullopt; }
};

const QString kCheckPath = QStringLiteral("/svc/api/auth/is-username-available");
const QString kUpdatePath = QStringLiteral("/svc/api/auth/update-user");
const QString kAvatarPath = QStringLiteral("/svc/api/profile/avatar");

class ProfileEditSheetTest : public MeViewFixture {
protected:
    void SetUp() override
    {
        MeViewFixture::SetUp();
        auto p = std::make_unique<ScriptedImagePicker>();
        picker = p.get();
        FilePick::setPicker(std::move(p));
    }
    void TearDown() override
    {
        sheetRun.reset();
        MeViewFixture::TearDown();
        FilePick::setPicker(nullptr);
    }
    void resetAll() override
    {
        MeViewFixture::resetAll();
        FilePick::resetForTest();
    }
    std::unique_ptr<ShellWindow> window()
    {
        return std::make_unique<ShellWindow>(1100, 900, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });
    }
    // Opens the sheet as the Me tab's pen does.
    ProfileEditSheetState *openSheet(ShellWindow &w)
    {
        sheetRun = std::make_unique<TaskRun>(showProfileEditSheet(w.shell()));
        if (!w.waitFor([&] { return w.visibleItem(QStringLiteral("profileEditSheet")) != nullptr; })) {
            ADD_FAILURE() << "no sheet";
            return nullptr;
        }
        w.settle(300);
        return w.visibleItem(QStringLiteral("profileEditSheet"))->property("sheetState").value<ProfileEditSheetState *>();
    }
    static QQuickItem *input(ShellWindow &w, const char *field)
    {
        QQuickItem *f = w.visibleItem(QString::fromLatin1(field));
        return f ? f->property("input").value<QQuickItem *>() : nullptr;
    }
    // Replaces the field's text by typing, as a person does.
    static void retype(ShellWindow &w, const char *field, const QString &text)
    {
        QQuickItem *in = input(w, field);
        ASSERT_TRUE(in);
        in->forceActiveFocus();
        QTest::keyClick(&w.window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&w.window, Qt::Key_Backspace);
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii) {
            for (const QChar c : text)
                QTest::keyClick(&w.window, char(c.unicode()));
        } else {
            // Letters beyond ASCII come as an input method commits them.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(in, &commit);
        }
        w.settle();
    }
    QList<QJsonObject> updates() const
    {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : service.requests(QStringLiteral("POST"), kUpdatePath))
            out << r.json().toObject();
        return out;
    }
    bool closed(ShellWindow &w) { return w.waitFor([&] { return sheetRun && sheetRun->done(); }); }
    QString file(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    void shot(ShellWindow &w, const char *name)
    {
        w.settle(400);
        std::cout << "screenshot: " << w.screenshot(QString::fromLatin1(name)).toStdString() << std::endl;
    }

    ScriptedImagePicker *picker = nullptr;
    std::unique_ptr<TaskRun> sheetRun;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProfileEditSheetTest, UsernameIsCheckedAfterAPauseAndOnlyTheLatestAnswerCounts)
{
    ScopedVirtualClock clock;
    signInDemo();
    auto w = window();
    ProfileEditSheetState *s = openSheet(*w);
    ASSERT_TRUE(s);
    EXPECT_EQ(input(*w, "profileEditName")->property("text").toString(), u"Demo Viewer"_qs);
    EXPECT_EQ(input(*w, "profileEditUsername")->property("text").toString(), u"demoviewer"_qs);
    EXPECT_EQ(s->letter(), u"D"_qs);
    EXPECT_FALSE(shows(*w, "profileEditStatus"));

    // abc, then abcd within 400 ms: one check, for abcd.
    retype(*w, "profileEditUsername", u"abc"_qs);
    EXPECT_EQ(textOf(*w, "profileEditStatus"), u"Checking…"_qs);
    clock->advance(300);
    retype(*w, "profileEditUsername", u"abcd"_qs);
    clock->advance(399);
    w->settle();
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), kCheckPath), 0);
    shot(*w, "profile_edit_checking");
    clock->advance(1);
    ASSERT_TRUE(w->waitFor([&] { return !s->checking(); }));
    ASSERT_EQ(service.requestCount(QStringLiteral("POST"), kCheckPath), 1);
    EXPECT_EQ(service.requests(QStringLiteral("POST"), kCheckPath).first().json().toObject().value(u"username").toString(),
              u"abcd"_qs);
    EXPECT_EQ(textOf(*w, "profileEditStatus"), u"@abcd is free"_qs);
    EXPECT_EQ(w->visibleItem(u"profileEditStatus"_qs)->property("color").value<QColor>(), QColor(0x4A, 0xDE, 0x80));
    shot(*w, "profile_edit_free");

    // Taken, and Save refuses it.
    retype(*w, "profileEditUsername", u"Reel"_qs);
    clock->advance(400);
    ASSERT_TRUE(w->waitFor([&] { return !s->checking(); }));
    EXPECT_EQ(textOf(*w, "profileEditStatus"), u"@Reel is taken"_qs);
    shot(*w, "profile_edit_taken");
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|@Reel is taken|"_qs));
    EXPECT_TRUE(updates().isEmpty());

    // An answer for an older text is dropped: the check for "taken" comes
    // back after the field says something else.
    setProfileDelay(service, QStringLiteral("/api/auth/is-username-available"), 600);
    retype(*w, "profileEditUsername", u"taken"_qs);
    clock->advance(400);
    ASSERT_TRUE(service.waitForRequests(3, QStringLiteral("POST"), kCheckPath));
    retype(*w, "profileEditUsername", u"takenx"_qs);
    EXPECT_TRUE(s->checking());
    w->settle(900);
    EXPECT_TRUE(s->checking());
    EXPECT_EQ(textOf(*w, "profileEditStatus"), u"Checking…"_qs);

    // Two letters, or the starting name in other letters: no status line.
    retype(*w, "profileEditUsername", u"ab"_qs);
    EXPECT_FALSE(shows(*w, "profileEditStatus"));
    retype(*w, "profileEditUsername", u"DemoViewer"_qs);
    EXPECT_FALSE(shows(*w, "profileEditStatus"));
    clock->advance(1000);
    w->settle();
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), kCheckPath), 3);
    // Nothing changed: Save closes the sheet without a request.
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    ASSERT_TRUE(closed(*w));
    EXPECT_TRUE(updates().isEmpty());
}

TEST_F(ProfileEditSheetTest, SaveSendsWhatChangedThenTheUserIsReadAgain)
{
    ScopedVirtualClock clock;
    signInDemo();
    auto w = window();
    ProfileEditSheetState *s = openSheet(*w);
    ASSERT_TRUE(s);

    // Refusals before anything is sent.
    retype(*w, "profileEditName", u"   "_qs);
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|A name is needed|"_qs));
    // A hidden snack bar leaves on the (virtual) clock before the next shows.
    clock->advance(AppSnackMessenger::kExitMs);
    retype(*w, "profileEditName", u"Zoe \"Q\" O'Neil"_qs);
    retype(*w, "profileEditUsername", u"ab"_qs);
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|A handle needs at least three characters|"_qs));
    clock->advance(AppSnackMessenger::kExitMs);
    EXPECT_TRUE(updates().isEmpty());

    // A gender chosen and cleared sends nothing; chosen again, it is sent.
    ASSERT_TRUE(w->click(u"genderFemale"_qs));
    EXPECT_EQ(s->gender(), u"Female"_qs);
    ASSERT_TRUE(w->click(u"genderFemale"_qs));
    EXPECT_EQ(s->gender(), QString());
    ASSERT_TRUE(w->click(u"genderMale"_qs));
    // A new handle whose check has not run yet does not hold the save up.
    retype(*w, "profileEditUsername", u" NewHandle "_qs);
    EXPECT_TRUE(s->checking());
    setAccountDelay(service, "/auth/update-user", 700);
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    EXPECT_TRUE(s->saving());
    // Cancel has no action while saving.
    w->click(u"profileEditCancel"_qs);
    EXPECT_FALSE(sheetRun->done());
    shot(*w, "profile_edit_saving");
    ASSERT_TRUE(closed(*w));
    const QList<QJsonObject> sent = updates();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), (QJsonObject{{u"name"_qs, u"Zoe \"Q\" O'Neil"_qs},
                                         {u"username"_qs, u"newhandle"_qs},
                                         {u"displayUsername"_qs, u"NewHandle"_qs},
                                         {u"gender"_qs, u"Male"_qs}}));
    EXPECT_TRUE(waitSnack(*w, u"info|Profile updated|"_qs));
    // The signed-in user was read again, past the client's reuse.
    EXPECT_EQ(AuthService::instance().displayName(), u"Zoe \"Q\" O'Neil"_qs);
    EXPECT_EQ(AuthService::instance().user()->username, u"newhandle"_qs);
    EXPECT_EQ(AuthService::instance().user()->gender, u"Male"_qs);
    clock->advance(AppSnackMessenger::kExitMs);

    // A failed save keeps the sheet open with what was typed.
    ProfileEditSheetState *again = openSheet(*w);
    ASSERT_TRUE(again);
    EXPECT_EQ(input(*w, "profileEditName")->property("text").toString(), u"Zoe \"Q\" O'Neil"_qs);
    service.script(QStringLiteral("POST"), kUpdatePath, ScriptedResponse::error(422, u"Name refused"_qs));
    retype(*w, "profileEditName", u"Other"_qs);
    ASSERT_TRUE(w->click(u"profileEditSave"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|That did not save|Name refused"_qs));
    EXPECT_FALSE(again->saving());
    EXPECT_FALSE(sheetRun->done());
    EXPECT_EQ(input(*w, "profileEditName")->property("text").toString(), u"Other"_qs);
    ASSERT_TRUE(w->click(u"profileEditCancel"_qs));
    ASSERT_TRUE(closed(*w));
}

TEST_F(ProfileEditSheetTest, PortraitKindsSizeLimitAndUploads)
{
    signInDemo();
    auto w = window();
    ProfileEditSheetState *s = openSheet(*w);
    ASSERT_TRUE(s);

    // Kinds by the name: refused before anything is read or sent.
    for (const QString &name : {u"photo"_qs, u"photo.tar.gz"_qs, u"photo.bmp"_qs}) {
        picker->answer = file(name, 10);
        ASSERT_TRUE(w->click(u"profileEditPortrait"_qs));
        EXPECT_TRUE(waitSnack(*w, u"error|That kind of image is not supported|Pick a JPEG, PNG, WebP or GIF."_qs))
            << name.toStdString();
    }
    // Over the limit on disk (one byte, and a 2 GB sparse file): refused
    // unread, nothing sent.
    for (qint64 size : {qint64(5242881), qint64(2) << 30}) {
        picker->answer = file(u"big.png"_qs, size);
        ASSERT_TRUE(w->click(u"profileEditPortrait"_qs));
        EXPECT_TRUE(waitSnack(*w, u"error|That image is too large|The limit is 5 MB."_qs)) << size;
        EXPECT_FALSE(s->uploading());
    }
    picker->answer = dir.filePath(u"gone.gif"_qs);
    ASSERT_TRUE(w->click(u"profileEditPortrait"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|That image could not be read|"_qs));
    EXPECT_EQ(service.requestCount(QStringLiteral("POST"), kAvatarPath), 0);

    // Exactly 5,242,880 bytes, named in capitals: sent as a JPEG, whole.
    setProfileDelay(service, QStringLiteral("/api/profile/avatar"), 800);
    picker->answer = file(u"ME.JPG"_qs, 5242880);
    ASSERT_TRUE(w->click(u"profileEditPortrait"_qs));
    ASSERT_TRUE(w->waitFor([&] { return s->uploading(); }));
    EXPECT_TRUE(shows(*w, "profileEditSpinner"));
    // Save has no action while uploading.
    w->click(u"profileEditSave"_qs);
    EXPECT_FALSE(s->saving());
    shot(*w, "profile_edit_uploading");
    // 5 MB through the loopback: slow on a loaded machine.
    ASSERT_TRUE(w->waitFor([&] { return !s->uploading(); }, 30000));
    const auto uploads = service.requests(QStringLiteral("POST"), kAvatarPath);
    ASSERT_EQ(uploads.size(), 1);
    const QByteArray body = uploads.first().body;
    EXPECT_TRUE(body.contains("Content-Type: image/jpeg")) << body.left(400).toStdString();
    EXPECT_TRUE(body.contains("filename=\"ME.JPG\""));
    EXPECT_GT(body.size(), 5242880);
    EXPECT_TRUE(s->image().startsWith(service.origin() + u"/person/avatar-"_qs)) << s->image().toStdString();
    EXPECT_FALSE(s->imageSource().isEmpty());
    QQuickItem *picture = w->visibleItem(u"profileEditPicture"_qs);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(w->waitFor([&] { return picture->property("loaded").toBool(); }));
    w->settle(400);
    EXPECT_EQ(roundedCornerFaults(w->window, picture).toStdString(), "");
    shot(*w, "profile_edit_uploaded");

    // An answer without an address is a failed upload.
    setProfileDelay(service, QStringLiteral("/api/profile/avatar"), 0);
    setAvatarAnswerWithoutUrl(service, true);
    const QString kept = s->image();
    picker->answer = file(u"second.webp"_qs, 64);
    ASSERT_TRUE(w->click(u"profileEditPortrait"_qs));
    EXPECT_TRUE(waitSnack(*w, u"error|That image did not upload|The image uploaded, but no url came back"_qs));
    EXPECT_EQ(s->image(), kept);

    // Cancel: the uploaded picture never becomes the profile's.
    ASSERT_TRUE(w->click(u"profileEditCancel"_qs));
    ASSERT_TRUE(closed(*w));
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_FALSE(AuthService::instance().user()->image.has_value());
}

TEST_F(ProfileEditSheetTest, TheServiceRefusesLargeOrNonImageUploadsAndOwnPicturesLoadOnlyFromHttp)
{
    signInDemo();
    std::exception_ptr error;
    run(ProfileEditApi::uploadAvatar(QByteArray(5242881, 'x'), u"image/png"_qs, u"a.png"_qs), &error);
    EXPECT_EQ(statusOf(error), 413);
    run(ProfileEditApi::uploadAvatar(QByteArray("hello"), u"text/plain"_qs, u"a.txt"_qs), &error);
    EXPECT_EQ(statusOf(error), 415);
    // The availability answer's shapes.
    struct Case {
        const char *json;
        std::optional<bool> available;
    };
    const Case cases[] = {{R"({"data": {"available": true}})", true}, {R"({"available": false})", false},
                          {R"({"data": null, "available": true})", true}, {R"({"data": 3})", std::nullopt},
                          {R"({"data": {"available": null}})", std::nullopt}, {"[true]", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(readUsernameAnswer(QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0)), c.available)
            << c.json;
    EXPECT_EQ(portraitContentType(u"a.JPEG"_qs), u"image/jpeg"_qs);
    EXPECT_EQ(portraitContentType(u"a.gif"_qs), u"image/gif"_qs);
    EXPECT_FALSE(portraitContentType(u"jpg.txt"_qs).has_value());
    // The sheet shows the signed-in user's own picture only from http(s).
    for (const char *image : {"file:///etc/passwd", "httpx://x/y.png", "/relative.png"}) {
        service.updateSignedInUser(u"u-1"_qs, QJsonObject{{u"image"_qs, QString::fromLatin1(image)}});
        finish(AuthService::instance().refresh(true));
        ProfileEditSheetState s;
        EXPECT_EQ(s.imageSource(), QString()) << image;
    }
}
