// The multipart boundary: random, and never one that a field or file of the
// form holds (such a part would end early at the service).
#include "multipart_boundary.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace qv;

TEST(MultipartBoundary, RandomAndNeverHeldByAPart)
{
    static const QRegularExpression shape(QStringLiteral("^----quorvane[0-9a-f]{32}$"));
    QSet<QByteArray> seen;
    QByteArray previous;
    for (int i = 0; i < 200; ++i) {
        // Every form holds the boundary drawn before it, in a field, a name and a file.
        const QByteArray line = "\r\n--" + previous + "\r\n";
        const QByteArray b = multipartBoundary({{QStringLiteral("options"), QString::fromLatin1(previous)}},
                                               {{QStringLiteral("file"), QString::fromLatin1(previous), "x" + line + "y",
                                                 QStringLiteral("text/csv")}});
        EXPECT_TRUE(shape.match(QString::fromLatin1(b)).hasMatch()) << b.constData();
        EXPECT_NE(b, previous);
        seen.insert(b);
        previous = b;
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(MultipartBoundary, DrawnAgainWhileAFieldOrFileHoldsIt)
{
    const QByteArray a(32, 'a'), b(32, 'b'), c(32, 'c'), d(32, 'd');
    struct Case {
        const char *name;
        ApiFields fields;
        QList<UploadFile> files;
        QByteArray expected;
    } cases[] = {
        {"nothing holds it", {{"source", "imdb"}}, {{"file", "a.csv", "1,2\r\n", "text/csv"}}, a},
        {"a file line", {}, {{"file", "a.csv", "x\r\n------quorvane" + a + "--\r\n", "text/csv"}}, b},
        {"a field and then a file", {{"options", QString::fromLatin1("----quorvane" + a)}},
         {{"file", "a.csv", "----quorvane" + b, "text/csv"}}, c},
        {"a file name", {}, {{"file", QString::fromLatin1("----quorvane" + a + ".csv"), "", "text/csv"}}, b},
    };
    for (const Case &k : cases) {
        QList<QByteArray> draws{a, b, c, d};
        int drawn = 0;
        const QByteArray got = multipartBoundary(k.fields, k.files, [&] { return draws.value(drawn++); });
        EXPECT_EQ(got, "----quorvane" + k.expected) << k.name;
    }
}
