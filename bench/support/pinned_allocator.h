// One allocator state for every case of a fetch benchmark.
//
// glibc gives large freed blocks back to the system and maps each new one afresh until
// some earlier allocation raises its dynamic mmap and trim thresholds. A megabyte body
// then costs a couple of thousand page faults (about 10 us each on a virtual machine)
// in whichever case runs before that happens, and none in the cases after it: the order
// of the cases, not the code, decides the figures. Pinning both thresholds before the
// first case makes every case run in the same state.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace kesmora::bench {

inline void PinAllocatorThresholds() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace kesmora::bench

// BENCHMARK_MAIN with the allocator pinned first.
#define KESMORA_BENCHMARK_MAIN_PINNED()                                                            \
    int main(int argc, char** argv) {                                                              \
        kesmora::bench::PinAllocatorThresholds();                                                  \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                    \
            return 1;                                                                              \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
