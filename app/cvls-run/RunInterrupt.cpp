#include "RunInterrupt.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace cvls::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a cancelled run may take to end and write its output before the
// watcher ends the process itself, and how often the cancel is asked again
// meanwhile.
constexpr long kGraceMs = 3000;
constexpr long kRetryMs = 100;
// When the watcher ends the process: how long it waits for a write in
// progress to finish (a reader that stopped reading never lets it), and how
// long it may spend writing the closing.
constexpr milliseconds kLockWait{300};
constexpr milliseconds kCloseWrite{700};

// Never destroyed: the watcher and the cancel threads may use it while
// exit() runs.
struct InterruptState
{
    std::recursive_timed_mutex lock;
    InterruptClosing closing;
    std::mutex cancelLock;
    InterruptCancel cancel;
    // One cancel call at a time, on its own thread: a driver's cancel can
    // wait on a server that does not answer, and the watcher must not.
    std::atomic<bool> cancelRunning{false};
    // The last cancel call's answer: -1 none yet, 0 cannot stop, 1 stopping.
    std::atomic<int> cancelAnswer{-1};
};

InterruptState &state()
{
    static InterruptState *s = new InterruptState;
    return *s;
}

// Writes what it can until the deadline, in pieces a pipe with room takes
// without blocking; a reader that does not read gets the rest never.
void writeUntil(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0)
            return;
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, int(remaining));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(pfd.revents & POLLOUT))
            return;
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, 4096)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

// Polls instead of a timed wait: ThreadSanitizer does not see a lock taken
// through the timed call (pthread_mutex_clocklock) and would report the
// closing it guards as a race.
bool lockWithin(std::recursive_timed_mutex &lock, milliseconds wait)
{
    const auto until = Clock::now() + wait;
    while (!lock.try_lock()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

// Ends the process without the program's own shutdown (the main thread may be
// anywhere). The closing is written only when no write is half done: a main
// thread blocked on a full pipe keeps the lock, and then only the stderr line
// goes out.
[[noreturn]] void endNow(int sig)
{
    InterruptState &s = state();
    const char *name = InterruptSignalName(sig);
    const auto deadline = Clock::now() + kLockWait + kCloseWrite;
    QByteArray out, err;
    // Held until _exit when taken: nothing is written after the closing.
    if (lockWithin(s.lock, kLockWait) && s.closing)
        s.closing(name, out, err);
    if (err.isEmpty())
        err = QByteArray("cvls-run: interrupted by ") + name + '\n';
    writeUntil(STDOUT_FILENO, out, deadline);
    writeUntil(STDERR_FILENO, err, deadline);
    // The system call itself: a sanitizer's _exit flushes stdio first, and
    // so waits forever for the stdout lock that a blocked write holds.
    ::syscall(SYS_exit_group, 128 + sig);
    _exit(128 + sig);
}

bool askToStop(int sig)
{
    InterruptState &s = state();
    std::lock_guard guard(s.cancelLock);
    return s.cancel && s.cancel(sig);
}

// Starts a cancel call unless one is still under way.
void startCancel(int sig)
{
    InterruptState &s = state();
    if (s.cancelRunning.exchange(true))
        return;
    std::thread([sig] {
        InterruptState &st = state();
        st.cancelAnswer = askToStop(sig) ? 1 : 0;
        st.cancelRunning = false;
    }).detach();
}

void watch(sigset_t set)
{
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    // The main thread ends the process once its output is written; this
    // thread only steps in when the run cannot be stopped, when that takes
    // too long or when the user insists. A statement that began just after
    // the request found nothing to cancel: asking again reaches it (the run
    // starts none after it).
    InterruptState &s = state();
    const auto deadline = Clock::now() + milliseconds(kGraceMs);
    startCancel(sig);
    bool stopping = false;
    while (Clock::now() < deadline) {
        const timespec step{0, kRetryMs * 1000000L};
        const int again = sigtimedwait(&set, nullptr, &step);
        if (again > 0)
            endNow(again);
        // The first answer decides; later ones may come after the run has
        // ended and withdrawn its cancel.
        if (!stopping) {
            const int answer = s.cancelAnswer;
            if (answer == 0)
                endNow(sig);
            stopping = answer == 1;
        } else {
            startCancel(sig);
        }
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

std::recursive_timed_mutex &OutputLock()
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
