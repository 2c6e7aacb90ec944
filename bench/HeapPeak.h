// The heap's high-water mark, for benchmarks that bound the memory a call takes. Every malloc-family call of
// the program is counted (HeapPeak.cpp replaces them over glibc's own), so Qt's allocations count too.
// Counting is process-wide and lock-free; read it around one call on one thread.
#pragma once

#include <cstdint>

namespace tessary {

// Starts a measurement: the peak is set to what is allocated now.
void resetHeapPeak();

// Bytes allocated at the highest point since resetHeapPeak(), beyond what was allocated then.
std::int64_t heapPeakSinceReset();

} // namespace tessary
