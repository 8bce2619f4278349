// The helper's resource limits. They bound what the allow-list cannot: memory, processor
// time, descriptors, file sizes. (Threads cannot be counted by a filter, and the process limit does
// not bind root or a user namespace's root: a thread bomb is ended by the address space
// its stacks take, or by the program's deadline for the item.)
#include "sandbox/helper/helper.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

// Address space the helper may add to what it holds after warming up: room for a
// large picture at the allocation limit and a busy script, not for gigabytes. It is
// also the memory bound of a script: the engine's watchdog cannot read the resident
// size once the files are shut.
constexpr rlim_t kExtraAddressSpace = rlim_t{768} << 20;
// Largest file the helper may make or grow. Once confined it makes no memory file,
// and a file it still holds (or its report, written to a file) needs no more; so no
// memory file grows to memory the address-space limit would not count.
constexpr rlim_t kFileSize = rlim_t{1} << 20;
constexpr rlim_t kCpuSeconds = kHelperCpuSeconds;
constexpr rlim_t kOpenFiles = 32;

rlim_t AddressSpaceInUse() {
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr)
        return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool Limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

} // namespace

bool SetLimits() {
    const rlim_t inUse = AddressSpaceInUse();
    return inUse != 0 && Limit(RLIMIT_CORE, 0, 0) && Limit(RLIMIT_NOFILE, kOpenFiles, kOpenFiles) &&
           Limit(RLIMIT_FSIZE, kFileSize, kFileSize) &&
           Limit(RLIMIT_AS, inUse + kExtraAddressSpace, inUse + kExtraAddressSpace) &&
           Limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1);
}

} // namespace kesmora::sandbox
