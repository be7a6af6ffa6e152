#pragma once

// Cancels a connection's running statement from another thread, as the
// window's thread does while the worker executes: once the statement is
// under way (a cancel that comes before it starts is lost by the driver).

#include "execution/Connection.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace cvls::test {

class CancelLater
{
public:
    // Polls running until it says the statement is under way (at most 30 s),
    // then calls Cancel twice (a second press must be harmless).
    CancelLater(Connection &conn, std::function<bool()> running)
        : mThread([this, &conn, running = std::move(running)] {
              QElapsedTimer waited;
              waited.start();
              while (!running() && waited.elapsed() < 30000)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              mSince.start();
              mFirst = conn.Cancel();
              conn.Cancel();
          })
    {
    }
    ~CancelLater() { join(); }
    void join()
    {
        if (mThread.joinable())
            mThread.join();
    }
    // Milliseconds since the first Cancel call.
    qint64 sinceCancel() const { return mSince.isValid() ? mSince.elapsed() : -1; }
    bool firstAnswer() const { return mFirst; }

    // For a statement that computes in this process (SQLite): true once the
    // calling thread has spent cpuMs of processor time more than when this
    // was made, which only the statement's own work takes.
    static std::function<bool()> onceThisThreadComputed(int cpuMs)
    {
        clockid_t clock;
        if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
            return [] { return true; };
        const auto now = [clock] {
            timespec t{};
            clock_gettime(clock, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        return [now, from = now(), cpuMs] { return now() - from >= cpuMs; };
    }

private:
    QElapsedTimer mSince;
    bool mFirst = false;
    std::thread mThread;
};

} // namespace cvls::test
