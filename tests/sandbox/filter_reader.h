// A helper thread's system-call filters as the kernel holds them, read from outside
// with ptrace (root only), and run on calls the way the kernel runs them: what the
// filter says is what a compromised helper gets, whatever the self-check reports.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kesmora::test {

using FilterProgram = std::vector<sock_filter>;

// Every filter on thread `tid`, the last loaded first. The thread is stopped for the
// read and let go after it. Empty, with the reason in `error`, when it could not be read.
std::vector<FilterProgram> ReadFilters(pid_t tid, std::string* error);

// One call as a filter sees it, on this machine's architecture.
struct FilterCall {
    int nr = 0;
    std::array<std::uint64_t, 6> args{};
};

// The action all of `filters` give `call` together (SECCOMP_RET_ALLOW, SECCOMP_RET_ERRNO
// | errno, SECCOMP_RET_KILL_PROCESS, ...): the strictest of them, as the kernel takes it.
// An instruction this reader does not know gives SECCOMP_RET_KILL_THREAD and says so
// in `error`.
std::uint32_t RunFilters(const std::vector<FilterProgram>& filters, const FilterCall& call,
                         std::string* error);

} // namespace kesmora::test
