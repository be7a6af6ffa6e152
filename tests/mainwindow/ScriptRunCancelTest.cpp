// Cancel's promise on the run thread: once Cancel is accepted, no statement
// after the one that could be running at that moment reaches the executor,
// and the report names where the run stopped. An executor of our own stands
// in for the driver, so the moment of the cancel is chosen by the test.
#include "execution/ErrorAction.h"
#include "mainwindow/ScriptRun.h"
#include "parsing/ScriptSplitter.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace cvls;

namespace {

// Runs statements named "S<i>", records which ones it was handed and lets
// Cancel stop the one executing, as a driver does. Statement blockAt waits
// until it is cancelled or released; the others take pauseMicros.
class GateExecutor : public StatementExecutor
{
public:
    explicit GateExecutor(bool cancels = true) : mCancels(cancels) {}

    ExecOutcome Execute(QStringView sql) override
    {
        const qsizetype index = sql.trimmed().mid(1).toLongLong();
        std::unique_lock lock(mMutex);
        mHanded.append(index);
        mExecuting = true;
        mChanged.notify_all();
        const auto stopped = [this] { return mInterrupted || mReleased; };
        if (index == blockAt)
            mWake.wait(lock, stopped);
        else if (pauseMicros > 0)
            mWake.wait_for(lock, std::chrono::microseconds(pauseMicros), stopped);
        ExecOutcome outcome;
        outcome.ok = !mInterrupted;
        outcome.details.cancelled = mInterrupted;
        if (mInterrupted)
            outcome.description = QStringLiteral("cancelled");
        mInterrupted = false;
        mExecuting = false;
        return outcome;
    }
    bool Cancel() override
    {
        if (!mCancels)
            return false;
        std::lock_guard lock(mMutex);
        // Like a driver: a cancel between statements is lost.
        if (mExecuting) {
            mInterrupted = true;
            mWake.notify_all();
        }
        return true;
    }
    bool canCancel() const override { return mCancels; }

    void release()
    {
        std::lock_guard lock(mMutex);
        mReleased = true;
        mWake.notify_all();
    }
    // Waits (on the calling thread) until statement index was handed over.
    bool waitHanded(qsizetype index)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(20), [&] { return mHanded.contains(index); });
    }
    QList<qsizetype> handed()
    {
        std::lock_guard lock(mMutex);
        return mHanded;
    }
    void reset()
    {
        std::lock_guard lock(mMutex);
        mHanded.clear();
        mReleased = false;
    }

    qsizetype blockAt = -1;
    int pauseMicros = 0;

private:
    const bool mCancels;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mChanged;
    QList<qsizetype> mHanded;
    bool mExecuting = false;
    bool mInterrupted = false;
    bool mReleased = false;
};

StatementList statementsNamed(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("S%1\nGO\n").arg(i);
    StatementList list;
    SplitScript(list, text, QStringLiteral("GO"), false);
    return list;
}

struct Ended
{
    bool done = false;
    RunReport report;
    qsizetype kept = 0;
};

ScriptRun::Events recordEnd(Ended &ended)
{
    ScriptRun::Events events;
    events.finished = [&ended](const RunReport &report, StatementList &statements, int32_t) {
        ended.done = true;
        ended.report = report;
        ended.kept = statements.size();
    };
    events.prompt = [](int32_t, qsizetype) { return int32_t(eaContinue); };
    return events;
}

} // namespace

// Cancel while the first statement runs: nothing after it starts, with a
// driver that stops it and with one that lets it finish.
TEST(ScriptRunCancel, CancelWhileTheFirstStatementRunsStartsNoOther)
{
    struct
    {
        bool cancels;
        RunReport::Stop stop;
        const char *text;
    } const cases[] = {
        {true, RunReport::Stop::CancelledDuring, "The run was cancelled during statement 1 of 3."},
        {false, RunReport::Stop::CancelledAfter, "The run was cancelled after statement 1 of 3."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cancels ? "driver cancels" : "driver cannot cancel");
        GateExecutor executor(c.cancels);
        executor.blockAt = 0;
        Ended ended;
        ScriptRun run(executor, recordEnd(ended));
        run.start(statementsNamed(3), eaAbort);
        ASSERT_TRUE(executor.waitHanded(0));
        run.cancel();
        run.cancel();
        EXPECT_EQ(run.cancelledAt(), 0);
        if (!c.cancels)
            executor.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.done; }, 20000));
        EXPECT_EQ(executor.handed(), QList<qsizetype>{0});
        EXPECT_EQ(ended.report.stop, c.stop);
        EXPECT_EQ(ended.report.stopText(), QString::fromLatin1(c.text));
        EXPECT_EQ(ended.kept, 1);
        EXPECT_FALSE(run.isRunning());
    }
}

// The same sequence a few hundred times, Cancel at once and after varied
// short delays, statements of varied length: the executor never sees a
// statement after the one the cancel was accepted at, the statements it saw
// are a gapless prefix, and the report stops at the last of them.
TEST(ScriptRunCancel, CancelAtAnyMomentStartsNothingAfterTheStatementItMet)
{
    constexpr int kStatements = 40;
    const int delaysMicros[] = {0, 0, 1, 5, 20, 50, 100, 200, 400, 800};
    GateExecutor executor;
    executor.pauseMicros = 20;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        executor.reset();
        Ended ended;
        ScriptRun run(executor, recordEnd(ended));
        run.start(statementsNamed(kStatements), eaAbort);
        // The moment of the cancel is the test's input, not a wait.
        const int delay = delaysMicros[round % std::size(delaysMicros)];
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        run.cancel();
        const qsizetype at = run.cancelledAt();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.done; }, 20000));

        const QList<qsizetype> handed = executor.handed();
        ASSERT_FALSE(handed.isEmpty());
        for (qsizetype i = 0; i < handed.size(); ++i)
            ASSERT_EQ(handed[i], i);
        const qsizetype last = handed.size() - 1;
        ASSERT_GE(at, 0);
        EXPECT_LE(last, at);
        const RunReport &r = ended.report;
        if (r.stop == RunReport::Stop::None) {
            EXPECT_EQ(handed.size(), kStatements);
        } else {
            EXPECT_TRUE(r.stop == RunReport::Stop::CancelledDuring || r.stop == RunReport::Stop::CancelledAfter)
                << r.stopText().toStdString();
            EXPECT_EQ(r.stoppedAt, last);
            EXPECT_EQ(ended.kept, last + 1);
            EXPECT_EQ(r.executed, r.stop == RunReport::Stop::CancelledDuring ? last : last + 1);
        }
        if (::testing::Test::HasFailure())
            break;
    }
}
