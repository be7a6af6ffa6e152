#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cvls::bench {

// Heap bytes live right now and the highest count since the last reset, as
// counted by the malloc family of this program (every allocation of Qt and of
// the standard library goes through it).
struct HeapCounters
{
    int64_t live;
    int64_t peak;
};
HeapCounters heapCounters();
void resetHeapPeak();

// Peak resident set size (VmHWM) and current size (VmRSS) in bytes, and a
// reset of the peak to the current size through /proc/self/clear_refs.
int64_t residentPeak();
int64_t residentNow();
bool resetResidentPeak();

// Runs a program (args[0] its path) with stdout and stderr to /dev/null: its
// peak resident size in bytes, or -1 when it could not run or failed; the
// wall time in seconds when asked.
int64_t childPeak(const std::vector<QByteArray> &args, double *wall = nullptr);

} // namespace cvls::bench
