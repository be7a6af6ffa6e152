/*
 * On Linux, advises the kernel about the whole pages inside a large buffer, asking for huge pages
 * before faulting the range in; elsewhere it does nothing.
 */
#include "common/BufferFill.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace cvls {

void PrepareBufferForFill(void *data, qsizetype bytes) noexcept
{
#ifdef Q_OS_LINUX
    constexpr qsizetype kThreshold = 2 * 1024 * 1024;
    if (!data || bytes < kThreshold)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, keeping to whole pages inside the buffer: with
    // 4096-byte pages, address 5000 gives 8192.
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + uintptr_t(bytes)) & ~(page - 1);
    if (end <= begin)
        return;
    // Either call may be refused (older kernel, huge pages off): only advice.
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace cvls
