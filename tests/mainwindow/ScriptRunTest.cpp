// The run on its worker thread, with an executor that plays a driver whose
// cancel waits on a server that does not answer.
#include "execution/ErrorAction.h"
#include "mainwindow/ScriptRun.h"

#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace cvls;

namespace {

class StuckCancelExecutor : public StatementExecutor
{
public:
    ExecOutcome Execute(QStringView) override
    {
        executing = true;
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [&] { return mStopped; });
        ExecOutcome out;
        out.description = QStringLiteral("Cancelled.");
        out.details.cancelled = true;
        return out;
    }
    // Waits until the server "answers"; bounded, so that a window thread
    // stuck in here fails the test instead of hanging it.
    bool Cancel() override
    {
        if (!executing)
            return true;
        cancelEntered = true;
        std::unique_lock lock(mMutex);
        mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mAnswer; });
        mStopped = true;
        mChanged.notify_all();
        cancelReturned = true;
        return true;
    }
    bool canCancel() const override { return true; }

    void answer()
    {
        std::lock_guard lock(mMutex);
        mAnswer = true;
        mChanged.notify_all();
    }

    std::atomic<bool> executing{false};
    std::atomic<bool> cancelEntered{false};
    std::atomic<bool> cancelReturned{false};

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mAnswer = false;
    bool mStopped = false;
};

} // namespace

TEST(ScriptRun, CancelReturnsWhileTheDriversCancelWaits)
{
    StuckCancelExecutor executor;
    bool finished = false;
    RunReport report;
    ScriptRun::Events events;
    events.finished = [&](const RunReport &r, StatementList &, int32_t) {
        report = r;
        finished = true;
    };
    ScriptRun run(executor, events);
    StatementList statements(2);
    statements[0].SQLText = TextSlice(QStringLiteral("SELECT sleep"));
    statements[1].SQLText = TextSlice(QStringLiteral("SELECT 2"));
    run.start(statements, eaAbort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return executor.executing.load(); }, 10000));

    run.cancel();
    // The window's thread is back while the driver still waits.
    EXPECT_FALSE(executor.cancelReturned);
    EXPECT_TRUE(run.cancelRequested());
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return executor.cancelEntered.load(); }, 10000));
    run.cancel(); // again while the first is on its way: harmless
    EXPECT_FALSE(executor.cancelReturned);

    executor.answer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    EXPECT_EQ(report.stop, RunReport::Stop::CancelledDuring);
}
