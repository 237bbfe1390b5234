// Catalogue, file and stream records read from the service's JSON.
#include "content_records.h"
#include "home_api.h"
#include "json_read.h"
#include "log.h"
#include "stream_records.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QMetaProperty>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A text that does not parse marks the test failed but does not stop it: the caller goes on with
// an empty object, so later expectations may fail as well. A top-level list comes back as an array
// value, which lets the same helper feed readers that must refuse or accept a list.
QJsonValue parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// An array text would turn into an empty object here without any failure, so cases about a
// top-level list call parse() directly.
QJsonObject obj(const char *text) { return parse(text).toObject(); }

// Collects "[area] text" lines for the life of the object.
struct LogCapture {
    QStringList lines;
    // The sink holds a pointer to this object, so a capture must stay where it was built. Captures
    // do not nest: the end of one sets a null sink, not the one that was there before it.
    LogCapture() { setLogSink([this](const QString &l) { lines.append(l); }); }
    // The destructor body runs before the members are destroyed, so the sink is gone before the
    // list it appends to.
    ~LogCapture() { setLogSink(nullptr); }
};

// Order and repeated ids are kept, so comparing the result with a list checks the order of the
// rows as well as which rows survived.
QList<qint64> recordIdsOf(const QList<ApiContent> &items)
{
    QList<qint64> ids;
    for (const ApiContent &c : items)
        ids.append(c.contentId);
    return ids;
}

} // namespace

// ------------------------------------------------------------ lenient numbers

TEST(LenientNumbers, ApiIntAndApiDouble)
{
    // An empty optional means the reader refuses the value. The json text is pasted in raw, so a
    // case about a string carries its own quotes.
    struct Case {
        const char *json; // wrapped as {"v": ...}
        std::optional<qint64> asInt;
        std::optional<double> asDouble;
    };
    // JSON numbers are cut toward zero for the integer (-7.9 gives -7, not -8), while a string
    // must be a whole integer: "42.9" gives no integer yet still reads as the double 42.9. Spaces
    // around the digits and a plus sign are accepted. The last row is 2^53 + 1, which the integer
    // keeps exactly and the double can only hold as ...992.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"42.9", 42, 42.9},
        {"-7.9", -7, -7.9},
        {"\"42\"", 42, 42.0},
        {"\" -12 \"", -12, -12.0},
        {"\"+5\"", 5, 5.0},
        {"\"42.9\"", std::nullopt, 42.9},
        {"\"7.5\"", std::nullopt, 7.5},
        {"\"abc\"", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"\"   \"", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"{\"a\":1}", std::nullopt, std::nullopt},
        {"9007199254740993", 9007199254740993LL, 9007199254740992.0},
    };
    for (const Case &c : cases) {
        const QJsonValue v = obj((QByteArray("{\"v\":") + c.json + "}").constData()).value(u"v");
        EXPECT_EQ(apiInt(v), c.asInt) << c.json;
        EXPECT_EQ(apiDouble(v), c.asDouble) << c.json;
    }
    // QJsonObject::value() returns Undefined for an absent key, so these two lines are the
    // missing-member case: it reads like null and never throws.
    EXPECT_EQ(apiInt(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(apiDouble(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

TEST(StrictKeys, WrongTypesFailAndAbsentKeysDefault)
{
    // Each key covers one of three outcomes: a value of the right type, a null that counts as
    // absent, or a "bad" value of another type, which must throw. "badN" holds the text "3", which
    // apiInt would accept and the strict readers do not.
    const QJsonObject o = obj(R"({"t":"x","n":3.7,"f":true,"l":[1],"nt":null,
                                  "badT":1,"badN":"3","badF":1,"badL":{}})");
    EXPECT_EQ(json::optText(o, u"t"), QStringLiteral("x"));
    EXPECT_EQ(json::optText(o, u"nt"), std::nullopt);
    EXPECT_EQ(json::text(o, u"missing", QStringLiteral("d")), QStringLiteral("d"));
    // Strict about the type only, not about the fraction: 3.7 is a number and is cut to 3, while
    // optNumber below keeps it whole.
    EXPECT_EQ(json::optInt(o, u"n"), 3);
    EXPECT_EQ(json::optNumber(o, u"n"), 3.7);
    EXPECT_EQ(json::integer(o, u"missing", 9), 9);
    EXPECT_TRUE(json::flag(o, u"f"));
    // A null flag takes the default of false, whereas the number 1 under "badF" throws instead of
    // counting as true.
    EXPECT_FALSE(json::flag(o, u"nt"));
    EXPECT_EQ(json::list(o, u"l").size(), 1);
    EXPECT_TRUE(json::list(o, u"nt").isEmpty());
    EXPECT_THROW(json::optText(o, u"badT"), JsonTypeError);
    EXPECT_THROW(json::optInt(o, u"badN"), JsonTypeError);
    EXPECT_THROW(json::flag(o, u"badF"), JsonTypeError);
    EXPECT_THROW(json::list(o, u"badL"), JsonTypeError);
    // Takes the value itself instead of looking up a key in an object, so the number 3 is refused
    // directly.
    EXPECT_THROW(json::object(QJsonValue(3), u"x"), JsonTypeError);
}

// ------------------------------------------------------------ ApiContent

TEST(ApiContent, EmptyObjectTakesEveryDefault)
{
    // No key is required: an empty object must read without throwing. The type then defaults to
    // MOVIE, and the label "Movie" checked at the end follows from that default.
    const ApiContent c = ApiContent::fromJson(QJsonObject());
    EXPECT_EQ(c.contentId, 0);
    EXPECT_EQ(c.contentType, QStringLiteral("MOVIE"));
    EXPECT_TRUE(c.title.isEmpty());
    EXPECT_TRUE(c.posterUrl.isEmpty());
    EXPECT_FALSE(c.isAnime);
    EXPECT_FALSE(c.isAsian);
    EXPECT_TRUE(c.genres.isEmpty());
    // The optionals are tested for holding a value, not for being zero, so a reader that filled in
    // 0 votes would fail here.
    EXPECT_FALSE(c.backdropUrl || c.releaseDate || c.meanRating || c.votes || c.entryCount);
    EXPECT_EQ(c.year(), 0);
    EXPECT_EQ(c.rating(), QString());
    EXPECT_EQ(c.typeLabel(), QStringLiteral("Movie"));
}

TEST(ApiContent, ReadsEveryFieldWithNumbersAsText)
{
    // Numbers arrive as text, as whole numbers and as 3.0, and all of them must read. The
    // unreadable franchise_id must not make the row fail.
    const ApiContent c = ApiContent::fromJson(obj(R"({
        "content_id": "42", "content_type": "SERIES", "title": "T", "poster": "p.jpg",
        "backdrop": "b.jpg", "release_date": "2019-04-26", "mean_rating": "7.5",
        "is_anime": false, "is_asian": true, "update_note": "New", "plot_summary": "Plot",
        "genres": ["Drama", {"name": "Crime"}, {"title": "Thriller", "name": "X"}, {}, 12],
        "total_number_of_votes": 1200, "runtime_minutes": "95", "franchise_slug": "saga",
        "entry_count": 3.0, "franchise_id": "not a number"})"));
    EXPECT_EQ(c.contentId, 42);
    EXPECT_EQ(c.contentType, QStringLiteral("SERIES"));
    EXPECT_EQ(c.backdropUrl, QStringLiteral("b.jpg"));
    EXPECT_EQ(c.year(), 2019);
    EXPECT_EQ(c.meanRating, 7.5);
    EXPECT_EQ(c.rating(), QStringLiteral("7.5"));
    // A genre may be text, an object or a number. In an object "title" wins over "name", so the
    // third entry is Thriller and not X; an object with neither leaves an empty string in its
    // place, and 12 becomes "12".
    EXPECT_EQ(c.genres, (QStringList{"Drama", "Crime", "Thriller", "", "12"}));
    EXPECT_EQ(c.votes, 1200);
    EXPECT_EQ(c.runtimeMinutes, 95);
    EXPECT_EQ(c.franchiseSlug, QStringLiteral("saga"));
    EXPECT_EQ(c.entryCount, 3);
    // The type is SERIES, but the is_asian flag takes precedence in the label.
    EXPECT_EQ(c.typeLabel(), QStringLiteral("Asian"));
}

TEST(ApiContent, IdAndRatingForms)
{
    struct Case {
        const char *json;
        qint64 id;
        QString rating;
    };
    // Ids follow the lenient integer rule: the number 42.9 is cut to 42, the text "42.9" is
    // refused and leaves 0. Ratings are printed in their shortest form, so 8.0 gives "8" and 6.1
    // shows no binary rounding digits; an unreadable rating gives an empty text, not "0".
    const Case cases[] = {
        {R"({"content_id": "42"})", 42, ""},
        {R"({"content_id": 42.9})", 42, ""},
        {R"({"content_id": "42.9"})", 0, ""},
        {R"({"content_id": true})", 0, ""},
        {R"({"mean_rating": 8})", 0, "8"},
        {R"({"mean_rating": 8.0})", 0, "8"},
        {R"({"mean_rating": 7.25})", 0, "7.25"},
        {R"({"mean_rating": 6.1})", 0, "6.1"},
        {R"({"mean_rating": "7.5"})", 0, "7.5"},
        {R"({"mean_rating": "n/a"})", 0, ""},
    };
    for (const Case &c : cases) {
        const ApiContent item = ApiContent::fromJson(obj(c.json));
        EXPECT_EQ(item.contentId, c.id) << c.json;
        EXPECT_EQ(item.rating(), c.rating) << c.json;
    }
}

TEST(ApiContent, YearFromReleaseDate)
{
    // A bare year is enough, with no month or day. Empty, null and non-numeric dates all give 0,
    // which stands for an unknown year.
    const std::pair<const char *, int> cases[] = {
        {R"({"release_date": "2019-04-26"})", 2019}, {R"({"release_date": ""})", 0},
        {R"({"release_date": "1999"})", 1999},      {R"({"release_date": "soon-01"})", 0},
        {R"({"release_date": null})", 0},
    };
    for (const auto &[json, year] : cases)
        EXPECT_EQ(ApiContent::fromJson(obj(json)).year(), year) << json;
}

TEST(ApiContent, TypeLabelAndSlices)
{
    // The label and the slices are decided separately, so each row states both: the label names
    // one kind, while a title can belong to several slices.
    struct Case {
        const char *type;
        bool anime, asian;
        const char *label;
        // matchesSlice of "anime", "asian", "movie", "series", "other"
        bool slices[5];
    };
    // The anime and asian slices follow the flags alone: type ANIME with no flag gets the label
    // "Anime" but is not in the anime slice. The movie and series slices need the matching type
    // and neither flag. With both flags set the label is "Anime" and both slices match. An unknown
    // type is shown as it is, even when flagged as anime.
    const Case cases[] = {
        {"MOVIE", false, false, "Movie", {false, false, true, false, true}},
        {"MOVIE", true, false, "Anime", {true, false, false, false, true}},
        {"MOVIE", false, true, "Asian", {false, true, false, false, true}},
        {"SERIES", false, false, "TV Show", {false, false, false, true, true}},
        {"SERIES", true, true, "Anime", {true, true, false, false, true}},
        {"SERIES", false, true, "Asian", {false, true, false, false, true}},
        {"ANIME", false, false, "Anime", {false, false, false, false, true}},
        {"ASIAN", false, false, "Asian", {false, false, false, false, true}},
        {"DOCUMENTARY", true, false, "DOCUMENTARY", {true, false, false, false, true}},
    };
    // The order must match the slices array of each case, since both are read with the same index.
    // "other" is a name with no rule of its own, and every row matches it.
    const char *sliceNames[] = {"anime", "asian", "movie", "series", "other"};
    for (const Case &c : cases) {
        ApiContent item;
        item.contentType = QString::fromLatin1(c.type);
        item.isAnime = c.anime;
        item.isAsian = c.asian;
        EXPECT_EQ(item.typeLabel(), QString::fromLatin1(c.label)) << c.type << c.anime << c.asian;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(item.matchesSlice(QString::fromLatin1(sliceNames[i])), c.slices[i])
                << c.type << c.anime << c.asian << " slice " << sliceNames[i];
    }
}

TEST(ApiContent, MalformedRowsFailTheRead)
{
    // Text, flags and genres are strict, and one bad member fails the whole row. In the last genre
    // case "name" has the wrong type although "title" would win, so both are checked whichever one
    // is used.
    const char *malformed[] = {
        R"({"content_type": 1})",     R"({"title": 5})",
        R"({"poster": []})",          R"({"backdrop": {}})",
        R"({"release_date": 2019})",  R"({"update_note": true})",
        R"({"plot_summary": 1})",     R"({"franchise_slug": 2})",
        R"({"is_anime": 1})",         R"({"is_asian": "true"})",
        R"({"genres": "Drama"})",     R"({"genres": [{"title": 1}]})",
        R"({"genres": [{"title": "A", "name": 2}]})",
    };
    for (const char *json : malformed)
        EXPECT_THROW(ApiContent::fromJson(obj(json)), JsonTypeError) << json;
    // Mistyped numbers never make a row malformed.
    EXPECT_NO_THROW(ApiContent::fromJson(obj(
        R"({"content_id": [], "mean_rating": {}, "runtime_minutes": true, "entry_count": "x"})")));
}

TEST(ApiContent, QmlReadsPropertiesOfTheGadget)
{
    const ApiContent c = ApiContent::fromJson(
        obj(R"({"content_id": 9, "title": "Heat", "release_date": "1995-12-15", "mean_rating": 8.3})"));
    const QMetaObject &meta = ApiContent::staticMetaObject;
    // A misspelled name gives index -1, and reading it would yield an invalid QVariant. The index
    // check is what tells a missing property from an empty one, which matters for the last
    // expectation on votes.
    auto read = [&](const char *name) {
        const int index = meta.indexOfProperty(name);
        EXPECT_GE(index, 0) << name;
        return meta.property(index).readOnGadget(&c);
    };
    EXPECT_EQ(read("contentId").toLongLong(), 9);
    EXPECT_EQ(read("title").toString(), QStringLiteral("Heat"));
    EXPECT_EQ(read("year").toInt(), 1995);
    EXPECT_EQ(read("rating").toString(), QStringLiteral("8.3"));
    EXPECT_EQ(read("typeLabel").toString(), QStringLiteral("Movie"));
    // An absent optional reaches QML as an invalid QVariant, which a binding sees as undefined; a
    // 0 here would show up as a real count.
    EXPECT_FALSE(read("votes").isValid());
}

TEST(ApiContent, QmlBindingsReadTheRecord)
{
    const ApiContent c = ApiContent::fromJson(
        obj(R"({"content_id": 3, "title": "Ran", "content_type": "SERIES", "is_anime": true,
                "genres": ["Drama", "War"]})"));
    // Declared before the component and the object, so that it is destroyed after both of them.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // "item" is undefined while the object is being created, so both bindings guard against it.
    // They are evaluated again once the item is set.
    component.setData("import QtQuick\nQtObject {\n"
                      "  property var item\n"
                      "  readonly property string line: item ? item.title + ' · ' + item.typeLabel"
                      " + ' · ' + item.genres.join('/') + ' · ' + item.year : ''\n"
                      "  readonly property bool anime: item ? item.matchesSlice('anime') : false\n"
                      "}",
                      QUrl(QStringLiteral("qrc:/records_probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the QML has an error. Stopping here keeps the lines below from
    // using a null object, and the error text says what was wrong.
    ASSERT_TRUE(object) << component.errorString().toStdString();
    object->setProperty("item", QVariant::fromValue(c));
    // "Anime" comes from the flag although the type is SERIES, and the year is 0 because the row
    // has no release_date.
    EXPECT_EQ(object->property("line").toString(), QStringLiteral("Ran · Anime · Drama/War · 0"));
    EXPECT_TRUE(object->property("anime").toBool());
}

// ------------------------------------------------------------ rows and pages

TEST(ApiPage, PageAnswers)
{
    LogCapture log;
    // Row 2 has a number as its title and is dropped, while the page itself still reads. With no
    // "total" in the answer, the total is the count of the rows kept: 2, not 3.
    const ApiPage page = ApiPage::fromJson(
        parse(R"({"items": [{"content_id": 1}, {"content_id": 2, "title": 5}, {"content_id": 3}]})"));
    EXPECT_EQ(recordIdsOf(page.items), (QList<qint64>{1, 3}));
    EXPECT_EQ(page.total, 2); // rows skipped as malformed are not counted
    EXPECT_FALSE(page.capped);

    // A total that the service sends wins over the number of rows: 5000 here with no row at all.
    // It may be written as 5000.0.
    const ApiPage counted = ApiPage::fromJson(parse(R"({"items": [], "total": 5000.0, "capped": true})"));
    EXPECT_EQ(counted.total, 5000);
    EXPECT_TRUE(counted.capped);
    // The second argument names the member that holds the rows, in place of "items".
    EXPECT_EQ(recordIdsOf(ApiPage::fromJson(parse(R"({"results": [{"content_id": 4}]})"), u"results").items),
              (QList<qint64>{4}));

    // Errors of the page itself throw, unlike errors inside a row. The total is strict, so "5" as
    // text is refused even though a row's numbers may come as text.
    for (const char *bad : {"[]", R"({"items": {}})", R"({"total": "5"})", R"({"capped": 1})"})
        EXPECT_THROW(ApiPage::fromJson(parse(bad)), JsonTypeError) << bad;
    const ApiPage empty;
    EXPECT_TRUE(empty.items.isEmpty() && empty.total == 0 && !empty.capped);
}

TEST(ContentList, SkipsMalformedRowsWithALogLine)
{
    LogCapture log;
    // The number and the text are not objects and are dropped without a log line. Only the object
    // with a mistyped flag is logged, so five entries give two rows and one line.
    const QList<ApiContent> rows = contentList(parse(
        R"([{"content_id": 1}, 7, "text", {"content_id": 2, "is_anime": 1}, {"content_id": 3}])"));
    EXPECT_EQ(recordIdsOf(rows), (QList<qint64>{1, 3}));
    // Stops the test when nothing was logged, since the lines below index the first entry.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("[api] skipped a malformed row: ")))
        << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("is_anime")));
}

TEST(ContentList, ShapeOfTheList)
{
    // A single object or a text in place of the list throws, while null and undefined count as an
    // empty list. Only entries inside a list are skipped one by one.
    EXPECT_THROW(contentList(parse(R"({"content_id": 1})")), JsonTypeError);
    EXPECT_THROW(contentList(QJsonValue(QStringLiteral("rows"))), JsonTypeError);
    EXPECT_TRUE(contentList(QJsonValue(QJsonValue::Null)).isEmpty());
    EXPECT_TRUE(contentList(QJsonValue(QJsonValue::Undefined)).isEmpty());
    EXPECT_EQ(recordIdsOf(contentList(parse(R"([5, "x", {"content_id": 4}])"))), (QList<qint64>{4}));
}

TEST(ContentList, UniqueByIdKeepsFirstOfEachIdAndAllZeroIds)
{
    QList<ApiContent> items;
    // Id 0 is what a row without a readable id gets, so two zeros say nothing about being the same
    // title and both must stay.
    for (qint64 id : {5, 0, 5, 7, 0}) {
        ApiContent c;
        c.contentId = id;
        // The title records the row's position before it is appended, "0" to "4", which shows
        // which of two rows with the same id was kept.
        c.title = QString::number(items.size());
        items.append(c);
    }
    const QList<ApiContent> kept = uniqueById(items);
    EXPECT_EQ(recordIdsOf(kept), (QList<qint64>{5, 0, 7, 0}));
    EXPECT_EQ(kept[0].title, QStringLiteral("0")); // the first 5, not the later one
    EXPECT_EQ(kept[3].title, QStringLiteral("4"));
}

// ------------------------------------------------------------ files

TEST(ApiFile, ReadsEveryKey)
{
    // The second argument is the label the file was listed under. It is used here because the
    // object has no resolution_label of its own.
    const ApiFile f = ApiFile::fromJson(obj(R"({
        "id": 7, "file_name": "Film.2019.1080p.mkv", "file_size_bytes": 123456789,
        "channel_id": 11, "message_id": 22.0, "source": "LOW", "encoder_name": "x264",
        "is_hdr": true, "eng_subtitle": true, "for_tv": false, "languages": ["en", "hi"],
        "download_url": "https://d/x", "duration": 5400, "position": 3})"),
                                        QStringLiteral("1080p"));
    EXPECT_EQ(f.id, 7);
    EXPECT_EQ(f.resolutionLabel, QStringLiteral("1080p"));
    EXPECT_EQ(f.fileSizeBytes, 123456789);
    EXPECT_EQ(f.channelId, 11);
    EXPECT_EQ(f.messageId, 22);
    EXPECT_EQ(f.fileKey(), QStringLiteral("11:22"));
    EXPECT_EQ(f.source, QStringLiteral("LOW"));
    EXPECT_TRUE(f.isHdr && f.engSubtitle && !f.forTv);
    EXPECT_EQ(f.languages, (QStringList{"en", "hi"}));
    EXPECT_EQ(f.duration, 5400);
    EXPECT_EQ(f.position, 3);

    // The file's own label wins over the one passed in. A duration of 0 means unknown and becomes
    // an empty optional. Without channel and message ids there is no file key, and the file is not
    // streamable.
    const ApiFile bare = ApiFile::fromJson(obj(R"({"resolution_label": "720p", "duration": 0})"),
                                           QStringLiteral("1080p"));
    EXPECT_EQ(bare.resolutionLabel, QStringLiteral("720p"));
    EXPECT_EQ(bare.duration, std::nullopt);
    EXPECT_FALSE(bare.streamable());
    EXPECT_EQ(bare.fileKey(), QString());

    // Unlike a catalogue row, a file takes no number as text, and a null among the languages fails
    // the read.
    for (const char *bad : {R"({"languages": ["en", null]})", R"({"id": "7"})",
                            R"({"is_hdr": "yes"})", R"({"file_name": 3})"})
        EXPECT_THROW(ApiFile::fromJson(obj(bad)), JsonTypeError) << bad;
}

TEST(ApiFile, FilesAnswerIsDeduplicatedAndOrderedByPosition)
{
    // Duplicates are removed before sorting. "1080p" is read first, so id 7 keeps that label and
    // position 2, and the 720p copy is dropped although its position 0 would sort first. The sort
    // then puts id 8 (position 1) ahead of id 7. A group that is not an object, such as "odd", is
    // passed over.
    const QList<ApiFile> files = readFilesAnswer(parse(R"({
        "MKV": {"1080p": [{"id": 7, "position": 2}, {"id": 8, "position": 1}],
                "720p":  [{"id": 7, "position": 0}]},
        "odd": 5})"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].id, 8);
    EXPECT_EQ(files[1].id, 7);
    EXPECT_EQ(files[1].resolutionLabel, QStringLiteral("1080p"));
    EXPECT_EQ(files[1].position, 2);

    // Files that carry no id cannot be told apart: none of them is dropped.
    const QList<ApiFile> noIds = readFilesAnswer(parse(R"({"G": {"480p": [
        {"file_name": "a", "position": 1}, {"file_name": "b", "position": 0},
        {"file_name": "c", "position": 1}]}})"));
    QStringList names;
    for (const ApiFile &f : noIds)
        names.append(f.fileName);
    // "a" and "c" share position 1 and keep the order they were read in, so the sort has to be
    // stable.
    EXPECT_EQ(names, (QStringList{"b", "a", "c"}));

    // An answer that is not an object gives no files, but below the group level the reader is
    // strict: one bad file or a label that holds no list fails the whole answer, where contentList
    // would skip the row.
    EXPECT_TRUE(readFilesAnswer(parse("[1, 2]")).isEmpty());
    EXPECT_TRUE(readFilesAnswer(QJsonValue()).isEmpty());
    EXPECT_THROW(readFilesAnswer(parse(R"({"G": {"1080p": [3]}})")), JsonTypeError);
    EXPECT_THROW(readFilesAnswer(parse(R"({"G": {"1080p": {"id": 1}}})")), JsonTypeError);
    EXPECT_THROW(readFilesAnswer(parse(R"({"G": {"1080p": [{"languages": [null]}]}})")),
                 JsonTypeError);
}

TEST(ApiInteractions, IdSets)
{
    // Entries may be numbers or objects with a content_id. The text "14", the empty object and the
    // id 0 are dropped, and 5.7 is cut to 5. A null list reads as an empty set, while a number in
    // place of a list throws.
    const ApiInteractions i = ApiInteractions::fromJson(parse(
        R"({"watched": [12, {"content_id": 13}, "14", {}], "liked": null, "watchlist": [0, 5.7]})"));
    EXPECT_EQ(i.watched, (QSet<qint64>{12, 13}));
    EXPECT_EQ(i.watchlist, (QSet<qint64>{5}));
    EXPECT_TRUE(i.liked.isEmpty());
    EXPECT_EQ(ApiInteractions::fromJson(parse("[1]")), ApiInteractions{});
    EXPECT_THROW(ApiInteractions::fromJson(parse(R"({"liked": 3})")), JsonTypeError);
}

// ------------------------------------------------------------ stream records

TEST(StreamSession, ExpiryAndRenewal)
{
    // A fixed time is passed to every call, so the expected delays are exact and do not depend on
    // the clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);
    struct Case {
        const char *json;
        qint64 renewInMs;
    };
    // A missing or unreadable expiry counts as 300 s from now, renewed 60 s early: 240 s. With
    // 600.5 s left the delay is 540.5 s, and an offset is converted first, so 12:10+02:00 is 10:10
    // UTC. With 30 s left only 10 s are taken off, giving 20 s, while exactly 60 s left takes the
    // full 60 and gives 0.
    const Case cases[] = {
        {R"({"url": "https://s/1", "sessionToken": "tok"})", 240'000},
        {R"({"url": "u", "sessionToken": "tok", "expiresAt": "not a date"})", 240'000},
        {R"({"url": "u", "sessionToken": "tok", "expiresAt": "2026-03-01T10:00:30Z"})", 20'000},
        {R"({"url": "u", "sessionToken": "tok", "expiresAt": "2026-03-01T10:10:00.500Z"})", 540'500},
        {R"({"url": "u", "sessionToken": "tok", "expiresAt": "2026-03-01T12:10:00+02:00"})", 540'000},
        {R"({"url": "u", "sessionToken": "tok", "expiresAt": "2026-03-01T10:01:00Z"})", 0},
    };
    for (const Case &c : cases) {
        const StreamSession s = StreamSession::fromClaimJson(parse(c.json), now);
        EXPECT_EQ(s.sessionToken, QStringLiteral("tok")) << c.json;
        EXPECT_EQ(s.renewIn(now).count(), c.renewInMs) << c.json;
    }
    const StreamSession empty = StreamSession::fromClaimJson(parse("{}"), now);
    EXPECT_EQ(empty.url, QString());
    EXPECT_EQ(empty.expiresAt, now.addSecs(300));

    // A renewal keeps the token the caller already holds and ignores the one in the answer; the
    // url is taken from the answer.
    const StreamSession renewed =
        StreamSession::fromRenewJson(parse(R"({"url": "v", "sessionToken": "other"})"),
                                     QStringLiteral("mine"), now);
    EXPECT_EQ(renewed.sessionToken, QStringLiteral("mine"));
    EXPECT_EQ(renewed.url, QStringLiteral("v"));

    EXPECT_THROW(StreamSession::fromClaimJson(parse("[]"), now), JsonTypeError);
    EXPECT_THROW(StreamSession::fromClaimJson(parse(R"({"url": 5})"), now), JsonTypeError);
    // An expiry that is text but no date falls back to 300 s, as above; one that is not text at
    // all throws.
    EXPECT_THROW(StreamSession::fromClaimJson(parse(R"({"expiresAt": 5})"), now), JsonTypeError);
}

TEST(StreamCatalogue, FilmCatalogue)
{
    // The text entry among the candidates is skipped, so the second candidate is the one with
    // channel 3.9, which is cut to 3.
    const StreamCatalogue cat = StreamCatalogue::fromJson(parse(R"({
        "kind": "film", "streamable": true,
        "candidates": [
            {"channelId": 1, "messageId": 2, "name": "Film.1080p.mkv", "sizeBytes": 1000,
             "resolution": "1080p", "videoBitrateKbps": 4500, "durationSeconds": 0,
             "languages": ["en", 3, true], "hasSubtitles": true, "isHdr": false,
             "container": "mkv", "videoCodec": "h264", "forTv": false},
            "skip me",
            {"channelId": 3.9, "messageId": 4}],
        "warmth": {"1:2": true, "3:4": "yes"},
        "warmCheckedAt": 1700000000.5})"));
    ASSERT_FALSE(cat.isSeries());
    const MovieCatalogue &m = *cat.movie();
    ASSERT_EQ(m.candidates.size(), 2);
    const StreamCandidate &c = m.candidates[0];
    EXPECT_EQ(c.fileKey(), QStringLiteral("1:2"));
    EXPECT_EQ(c.resolution, QStringLiteral("1080p"));
    EXPECT_EQ(c.videoBitrateKbps, 4500);
    // A duration of 0 means unknown, as it does for ApiFile.
    EXPECT_EQ(c.durationSeconds, std::nullopt);
    // Languages that are not text are turned into text here, where ApiFile throws on a null.
    EXPECT_EQ(c.languages, (QStringList{"en", "3", "true"}));
    EXPECT_TRUE(c.hasSubtitles);
    EXPECT_EQ(m.candidates[1].fileKey(), QStringLiteral("3:4"));
    // Only real booleans are kept: "yes" for 3:4 is dropped, which leaves that file's state
    // unknown instead of false.
    EXPECT_EQ(m.warmth, (QMap<QString, bool>{{"1:2", true}}));
    EXPECT_EQ(m.warmCheckedAt, 1700000000.5);

    // A candidate that is an object must have well-typed members, even though an entry that is no
    // object is skipped. Sizes and season numbers as text are refused.
    const char *malformed[] = {
        R"({"candidates": [{"name": 5}]})",  R"({"candidates": [{"container": 1}]})",
        R"({"candidates": [{"forTv": "no"}]})", R"({"candidates": [{"sizeBytes": "10"}]})",
        R"({"candidates": {}})",             R"({"streamable": "yes"})",
        R"({"kind": "episodic", "seasons": [{"season": "1"}]})",
    };
    for (const char *json : malformed)
        EXPECT_THROW(StreamCatalogue::fromJson(parse(json)), JsonTypeError) << json;

    // A list in place of the object reads as an empty film catalogue, not as an error and not as a
    // series.
    const StreamCatalogue fromList = StreamCatalogue::fromJson(parse("[1]"));
    ASSERT_FALSE(fromList.isSeries());
    EXPECT_TRUE(fromList.movie()->isEmpty());
    EXPECT_TRUE(fromList.movie()->warmth.isEmpty());
    EXPECT_FALSE(fromList.movie()->warmCheckedAt);
}

TEST(StreamCatalogue, SeriesCatalogueAndEpisodes)
{
    // The kind alone decides that it is a series; the seasons may be missing.
    const StreamCatalogue bare = StreamCatalogue::fromJson(parse(R"({"kind": "episodic"})"));
    ASSERT_TRUE(bare.isSeries());
    EXPECT_TRUE(bare.series()->seasons.isEmpty());

    const StreamCatalogue cat = StreamCatalogue::fromJson(parse(R"({"kind": "episodic",
        "seasons": [{"key": "s1", "label": "Season 1", "season": 1, "episodeCount": 8}, 4],
        "defaultSeasonKey": "s1"})"));
    ASSERT_TRUE(cat.isSeries());
    EXPECT_EQ(cat.series()->seasons.size(), 1);
    EXPECT_EQ(cat.series()->seasons[0].episodeCount, 8);
    EXPECT_EQ(cat.series()->defaultSeasonKey, QStringLiteral("s1"));
    EXPECT_EQ(cat.series()->lastSeasonKey, std::nullopt);

    // The null entry is skipped, so index 1 below is message 11. A member of the wrong type inside
    // an episode still throws.
    const QList<StreamEpisode> episodes = readEpisodesAnswer(parse(R"({"episodes": [
        {"channelId": 1, "messageId": 10, "sizeBytes": 5, "name": "S01E01.mkv", "label": "E1"},
        null,
        {"channelId": 1, "messageId": 11, "isLastEpisode": true}]})"));
    ASSERT_EQ(episodes.size(), 2);
    EXPECT_EQ(episodes[0].fileKey(), QStringLiteral("1:10"));
    EXPECT_EQ(episodes[0].label, QStringLiteral("E1"));
    EXPECT_TRUE(episodes[1].isLastEpisode);
    EXPECT_TRUE(readEpisodesAnswer(parse("[]")).isEmpty());
    EXPECT_THROW(readEpisodesAnswer(parse(R"({"episodes": [{"label": 1}]})")), JsonTypeError);
}

TEST(SeriesCatalogue, SeasonsSiblingsAndArcs)
{
    SeriesCatalogue cat;
    auto add = [&](const char *key, const char *label, std::optional<qint64> season) {
        cat.seasons.append({QString::fromLatin1(key), QString::fromLatin1(label), season, {}});
    };
    // a and b share season 1, c and d have no number but share the arc name before " / ", and e
    // and f have neither, so each stands alone.
    add("a", "Season 1 1080p", 1);
    add("b", "Season 1 720p", 1);
    add("c", "Arc / Part 1", std::nullopt);
    add("d", "Arc / Part 2", std::nullopt);
    add("e", "Special", std::nullopt);
    add("f", "Extras", std::nullopt);
    auto keys = [](const QList<SeasonVariant> &vs) {
        QStringList out;
        for (const SeasonVariant &v : vs)
            out.append(v.key);
        return out;
    };
    // One variant per group, the first added: b is covered by a, and d by c.
    EXPECT_EQ(keys(cat.distinctSeasons()), (QStringList{"a", "c", "e", "f"}));
    // The result includes the variant asked for and keeps the order of the catalogue. An unknown
    // key gives an empty list.
    const std::pair<const char *, QStringList> siblings[] = {
        {"b", {"a", "b"}}, {"d", {"c", "d"}}, {"e", {"e"}}, {"zz", {}},
    };
    for (const auto &[key, expected] : siblings)
        EXPECT_EQ(keys(cat.siblingsOf(QString::fromLatin1(key))), expected) << key;
    EXPECT_EQ(cat.variant(QStringLiteral("b"))->label, QStringLiteral("Season 1 720p"));
    EXPECT_FALSE(cat.variant(QStringLiteral("zz")));

    // The arc name is what stands before the last " / ", so "A / B / C" gives "A / B". The part
    // after it may be empty, but a blank part before it means there is no arc.
    const std::pair<const char *, std::optional<QString>> arcs[] = {
        {"Arc / Part 1", QStringLiteral("Arc")},
        {" / Part 1", std::nullopt},
        {"Arc / ", QStringLiteral("Arc")},
        {"A / B / C", QStringLiteral("A / B")},
        {"   / x", std::nullopt},
        {"Season 2", std::nullopt},
    };
    for (const auto &[label, arc] : arcs)
        EXPECT_EQ(SeriesCatalogue::arcNameOf(QString::fromLatin1(label)), arc) << label;
}
