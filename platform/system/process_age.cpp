#include "platform/system/process_age.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace kesmora {
namespace {

// The start time from /proc/self/stat, in clock ticks since boot; -1 when unknown. The
// command name (field 2) may hold blanks and parentheses, so fields are counted from
// its last ')'.
long long StartTicks() {
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file)
        return -1;
    char line[1024] = {};
    const std::size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char* rest = std::strrchr(line, ')');
    if (!rest)
        return -1;
    // Fields 3 (state) to 21, then 22: the start time.
    long long ticks = -1;
    if (std::sscanf(
            rest + 1,
            " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %lld",
            &ticks) != 1)
        return -1;
    return ticks;
}

} // namespace

std::chrono::milliseconds ProcessAge() {
    const long long ticks = StartTicks();
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticks < 0 || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::chrono::milliseconds{0};
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const long long startMs = ticks * 1000 / perSecond;
    return std::chrono::milliseconds{nowMs > startMs ? nowMs - startMs : 0};
}

} // namespace kesmora
