// The sample catalogue as `scripts/run` serves it, walked through the
// client's own calls, one source per case: every title that home, search,
// Browse, a person's or a studio's page lists has its record (trailer, cast);
// a film's streams and a series' episodes serve the bytes listed and libmpv
// opens them; and every picture those answers name loads through the
// client's image path and decodes.
#include "../../features/auth/auth_test_support.h"
#include "../../features/player/player_test_support.h"

#include "app_image_cache.h"
#include "catalogue_routes.h"
#include "cdn_image.h"
#include "content_api.h"
#include "detail_api.h"
#include "download_api.h"
#include "home_api.h"
#include "home_calls.h"
#include "image_disk_cache.h"
#include "mpv_player.h"
#include "next_watch_api.h"
#include "person_page.h"
#include "premium_download_api.h"
#include "premium_stream_api.h"
#include "stream_api.h"
#include "studio_page.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace qvtest;

namespace {

class SampleCatalogueWalkTest : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The service as scripts/run starts it: the sample data, the catalogue's routes.
        installSampleCatalogueRoutes(service);
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("QUORVANE_CDN");
        ServiceFixture::TearDown();
    }

    // The value of a client call; a failure is reported and gives none.
    template<typename T>
    std::optional<T> get(QCoro::Task<T> task, const QString &what)
    {
        try {
            return QCoro::waitFor(std::move(task));
        } catch (const std::exception &e) {
            ADD_FAILURE() << what.toStdString() << ": " << e.what();
        } catch (...) {
            ADD_FAILURE() << what.toStdString() << " failed";
        }
        return std::nullopt;
    }

    // The catalogue as Browse lists it with no filter: id -> title.
    QMap<qint64, QString> catalogue()
    {
        QMap<qint64, QString> all;
        const auto browse = get(qv::fetchBrowse({}), QStringLiteral("browse"));
        EXPECT_TRUE(browse);
        if (browse) {
            for (const qv::ApiContent &c : browse->items)
                all.insert(c.contentId, c.title);
        }
        EXPECT_FALSE(all.isEmpty()) << "Browse lists nothing";
        return all;
    }

    // A title listed by `where`, with the pictures its card draws.
    void listed(const qv::ApiContent &c, const QString &where)
    {
        EXPECT_GT(c.contentId, 0) << where.toStdString();
        if (!titles.contains(c.contentId))
            titles.insert(c.contentId, c.title);
        picture(c.posterUrl, where + QStringLiteral(" poster of ") + c.title);
        if (c.backdropUrl)
            picture(*c.backdropUrl, where + QStringLiteral(" backdrop of ") + c.title);
    }
    void listedAll(const QList<qv::ApiContent> &items, const QString &where)
    {
        EXPECT_FALSE(items.isEmpty()) << where.toStdString() << " lists nothing";
        for (const qv::ApiContent &c : items)
            listed(c, where);
    }
    void picture(const QString &url, const QString &what)
    {
        EXPECT_FALSE(url.isEmpty()) << what.toStdString() << " has no picture";
        if (!url.isEmpty() && !pictures.contains(url))
            pictures.insert(url, what);
    }

    // A title's record, asked of the service once per case.
    std::optional<qv::ContentDetail> record(qint64 id, const QString &name)
    {
        if (const auto it = opened.constFind(id); it != opened.cend())
            return *it;
        const auto detail = get(qv::fetchDetail(id), QStringLiteral("record of ") + name);
        if (detail)
            opened.insert(id, *detail);
        return detail;
    }

    // Every title gathered has its record (its own name, a trailer, a cast),
    // each opened once, and all are titles of the catalogue.
    QMap<qint64, qv::ContentDetail> records()
    {
        EXPECT_FALSE(titles.isEmpty());
        const QMap<qint64, QString> all = catalogue();
        QMap<qint64, qv::ContentDetail> found;
        for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
            const QString name = it.value();
            EXPECT_TRUE(all.contains(it.key())) << name.toStdString() << " is not in the catalogue";
            const std::optional<qv::ContentDetail> detail = record(it.key(), name);
            if (!detail)
                continue;
            EXPECT_EQ(detail->title, name);
            EXPECT_TRUE(detail->trailerUrl && !detail->trailerUrl->isEmpty()) << name.toStdString() << " has no trailer";
            EXPECT_FALSE(detail->cast.isEmpty()) << name.toStdString() << " credits no one";
            picture(detail->backdropUrl(), QStringLiteral("title page backdrop of ") + name);
            found.insert(it.key(), *detail);
        }
        EXPECT_EQ(found.size(), titles.size());
        return found;
    }

    // Pictures: each is an address on the image CDN, which the client sizes
    // and loads through its disk cache, and which decodes. Each address once.
    void picturesDecode()
    {
        ASSERT_FALSE(pictures.isEmpty());
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
            const qv::CdnImageRef ref = qv::cdnRef(it.key(), qv::CdnBucket::forPixels(320));
            ASSERT_TRUE(ref.key) << it.value().toStdString() << ": " << it.key().toStdString() << " is not on the CDN";
            const auto image = get(qv::AppImageCache::manager().image(QUrl(ref.url), *ref.key, QSize(ref.decodeWidth, 0)),
                                   it.value() + QStringLiteral(" at ") + ref.url);
            ASSERT_TRUE(image);
            EXPECT_FALSE(image->isNull()) << it.value().toStdString() << " does not decode";
        }
    }

    // The bytes a link serves: the total of a one-byte ranged read.
    qint64 servedBytes(const QString &url)
    {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Range", "bytes=0-0");
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }));
        const QByteArray range = reply->rawHeader("Content-Range");
        return range.mid(range.indexOf('/') + 1).toLongLong();
    }

    // A claimed stream: it serves the bytes listed; libmpv opens and plays
    // each distinct media once (links differ only by their session).
    // The sample data serves one file as the broken clip on purpose, to try
    // failures by hand: libmpv refuses it with an error rather than playing.
    // Answers whether the stream is playable.
    bool streams(const QString &url, qint64 size, const QString &what)
    {
        EXPECT_EQ(servedBytes(url), size) << what.toStdString();
        QUrl media(url);
        media.setQuery(QString());
        const bool broken = media.path().endsWith(u"/broken.mp4");
        if (played.contains(media))
            return !broken;
        played.insert(media);
        MpvPlayer player(nullptr, playertest::testOptions());
        const playertest::Outcome opening = playertest::run(player.open(url));
        if (broken) {
            EXPECT_TRUE(opening.error) << what.toStdString() << ": the broken clip opened";
            return false;
        }
        EXPECT_FALSE(opening.error) << what.toStdString() << ": " << opening.error.value_or(QString()).toStdString();
        EXPECT_TRUE(spinUntil([&] { return player.position() > 0.2 && player.duration() > 0; }, 20000))
            << what.toStdString() << " does not play";
        return true;
    }

    QNetworkAccessManager network;
    QMap<qint64, QString> titles;             // every distinct title listed
    QMap<QString, QString> pictures;          // address -> what draws it
    QSet<QUrl> played;                        // media libmpv has opened
    QMap<qint64, qv::ContentDetail> opened;   // records asked for so far
    int claims = 0;                           // download links claimed
};

} // namespace

// Home: the feed and its rails, trending, latest, top rated, the watch-type
// rails, the shelves, franchises and public lists of every type.
TEST_F(SampleCatalogueWalkTest, HomeSectionsListTitlesWithRecordsAndPictures)
{
    const auto home = get(qv::fetchHome(), QStringLiteral("home"));
    ASSERT_TRUE(home);
    ASSERT_FALSE(home->rows.isEmpty());
    QStringList slugs;
    for (const qv::ApiHomeRow &row : home->rows) {
        for (const auto &[slice, items] : row.byType)
            listedAll(items, QStringLiteral("home row ") + row.name + u'/' + slice);
        for (const qv::ApiContent &c : row.items)
            listed(c, QStringLiteral("home row ") + row.name);
        for (const qv::ApiFranchise &f : row.franchises) {
            for (const qv::ApiFranchiseEntry &e : f.entries)
                picture(e.poster, QStringLiteral("franchise card ") + f.name);
            const auto detail = get(qv::fetchFranchiseDetail(f.slug), QStringLiteral("franchise ") + f.slug);
            if (detail)
                listedAll(detail->items, QStringLiteral("franchise ") + f.slug);
        }
        if (row.slug && !row.franchises.size())
            slugs.append(*row.slug);
    }
    for (const QString &window : {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")}) {
        if (const auto trending = get(qv::fetchTrending(24, window), QStringLiteral("trending ") + window)) {
            for (const auto &[slice, items] : *trending)
                listedAll(items, QStringLiteral("trending ") + window);
        }
    }
    if (const auto latest = get(qv::fetchLatest(48), QStringLiteral("latest"))) {
        for (const auto &[slice, items] : *latest)
            listedAll(items, QStringLiteral("latest"));
    }
    if (const auto top = get(qv::fetchTopRated(60), QStringLiteral("top rated")))
        listedAll(top->items, QStringLiteral("top rated"));
    for (const QString &slug : std::as_const(slugs)) {
        if (const auto rail = get(qv::fetchWatchType(slug), QStringLiteral("rail ") + slug))
            listedAll(*rail, QStringLiteral("rail ") + slug);
    }
    if (const auto next = get(qv::fetchNextWatch(), QStringLiteral("next watch"))) {
        for (const qv::ApiShelf &shelf : next->shelves)
            listedAll(shelf.items, QStringLiteral("shelf ") + shelf.label);
    }
    for (const QString &type : {QString(), QStringLiteral("MOVIE"), QStringLiteral("SERIES"), QStringLiteral("ANIME"),
                                QStringLiteral("ASIAN")}) {
        const auto page = get(qv::fetchPublicLists(type, QStringLiteral("popular")), QStringLiteral("lists ") + type);
        if (!page)
            continue;
        for (const qv::ApiList &list : page->items) {
            for (const QString &poster : list.previewPosters)
                picture(poster, QStringLiteral("list card ") + list.name);
            if (const auto detail = get(qv::fetchListDetail(list.id), QStringLiteral("list ") + list.name))
                listedAll(detail->items, QStringLiteral("list ") + list.name);
        }
    }
    records();
    picturesDecode();
}

// Search: each sample name finds its own title, and every title found has its record.
TEST_F(SampleCatalogueWalkTest, SearchForEachSampleNameFindsItWithRecordsAndPictures)
{
    const QMap<qint64, QString> all = catalogue();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const auto found = get(qv::fetchSearch(it.value()), QStringLiteral("search ") + it.value());
        ASSERT_TRUE(found);
        EXPECT_TRUE(std::any_of(found->cbegin(), found->cend(),
                                [&](const qv::ApiContent &c) { return c.contentId == it.key(); }))
            << "search does not find " << it.value().toStdString();
        for (const qv::ApiContent &c : *found)
            listed(c, QStringLiteral("search ") + it.value());
    }
    EXPECT_EQ(titles.size(), all.size());
    records();
    picturesDecode();
}

// Browse with no filter: every title, its record and the titles shown as more like it.
TEST_F(SampleCatalogueWalkTest, BrowseListsEveryTitleWithRecordsAndPictures)
{
    const auto browse = get(qv::fetchBrowse({}), QStringLiteral("browse"));
    ASSERT_TRUE(browse);
    listedAll(browse->items, QStringLiteral("browse"));
    EXPECT_EQ(titles.size(), browse->items.size()) << "Browse lists a title twice";
    const auto detail = records();
    for (auto it = detail.cbegin(); it != detail.cend(); ++it) {
        const auto similar = get(qv::fetchSimilar(it.key()), QStringLiteral("similar to ") + it->title);
        ASSERT_TRUE(similar);
        EXPECT_FALSE(similar->isEmpty()) << it->title.toStdString();
        for (const qv::SimilarItem &s : *similar)
            picture(s.posterUrl(), QStringLiteral("more like ") + it->title);
    }
    picturesDecode();
}

// People: everyone a record credits has a page, known for that title and
// only titles of the catalogue, each with its record.
TEST_F(SampleCatalogueWalkTest, EachPersonPageListsTitlesWithRecordsAndPictures)
{
    const QMap<qint64, QString> all = catalogue();
    QMap<qint64, QPair<QString, QStringList>> people;   // id -> name, roles
    QMap<qint64, QList<qint64>> credited;                // person -> titles crediting them
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const auto detail = record(it.key(), it.value());
        ASSERT_TRUE(detail);
        for (const qv::CreditedPerson &p : detail->cast) {
            ASSERT_TRUE(p.personId) << it.value().toStdString() << " credits " << p.name.toStdString() << " without an id";
            ASSERT_TRUE(p.photo) << it.value().toStdString() << " credits " << p.name.toStdString() << " without a picture";
            picture(*p.photo, QStringLiteral("credit ") + p.name);
            if (!people.contains(*p.personId))
                people.insert(*p.personId, {p.name, {p.role}});
            credited[*p.personId].append(it.key());
        }
    }
    ASSERT_FALSE(people.isEmpty());
    for (auto it = people.cbegin(); it != people.cend(); ++it) {
        const QString name = it->first;
        const auto person = get(qv::fetchPerson(it.key(), it->second), QStringLiteral("person ") + name);
        ASSERT_TRUE(person);
        EXPECT_EQ(person->name, name);
        ASSERT_TRUE(person->image) << name.toStdString() << " has no picture";
        picture(*person->image, QStringLiteral("person page ") + name);
        QSet<qint64> known;
        for (const qv::ApiContent &c : person->knownFor) {
            known.insert(c.contentId);
            listed(c, QStringLiteral("person page ") + name);
        }
        for (qint64 id : credited.value(it.key()))
            EXPECT_TRUE(known.contains(id)) << name.toStdString() << " is not known for " << all.value(id).toStdString();
    }
    records();
    picturesDecode();
}

// Studios: each studio a record names has a page listing that title and
// only titles of the catalogue, each with its record.
TEST_F(SampleCatalogueWalkTest, EachStudioPageListsTitlesWithRecordsAndPictures)
{
    const QMap<qint64, QString> all = catalogue();
    QMap<qint64, QString> studios;
    QMap<qint64, QList<qint64>> named;   // studio -> titles naming it
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const auto detail = record(it.key(), it.value());
        ASSERT_TRUE(detail);
        EXPECT_FALSE(detail->studios.isEmpty()) << it.value().toStdString() << " names no studio";
        for (const qv::Studio &s : detail->studios) {
            ASSERT_TRUE(s.id) << it.value().toStdString() << " names " << s.title.toStdString() << " without an id";
            ASSERT_TRUE(s.photo) << it.value().toStdString() << " names " << s.title.toStdString() << " without a logo";
            picture(*s.photo, QStringLiteral("studio credit ") + s.title);
            studios.insert(*s.id, s.title);
            named[*s.id].append(it.key());
        }
    }
    ASSERT_FALSE(studios.isEmpty());
    for (auto it = studios.cbegin(); it != studios.cend(); ++it) {
        const auto page = get(qv::fetchStudio(it.key()), QStringLiteral("studio ") + it.value());
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->photo) << it.value().toStdString() << " has no picture";
        picture(*page->photo, QStringLiteral("studio page ") + it.value());
        QSet<qint64> lists;
        for (const qv::ApiContent &c : page->titles) {
            lists.insert(c.contentId);
            listed(c, QStringLiteral("studio page ") + it.value());
        }
        for (qint64 id : named.value(it.key()))
            EXPECT_TRUE(lists.contains(id)) << it.value().toStdString() << " does not list " << all.value(id).toStdString();
    }
    records();
    picturesDecode();
}

// Streams: a film's candidates and a series' episodes claim links that serve
// the bytes listed, and libmpv plays each distinct media.
TEST_F(SampleCatalogueWalkTest, EveryTitleHasStreamsThatLibmpvPlays)
{
    ASSERT_TRUE(playertest::loadEngine());
    const QMap<qint64, QString> all = catalogue();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString name = it.value();
        int playable = 0;
        const auto streamable = get(qv::PremiumStreamApi::catalogue(it.key()), QStringLiteral("streams of ") + name);
        ASSERT_TRUE(streamable);
        if (const qv::MovieCatalogue *movie = streamable->movie()) {
            ASSERT_FALSE(movie->candidates.isEmpty()) << name.toStdString() << ": nothing to stream";
            for (const qv::StreamCandidate &c : movie->candidates) {
                const auto session = get(qv::StreamApi::claim(c.channelId, it.key(), c.messageId, c.sizeBytes, name),
                                         QStringLiteral("claim ") + c.name);
                ASSERT_TRUE(session);
                playable += streams(session->url, c.sizeBytes, name + QStringLiteral(": ") + c.name);
            }
            EXPECT_GT(playable, 0) << name.toStdString() << " has no playable stream";
            continue;
        }
        const qv::SeriesCatalogue *series = streamable->series();
        ASSERT_TRUE(series) << name.toStdString() << " is neither film nor series";
        ASSERT_FALSE(series->seasons.isEmpty()) << name.toStdString();
        for (const qv::SeasonVariant &season : series->seasons) {
            const auto episodes = get(qv::PremiumStreamApi::episodes(it.key(), season.key),
                                      name + QStringLiteral(" season ") + season.key);
            ASSERT_TRUE(episodes);
            ASSERT_FALSE(episodes->isEmpty()) << name.toStdString() << " " << season.key.toStdString();
            for (const qv::StreamEpisode &e : *episodes) {
                const auto session = get(qv::StreamApi::claim(e.channelId, it.key(), e.messageId, e.sizeBytes, name),
                                         QStringLiteral("claim ") + e.name);
                ASSERT_TRUE(session);
                playable += streams(session->url, e.sizeBytes, name + QStringLiteral(": ") + e.name);
            }
        }
        EXPECT_GT(playable, 0) << name.toStdString() << " has no playable stream";
    }
    EXPECT_FALSE(played.isEmpty());
}

// Downloads: every title's listing, through each node and each page of files,
// ends in an answer or an error (series 202 also lists the service's odd
// nodes: a long list, an empty one, one that fails, a deep one and a slow
// one) and lists files, each claimed link serving the size listed.
TEST_F(SampleCatalogueWalkTest, EveryDownloadListingEndsThroughEveryNodeAndPage)
{
    // A call that has not ended after a minute never will: reported, not waited for.
    const auto bounded = [&](QCoro::Task<qv::PremiumListing> task, const QString &what) -> std::optional<qv::PremiumListing> {
        auto result = std::make_shared<std::optional<qv::PremiumListing>>();
        auto failed = std::make_shared<bool>(false);
        TaskRun run([](QCoro::Task<qv::PremiumListing> t, std::shared_ptr<std::optional<qv::PremiumListing>> out,
                       std::shared_ptr<bool> error) -> QCoro::Task<> {
            try {
                *out = co_await std::move(t);
            } catch (...) {
                *error = true;
            }
        }(std::move(task), result, failed));
        EXPECT_TRUE(run.wait(60000)) << what.toStdString() << " never ended";
        return *result;
    };
    // A listed file claimed as the download engine claims it serves the
    // bytes its listing says.
    const auto claimed = [&](const qv::PremiumNodeFile &file, qint64 contentId, const QString &what) {
        auto url = std::make_shared<QString>();
        TaskRun run([](qv::PremiumNodeFile f, qint64 id, std::shared_ptr<QString> out) -> QCoro::Task<> {
            auto claiming = qv::DownloadApi::claim(f.channelId, f.messageId, f.name, f.sizeBytes, id);
            *out = (co_await claiming).url;
        }(file, contentId, url));
        ASSERT_TRUE(run.wait(60000)) << what.toStdString() << ": the claim never ended";
        ASSERT_FALSE(run.error()) << what.toStdString() << ": the claim failed";
        EXPECT_EQ(servedBytes(*url), file.sizeBytes) << what.toStdString();
        ++claims;
    };
    const QMap<qint64, QString> all = catalogue();
    int files = 0;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString name = it.value();
        const auto top = bounded(qv::PremiumDownloadApi::forContent(it.key()), QStringLiteral("downloads of ") + name);
        ASSERT_TRUE(top) << name.toStdString();
        QList<qv::PremiumNode> pending = top->nodes;
        while (!pending.isEmpty()) {
            const qv::PremiumNode node = pending.takeFirst();
            const QString what = name + QStringLiteral(" / ") + node.label;
            qint64 offset = 0;
            for (int page = 0; page < 60; ++page) {
                const auto listing = bounded(qv::PremiumDownloadApi::node(node.buttonId, it.key(), offset), what);
                if (!listing)
                    break; // an error: the service's failing node
                if (listing->isNodes) {
                    pending.append(listing->nodes);
                    break;
                }
                files += int(listing->files.size());
                // Each file of a short page; the first and last of a long one.
                for (qsizetype i = 0; i < listing->files.size(); ++i) {
                    if (listing->files.size() <= 5 || i == 0 || i + 1 == listing->files.size())
                        claimed(listing->files.at(i), it.key(), what + QStringLiteral(" / ") + listing->files.at(i).name);
                }
                offset = listing->offset + listing->files.size();
                if (listing->files.isEmpty() || offset >= listing->total)
                    break;
            }
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(claims, 0);
}
