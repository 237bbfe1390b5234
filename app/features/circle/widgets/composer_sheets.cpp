/*
 * Builds the attach menu and the emoji sheet from fixed tables and turns what each sheet closes
 * with into a choice. Both coroutines follow one path: copy the table into variant maps for the
 * QML sheet, wait for it to close, then look the closing value up in the same table. Because of
 * that lookup only a text the table holds is answered; anything else counts as dismissed.
 */
#include "composer_sheets.h"

#include "content_sheet.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

namespace qv {

namespace {

// Takes a zero-terminated UTF-32 literal, so an emoji made of several code points, such as U+2764
// followed by U+FE0F, becomes one string.
QString u(const char32_t *codePoints) { return QString::fromUcs4(codePoints); }

} // namespace

const QList<EmojiSection> &emojiSections()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<EmojiSection> sections = {
        {QStringLiteral("Reactions"), {u(U"\U0001F44D"), u(U"\U0001F44E"), u(U"\U00002764\U0000FE0F"), u(U"\U0001F525"), u(U"\U0001F602"), u(U"\U0001F979"), u(U"\U0001F62E"), u(U"\U0001F622"), u(U"\U0001F64F"), u(U"\U0001F44F"), u(U"\U0001F389"), u(U"\U0001F4AF"), u(U"\U0001F440"), u(U"\U0001F91D"), u(U"\U0001F494"), u(U"\U0001F92F")}},
        {QStringLiteral("Faces"), {u(U"\U0001F600"), u(U"\U0001F605"), u(U"\U0001F60A"), u(U"\U0001F609"), u(U"\U0001F60D"), u(U"\U0001F970"), u(U"\U0001F618"), u(U"\U0001F61C"), u(U"\U0001F914"), u(U"\U0001F928"), u(U"\U0001F610"), u(U"\U0001F634"), u(U"\U0001F644"), u(U"\U0001F62C"), u(U"\U0001F62D"), u(U"\U0001F624"), u(U"\U0001F976"), u(U"\U0001F921"), u(U"\U0001F480"), u(U"\U0001F47B"), u(U"\U0001F916"), u(U"\U0001F608"), u(U"\U0001FAE1"), u(U"\U0001FAE0")}},
        {QStringLiteral("Film"), {u(U"\U0001F3AC"), u(U"\U0001F37F"), u(U"\U0001F4FA"), u(U"\U0001F3A5"), u(U"\U00002B50"), u(U"\U0001F3C6"), u(U"\U0001F3AD"), u(U"\U0001F39E\U0000FE0F"), u(U"\U0001F50A"), u(U"\U0001F4A4"), u(U"\U000023ED\U0000FE0F"), u(U"\U0001F501")}},
        {QStringLiteral("Other"), {u(U"\U00002705"), u(U"\U0000274C"), u(U"\U000026A0\U0000FE0F"), u(U"\U00002753"), u(U"\U00002757"), u(U"\U0001F4AC"), u(U"\U0001F4CC"), u(U"\U0001F517"), u(U"\U00002615"), u(U"\U0001F355"), u(U"\U0001F319"), u(U"\U00002600\U0000FE0F")}},
    };
    return sections;
}

const QList<AttachEntry> &attachEntries()
{
    static const QList<AttachEntry> entries = {
        {QStringLiteral("share"), QStringLiteral("Share a title"), QStringLiteral("Drop it in as a card")},
        {QStringLiteral("watch"), QStringLiteral("Watch together"), QStringLiteral("Pick a title and see who is in")},
        {QStringLiteral("poll"), QStringLiteral("Poll"), QStringLiteral("Ask the circle something")},
    };
    return entries;
}

QCoro::Task<std::optional<QString>> showAttachMenu(QQuickItem *context)
{
    QVariantList entries;
    for (const AttachEntry &e : attachEntries())
        entries << QVariantMap{{QStringLiteral("result"), e.result},
                               {QStringLiteral("title"), e.title},
                               {QStringLiteral("detail"), e.detail}};
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/AttachMenu"),
                                 {{QStringLiteral("entries"), entries}});
    const QVariant closed = co_await sheet;
    // An invalid variant turns into an empty text, which matches no entry below.
    const QString answer = closed.toString();
    // The sheet has to close with an entry's result text: "poll" is answered as it is, while the
    // title "Poll" would match nothing, as the comparison is case-sensitive.
    for (const AttachEntry &e : attachEntries()) {
        if (e.result == answer)
            co_return answer;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> showEmojiSheet(QQuickItem *context)
{
    QVariantList sections;
    for (const EmojiSection &s : emojiSections())
        sections << QVariantMap{{QStringLiteral("title"), s.title}, {QStringLiteral("emoji"), s.emoji}};
    auto sheet = runContentSheet(context, QStringLiteral("features/circle/widgets/EmojiSheet"),
                                 {{QStringLiteral("sections"), sections}});
    const QVariant closed = co_await sheet;
    const QString answer = closed.toString();
    // The match is on the exact string: the heart has to come back with its U+FE0F, since the bare
    // U+2764 is in no section and would end as none.
    for (const EmojiSection &s : emojiSections()) {
        if (s.emoji.contains(answer))
            co_return answer;
    }
    co_return std::nullopt;
}

} // namespace qv
