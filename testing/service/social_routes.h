#pragma once
// Circles, direct chats and the activity feed of the test service
// ("/svc/api/social/..."), kept in memory per service.
//
// A request acts for the account of its sign-in cookie; without one every
// call answers 401 {"message"}. The accounts of "accounts.json" are the
// people: the demo viewer "u-1", Ren "u-11" (follows demo back; the second
// member), "u-12" with an empty name, "u-13" named "<b>x</b>" and "u-14"
// with a name of 10,000 characters; their pictures are on the service's CDN
// path ("/person/..." answered on the service's origin), relative, file: and
// javascript:. Follows are the profile routes' (profile_routes.h).
//
// Seeded on first use (ids are fixed):
//   kFilmClub        "Film Club", owned by demo, all five members, 80 messages
//                    of every kind (replies, shared titles, watch proposals,
//                    polls, reactions, system events, edits, across midnight,
//                    one with an unparsable time), demo's last 3 unread;
//   kRensParty       "Ren's Watch Party", owned by Ren, with demo and "<b>x</b>";
//   kDirectChat      the direct chat of demo and Ren;
//   kQuietCorner     an empty circle owned by demo;
//   kLateShift       a circle of Ren's with demo, without an invite code.
// Times are relative to when the seed was made; the activity feed's are
// relative to each request.
//
// Calls (each on "/svc/api/social"):
//   GET    /circles                      {"items": inbox rows}, newest first;
//   POST   /circles {"name"}             {"id"} (400 for a blank name);
//   GET    /circles/<id>                 the detail with its members;
//   PATCH  /circles/<id> {"name"}        owner only;
//   GET    /circles/<id>/messages        {"items", "hasMore", "seenBy"}: the
//          newest 30, or the 30 before the message id in "before";
//   POST   /circles/<id>/messages        {"body", "replyToId"}, {"refType",
//          "refId"} (+ "watch": true) or {"poll": {"question", "options"}};
//   POST   /circles/<id>/read            the account's read mark at the newest;
//   POST   /circles/<id>/leave;
//   POST   /circles/<id>/members {"userId"} only someone who follows the
//          account back, never in a direct chat;
//   DELETE /circles/<id>/members/<userId> owner only;
//   PATCH  /messages/<id> {"body"}       {"editedAt"}, the author only;
//   DELETE /messages/<id>                the author or the circle's owner;
//   POST   /messages/<id>/react {"emoji", "on"};
//   POST   /messages/<id>/poll-vote {"optionIdx": index or null};
//   GET    /search-users?q=              {"items"}: accounts whose name or
//          handle holds the text, the asker left out; blank: none;
//   GET    /activity                     {"items"} of the feed;
//   GET    /unread                       {"unread": total};
//   POST   /dm/<userId>                  {"id"} of the direct chat, made when new.
// Refusals answer 403 (rights), 404 (no such circle, message or user) or 400,
// each with {"message"}. Path segments are read as sent, one segment each.
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>

namespace qvtest {

class TestService;
struct RecordedRequest;
struct ScriptedResponse;

inline constexpr qint64 kFilmClub = 1;
inline constexpr qint64 kRensParty = 2;
inline constexpr qint64 kDirectChat = 3;
inline constexpr qint64 kQuietCorner = 4;
inline constexpr qint64 kLateShift = 5;
inline constexpr int kSocialPageSize = 30;
inline constexpr const char *kDemoUser = "u-1";
inline constexpr const char *kSecondMember = "u-11";

std::optional<ScriptedResponse> socialRoute(TestService &service, const RecordedRequest &request,
                                            const QString &origin);

// Every answer of that path (under "/svc", e.g. "/api/social/circles") and
// the paths below it waits this long first; 0 removes the delay.
void setSocialDelay(TestService &service, const QString &apiPath, int ms);

// Answers of that method and path (and the paths below it) fail with this
// status and {"message"}: before anything changes, or, with afterApplying,
// after the call was carried out (a write stored whose answer is lost).
// Status 0 removes it.
void setSocialFailure(TestService &service, const QString &method, const QString &apiPath, int status,
                      bool afterApplying = false, const QString &message = QStringLiteral("Failed on purpose"));
// Adds a circle of demo's with the five accounts and `count` messages of
// every kind, one every 20 minutes up to now (5,000 span about 70 days), all
// read; answers its id. For the chat's scrolling benchmark.
qint64 seedSocialBenchmarkCircle(TestService &service, int count = 5000);
// POST "/circles" makes the circle but answers {"ok": true} without its id.
void setSocialCreateWithoutId(TestService &service, bool without);

// Posts as that account through the same handler as a request would
// (body as the client sends it); answers the HTTP status.
int socialPostAs(TestService &service, const QString &account, qint64 circleId, const QJsonObject &body);

// The second member posts one line in Film Club every `seconds` seconds for
// the rest of the process (the executable's --chatter; the service must
// outlive the process's work).
void startSocialChatter(TestService &service, int seconds);

} // namespace qvtest
