#include "mainwindow/ScriptRun.h"

#include "execution/StreamingExecutor.h"
#include "history/RecordingExecutor.h"

#include <QMetaObject>
#include <memory>

#ifdef __linux__
#include <pthread.h>
#endif

namespace cvls {

ScriptRun::ScriptRun(StatementExecutor &executor, Events events, QObject *parent)
    : QObject(parent), mExecutor(executor), mEvents(std::move(events))
{
    mCancelAgain.setInterval(250);
    connect(&mCancelAgain, &QTimer::timeout, this, [this] {
        if (mRunning && mStop)
            sendCancel();
    });
}

ScriptRun::ScriptRun(StreamingExecutor &executor, Events events, QObject *parent)
    : ScriptRun(static_cast<StatementExecutor &>(executor), std::move(events), parent)
{
    mStreaming = &executor;
    // Announced on the worker, shown on this object's thread in order with
    // the rest of the run; quick statements only show their latest rows.
    executor.setRowsAvailable(
        [this](qsizetype, const std::shared_ptr<const ResultSet> &results, qsizetype rows) {
            post([this, index = currentIndex(), results, rows] {
                if (mEvents.rows && index == currentIndex())
                    mEvents.rows(index, results, rows);
            });
        });
}

ScriptRun::~ScriptRun()
{
    stopAndWait();
    if (mStreaming)
        mStreaming->setRowsAvailable({});
    if (mCanceller.joinable())
        mCanceller.join();
}

void ScriptRun::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(mPostedMutex);
        mPosted.push_back(std::move(fn));
    }
    // One call per item: each runs what is queued by then, in order.
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void ScriptRun::runPosted()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mPostedMutex);
            if (mPosted.empty())
                return;
            fn = std::move(mPosted.front());
            mPosted.pop_front();
        }
        fn();
    }
}

void ScriptRun::setHistory(RunHistory *history, const QString &connection, const QString &scriptFile)
{
    if (mRunning)
        return;
    mHistory = history;
    mHistoryConnection = connection;
    mHistoryScript = scriptFile;
}

void ScriptRun::start(StatementList statements, int32_t lastErrorPromptAction, bool oneTransaction)
{
    if (mRunning)
        return;
    mRunning = true;
    mStop = false;
    mCurrent = -1;
    mClaimed = 0;
    mCancelledAt = -1;
    {
        std::lock_guard lock(mMutex);
        mAbandoned = false;
    }
    mThread = std::thread(&ScriptRun::work, this, std::move(statements), lastErrorPromptAction, oneTransaction);
}

void ScriptRun::work(StatementList statements, int32_t lastAction, bool oneTransaction)
{
#ifdef __linux__
    // Named for debuggers and for the tests that look for it after a run.
    pthread_setname_np(pthread_self(), "cvls script run");
#endif
    RunCallbacks callbacks;
    callbacks.progress = [&](qsizetype index, qsizetype count, const QString &text) {
        if (index > 0) {
            // The previous record is final now; the copy shares its data.
            post([this, done = index - 1, record = statements.at(index - 1)] {
                if (mEvents.done)
                    mEvents.done(done, record);
            });
        }
        mCurrent = index;
        post([this, index, count, text] {
            if (mEvents.started)
                mEvents.started(index, count, text);
        });
    };
    callbacks.prompt = [this, &statements](int32_t currentAction, qsizetype index) {
        mPromptMessage = statements.at(index).Message;
        return askPrompt(currentAction, index);
    };
    // Asked before each statement after the first (and after a failure):
    // the next one is claimed before the answer is read.
    callbacks.stopRequested = [this] {
        mClaimed = mCurrent.load() + 1;
        return mStop.load();
    };

    RecordingExecutor executor(mExecutor, mHistory, mHistoryConnection, mHistoryScript);
    const RunReport report = RunStatements(statements, executor, lastAction, callbacks, oneTransaction);
    mReport = report;
    mResult = std::move(statements);
    mLastAction = lastAction;
    post([this] { deliverFinished(); });
}

int32_t ScriptRun::askPrompt(int32_t currentAction, qsizetype index)
{
    struct Answer
    {
        bool given = false;
        int32_t action = 0;
    };
    auto answer = std::make_shared<Answer>();
    post([this, answer, currentAction, index] {
        {
            std::lock_guard lock(mMutex);
            if (mAbandoned)
                return;
        }
        mPrompting = true;
        const int32_t action = mEvents.prompt ? mEvents.prompt(currentAction, index) : currentAction;
        mPrompting = false;
        {
            std::lock_guard lock(mMutex);
            answer->given = true;
            answer->action = action;
        }
        mAnswered.notify_all();
        if (mFinishPending)
            deliverFinished();
    });
    std::unique_lock lock(mMutex);
    mAnswered.wait(lock, [&] { return answer->given || mAbandoned; });
    return answer->given ? answer->action : currentAction;
}

void ScriptRun::cancel()
{
    if (!mRunning)
        return;
    if (!mStop.exchange(true))
        mCancelledAt = mClaimed.load();
    sendCancel();
    mCancelAgain.start();
}

void ScriptRun::sendCancel()
{
    // A cancel still on its way is enough; the timer tries again later.
    if (mCancelling.exchange(true))
        return;
    if (mCanceller.joinable())
        mCanceller.join(); // ended: it cleared mCancelling as its last act
    mCanceller = std::thread([this] {
#ifdef __linux__
        pthread_setname_np(pthread_self(), "cvls cancel");
#endif
        mExecutor.Cancel();
        mCancelling = false;
    });
}

void ScriptRun::stopAndWait()
{
    if (!mThread.joinable())
        return;
    cancel();
    {
        std::lock_guard lock(mMutex);
        mAbandoned = true;
    }
    mAnswered.notify_all();
    mThread.join();
}

void ScriptRun::deliverFinished()
{
    if (!mRunning)
        return;
    // A run stopped while its prompt was up ends once the prompt is gone.
    if (mPrompting) {
        mFinishPending = true;
        return;
    }
    mFinishPending = false;
    if (mThread.joinable())
        mThread.join();
    mCancelAgain.stop();
    mRunning = false;
    StatementList statements = std::move(mResult);
    mResult = {};
    if (mEvents.finished)
        mEvents.finished(mReport, statements, mLastAction);
}

} // namespace cvls
