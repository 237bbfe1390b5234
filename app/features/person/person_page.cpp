/*
 * Fetches one person from the service and drives the page that shows them. openPerson pushes the
 * page and starts its PersonScreenState with the caller's name, photo and roles, which are shown
 * until load() has stored the fetched person. The same load settles m_titles, which the collection
 * screen on that page waits for through titles(). If the load fails, the caller's values stay and
 * the titles fail with it.
 */
#include "person_page.h"

#include "api_client.h"
#include "api_exception.h"
#include "app_motion.h"
#include "card_flight.h"
#include "clock.h"
#include "collection_screen.h"
#include "content_api.h"
#include "json_read.h"
#include "log.h"
#include "rail_expand.h"
#include "shared_result.h"
#include "share_sheet.h"
#include "site.h"
#include "stack_navigation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtQuick/QQuickItem>

namespace qv {

namespace {

// Indexed with QDate::month() - 1; the names stay English whatever the user's locale is.
const char *const kPersonMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

} // namespace

std::optional<QString> PersonItem::dobLabel() const
{
    if (!dateOfBirth || !dateOfBirth->isValid())
        return std::nullopt;
    const QDate d = *dateOfBirth;
    return QStringLiteral("%1 %2, %3").arg(QLatin1String(kPersonMonths[d.month() - 1])).arg(d.day()).arg(d.year());
}

std::optional<int> PersonItem::age(const QDate &today) const
{
    if (!dateOfBirth || !dateOfBirth->isValid())
        return std::nullopt;
    const QDate d = *dateOfBirth;
    int years = today.year() - d.year();
    // The birthday has not come yet this year: for March 5, 1970, the difference of 55 on March 4,
    // 2025 becomes 54.
    if (today.month() < d.month() || (today.month() == d.month() && today.day() < d.day()))
        --years;
    // A birth date in the future gives a negative number. That and anything above 129 count as
    // unknown, so metaLine shows the date alone.
    if (years < 0 || years > 129)
        return std::nullopt;
    return years;
}

std::optional<QString> PersonItem::metaLine(const QDate &today) const
{
    const std::optional<QString> label = dobLabel();
    if (!label)
        return std::nullopt;
    const std::optional<int> years = age(today);
    if (!years)
        return label;
    return QStringLiteral("%1 \u00b7 %2 years old").arg(*label).arg(*years);
}

PersonItem readPersonAnswer(const QJsonValue &answer, const QStringList &roles)
{
    PersonItem p;
    p.roles = roles;
    if (!answer.isObject())
        return p;
    const QJsonObject o = answer.toObject();
    const QJsonObject person = optionalObjectMember(o, u"person");
    p.name = json::optText(person, u"name").value_or(QString());
    p.image = json::optText(person, u"image");
    if (const std::optional<QString> dob = json::optText(person, u"dob")) {
        // Only the first ten characters are parsed, so a timestamp such as 1970-03-05T00:00:00Z
        // reads as March 5, 1970. Text that is no valid date leaves the birth date unset.
        QDate date = QDate::fromString(dob->left(10), Qt::ISODate);
        if (date.isValid())
            p.dateOfBirth = date;
    }
    p.biography = trimmedText(json::optText(person, u"biography"));
    for (const QJsonValue &v : json::list(o, u"knownFor"))
        if (v.isObject())
            p.knownFor.append(ApiContent::fromJson(v.toObject()));
    // Counts the titles kept, after entries that are not objects were skipped.
    p.knownForCount = p.knownFor.size();
    return p;
}

QCoro::Task<PersonItem> fetchPerson(qint64 personId, QStringList roles)
{
    const QString path = QStringLiteral("/api/people/") + apiPathSegment(personId);
    auto request = ApiClient::instance().getJson(path);
    const QJsonValue answer = co_await request;
    co_return readPersonAnswer(answer, roles);
}

QString shownBiography(const QString &biography, bool expanded)
{
    if (expanded || biography.size() <= 300)
        return biography;
    // Cut at a character boundary: an emoji or an accented letter is never split.
    QString cut = graphemePrefix(biography, 300);
    // A cut just after a space would otherwise leave a gap before the ellipsis.
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + QStringLiteral("\u2026");
}

std::optional<QString> pageShareLink(const QString &kind, const QString &name)
{
    return site::pageLink(QLatin1Char('/') + kind + QLatin1Char('/'), name);
}

QQuickItem *openPerson(QQuickItem *context, const QString &photo, const QString &name,
                       std::optional<qint64> personId, const QString &heroScope, const QStringList &roles)
{
    if (!personId)
        return nullptr;
    QQuickItem *navigator = nav::nearestNavigator(context);
    if (!navigator)
        return nullptr;
    // Tested before reduced motion drops the scope, so a second tap once the new page is on top
    // pushes nothing, with or without a flight.
    if (!heroScope.isEmpty() && !onTopPage(navigator, context))
        return nullptr;
    // With motion reduced the scope is dropped: a plain page, no flight.
    const QString scope = AppMotion::instance()->reducedMotion() ? QString() : heroScope;
    auto pushPage = [&]() -> QQuickItem * {
        QQuickItem *page = nav::pushUrl(navigator, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/person/PersonScreen.qml")));
        if (!page)
            return nullptr;
        if (auto *state = page->property("personState").value<PersonScreenState *>()) {
            state->start(*personId, name, photo, roles, scope);
            // The weak pointer covers a request for titles after the page is gone: it gets a
            // failed load instead of reaching a dead object.
            startCollectionScreen(page, QStringLiteral("Known For"), [state = QPointer<PersonScreenState>(state)] {
                return state ? state->titles() : failedCollectionLoad();
            }, {.showFilters = true, .showWatchStatus = false, .showCount = true, .allowListView = true, .numbered = true,
                .layout = CollectionLayout::standard, .onRemove = {}});
        }
        return page;
    };
    if (scope.isEmpty())
        return pushPage();
    // start() gives the page the same scope and id that make up this tag.
    return pushWithFlights(context, navigator, personHeroTag(scope, *personId), pushPage);
}

QString personHeroTag(const QString &scope, qint64 personId)
{
    return QStringLiteral("person/%1/%2").arg(scope).arg(personId);
}

PersonScreenState::PersonScreenState(QObject *parent) : QObject(parent) {}

void PersonScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void PersonScreenState::start(qint64 personId, const QString &name, const QString &photo, const QStringList &roles,
                              const QString &heroScope)
{
    m_personId = personId;
    m_heroScope = heroScope;
    m_name = name;
    m_photo = photo;
    m_roles = roles;
    Q_EMIT changed();
    // Dropping the returned task does not stop the load: a QCoro task starts at once and outlives
    // its handle.
    load(personId); // catches everything itself
}

QCoro::Task<> PersonScreenState::load(qint64 personId)
{
    // The page can be closed while the request runs, so after the co_await members are reached
    // through this pointer, once it has been tested.
    QPointer<PersonScreenState> self(this);
    try {
        auto request = fetchPerson(personId, m_roles);
        const PersonItem item = co_await request;
        if (!self)
            co_return;
        self->m_item = item;
    } catch (const std::exception &e) {
        log(u"person", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(u"person", QStringLiteral("load failed"));
    }
    // A failed request arrives here too, and the page may be gone by then as well.
    if (!self)
        co_return;
    Q_EMIT self->changed();
    std::optional<ApiPage> page;
    // Without an item, resolve() gets an empty optional, which makes the waiting titles fail
    // rather than show an empty list.
    if (self->m_item) {
        page.emplace();
        page->items = self->m_item->knownFor;
        page->total = self->m_item->knownForCount.value_or(page->items.size());
    }
    self->m_titles.resolve(page);
}

QCoro::Task<ApiPage> PersonScreenState::titles()
{
    return awaitCollectionPage(m_titles);
}

QString PersonScreenState::photo() const
{
    if (m_item && m_item->image && !m_item->image->isEmpty())
        return *m_item->image;
    return m_photo;
}

QString PersonScreenState::metaLine() const
{
    if (!m_item)
        return {};
    // Today is taken in local time, so the age changes at the user's midnight, not at UTC's.
    return m_item->metaLine(Clock::instance().now().toLocalTime().date()).value_or(QString());
}

QString PersonScreenState::biography() const
{
    if (!m_item || !m_item->biography)
        return {};
    return shownBiography(*m_item->biography, m_expanded);
}

bool PersonScreenState::biographyCut() const
{
    // Ignores m_expanded, so it stays true while a long biography is open. The limit must match
    // the 300 in shownBiography.
    return m_item && m_item->biography && m_item->biography->size() > 300;
}

void PersonScreenState::toggleBiography()
{
    m_expanded = !m_expanded;
    Q_EMIT changed();
}

void PersonScreenState::share()
{
    const std::optional<QString> link = pageShareLink(QStringLiteral("person"), name());
    if (!link)
        return;
    showShareSheet(m_view, name(), *link); // reports its own failures
}

} // namespace qv
