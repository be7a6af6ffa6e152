#pragma once

// Cancels a connection's running statement from another thread, as the
// window's thread does while the worker executes.

#include "execution/Connection.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace cvls::test {

class CancelLater
{
public:
    // After delayMs, calls Cancel twice (a second press must be harmless).
    CancelLater(Connection &conn, int delayMs)
        : mThread([this, &conn, delayMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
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

private:
    QElapsedTimer mSince;
    bool mFirst = false;
    std::thread mThread;
};

} // namespace cvls::test
