#include "RunInterrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace cvls::cli {

namespace {

// Never destroyed: the watcher may take the lock while exit() runs.
struct InterruptState
{
    std::recursive_mutex lock;
    InterruptClosing closing;
};

InterruptState &state()
{
    static InterruptState *s = new InterruptState;
    return *s;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

void watch(sigset_t set)
{
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    InterruptState &s = state();
    s.lock.lock(); // held until _exit: nothing is written after the closing
    const char *name = sig == SIGINT ? "SIGINT" : "SIGTERM";
    QByteArray out, err;
    if (s.closing)
        s.closing(name, out, err);
    else
        err = QByteArray("cvls-run: interrupted by ") + name + '\n';
    writeAll(STDOUT_FILENO, out);
    writeAll(STDERR_FILENO, err);
    _exit(128 + sig);
}

} // namespace

void StartInterruptWatcher()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    state();
    std::thread(watch, set).detach();
}

std::recursive_mutex &OutputLock()
{
    return state().lock;
}

void SetInterruptClosing(InterruptClosing closing)
{
    std::lock_guard guard(state().lock);
    state().closing = std::move(closing);
}

} // namespace cvls::cli
