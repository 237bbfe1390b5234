// A review brought across by an import reaches the importer's public
// profile: the Letterboxd sample export (its review a formula-like cell)
// imported with "Review text" on through the client's import calls, then the
// account's own profile opened in the client's window shows it as typed.
#include "../me/me_view_support.h"

#include "app_image_cache.h"
#include "import_routes.h"
#include "interactions_store.h"
#include "library_import.h"
#include "profile_page.h"
#include "user_profile_screen_state.h"

using namespace qv;
using namespace qvtest;

namespace {

class ImportedReviewTest : public MeViewFixture {
protected:
    void resetAll() override
    {
        InteractionsStore::resetInstance();
        InteractionEvents::resetInstance();
        MeViewFixture::resetAll();
    }
    // Imports the sample Letterboxd export with these options and follows
    // the job to its end; the finished job.
    std::optional<ImportJob> importLetterboxd(const ImportOptions &options)
    {
        const ImportFileCheck read =
            readImportFilesNow({QStringLiteral(QV_TEST_DATA_DIR "/imports/letterboxd/letterboxd-export.zip")});
        if (read.outcome != ImportFileCheck::ok) {
            ADD_FAILURE() << "the sample export did not read";
            return std::nullopt;
        }
        std::optional<ImportJob> job = run(LibraryImport::start(read.files, options, ImportSource::letterboxd));
        for (int i = 0; i < 10 && job && job->running(); ++i)
            job = run(LibraryImport::get(job->id)).value_or(std::nullopt);
        return job;
    }
    QStringList reviewBodies(ShellWindow &w)
    {
        QStringList out;
        for (QQuickItem *body : w.findAll(QStringLiteral("reviewBody"))) {
            if (body->isVisible())
                out << body->property("text").toString();
        }
        return out;
    }
};

} // namespace

TEST_F(ImportedReviewTest, AnImportedReviewShowsOnTheImportersProfileAsTyped)
{
    const QString typed = QStringLiteral("=HYPERLINK(\"http://example.invalid\")");
    signInDemo();
    ShellWindow w(1280, 1000, [](QQmlEngine &engine) { AppImageCache::installAsDefault(engine); });

    // Without "Review text" nothing reaches the profile.
    std::optional<ImportJob> job = importLetterboxd(ImportOptions{});
    ASSERT_TRUE(job && job->done());
    EXPECT_TRUE(importedReviews(service, QStringLiteral("u-1")).isEmpty());

    job = importLetterboxd(ImportOptions{}.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true));
    ASSERT_TRUE(job && job->done());
    EXPECT_EQ(importedReviews(service, QStringLiteral("u-1")).size(), 1);

    QQuickItem *page = openUserProfile(w.shell(), QStringLiteral("Demo Viewer"), QStringLiteral("demoviewer"));
    ASSERT_TRUE(page);
    auto *s = page->property("profileState").value<UserProfileScreenState *>();
    ASSERT_TRUE(s);
    ASSERT_TRUE(w.waitFor([&] { return s->hasUser() && !s->reviews().isEmpty(); }));
    ASSERT_TRUE(w.waitFor([&] { return reviewBodies(w).contains(typed); })) << reviewBodies(w).join(u'|').toStdString();
    for (QQuickItem *body : w.findAll(QStringLiteral("reviewBody"))) {
        if (body->property("text").toString() == typed)
            EXPECT_EQ(body->property("textFormat").toInt(), int(Qt::PlainText));
    }
    // It stands first, on the title it was written for.
    const QVariantMap first = s->reviews().value(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("body")).toString(), typed);
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("The Lighthouse Keeper"));
    w.settle(700);
    w.screenshot(QStringLiteral("profile_imported_review"));
}
