/*
 * Opens a studio's page and feeds it from a single request. openStudio() pushes the page, starts
 * its state object with the title and photo already known, and hands the collection grid a loader
 * that waits for the titles. load() then fetches the answer once, and that one result serves both
 * the header properties and the grid through m_titles. A failed request still ends the grid's
 * wait.
 */
#include "studio_page.h"

#include "api_client.h"
#include "api_exception.h"
#include "collection_screen.h"
#include "content_api.h"
#include "json_read.h"
#include "log.h"
#include "person_page.h"
#include "share_sheet.h"
#include "stack_navigation.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtQuick/QQuickItem>

namespace qv {

StudioPage readStudioAnswer(const QJsonValue &answer)
{
    StudioPage p;
    if (!answer.isObject())
        return p;
    const QJsonObject o = answer.toObject();
    const QJsonObject studio = optionalObjectMember(o, u"studio");
    p.title = json::optText(studio, u"title").value_or(QString());
    p.photo = json::optText(studio, u"photo");
    p.biography = trimmedText(json::optText(studio, u"biography"));
    // Entries that are not objects are skipped, so one null in the list does not cost the others.
    for (const QJsonValue &v : json::list(o, u"titles"))
        if (v.isObject())
            p.titles.append(ApiContent::fromJson(v.toObject()));
    return p;
}

QCoro::Task<StudioPage> fetchStudio(qint64 studioId)
{
    const QString path = QStringLiteral("/api/studios/") + apiPathSegment(studioId);
    auto request = ApiClient::instance().getJson(path);
    const QJsonValue answer = co_await request;
    co_return readStudioAnswer(answer);
}

QQuickItem *openStudio(QQuickItem *context, const QString &photo, const QString &title, std::optional<qint64> studioId)
{
    if (!studioId)
        return nullptr;
    QQuickItem *page = nav::pushUrl(nav::nearestNavigator(context),
                                    QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/features/studio/StudioScreen.qml")));
    if (!page)
        return nullptr;
    if (auto *state = page->property("studioState").value<StudioScreenState *>()) {
        state->start(*studioId, title, photo);
        // The loader may be called after the state has been destroyed, hence the guarded pointer;
        // it then answers with a failed load.
        startCollectionScreen(page, QStringLiteral("Titles"), [state = QPointer<StudioScreenState>(state)] {
            return state ? state->titles() : failedCollectionLoad();
        }, {.showFilters = true, .showWatchStatus = false, .showCount = true, .allowListView = true, .numbered = true,
                .layout = CollectionLayout::standard, .onRemove = {}});
    }
    return page;
}

StudioScreenState::StudioScreenState(QObject *parent) : QObject(parent) {}

void StudioScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void StudioScreenState::start(qint64 studioId, const QString &title, const QString &photo)
{
    m_title = title;
    m_photo = photo;
    Q_EMIT changed();
    // The task runs at once up to its first suspension, and dropping the returned Task does not
    // cancel it.
    load(studioId); // catches everything itself
}

QString StudioScreenState::photo() const
{
    // Once the answer is in, it decides alone: a studio without a photo gives an empty string,
    // even if start() was given one.
    if (m_page)
        return m_page->photo.value_or(QString());
    return m_photo;
}

bool StudioScreenState::canShare() const
{
    return pageShareLink(QStringLiteral("studio"), title()).has_value();
}

void StudioScreenState::share()
{
    const std::optional<QString> link = pageShareLink(QStringLiteral("studio"), title());
    if (!link)
        return;
    showShareSheet(m_view, title(), *link); // reports its own failures
}

QCoro::Task<> StudioScreenState::load(qint64 studioId)
{
    // The state can be destroyed while the request is under way, and the coroutine would then
    // resume with a dangling this. After the wait, members are reached only through this pointer,
    // once it has been checked.
    QPointer<StudioScreenState> self(this);
    try {
        auto request = fetchStudio(studioId);
        const StudioPage page = co_await request;
        if (!self)
            co_return;
        self->m_page = page;
    } catch (const std::exception &e) {
        log(u"studio", QStringLiteral("load failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
    }
    // An exception also arrives after a suspension, so the check is needed again on this path.
    if (!self)
        co_return;
    Q_EMIT self->changed();
    std::optional<ApiPage> page;
    if (self->m_page) {
        // The answer holds the whole list, so the total is its own length: 12 titles give a total
        // of 12.
        page.emplace();
        page->items = self->m_page->titles;
        page->total = page->items.size();
    }
    // Reached after failure too, with an empty optional, so that whoever awaits titles() is not
    // left waiting.
    self->m_titles.resolve(page);
}

QCoro::Task<ApiPage> StudioScreenState::titles()
{
    return awaitCollectionPage(m_titles);
}

} // namespace qv
