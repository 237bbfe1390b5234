/*
 * Checks that one file chooser at a time is open, and that its lock is freed by an answer, a
 * failure or a time limit. Each test starts pick() on a fake panel, which waits until close() is
 * called, and then looks at the outcome and at FilePick::isBusy(). The virtual clock lets the
 * ten-minute limit pass at once, and the error box shows what was recorded.
 */
#include "error_box.h"
#include "file_pick.h"
#include "virtual_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for a native panel: it stays open until the test answers it.
class FakePanel : public QObject {
    Q_OBJECT
public:
    int opened = 0;
    std::optional<QString> answer;
    QString failCode;

    std::function<QCoro::Task<std::optional<QString>>()> run()
    {
        // The count rises when the coroutine starts, so a test can tell a panel that was refused
        // from one that was opened.
        return [this]() -> QCoro::Task<std::optional<QString>> {
            ++opened;
            co_await qCoro(this, &FakePanel::closed);
            if (!failCode.isEmpty())
                throw FilePickError(failCode, QStringLiteral("panel failed"));
            co_return answer;
        };
    }
    void close()
    {
        Q_EMIT closed();
        // The waiting coroutines may resume through posted events, and one may post the next, so
        // several rounds are delivered before the test looks at the outcome.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::sendPostedEvents();
    }
Q_SIGNALS:
    void closed();
};

struct Outcome {
    bool done = false;
    bool threw = false;
    // Empty after a cancel, a refusal and a failure alike; threw tells the last one apart if it
    // was passed on.
    std::optional<QString> result;
};

// Panel and outcome are held by reference across the wait, so both must outlive the task.
QCoro::Task<> pick(FakePanel &panel, Outcome &out)
{
    try {
        out.result = co_await FilePick::once<QString>(panel.run());
    } catch (const FilePickError &) {
        out.threw = true;
    }
    out.done = true;
}

class FilePickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorBox::setSupportDirProvider([this] { return dir.path(); });
        ErrorBox::setInstallIdStore({[] { return QStringLiteral("0123456789abcdef0123456789abcdef"); }, [](const QString &) {}});
        ErrorBox::init();
    }
    void TearDown() override
    {
        // The lock and the recorded errors are static and would otherwise carry over into the next
        // test.
        FilePick::resetForTest();
        ErrorBox::resetForTest();
    }
    QStringList recorded() const
    {
        QStringList out;
        for (const QJsonObject &e : ErrorBox::pendingEnvelopes())
            out << e.value(QStringLiteral("message")).toString();
        return out;
    }
    QTemporaryDir dir;
    ScopedVirtualClock clock;
};

} // namespace

TEST_F(FilePickTest, OnePanelAtATime)
{
    FakePanel first, second;
    Outcome a, b;
    first.answer = QStringLiteral("/home/u/subs.srt");
    auto ta = pick(first, a);
    // The second request ends at once with no result, and its panel is never opened.
    auto tb = pick(second, b);
    EXPECT_TRUE(b.done);
    EXPECT_FALSE(b.result.has_value());
    EXPECT_EQ(second.opened, 0);
    EXPECT_TRUE(FilePick::isBusy());

    first.close();
    ASSERT_TRUE(a.done);
    EXPECT_EQ(a.result, std::optional<QString>(QStringLiteral("/home/u/subs.srt")));
    EXPECT_FALSE(FilePick::isBusy());

    Outcome c;
    auto tc = pick(second, c); // cancelled by the user: nothing
    EXPECT_EQ(second.opened, 1);
    second.close();
    EXPECT_TRUE(c.done);
    EXPECT_FALSE(c.result.has_value());
    EXPECT_FALSE(FilePick::isBusy());
    // The timer for the time limit must go together with the lock.
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(FilePickTest, APanelThatNeverAnswersReleasesTheLockAfterTenMinutes)
{
    FakePanel stuck, next;
    Outcome a, b;
    auto ta = pick(stuck, a);
    clock->advance(599999);
    EXPECT_TRUE(FilePick::isBusy());
    EXPECT_TRUE(recorded().isEmpty());
    // 599999 + 1 ms is exactly ten minutes: the lock is freed and one error recorded.
    clock->advance(1);
    EXPECT_FALSE(FilePick::isBusy());
    EXPECT_EQ(recorded(),
              QStringList{QStringLiteral("file_pick: file_pick_lock_expired: a chooser did not answer within 10 minutes")});

    auto tb = pick(next, b);
    EXPECT_EQ(next.opened, 1);
    // The stuck panel answering late does not free the new panel's lock.
    stuck.close();
    EXPECT_TRUE(a.done);
    // The lock now belongs to the second panel, so a third request is still refused.
    EXPECT_TRUE(FilePick::isBusy());
    Outcome c;
    FakePanel third;
    auto tc = pick(third, c);
    EXPECT_EQ(third.opened, 0);
    next.close();
    EXPECT_FALSE(FilePick::isBusy());
    // A further full lock period adds no record, since closing the panel in time ended its limit.
    clock->advance(FilePick::kLockMs);
    EXPECT_EQ(recorded().size(), 1);
}

TEST_F(FilePickTest, FailuresLeaveNoLockBehind)
{
    // A chooser that reports "already_active" counts as no choice, while another failure code
    // reaches the caller as an exception.
    const struct {
        const char *code;
        bool passedOn;
    } cases[] = {{"already_active", false}, {"dialog_crashed", true}};
    for (const auto &c : cases) {
        FakePanel panel;
        panel.failCode = QString::fromLatin1(c.code);
        Outcome out;
        auto task = pick(panel, out);
        panel.close();
        ASSERT_TRUE(out.done) << c.code;
        EXPECT_EQ(out.threw, c.passedOn) << c.code;
        EXPECT_FALSE(out.result.has_value()) << c.code;
        EXPECT_FALSE(FilePick::isBusy()) << c.code;
        EXPECT_EQ(clock->pendingTimers(), 0) << c.code;
    }
}

#include "file_pick_test.moc"
