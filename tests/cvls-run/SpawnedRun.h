#pragma once

// cvls-run started with its stdout (and, when asked, stderr) on a pipe the
// test reads only when it wants to, or on a given file descriptor: for
// readers that stop reading, full disks and closed outputs, which QProcess
// cannot stage.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace cvls::test {

class SpawnedRun
{
public:
    enum class Out { Pipe, PipeBoth, Closed, Fd };

    // out: where stdout goes; Fd uses fd (stderr then goes to the error pipe
    // as for Pipe and Closed). ignorePipeSignal: the child starts with
    // SIGPIPE ignored, as under a parent that ignores it.
    SpawnedRun(const QStringList &args, Out out, int fd = -1, bool ignorePipeSignal = false)
    {
        int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        switch (out) {
        case Out::Pipe:
        case Out::PipeBoth:
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
            break;
        case Out::Closed:
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            break;
        case Out::Fd:
            posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
            break;
        }
        posix_spawn_file_actions_adddup2(&actions, out == Out::PipeBoth ? outPipe[1] : errPipe[1], STDERR_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigemptyset(&none);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        if (!ignorePipeSignal)
            sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        struct sigaction previous = {}, ignored = {};
        ignored.sa_handler = SIG_IGN;
        if (ignorePipeSignal) // an ignored signal stays ignored across exec
            ::sigaction(SIGPIPE, &ignored, &previous);

        std::vector<std::string> strings{CVLS_RUN_PATH};
        for (const QString &a : args)
            strings.push_back(a.toStdString());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, CVLS_RUN_PATH, &actions, &attr, argv.data(), environ) != 0)
            mPid = -1;
        if (ignorePipeSignal)
            ::sigaction(SIGPIPE, &previous, nullptr);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        mOut = outPipe[0];
        mErr = errPipe[0];
    }
    ~SpawnedRun()
    {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        closeOut();
        if (mErr >= 0)
            ::close(mErr);
    }
    SpawnedRun(const SpawnedRun &) = delete;
    SpawnedRun &operator=(const SpawnedRun &) = delete;

    pid_t pid() const { return mPid; }
    int outFd() const { return mOut; }
    void closeOut()
    {
        if (mOut >= 0)
            ::close(mOut);
        mOut = -1;
    }
    // True once the stdout pipe holds about all it can (a short write
    // before leaves part of a page unused) and the program's main thread is
    // inside a write to stdout: it is then blocked there.
    bool waitUntilOutIsFull(int limitMs)
    {
        const int capacity = ::fcntl(mOut, F_GETPIPE_SZ);
        const QByteArray writing = QByteArray::number(SYS_write) + " 0x1 ";
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(mPid));
        QElapsedTimer clock;
        clock.start();
        int held = 0;
        while (clock.elapsed() < limitMs) {
            if (::ioctl(mOut, FIONREAD, &held) == 0 && held > capacity - 4096 && syscall.open(QIODevice::ReadOnly)) {
                const bool blocked = syscall.readAll().startsWith(writing);
                syscall.close();
                if (blocked)
                    return true;
            }
            if (hasEnded(0))
                return false;
            QThread::msleep(10);
        }
        return false;
    }
    // Waits up to limitMs for the program to end; then exitCode() tells how.
    bool hasEnded(int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!mEnded) {
            int status = 0;
            const pid_t r = ::waitpid(mPid, &status, WNOHANG);
            if (r == mPid) {
                mEnded = true;
                mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            if (r < 0 || clock.elapsed() >= limitMs)
                break;
            QThread::msleep(10);
        }
        return mEnded;
    }
    // The exit status, or minus the signal that killed the program.
    int exitCode() const { return mExitCode; }
    // What is left in a pipe (after the end: all the program wrote there).
    static QByteArray drain(int fd)
    {
        QByteArray all;
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                all.append(buf, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        ::fcntl(fd, F_SETFL, flags);
        return all;
    }
    QByteArray out() { return mOut >= 0 ? drain(mOut) : QByteArray(); }
    QByteArray err() { return drain(mErr); }

private:
    pid_t mPid = -1;
    int mOut = -1, mErr = -1;
    bool mEnded = false;
    int mExitCode = -1;
};

} // namespace cvls::test
