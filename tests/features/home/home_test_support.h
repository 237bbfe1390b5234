/*
 * Prepares a home feed test in which playback never really starts: the stream starter is replaced
 * by one that notes each call in a list and settles at once, so a test can check what would have
 * played. The base set-up comes first because the CDN variable and the image origin take the
 * service's address. Tear-down removes the playback hooks before the base goes down, since the
 * recording one points back at the fixture. The static helpers build a home answer that can be
 * told apart and read the title the state then holds.
 */
#pragma once
// Shared set-up of the home feed tests: the test service with the home
// routes, the client pointed at it, fresh stores, and the seams of playback.
#include "../auth/auth_test_support.h"

#include "app_fonts.h"
#include "app_snack_bar.h"
#include "app_theme.h"
#include "catalogue_updates.h"
#include "continue_watching.h"
#include "home_openers.h"
#include "home_personal.h"
#include "home_routes.h"
#include "home_screen_state.h"
#include "home_sections.h"
#include "interaction_events.h"
#include "interactions_store.h"
#include "poster_actions_state.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace qvtest {

struct HomeStreamCall {
    qint64 contentId = 0;
    QString imageUrl;
    QString title;
};

class HomeFixture : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        qputenv("QUORVANE_CDN", service.origin().toUtf8());
        installHomeRoutes(service);
        setHomeImageOrigin(service.origin());
        qv::loadAppFonts();
        qv::installAppTheme();
        qv::clearHomeOpenedPages();
        qv::PosterActionsState::setStreamStarter([this](QQuickItem *, qint64 id, QString image, QString title,
                                                        std::function<void()> settled) {
            streams.append({id, image, title});
            // An empty std::function throws when called, so the callback is checked first. It runs
            // before the coroutine is handed back, so the caller sees playback settled
            // immediately.
            if (settled)
                settled();
            return noWait();
        });
    }
    void TearDown() override
    {
        // The recording starter captures this fixture, so leaving it installed would let a later
        // call write into a destroyed list.
        qv::PosterActionsState::setStreamStarter(nullptr);
        qv::HomeContinueSection::setLocalPlayer(nullptr);
        qv::setFinishedLocalCopyLookup(nullptr);
        ServiceFixture::TearDown();
        setHomeImageOrigin({});
        qunsetenv("QUORVANE_CDN");
    }
    void resetAll() override
    {
        qv::InteractionsStore::resetInstance();
        qv::InteractionEvents::resetInstance();
        ServiceFixture::resetAll();
    }
    static QCoro::Task<> noWait() { co_return; }

    int homeRequests() const { return service.requestCount(QStringLiteral("GET"), QStringLiteral("/svc/api/home")); }
    // The home answer with the first trending title renamed (to tell answers apart).
    static QJsonObject answerNamed(const QString &firstTrending)
    {
        QJsonObject answer = homeFeedAnswer();
        // Needs the trending row first, with at least one title under "all". Qt's JSON accessors
        // return copies, so the renamed title is put back level by level; a skipped level would
        // lose the change.
        QJsonArray rows = answer.value(u"rows").toArray();
        QJsonObject trending = rows[0].toObject();
        QJsonObject byType = trending.value(u"byType").toObject();
        QJsonArray all = byType.value(u"all").toArray();
        QJsonObject first = all[0].toObject();
        first.insert(QStringLiteral("title"), firstTrending);
        all[0] = first;
        byType.insert(QStringLiteral("all"), all);
        trending.insert(QStringLiteral("byType"), byType);
        rows[0] = trending;
        answer.insert(QStringLiteral("rows"), rows);
        return answer;
    }
    static QString firstTrendingTitle(qv::HomeScreenState &state)
    {
        // The feed shown (the trending section keeps its own lists once made).
        if (!state.data())
            return {};
        const auto row = state.data()->row(QStringLiteral("trending"));
        const QList<qv::ApiContent> all = row ? qv::sliceItems(row->byType, QStringLiteral("all")) : QList<qv::ApiContent>();
        // An empty string stands for no data, no trending row or an empty list alike.
        return all.isEmpty() ? QString() : all.first().title;
    }
    static QString snack() { return qv::AppSnackMessenger::instance()->message(); }

    QList<HomeStreamCall> streams;
};

} // namespace qvtest
