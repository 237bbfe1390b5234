/*
 * Runs a title page: it loads the record, similar titles, reviews and list membership in separate
 * coroutines, keeps the answers in members and turns them into plain values for QML. start() runs
 * once, when the QML component is complete, and later catalogue announcements repeat single loads.
 * The loading coroutines hold a QPointer to the page and test it after waiting, because the page
 * may be closed meanwhile. Review loads also carry a request number, so an older answer cannot
 * overwrite a newer one. User actions such as streaming, saving and sheets start coroutines of
 * their own.
 */
#include "content_detail_screen_state.h"

#include "api_exception.h"
#include "app_snack_bar.h"
#include "auth_service.h"
#include "catalogue_updates.h"
#include "content_detail.h"
#include "detail_ratings.h"
#include "download_sheet.h"
#include "format.h"
#include "interactions_store.h"
#include "list_membership_sheet.h"
#include "log.h"
#include "person_page.h"
#include "prose_overflows.h"
#include "search_overlay.h"
#include "review_card_state.h"
#include "reviews_block_state.h"
#include "share_sheet.h"
#include "shared_result.h"
#include "site.h"
#include "stack_navigation.h"
#include "stream_launcher.h"
#include "studio_page.h"
#include "url_opener.h"

#include <QtGui/QFont>
#include <QtQuick/QQuickItem>

#include <cmath>
#include <memory>

namespace qv {

namespace {

// The one starter for all pages, created at first use. It is returned by reference so that
// setStreamStarter() can replace it in place.
ContentDetailScreenState::StreamStarter &detailStreamStarter()
{
    static ContentDetailScreenState::StreamStarter starter;
    return starter;
}

QCoro::Task<> detailStartStream(QQuickItem *context, qint64 contentId, QString backdropUrl, QString title,
                                std::optional<QString> seasonKey, std::optional<int> episodeIndex,
                                std::function<void()> onSettled)
{
    // An empty std::function tests false, and then the normal startStream runs. Only one branch is
    // taken, so moving onSettled in both is fine.
    const auto &starter = detailStreamStarter();
    if (starter)
        return starter(context, contentId, backdropUrl, title, seasonKey, episodeIndex, std::move(onSettled));
    return startStream(context, contentId, backdropUrl, title, seasonKey, episodeIndex, std::move(onSettled));
}

// Rethrows the stored exception to get its type back. The pointer must not be null, because
// rethrowing a null one is undefined.
QString detailErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A missing id becomes an invalid QVariant, which QML sees as undefined, so it can't be mistaken
// for id 0.
QVariant detailOptionalId(const std::optional<qint64> &id) { return id ? QVariant(*id) : QVariant(); }

QVariantList detailPeopleValues(const QList<CreditedPerson> &people)
{
    QVariantList out;
    for (const CreditedPerson &p : people) {
        out << QVariantMap{{QStringLiteral("personId"), detailOptionalId(p.personId)},
                           {QStringLiteral("name"), p.name},
                           {QStringLiteral("role"), p.role},
                           {QStringLiteral("photo"), p.photo.value_or(QString())},
                           {QStringLiteral("initial"), p.initial()}};
    }
    return out;
}

QVariantMap detailMetaRow(const QString &label, const QString &value, double opacity, bool medium, int maxLines)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("opacity"), opacity},
            {QStringLiteral("medium"), medium},
            {QStringLiteral("maxLines"), maxLines}};
}

QVariantMap reviewItemValues(const ReviewItem &r)
{
    QVariantMap out = reviewItemToValues(r);
    // Ratings are stored in half stars: 9 becomes "4.5★" and 8 becomes "4★", since the 'g' format
    // drops trailing zeros. No rating gives an empty text.
    out.insert(QStringLiteral("ratingText"),
               r.rating ? QString::number(double(*r.rating) / 2.0, 'g', 3) + QStringLiteral("★") : QString());
    return out;
}

} // namespace

// Keeps the first credit of a person id and the given order. People without an id are all kept, as
// there is nothing to compare: ids 5, none, 5, none come out as 5, none, none.
QList<CreditedPerson> distinctPeople(const QList<CreditedPerson> &people)
{
    QSet<qint64> seen;
    QList<CreditedPerson> out;
    for (const CreditedPerson &p : people) {
        if (p.personId) {
            if (seen.contains(*p.personId))
                continue;
            seen.insert(*p.personId);
        }
        out << p;
    }
    return out;
}

// Flattens a record into the map QML reads. setDetail() builds it once per record and keeps it, so
// bindings don't repeat this work.
QVariantMap contentDetailValues(const ContentDetail &r)
{
    QVariantMap m;
    m[QStringLiteral("contentId")] = r.contentId;
    m[QStringLiteral("title")] = r.title;
    m[QStringLiteral("typeLabel")] = r.typeLabel;
    m[QStringLiteral("contentType")] = r.contentType;
    m[QStringLiteral("isSeries")] = r.isSeries();
    m[QStringLiteral("ratingText")] = r.ratingText.isEmpty() ? QString() : oneDecimalRating(r.ratingText);
    m[QStringLiteral("year")] = r.year;
    m[QStringLiteral("runtimeText")] = formatRuntime(r.runtimeMinutes);
    // At most three genres; mid() simply returns fewer when the list is shorter.
    m[QStringLiteral("genresText")] = r.genres.mid(0, 3).join(QStringLiteral(", "));
    m[QStringLiteral("plot")] = r.plotSummary;
    m[QStringLiteral("backdrop")] = r.hasBackdropPicture() ? r.backdropUrl() : QString();
    m[QStringLiteral("hasTrailerLink")] = r.trailerUrl.has_value();
    m[QStringLiteral("youTubeId")] = r.youTubeId().value_or(QString());

    // A row is added only when its value exists, so the page gets no empty rows and the order
    // stays fixed.
    QVariantList meta;
    if (r.parentalRating)
        meta << detailMetaRow(QStringLiteral("Parental rating"), *r.parentalRating, 0.85, true, 0);
    if (!r.origins.isEmpty())
        meta << detailMetaRow(QStringLiteral("Country of origin"), r.origins.join(QStringLiteral(", ")), 0.85, false, 0);
    if (!r.audience.isEmpty())
        meta << detailMetaRow(QStringLiteral("Audience"), r.audience.join(QStringLiteral(", ")), 0.75, false, 0);
    if (!r.tags.isEmpty())
        meta << detailMetaRow(QStringLiteral("Tags"), r.tags.join(QStringLiteral(", ")), 0.70, false, 2);
    m[QStringLiteral("metaRows")] = meta;

    const QList<CreditedPerson> directors = distinctPeople(r.directors);
    m[QStringLiteral("directorsTitle")] = r.directors.size() == 1 ? QStringLiteral("Director") : QStringLiteral("Directors");
    m[QStringLiteral("directors")] = detailPeopleValues(directors);
    m[QStringLiteral("cast")] = detailPeopleValues(distinctPeople(r.cast));
    QVariantList studios;
    for (const Studio &s : r.studios) {
        studios << QVariantMap{{QStringLiteral("id"), detailOptionalId(s.id)},
                               {QStringLiteral("title"), s.title},
                               {QStringLiteral("photo"), s.photo.value_or(QString())},
                               {QStringLiteral("initial"), s.initial()}};
    }
    m[QStringLiteral("studios")] = studios;

    const QList<DetailRating> ratings = buildRatingSources(r);
    QVariantList sources;
    for (const DetailRating &d : ratings)
        sources << d.source.toVariant();
    m[QStringLiteral("ratingSources")] = sources;
    // The mean and the votes come from the same list as the sources above. The mean is shown with
    // one decimal, so 7.46 reads "7.5"; without a mean the summary gets nothing in its place.
    const auto mean = meanFromSources(ratings);
    const std::optional<QString> meanText = mean ? std::optional<QString>(QString::number(*mean, 'f', 1)) : std::nullopt;
    m[QStringLiteral("ratingsSummary")] = ratingsSummaryLine(meanText, votesFromSources(ratings));
    m[QStringLiteral("seasonNumber")] = r.seasonNumber;
    m[QStringLiteral("episodeCount")] = r.episodeCount;
    return m;
}

// Applies to all pages from their next launch on. Passing an empty function brings startStream
// back.
void ContentDetailScreenState::setStreamStarter(StreamStarter starter) { detailStreamStarter() = std::move(starter); }

ContentDetailScreenState::ContentDetailScreenState(QObject *parent) : QObject(parent)
{
    // The watchlist, watched and liked flags are read from the store and not copied here, so a
    // change in the store has to be passed on for QML to read them again.
    connect(&InteractionsStore::instance(), &InteractionsStore::changed, this, &ContentDetailScreenState::flagsChanged);
}

ContentDetailScreenState::~ContentDetailScreenState() = default;

// QML calls this after the properties set at creation are in place, so the content id is known
// when loading starts.
void ContentDetailScreenState::componentComplete() { start(); }

void ContentDetailScreenState::start()
{
    // A second run would load everything twice and connect a second handler, and each announcement
    // would then be answered twice.
    if (m_started)
        return;
    m_started = true;
    m_detail.reset();
    load();
    // With this as the context object, Qt drops the connection when the page is destroyed.
    connect(&CatalogueUpdates::instance(), &CatalogueUpdates::announced, this,
            [this](const QString &path, int) { onCatalogue(path); });
}

void ContentDetailScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QVariant ContentDetailScreenState::contentIdValue() const { return detailOptionalId(m_contentId); }

void ContentDetailScreenState::setContentIdValue(const QVariant &value)
{
    // An undefined, null or non-numeric value becomes "no id"; toLongLong() alone would turn it
    // into 0.
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    setContentId(value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt);
}

// Only stores the id and tells QML. Nothing is loaded here, so the id must be set before start(),
// or retry() must follow.
void ContentDetailScreenState::setContentId(std::optional<qint64> id)
{
    if (m_contentId == id)
        return;
    m_contentId = id;
    Q_EMIT inputsChanged();
}

void ContentDetailScreenState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT inputsChanged();
}

void ContentDetailScreenState::setBackdropUrl(const QString &url)
{
    if (m_backdropUrl == url)
        return;
    m_backdropUrl = url;
    Q_EMIT inputsChanged();
}

// Names the page's picture by its video when there is one, otherwise by the title. The prefixes
// keep the two kinds of id apart: title 42 without a video gives "id:42". Empty until the record
// is there.
QString ContentDetailScreenState::heroKey() const
{
    if (!m_detail)
        return {};
    const auto id = m_detail->youTubeId();
    return id ? QStringLiteral("yt:") + *id : QStringLiteral("id:") + QString::number(m_detail->contentId);
}

// The id given to the page wins; the id of the loaded record is the fallback.
std::optional<qint64> ContentDetailScreenState::pageId() const
{
    if (m_contentId)
        return m_contentId;
    if (m_detail)
        return m_detail->contentId;
    return std::nullopt;
}

void ContentDetailScreenState::load()
{
    if (!m_contentId)
        return;
    const qint64 id = *m_contentId;
    // None of these tasks is awaited. Each runs to its first wait when called and continues by
    // itself, so a slow or failed part does not hold up the others.
    loadDetail(id);
    loadSimilar(id);
    loadReviews(id);
    loadListMembership(id);
    // When a record is already held, the catalogue need not wait for the new fetch. Otherwise
    // loadDetail() does this once the record arrives.
    if (m_detail)
        warmStreamCatalogue(*m_detail);
}

void ContentDetailScreenState::setDetail(const ContentDetail &record)
{
    m_detail = record;
    // The cached values must be rebuilt before the signal, or QML would read the old map for the
    // new record.
    m_recordValues = contentDetailValues(record);
    m_loadError = nullptr;
    Q_EMIT detailChanged();
}

QCoro::Task<> ContentDetailScreenState::loadDetail(qint64 id)
{
    QPointer<ContentDetailScreenState> self(this);
    std::exception_ptr error;
    try {
        auto call = fetchDetail(id);
        const ContentDetail record = co_await call;
        if (!self)
            co_return;
        setDetail(record);
        warmStreamCatalogue(record);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    // Uses only the coroutine's own copies, so it can run before the test whether the page still
    // lives.
    log(u"detail", QStringLiteral("fetch failed for %1: %2").arg(id).arg(detailErrorText(error)));
    // A failed reload leaves a record that is already shown in place; the error appears only when
    // there is nothing else to show.
    if (!self || m_detail)
        co_return;
    m_loadError = error;
    Q_EMIT detailChanged();
}

void ContentDetailScreenState::warmStreamCatalogue(const ContentDetail &record)
{
    // Once per page object. Announcements and retries bring the record again, and each would
    // otherwise start another prefetch.
    if (m_catalogueWarmed)
        return;
    m_catalogueWarmed = true;
    ++m_warmUps;
    prefetchStreamCatalogue(record.contentId, record.contentType != QLatin1String("MOVIE"));
}

QCoro::Task<> ContentDetailScreenState::loadSimilar(qint64 id)
{
    QPointer<ContentDetailScreenState> self(this);
    QList<SimilarItem> items;
    try {
        auto call = fetchSimilar(id);
        items = co_await call;
    } catch (...) {
        // A failure ends as an empty list and not as nothing, because an unset m_similar means
        // that no answer has come yet.
        items.clear();
    }
    if (!self)
        co_return;
    m_similar = items;
    Q_EMIT similarChanged();
}

QList<ReviewItem> ContentDetailScreenState::mapReviews(const QList<ApiReview> &items, const MyReviewState &own) const
{
    QList<ReviewItem> out;
    // A review the user has not voted on gets the vote 0.
    for (const ApiReview &r : items)
        out << reviewFromApi(r, r.username, own.votes.value(r.id, 0));
    return out;
}

QCoro::Task<> ContentDetailScreenState::loadReviews(qint64 id)
{
    QPointer<ContentDetailScreenState> self(this);
    // Each full load takes a new number. An answer that finds a different number after its wait
    // belongs to an older sort or reload and is dropped.
    const int n = ++m_reviewsRequest;
    const ReviewSort sort = m_reviewSort;
    // The own review is asked alongside the page; its failure is the empty state.
    auto own = std::make_shared<std::optional<MyReviewState>>();
    auto ownTask = [](qint64 contentId, std::shared_ptr<std::optional<MyReviewState>> out) -> QCoro::Task<> {
        try {
            auto call = fetchMyReview(contentId);
            *out = co_await call;
        } catch (...) {
            *out = MyReviewState{};
        }
    };
    // Starts now, so both requests are under way together. It catches its own errors, and awaiting
    // it below does not throw.
    QCoro::Task<> ownRunning = ownTask(id, own);
    std::optional<ReviewPage> page;
    try {
        auto call = fetchReviews(id, sort);
        page = co_await call;
    } catch (...) {
        page.reset();
    }
    // The own votes are needed to map the reviews, so the list waits for both answers.
    co_await ownRunning;
    if (!self || m_reviewsRequest != n)
        co_return;
    // Only the list is emptied; the summary and the own review keep their last values.
    if (!page) {
        m_reviews = QList<ReviewItem>{};
        m_reviewsHasMore = false;
        m_loadingMoreReviews = false;
        Q_EMIT reviewsChanged();
        co_return;
    }
    m_summary = page->summary;
    m_myReview = own->value_or(MyReviewState{});
    m_reviewsHasMore = page->hasMore;
    // A loadMoreReviews() overtaken by this load returns without clearing the flag, so it has to
    // be cleared here, or no further page could be asked for.
    m_loadingMoreReviews = false;
    m_reviews = mapReviews(page->items, m_myReview);
    Q_EMIT reviewsChanged();
}

QCoro::Task<> ContentDetailScreenState::loadMoreReviews(qint64 id)
{
    // Allows one further page at a time, and only after a first page that said there is more.
    if (m_loadingMoreReviews || !m_reviews || !m_reviewsHasMore)
        co_return;
    QPointer<ContentDetailScreenState> self(this);
    // Reads the number without raising it: a full reload makes this answer stale, but this request
    // does not disturb a reload.
    const int n = m_reviewsRequest;
    // The next page starts after the reviews already held: with 20 loaded it asks from offset 20.
    const int offset = int(m_reviews->size());
    m_loadingMoreReviews = true;
    Q_EMIT reviewsChanged();
    std::optional<ReviewPage> page;
    try {
        auto call = fetchReviews(id, m_reviewSort, offset);
        page = co_await call;
    } catch (...) {
        page.reset();
    }
    if (!self || m_reviewsRequest != n)
        co_return;
    m_loadingMoreReviews = false;
    if (!page) {
        // m_reviewsHasMore stays true after a failure, so the user can ask again.
        Q_EMIT reviewsChanged();
        showAppSnackBar(QStringLiteral("Couldn't load more reviews"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
        co_return;
    }
    QList<ReviewItem> held = m_reviews.value_or(QList<ReviewItem>{});
    held << mapReviews(page->items, m_myReview);
    m_reviews = held;
    m_reviewsHasMore = page->hasMore;
    Q_EMIT reviewsChanged();
}

QCoro::Task<> ContentDetailScreenState::loadListMembership(qint64 id)
{
    // Without an account there is nothing to ask, and the flag keeps its value.
    if (!AuthService::instance().signedIn())
        co_return;
    QPointer<ContentDetailScreenState> self(this);
    try {
        auto call = fetchListsContaining(id);
        const QSet<qint64> lists = co_await call;
        if (!self)
            co_return;
        m_inAnyList = !lists.isEmpty();
        Q_EMIT flagsChanged();
    } catch (...) {
        // Membership stays as it was.
    }
}

void ContentDetailScreenState::onCatalogue(const QString &path)
{
    const auto id = pageId();
    if (!id)
        return;
    // Paths are compared whole: for title 42, "/api/content/42" reloads the record and
    // "/api/content/42/similar" the similar titles, while "/api/content/420" matches nothing.
    const QString base = QStringLiteral("/api/content/") + QString::number(*id);
    if (path == base)
        loadDetail(*id);
    else if (path == base + QStringLiteral("/similar"))
        loadSimilar(*id);
    else if (path == QStringLiteral("/api/reviews/content/") + QString::number(*id))
        loadReviews(*id);
}

QVariantMap ContentDetailScreenState::myReviewValues() const { return myReviewToValues(m_myReview); }

QVariantMap ContentDetailScreenState::summaryValues() const { return ratingSummaryToValues(m_summary); }

// Collapsed when the service has more or at least 8 reviews are loaded. Seven with no more to come
// are all shown, since hiding just two would gain little; with 8, five are shown and three hidden.
bool ContentDetailScreenState::reviewsCollapsed() const
{
    if (!m_reviews || m_reviewsExpanded)
        return false;
    if (m_reviewsHasMore)
        return true;
    return m_reviews->size() >= 8;
}

QList<ReviewItem> ContentDetailScreenState::visibleReviews() const
{
    if (!m_reviews)
        return {};
    return reviewsCollapsed() ? m_reviews->mid(0, 5) : *m_reviews;
}

QVariantList ContentDetailScreenState::visibleReviewValues() const
{
    QVariantList out;
    for (const ReviewItem &r : visibleReviews())
        out << reviewItemValues(r);
    return out;
}

// One button serves two steps, first opening the loaded reviews and then fetching more;
// showMoreReviews() picks the step by the same test.
bool ContentDetailScreenState::reviewsShowMore() const { return reviewsCollapsed() || m_reviewsHasMore; }

QString ContentDetailScreenState::reviewsCountText() const
{
    // The service's count covers reviews that are not loaded yet; the loaded number is only the
    // fallback until a summary arrives.
    if (m_summary)
        return QString::number(m_summary->reviewCount);
    return QString::number(m_reviews ? m_reviews->size() : 0);
}

QVariantList ContentDetailScreenState::similarValues() const
{
    QVariantList out;
    if (!m_similar)
        return out;
    for (const SimilarItem &s : *m_similar) {
        out << QVariantMap{{QStringLiteral("contentId"), detailOptionalId(s.contentId)},
                           {QStringLiteral("contentType"), s.contentType.value_or(QString())},
                           {QStringLiteral("title"), s.title},
                           {QStringLiteral("posterUrl"), s.poster || !s.imageKey.isEmpty() ? s.posterUrl() : QString()},
                           {QStringLiteral("ratingText"), s.ratingText},
                           {QStringLiteral("year"), s.year > 0 ? QVariant(s.year) : QVariant()}};
    }
    return out;
}

bool ContentDetailScreenState::inWatchlist() const
{
    return m_detail && InteractionsStore::instance().has(Interaction::watchlist, m_detail->contentId);
}

bool ContentDetailScreenState::watched() const
{
    return m_detail && InteractionsStore::instance().has(Interaction::watched, m_detail->contentId);
}

bool ContentDetailScreenState::liked() const
{
    return m_detail && InteractionsStore::instance().has(Interaction::liked, m_detail->contentId);
}

void ContentDetailScreenState::stream()
{
    if (!m_detail || m_streaming)
        return;
    // Set before the launch, because the coroutine starts running inside the call; a second press
    // is then ignored until the launch settles.
    m_streaming = true;
    Q_EMIT flagsChanged();
    runStream(*m_detail);
}

// Takes the record by value, since a reload may replace m_detail while the launch waits.
QCoro::Task<> ContentDetailScreenState::runStream(ContentDetail record)
{
    QPointer<ContentDetailScreenState> self(this);
    // May be called by the launch and again at the end below. Once the flag is down, a further
    // call does nothing and sends no signal.
    const auto settle = [self] {
        if (self && self->m_streaming) {
            self->m_streaming = false;
            Q_EMIT self->flagsChanged();
        }
    };
    try {
        auto start = detailStartStream(m_view, record.contentId, record.backdropUrl(), record.title, std::nullopt,
                                       std::nullopt, settle);
        co_await start;
    } catch (...) {
        // The launch shows its own messages.
    }
    // Covers a launch that threw or ended without reporting, which would otherwise leave the
    // button busy.
    settle();
}

QCoro::Task<> ContentDetailScreenState::streamEpisode(QString seasonKey, int episodeIndex)
{
    if (!m_detail)
        co_return;
    // Completes at the first of the settle call and the end of the launch.
    SharedResult<bool> done;
    // Captures nothing on purpose: this launch can outlive streamEpisode() and the lambda object
    // with it, whereas parameters are copied into the coroutine's own frame.
    auto launch = [](QQuickItem *context, ContentDetail record, QString key, int index,
                     SharedResult<bool> settled) -> QCoro::Task<> {
        const std::function<void()> settle = [settled]() mutable {
            if (!settled.isDone())
                settled.resolve(true);
        };
        try {
            auto start = detailStartStream(context, record.contentId, record.backdropUrl(), record.title, key, index,
                                           settle);
            co_await start;
        } catch (...) {
        }
        settle();
    };
    // Not awaited, so the caller is released as soon as the launch settles, even if it goes on
    // running.
    launch(m_view, *m_detail, seasonKey, episodeIndex, done);
    auto settled = done.operator co_await();
    co_await settled;
}

void ContentDetailScreenState::toggleInteraction(int kind)
{
    // QML passes a plain number, so the range is tested before the cast to Interaction.
    if (!m_detail || kind < 0 || kind > 2)
        return;
    if (!AuthService::instance().signedIn()) {
        showAppSnackBar(QStringLiteral("Sign in first"), {.detail = QStringLiteral("Your watchlist lives with your account.")});
        return;
    }
    runToggle(Interaction(kind), m_detail->contentId);
}

// Changes no flag itself; the store's changed signal updates the page. A failure is told only
// while the page still exists.
QCoro::Task<> ContentDetailScreenState::runToggle(Interaction kind, qint64 id)
{
    QPointer<ContentDetailScreenState> self(this);
    bool failedWrite = false;
    try {
        auto toggle = InteractionsStore::instance().toggle(kind, id);
        co_await toggle;
    } catch (...) {
        failedWrite = true;
    }
    if (failedWrite && self) {
        showAppSnackBar(QStringLiteral("That didn't save"),
                        {.detail = QStringLiteral("Check your connection and try again."), .kind = AppSnackKind::error});
    }
}

void ContentDetailScreenState::editLists()
{
    if (!m_detail)
        return;
    if (!AuthService::instance().signedIn()) {
        showAppSnackBar(QStringLiteral("Sign in first"), {.detail = QStringLiteral("Your lists live with your account.")});
        return;
    }
    runEditLists(m_detail->contentId);
}

QCoro::Task<> ContentDetailScreenState::runEditLists(qint64 id)
{
    QPointer<ContentDetailScreenState> self(this);
    // True or false says whether the title is now in any list; nothing means the sheet gave no
    // answer or failed.
    std::optional<bool> answer;
    try {
        auto sheet = showListMembershipSheet(m_view, id);
        answer = co_await sheet;
    } catch (...) {
        answer.reset();
    }
    if (!self)
        co_return;
    if (!answer) {
        // Lists may have changed without an answer, so the service is asked again.
        loadListMembership(id);
        co_return;
    }
    m_inAnyList = *answer;
    Q_EMIT flagsChanged();
}

void ContentDetailScreenState::download()
{
    if (!m_detail)
        return;
    const ContentDetail &r = *m_detail;
    // The lambda is a temporary that is gone after this statement while the sheet is still open.
    // The values therefore go in as parameters, which the coroutine copies; captures would dangle.
    [](QQuickItem *context, ContentDetail record) -> QCoro::Task<> {
        try {
            auto sheet = showDownloadSheet(context, record.contentId, record.isSeries(), record.backdropUrl(),
                                           int(record.runtimeMinutes), record.title);
            co_await sheet;
        } catch (...) {
        }
    }(m_view, r);
}

void ContentDetailScreenState::share()
{
    if (!m_detail)
        return;
    // Title 42 gives the site's origin followed by "/content/42".
    const QString link = site::origin() + QStringLiteral("/content/") + QString::number(m_detail->contentId);
    [](QQuickItem *context, QString title, QString address) -> QCoro::Task<> {
        try {
            auto sheet = showShareSheet(context, title, address);
            co_await sheet;
        } catch (...) {
        }
    }(m_view, m_detail->title, link);
}

void ContentDetailScreenState::openTrailer()
{
    // The address comes with the record, so only one that passes the launch test is handed to the
    // system.
    if (!m_detail || !m_detail->trailerUrl || !isLaunchableUrl(*m_detail->trailerUrl))
        return;
    openExternalUrl(QUrl(*m_detail->trailerUrl, QUrl::StrictMode));
}

void ContentDetailScreenState::retry()
{
    if (!m_contentId)
        return;
    m_loadError = nullptr;
    // Reset to nothing, not to empty lists, so that the page shows these parts as loading again. A
    // held record stays.
    m_similar.reset();
    m_reviews.reset();
    m_reviewsHasMore = false;
    m_reviewsExpanded = false;
    Q_EMIT detailChanged();
    Q_EMIT similarChanged();
    Q_EMIT reviewsChanged();
    load();
}

// Uses pageId(), so it also works on a page that has a record but was given no id.
void ContentDetailScreenState::reloadReviews()
{
    if (const auto id = pageId())
        loadReviews(*id);
}

void ContentDetailScreenState::showMoreReviews()
{
    const auto id = pageId();
    if (!id)
        return;
    // With 20 reviews loaded and five shown, the first press shows all 20 without a request; the
    // next one asks for more from offset 20.
    if (reviewsCollapsed()) {
        m_reviewsExpanded = true;
        // Marks this one size change as animated; clearAnimateReviewsSize() takes the mark away.
        m_animateReviewsSize = true;
        Q_EMIT reviewsChanged();
        return;
    }
    loadMoreReviews(*id);
}

void ContentDetailScreenState::setReviewSort(int sort)
{
    // Any number other than newest falls back to top.
    const ReviewSort next = sort == int(ReviewSort::newest) ? ReviewSort::newest : ReviewSort::top;
    const auto id = pageId();
    if (next == m_reviewSort || !id)
        return;
    // Must be set before loadReviews(), which copies the sort as it starts. The new request number
    // there also drops an answer still on its way for the old sort.
    m_reviewSort = next;
    m_reviews.reset();
    m_reviewsHasMore = false;
    m_reviewsExpanded = false;
    Q_EMIT reviewsChanged();
    loadReviews(*id);
}

void ContentDetailScreenState::clearAnimateReviewsSize()
{
    // Without this test a repeated call would send reviewsChanged for nothing and make QML read
    // the whole list again.
    if (!m_animateReviewsSize)
        return;
    m_animateReviewsSize = false;
    Q_EMIT reviewsChanged();
}

void ContentDetailScreenState::openDirector(int index)
{
    if (!m_detail)
        return;
    // The index counts in the list QML was given, which has repeated people removed. Indexing the
    // raw credits would open the wrong person after a repeat.
    const QList<CreditedPerson> people = distinctPeople(m_detail->directors);
    if (index < 0 || index >= people.size())
        return;
    const CreditedPerson &p = people.at(index);
    openPerson(m_view, p.photo.value_or(QString()), p.name, p.personId,
               QStringLiteral("credits/%1/directors").arg(m_detail->contentId),
               p.role.isEmpty() ? QStringList{} : QStringList{p.role});
}

void ContentDetailScreenState::openActor(int index)
{
    if (!m_detail)
        return;
    // Same rule as for directors: the index belongs to the list without repeats.
    const QList<CreditedPerson> people = distinctPeople(m_detail->cast);
    if (index < 0 || index >= people.size())
        return;
    const CreditedPerson &p = people.at(index);
    openPerson(m_view, p.photo.value_or(QString()), p.name, p.personId,
               QStringLiteral("credits/%1/actors").arg(m_detail->contentId),
               p.role.isEmpty() ? QStringList{} : QStringList{p.role});
}

void ContentDetailScreenState::openStudioAt(int index)
{
    // Studios are passed to QML unfiltered, so the index fits the record's own list.
    if (!m_detail || index < 0 || index >= m_detail->studios.size())
        return;
    const Studio &s = m_detail->studios.at(index);
    openStudio(m_view, s.photo.value_or(QString()), s.title, s.id);
}

void ContentDetailScreenState::openSimilar(int index)
{
    if (!m_similar || index < 0 || index >= m_similar->size())
        return;
    const SimilarItem &s = m_similar->at(index);
    // A similar title without an id can be shown but not opened.
    if (!s.contentId)
        return;
    openContentDetail(m_view, *s.contentId, s.title);
}

void ContentDetailScreenState::back()
{
    QQuickItem *navigator = nav::nearestNavigator(m_view);
    // On the first page there is nothing to go back to, so the call does nothing.
    if (nav::canPop(navigator))
        nav::pop(navigator);
}

void ContentDetailScreenState::home() { nav::popToFirst(nav::nearestNavigator(m_view)); }

void ContentDetailScreenState::search()
{
    [](QQuickItem *context) -> QCoro::Task<> {
        try {
            auto overlay = showSearchOverlay(context);
            co_await overlay;
        } catch (...) {
        }
    }(m_view);
}

QVariantMap ContentDetailScreenState::personGridLayout(double width, bool wide, int count, int maxRows)
{
    // A card of at least 132 plus a gap of 12 makes 144, and the last card needs no gap, hence the
    // added 12. A width of 1000 gives 1012 / 144, so 7 columns of about 132.6. Narrow layouts
    // always use 4.
    const int columns = wide ? qMax(4, int(std::floor((width + 12) / 144))) : 4;
    // Four columns need 36 for gaps, so a smaller width would give a negative size without the
    // lower bound.
    const double cardWidth = qMax(0.0, (width - (columns - 1) * 12) / columns);
    int visible = count;
    bool collapsible = false;
    if (maxRows > 0) {
        const int limit = columns * maxRows;
        const int hidden = count - limit;
        // Collapses only when at least half of the shown number would be hidden. With 7 columns
        // and 2 rows the limit is 14: 20 people hide 6 and are all shown, 21 hide 7 and collapse
        // to 14. A maxRows of 0 never collapses.
        collapsible = hidden > 0 && hidden >= (limit + 1) / 2;
        visible = collapsible ? limit : count;
    }
    return {{QStringLiteral("columns"), columns},
            {QStringLiteral("cardWidth"), cardWidth},
            {QStringLiteral("visible"), visible},
            {QStringLiteral("collapsible"), collapsible},
            {QStringLiteral("hidden"), count - visible}};
}

// Cards of at least 150 with gaps of 16, never fewer than 3 columns: 648 gives 664 / 166 = 4, and
// 647 gives 3.
int ContentDetailScreenState::similarColumns(double width) { return qMax(3, int(std::floor((width + 16) / 166))); }

double ContentDetailScreenState::stageHeight(double screenHeight, double topInset)
{
    // Takes 156 and the top inset off the screen height, then keeps the result between 420 and
    // 1080. With no inset, 900 gives 744, 400 gives 420 and 1300 gives 1080.
    return qBound(420.0, screenHeight - topInset - 68 - 56 - 32, 1080.0);
}

bool ContentDetailScreenState::plotOverflows(double width, double textScale) const
{
    if (!m_detail)
        return false;
    // Measures with the default font at 16 pixels, so the answer fits only a plot drawn in the
    // same font and size.
    QFont font;
    font.setPixelSize(16);
    return proseOverflows(3, font, m_detail->plotSummary, textScale, width);
}

} // namespace qv
