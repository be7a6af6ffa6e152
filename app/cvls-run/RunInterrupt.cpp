#include "RunInterrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace cvls::cli {

namespace {

// How long a cancelled run may take to end and write its output before the
// watcher ends the process itself, and how often the cancel is asked again
// meanwhile.
constexpr long kGraceMs = 3000;
constexpr long kRetryMs = 100;

// Never destroyed: the watcher may take the locks while exit() runs.
struct InterruptState
{
    std::recursive_mutex lock;
    InterruptClosing closing;
    std::mutex cancelLock;
    InterruptCancel cancel;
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

[[noreturn]] void endNow(int sig)
{
    InterruptState &s = state();
    s.lock.lock(); // held until _exit: nothing is written after the closing
    const char *name = InterruptSignalName(sig);
    QByteArray out, err;
    if (s.closing)
        s.closing(name, out, err);
    else
        err = QByteArray("cvls-run: interrupted by ") + name + '\n';
    writeAll(STDOUT_FILENO, out);
    writeAll(STDERR_FILENO, err);
    _exit(128 + sig);
}

bool askToStop(int sig)
{
    InterruptState &s = state();
    std::lock_guard guard(s.cancelLock);
    return s.cancel && s.cancel(sig);
}

void watch(sigset_t set)
{
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    if (!askToStop(sig))
        endNow(sig);
    // The main thread ends the process once its output is written; this
    // thread only steps in when that takes too long or the user insists.
    // A statement that began just after the request found nothing to cancel:
    // asking again reaches it (the run starts none after it).
    for (long waited = 0; waited < kGraceMs; waited += kRetryMs) {
        const timespec step{0, kRetryMs * 1000000L};
        const int again = sigtimedwait(&set, nullptr, &step);
        if (again > 0)
            endNow(again);
        askToStop(sig);
    }
    endNow(sig);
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

void SetInterruptCancel(InterruptCancel cancel)
{
    std::lock_guard guard(state().cancelLock);
    state().cancel = std::move(cancel);
}

const char *InterruptSignalName(int signal)
{
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

} // namespace cvls::cli
