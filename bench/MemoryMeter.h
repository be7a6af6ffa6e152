#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace cvls::bench
