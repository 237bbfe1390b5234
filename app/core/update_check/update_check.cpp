/*
 * Reads the version feed, judges whether it offers a newer build and holds the offer that the
 * banner shows. checkOnLaunch() sets the order: report an earlier install's fault, sweep the
 * staging folder, claim the day's slot, fetch() and then offer(). read() turns one feed into an
 * UpdateFetch whose ok tells an answer without an offer from a failed read. The single m_available
 * is shared through instance(), while the time of the last check and the skipped build live in the
 * preferences.
 */
#include "update_check.h"

#include "app_storage.h"
#include "auth_service.h"
#include "clock.h"
#include "log.h"
#include "silent_update.h"
#include "site.h"
#include "update_download.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtQml/QJSEngine>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QCoro/QCoroSignal>

#include <memory>

namespace qv {

namespace {

void updateCheckLog(const QString &text)
{
    log(u"update", text);
}

// The service's own origin when it is plain http (a local service), else "".
QString updateCheckPlainHttpOrigin()
{
    const QString origin = site::origin();
    return origin.startsWith(u"http://") ? origin : QString();
}

} // namespace

UpdateCheck *UpdateCheck::instance()
{
    static UpdateCheck *check = new UpdateCheck();
    return check;
}

UpdateCheck *UpdateCheck::create(QQmlEngine *, QJSEngine *)
{
    UpdateCheck *check = instance();
    // An engine would otherwise own the singleton it is given and delete it on its way out, while
    // the static methods still use it.
    QJSEngine::setObjectOwnership(check, QJSEngine::CppOwnership);
    return check;
}

std::optional<UpdateInfo> UpdateCheck::available()
{
    return instance()->m_available;
}

void UpdateCheck::setAvailable(std::optional<UpdateInfo> info)
{
    instance()->m_available = std::move(info);
    // Sent for an equal value too, which makes the banner look for a saved image again.
    Q_EMIT instance()->availableChanged();
}

QString UpdateCheck::feedUrl()
{
    return site::origin() + QStringLiteral("/app/version.json");
}

QString UpdateCheck::betaFeedUrl()
{
    const QString main = feedUrl();
    // Keeps all up to and including the last slash, so only the file name changes.
    return main.left(main.lastIndexOf(u'/') + 1) + QStringLiteral("version-beta.json");
}

QCoro::Task<UpdateFetch> UpdateCheck::read(QString url)
{
    UpdateFetch result;
    try {
        QNetworkAccessManager client;
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(site::kUserAgent));
        request.setRawHeader("accept", "application/json");
        // These headers speak to caches on the way and AlwaysNetwork to Qt's own; a stale copy
        // would hide a new build.
        request.setRawHeader("cache-control", "no-cache");
        request.setRawHeader("pragma", "no-cache");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Locals go in reverse order: first the timer with the handlers bound to it, then the
        // reply, then the manager that made it.
        std::unique_ptr<QNetworkReply> reply(client.get(request));

        // Each phase (request, response head, body) gets its own ten seconds.
        ClockTimer timer;
        timer.setSingleShot(true);
        QString failure;
        QObject::connect(&timer, &ClockTimer::timeout, reply.get(), [&] {
            // Set before abort(), which ends the wait below; otherwise the log would name the
            // abort and not its cause.
            failure = QStringLiteral("the feed did not answer within 10 seconds");
            reply->abort();
        });
        timer.start(kFeedTimeoutMs);
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&] { timer.start(kFeedTimeoutMs); });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &timer, [&] {
            // Nothing is read before the end, so this counts the whole body so far. Exactly
            // 1048576 bytes still pass.
            if (reply->bytesAvailable() > kFeedMaxBytes) {
                failure = QStringLiteral("the feed is larger than 1 MiB");
                reply->abort();
            }
        });
        // A reply that has already finished sends no further signal, and the await would never
        // return.
        if (!reply->isFinished())
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        timer.stop();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means that no HTTP answer came at all, so the network error is the only
        // explanation. With a status, the code decides below.
        if (failure.isEmpty() && !status.isValid())
            failure = reply->errorString();
        if (!failure.isEmpty()) {
            updateCheckLog(QStringLiteral("feed unavailable: ") + failure);
            co_return result;
        }
        // A feed that does not exist is a valid answer with nothing on offer.
        if (status.toInt() == 404) {
            result.ok = true;
            co_return result;
        }
        if (status.toInt() != 200)
            co_return result;
        const QByteArray body = reply->readAll();
        if (body.size() > kFeedMaxBytes) {
            updateCheckLog(QStringLiteral("feed unavailable: the feed is larger than 1 MiB"));
            co_return result;
        }
        const QString text = QString::fromUtf8(body);
        const QString block = site::surface();
        result.info = UpdateInfo::parse(text, block, updateCheckPlainHttpOrigin());
        if (result.info) {
            result.ok = true;
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            // A JSON object without a block for this surface is a good answer with no offer.
            // Broken JSON, or a block that parse() turned down, counts as a failed read.
            result.ok = document.isObject() && !document.object().contains(block);
        }
    } catch (const std::exception &error) {
        updateCheckLog(QStringLiteral("feed unavailable: ") + QString::fromUtf8(error.what()));
        result = {};
    }
    co_return result;
}

QCoro::Task<UpdateFetch> UpdateCheck::fetch()
{
    auto mainRead = read(feedUrl());
    UpdateFetch main = co_await mainRead;
    if (AuthService::instance().signedIn() && AuthService::instance().isAdmin()) {
        auto betaRead = read(betaFeedUrl());
        const UpdateFetch beta = co_await betaRead;
        // On a tie the main feed wins: with 57 there, the beta must bring 58 or more. A beta offer
        // also stands when the main read failed, and then the result is ok.
        if (beta.info && (!main.info || beta.info->latestVersionCode > main.info->latestVersionCode)) {
            UpdateFetch chosen;
            chosen.ok = true;
            chosen.info = beta.info;
            co_return chosen;
        }
    }
    co_return main;
}

bool UpdateCheck::claimDailySlot()
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    // Without preferences the time cannot be kept, so the check is allowed, at the price of
    // running at each launch.
    if (!prefs)
        return true;
    const qint64 now = Clock::instance().nowMs();
    const qint64 last = prefs->value(kCheckedKey, 0).toLongLong();
    const qint64 since = now - last;
    // A clock set back gives a negative difference, which counts as free; otherwise a time stored
    // in the future would block the check until then. On a first launch last is 0 and the
    // difference is far beyond a day.
    if (since > 0 && since < kDayMs)
        return false;
    // Taken before the fetch, so a failed read also uses up the slot.
    prefs->setValue(kCheckedKey, now);
    prefs->sync();
    return true;
}

QCoro::Task<> UpdateCheck::checkOnLaunch()
{
    try {
        // Has no point of suspension, so it is done before the sweep begins although nobody awaits
        // it. Both run at each launch, whether or not the slot is free.
        auto report = UpdateDownload::reportInstallFault();
        Q_UNUSED(report);
        UpdateDownload::sweepStaging();
        if (!claimDailySlot())
            co_return;
        auto fetching = fetch();
        const UpdateFetch answer = co_await fetching;
        if (!answer.info)
            co_return;
        auto offering = offer(*answer.info);
        co_await offering;
    } catch (const std::exception &error) {
        updateCheckLog(QStringLiteral("check skipped: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        updateCheckLog(QStringLiteral("check skipped: unknown error"));
    }
}

QCoro::Task<> UpdateCheck::offer(UpdateInfo info)
{
    if (!info.isNewer())
        co_return;
    // Started before the skip test: a skipped build loses only its banner. The offer does not wait
    // for the staging to end.
    auto staging = SilentUpdate::stage(info);
    Q_UNUSED(staging);
    if (!isSkipped(info.latestVersionCode))
        setAvailable(info);
}

bool UpdateCheck::isSkipped(qint64 build)
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs || !prefs->contains(kSkippedKey))
        return false;
    bool ok = false;
    const qint64 skipped = prefs->value(kSkippedKey).toLongLong(&ok);
    // Only the exact build is held back, so 58 is offered after 57 was skipped. A stored value
    // that is not a number matches no build.
    return ok && skipped == build;
}

void UpdateCheck::skip(qint64 build)
{
    // Comes first, so the banner goes even when the preference cannot be written; the build may
    // then return at a later check.
    setAvailable(std::nullopt);
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs) {
        updateCheckLog(QStringLiteral("skip not remembered: the preferences are unavailable"));
        return;
    }
    // One key holds one build, so skipping 58 replaces an earlier 57.
    prefs->setValue(kSkippedKey, build);
    if (!prefs->sync())
        updateCheckLog(QStringLiteral("skip not remembered: the preferences could not be written"));
}

void UpdateCheck::unskip()
{
    std::optional<Prefs> prefs = AppStorage::prefs();
    if (!prefs) {
        updateCheckLog(QStringLiteral("skip not cleared: the preferences are unavailable"));
        return;
    }
    prefs->remove(kSkippedKey);
    if (!prefs->sync())
        updateCheckLog(QStringLiteral("skip not cleared: the preferences could not be written"));
}

void UpdateCheck::reveal(UpdateInfo info)
{
    // Clears the mark whichever build it names. No isNewer() test follows, so that judgement lies
    // with the caller.
    unskip();
    setAvailable(std::move(info));
}

void UpdateCheck::resetForTest()
{
    instance()->m_available.reset();
}

} // namespace qv
