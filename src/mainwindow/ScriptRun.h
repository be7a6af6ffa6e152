#pragma once

#include "execution/BatchRunner.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cvls {

class RunHistory;
class StreamingExecutor;

// One run of a statement list on a worker thread, which alone uses the
// executor while it runs. Everything the run reports arrives on the thread
// of this object (the window's), in the order it happened; the error prompt
// is asked there too, while the worker waits for the answer.
class ScriptRun : public QObject
{
    Q_OBJECT
public:
    struct Events
    {
        // Statement index is about to run; text is "Running SQL i of n".
        std::function<void(qsizetype index, qsizetype count, const QString &text)> started;
        // Statement index has its outcome (the last one arrives with finished).
        std::function<void(qsizetype index, const SQLStatement &record)> done;
        // More rows of the running statement's result set can be shown;
        // only while index is still the running statement.
        std::function<void(qsizetype index, const std::shared_ptr<const ResultSet> &results,
                           qsizetype rows)>
            rows;
        // The error prompt: shows it preset to currentAction and returns
        // the action the user left it with.
        std::function<int32_t(int32_t currentAction, qsizetype index)> prompt;
        // The run has ended and its thread is gone.
        std::function<void(const RunReport &report, StatementList &statements, int32_t lastAction)>
            finished;
    };

    ScriptRun(StatementExecutor &executor, Events events, QObject *parent = nullptr);
    // The same on an executor that shows rows while they arrive: they come
    // through the rows event.
    ScriptRun(StreamingExecutor &executor, Events events, QObject *parent = nullptr);
    // Stops a run that is still going and waits for its thread.
    ~ScriptRun() override;

    // The next runs record their statements there (none when null), with
    // the connection (its password left out) and the script file.
    void setHistory(RunHistory *history, const QString &connection, const QString &scriptFile);

    // Starts running statements; nothing happens while a run is going.
    // oneTransaction: the run is one transaction (see RunStatements).
    void start(StatementList statements, int32_t lastErrorPromptAction, bool oneTransaction = false);
    // From start until finished has been delivered.
    bool isRunning() const noexcept { return mRunning; }
    // The statement the worker is running (or last ran).
    qsizetype currentIndex() const noexcept { return mCurrent.load(std::memory_order_relaxed); }
    // The failed statement's message, while its prompt is asked.
    QString promptMessage() const { return mPromptMessage; }

    // Asks the executing statement to stop, where the executor can, and the
    // run to stop after it. Harmless when repeated or between statements.
    // Returns at once: the driver is asked on a thread of its own, since its
    // cancel may wait on a server that does not answer.
    void cancel();
    bool cancelRequested() const noexcept { return mStop.load(); }
    // The last statement that could have been handed to the executor when
    // the cancel was accepted (-1 before any cancel): none after it starts.
    qsizetype cancelledAt() const noexcept { return mCancelledAt.load(); }
    bool canCancel() const { return mExecutor.canCancel(); }

    // Cancels, lets a prompt that waits for its answer go unanswered and
    // waits for the worker to end. finished still arrives later through
    // the event loop.
    void stopAndWait();

    // Runs fn on this object's thread, after everything posted before it.
    // Callable from the worker.
    void post(std::function<void()> fn);

    // Runs what post queued, in order (queued by post itself).
    Q_INVOKABLE void runPosted();

private:
    int32_t askPrompt(int32_t currentAction, qsizetype index);
    void work(StatementList statements, int32_t lastAction, bool oneTransaction);
    void deliverFinished();
    void sendCancel();

    StatementExecutor &mExecutor;
    StreamingExecutor *mStreaming = nullptr;
    RunHistory *mHistory = nullptr;
    QString mHistoryConnection;
    QString mHistoryScript;
    Events mEvents;
    std::thread mThread;
    bool mRunning = false;
    bool mPrompting = false;
    bool mFinishPending = false;
    std::atomic<bool> mStop{false};
    std::atomic<qsizetype> mCurrent{-1};
    QString mPromptMessage;
    // The statement the worker may start next: claimed before it looks at
    // mStop, read by cancel after setting it, so one of the two sees the
    // other (both sequentially consistent).
    std::atomic<qsizetype> mClaimed{-1};
    std::atomic<qsizetype> mCancelledAt{-1};

    // What post hands to this object's thread. Handed over under a lock of
    // ours rather than inside a queued functor, so that ThreadSanitizer sees
    // the handover (it cannot see Qt's event queue lock).
    std::mutex mPostedMutex;
    std::deque<std::function<void()>> mPosted;

    // The worker waits here for a prompt's answer; mAbandoned lets it go.
    std::mutex mMutex;
    std::condition_variable mAnswered;
    bool mAbandoned = false;

    // What the worker leaves for finished (written before it is posted).
    RunReport mReport;
    StatementList mResult;
    int32_t mLastAction = 0;

    // A cancel that reaches the driver just before the statement starts is
    // lost; it is sent again while the run goes on.
    QTimer mCancelAgain;
    // The thread that asks the driver to cancel; one at a time.
    std::thread mCanceller;
    std::atomic<bool> mCancelling{false};
};

} // namespace cvls
