#include "sandbox/helper/helper.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

// Address space the helper may add to what it holds after warming up: room for a
// large picture at the allocation limit and a busy script, not for gigabytes.
constexpr rlim_t kExtraAddressSpace = rlim_t{768} << 20;
// Processor time for the helper's whole life; it steps down before this (see main).
constexpr rlim_t kCpuSeconds = kHelperCpuSeconds;
constexpr rlim_t kOpenFiles = 32;

// System calls refused with EPERM: everything that reaches the network, the file
// system by name, other processes, new programs or the kernel's rarer corners. The
// helper needs none of them once warmed up; it reads and writes its one channel.
constexpr const char* kRefused[] = {"socket",
                                    "socketpair",
                                    "connect",
                                    "bind",
                                    "listen",
                                    "accept",
                                    "accept4",
                                    "sendmsg",
                                    "sendmmsg",
                                    "open",
                                    "openat",
                                    "openat2",
                                    "creat",
                                    "open_by_handle_at",
                                    "name_to_handle_at",
                                    "execve",
                                    "execveat",
                                    "fork",
                                    "vfork",
                                    "ptrace",
                                    "kill",
                                    "process_vm_readv",
                                    "process_vm_writev",
                                    "mount",
                                    "umount2",
                                    "pivot_root",
                                    "chroot",
                                    "unshare",
                                    "setns",
                                    "bpf",
                                    "perf_event_open",
                                    "keyctl",
                                    "add_key",
                                    "request_key",
                                    "io_uring_setup",
                                    "io_uring_enter",
                                    "io_uring_register",
                                    "userfaultfd",
                                    "mknod",
                                    "mknodat",
                                    "link",
                                    "linkat",
                                    "symlink",
                                    "symlinkat",
                                    "unlink",
                                    "unlinkat",
                                    "rename",
                                    "renameat",
                                    "renameat2",
                                    "mkdir",
                                    "mkdirat",
                                    "rmdir",
                                    "chmod",
                                    "fchmodat",
                                    "chown",
                                    "fchownat",
                                    "lchown",
                                    "truncate",
                                    "setrlimit",
                                    "prlimit64",
                                    "personality",
                                    "init_module",
                                    "finit_module",
                                    "delete_module",
                                    "kexec_load",
                                    "reboot",
                                    "swapon",
                                    "swapoff",
                                    "acct",
                                    "quotactl",
                                    "setuid",
                                    "setgid",
                                    "setreuid",
                                    "setregid",
                                    "setresuid",
                                    "setresgid",
                                    "inotify_init",
                                    "inotify_init1",
                                    "fanotify_init"};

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

bool Limit(int resource, rlim_t value) {
    return Limit(resource, value, value);
}

bool SetLimits() {
    const rlim_t inUse = AddressSpaceInUse();
    // No file-size limit: the engine keeps its stacks in memory files it sizes.
    return Limit(RLIMIT_CORE, 0) && Limit(RLIMIT_NOFILE, kOpenFiles) &&
           (inUse == 0 || Limit(RLIMIT_AS, inUse + kExtraAddressSpace)) &&
           Limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1);
}

bool Refuse(scmp_filter_ctx filter) {
    for (const char* name : kRefused) {
        const int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR)
            continue; // not on this architecture
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) != 0)
            return false;
    }
    // Threads, yes (the script watchdog runs in one); processes, no. clone3 passes its
    // flags in memory a filter cannot read: it fails as unknown, and the C library
    // falls back to clone, whose flags are checked.
    return seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
}

bool InstallFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return false;
    const bool loaded = Refuse(filter) && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return loaded;
}

const char* Outcome(bool refused) {
    return refused ? "refused" : "allowed";
}

} // namespace

bool Confine() {
    return SetLimits() && InstallFilter();
}

std::string DescribeConfinement() {
    std::string out;
    const int inet = ::socket(AF_INET, SOCK_STREAM, 0);
    out += std::string("socket=") + Outcome(inet < 0);
    const int file = ::open("/proc/self/status", O_RDONLY);
    out += std::string(" open=") + Outcome(file < 0);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    out += std::string(" fork=") + Outcome(child < 0);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    out += " core=" + std::to_string(core.rlim_max);
    out += std::string(" session=") + (::getsid(0) == ::getpid() ? "own" : "shared");
    return out;
}

} // namespace kesmora::sandbox
