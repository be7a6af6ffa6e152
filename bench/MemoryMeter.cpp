// Counts heap use by interposing the malloc family (glibc): the program's own
// definitions win over libc's for every library loaded, and forward to the
// real allocator through its __libc_ entry points.
#include "MemoryMeter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <malloc.h>

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
// glibc's own entry points to the real allocator; a wrapper below that called malloc instead would
// call itself without end.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
}

namespace {
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

// The size is read from the block itself, so freeing subtracts what allocating added with no
// record kept. fetch_add returns the old total, hence the second addition.
void added(void *p)
{
    if (!p)
        return;
    const int64_t now = gLive.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(p));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one as high. With peak 120, a total of 156 is stored and one of 110 is not.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
void removed(void *p)
{
    if (p)
        gLive.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
}
} // namespace

extern "C" {
void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    added(p);
    return p;
}
void *calloc(size_t n, size_t m)
{
    void *p = __libc_calloc(n, m);
    added(p);
    return p;
}
void *realloc(void *old, size_t n)
{
    // Measured before the call, as old may be gone after it. The peak thus leaves out the moment
    // when both blocks exist, and realloc(old, 0), which frees and returns null, leaves the bytes
    // subtracted.
    removed(old);
    void *p = __libc_realloc(old, n);
    if (p)
        added(p);
    else if (old && n != 0)
        added(old); // failed: the old block is still there
    return p;
}
void free(void *p)
{
    removed(p);
    __libc_free(p);
}
void *memalign(size_t a, size_t n)
{
    void *p = __libc_memalign(a, n);
    added(p);
    return p;
}
void *aligned_alloc(size_t a, size_t n)
{
    return memalign(a, n);
}
int posix_memalign(void **out, size_t a, size_t n)
{
    void *p = __libc_memalign(a, n);
    if (!p)
        return 12; // ENOMEM
    added(p);
    *out = p;
    return 0;
}
}

namespace cvls::bench {

HeapCounters heapCounters()
{
    return {gLive.load(), gPeak.load()};
}

void resetHeapPeak()
{
    gPeak.store(gLive.load());
}

static int64_t statusField(const char *name)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    int64_t kb = -1;
    const size_t len = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        // The colon must follow at once, so a longer field name with the same start does not
        // match. "VmRSS: 2048 kB" gives 2048, returned as 2097152 bytes.
        if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
            std::sscanf(line + len + 1, "%ld", &kb);
            break;
        }
    }
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

int64_t residentPeak()
{
    return statusField("VmHWM");
}
int64_t residentNow()
{
    return statusField("VmRSS");
}

bool resetResidentPeak()
{
    malloc_trim(0);
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The text may wait in the stdio buffer until fclose, so a refused write can show only here.
    return std::fclose(f) == 0 && ok;
}

int64_t childPeak(const std::vector<QByteArray> &args, double *wall)
{
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails. The non-zero status makes the parent return -1, and _exit
        // leaves the stdio buffers copied from the parent unwritten.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (wall)
        *wall = double(timer.nsecsElapsed()) / 1e9;
    return int64_t(usage.ru_maxrss) * 1024;
}

} // namespace cvls::bench
