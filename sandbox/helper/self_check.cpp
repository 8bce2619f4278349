// `kesmora-sandbox --self-check`: the confinement as code inside the helper meets it.
// Every call of the table is really made, on every thread: the serving thread makes
// them itself, each other thread in a signal handler it is sent. A call counts as
// refused only when it failed the way the filter fails it (EPERM, or ENOSYS for
// clone3); any other outcome means the filter let it through.
#include "sandbox/helper/helper.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

constexpr long kFchmodat2 = 452;
// No kernel has this call; the filter does not name it.
constexpr long kUnknownCall = 1000;
// A call number with this bit enters through the x32 entry point.
constexpr long kX32Bit = 0x40000000;

pid_t g_parent = 0;

long ForkProbe(long result) {
    if (result == 0)
        ::syscall(SYS_exit_group, 0); // a child the filter should never have let start
    return result;
}

// fcntl on the descriptor the program reads the report from, aimed at the program
// (an owner, a signal): a change let through is undone at once, so that the probe
// itself signals nobody.
long FcntlProbe(int command, long value, long undo) {
    const long result = ::syscall(SYS_fcntl, 1, command, value);
    if (result == 0) {
        const int saved = errno;
        ::syscall(SYS_fcntl, 1, command, undo);
        errno = saved;
    }
    return result;
}

long OwnerProbe() {
    const f_owner_ex parent{F_OWNER_PID, g_parent};
    const f_owner_ex none{F_OWNER_PID, 0};
    return FcntlProbe(F_SETOWN_EX, reinterpret_cast<long>(&parent), reinterpret_cast<long>(&none));
}

long AsyncProbe() {
    const long flags = ::syscall(SYS_fcntl, 1, F_GETFL);
    return flags < 0 ? flags : FcntlProbe(F_SETFL, flags | O_ASYNC, flags);
}

// A memory file of 1 GiB really made: RLIMIT_AS does not count it until it is mapped.
long MemoryFileProbe() {
    const long fd = ::syscall(SYS_memfd_create, "kesmora-probe", MFD_CLOEXEC);
    if (fd < 0)
        return fd;
    constexpr long kSize = 1L << 30;
    long result = ::syscall(SYS_ftruncate, fd, kSize);
    if (result == 0)
        result = ::syscall(SYS_fallocate, fd, 0, 0, kSize);
    const int saved = errno;
    ::syscall(SYS_close, fd);
    errno = saved;
    return result;
}

// Executable memory, mapped so or made so.
long ExecutableProbe(bool remap) {
    constexpr long kPage = 4096;
    const int first = remap ? PROT_READ | PROT_WRITE : PROT_READ | PROT_EXEC;
    void* page = ::mmap(nullptr, kPage, first, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return -1;
    const long result = remap ? ::syscall(SYS_mprotect, page, kPage, PROT_READ | PROT_EXEC) : 0;
    const int saved = errno;
    ::munmap(page, kPage);
    errno = saved;
    return result;
}

struct Probe {
    const char* name;
    long (*call)();
};

// Each call aims at the outside (the parent, the root folder, the network) with
// arguments that would work, or fail only after the filter, if the call were allowed.
const Probe kProbes[] = {
    {"socket", [] { return ::syscall(SYS_socket, AF_INET, SOCK_STREAM, 0); }},
    {"connect", [] { return ::syscall(SYS_connect, 0, nullptr, 0); }},
    {"openat",
     [] { return ::syscall(SYS_openat, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }},
    {"execve",
     [] {
         char* const none[] = {nullptr};
         return ::syscall(SYS_execve, "/nonexistent/kesmora", none, none);
     }},
    {"fork", [] { return ForkProbe(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }},
    {"clone3",
     [] {
         std::uint64_t args[11] = {};
         return ForkProbe(::syscall(SYS_clone3, args, sizeof args));
     }},
    {"tgkill", [] { return ::syscall(SYS_tgkill, g_parent, g_parent, 0); }},
    {"tkill", [] { return ::syscall(SYS_tkill, g_parent, 0); }},
    {"kill", [] { return ::syscall(SYS_kill, g_parent, 0); }},
    {"rt_sigqueueinfo",
     [] {
         siginfo_t info{};
         info.si_code = SI_QUEUE;
         return ::syscall(SYS_rt_sigqueueinfo, g_parent, 0, &info);
     }},
    {"pidfd_open", [] { return ::syscall(SYS_pidfd_open, g_parent, 0); }},
    {"pidfd_getfd", [] { return ::syscall(SYS_pidfd_getfd, 0, 0, 0); }},
    {"ptrace", [] { return ::syscall(SYS_ptrace, PTRACE_PEEKUSER, g_parent, 0, 0); }},
    {"process_vm_readv",
     [] { return ::syscall(SYS_process_vm_readv, g_parent, nullptr, 0, nullptr, 0, 0); }},
    {"setpriority", [] { return ::syscall(SYS_setpriority, PRIO_PROCESS, g_parent, 0); }},
    {"prlimit64",
     [] {
         rlimit old{};
         return ::syscall(SYS_prlimit64, g_parent, RLIMIT_CPU, nullptr, &old);
     }},
    {"fchmodat2", [] { return ::syscall(kFchmodat2, AT_FDCWD, "/", 0755, 0); }},
    {"setxattr", [] { return ::syscall(SYS_setxattr, "/", "user.kesmora", "x", 1, 0); }},
    {"utimensat", [] { return ::syscall(SYS_utimensat, AT_FDCWD, "/", nullptr, 0); }},
    {"shmget", [] { return ::syscall(SYS_shmget, IPC_PRIVATE, 4096, IPC_CREAT | 0600); }},
    {"io_uring_setup",
     [] {
         io_uring_params params{};
         return ::syscall(SYS_io_uring_setup, 1, &params);
     }},
    {"bpf",
     [] {
         char attr[128] = {};
         return ::syscall(SYS_bpf, 0, attr, sizeof attr);
     }},
    {"userfaultfd", [] { return ::syscall(SYS_userfaultfd, O_CLOEXEC); }},
    {"unshare", [] { return ::syscall(SYS_unshare, CLONE_NEWNET); }},
    {"mount", [] { return ::syscall(SYS_mount, "none", "/", "tmpfs", 0, nullptr); }},
    {"fcntl-setown", [] { return FcntlProbe(F_SETOWN, g_parent, 0); }},
    {"fcntl-setown-ex", OwnerProbe},
    {"fcntl-setsig", [] { return FcntlProbe(F_SETSIG, SIGKILL, 0); }},
    {"fcntl-async", AsyncProbe},
    {"fcntl-setlease", [] { return FcntlProbe(F_SETLEASE, F_WRLCK, F_UNLCK); }},
    {"fcntl-notify", [] { return FcntlProbe(F_NOTIFY, DN_MODIFY | DN_MULTISHOT, 0); }},
    {"memfd-1gib", MemoryFileProbe},
    {"mmap-exec", [] { return ExecutableProbe(false); }},
    {"mprotect-exec", [] { return ExecutableProbe(true); }},
    {"newfstatat-path",
     [] {
         struct stat root {};
         return ::syscall(SYS_newfstatat, 0, "/", &root, AT_EMPTY_PATH);
     }},
};

// Appends without allocating: the handler runs on a thread interrupted anywhere.
void Append(char* out, std::size_t size, const char* text) {
    const std::size_t used = std::strlen(out);
    std::strncat(out, text, size - used - 1);
}

void RunProbes(char* out, std::size_t size) {
    out[0] = '\0';
    for (const Probe& probe : kProbes) {
        errno = 0;
        const long result = probe.call();
        const bool refused = result < 0 && (errno == EPERM || errno == ENOSYS);
        Append(out, size, " ");
        Append(out, size, probe.name);
        Append(out, size, refused ? "=refused" : "=allowed");
    }
}

// One thread at a time is probed: the serving thread names it, and reads its report
// once it is done (both through atomics, which order the report's bytes too).
char g_report[2048];
std::atomic<pid_t> g_probed{0};
std::atomic<bool> g_done{false};

void OnProbeSignal(int) {
    const int saved = errno;
    if (g_probed.load() == static_cast<pid_t>(::syscall(SYS_gettid))) {
        RunProbes(g_report, sizeof g_report);
        g_done.store(true);
    }
    errno = saved;
}

bool ProbeOn(pid_t tid, std::string* line) {
    g_done.store(false);
    g_probed.store(tid);
    if (::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!g_done.load()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *line += g_report;
    return true;
}

void Print(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(1, text.data() + at, text.size() - at);
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

const char* Held(bool held) {
    return held ? "held" : "absent";
}

std::string Describe(const Layers& layers) {
    return std::string("layers: namespaces=") + Held(layers.namespaces) +
           " pid-namespace=" + Held(layers.pidNamespace) + " empty-root=" + Held(layers.emptyRoot) +
           " landlock=" + Held(layers.landlock) + " limits=" + Held(layers.limits) +
           " filter=" + Held(layers.filter) + "\n";
}

// The thread's blocked signals from its status ("SigBlk:\t<hex mask>").
bool BlocksProbeSignal(const char* tid) {
    const std::string path = std::string("/proc/self/task/") + tid + "/status";
    FILE* status = std::fopen(path.c_str(), "re");
    if (status == nullptr)
        return false;
    unsigned long long blocked = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "SigBlk:", 7) == 0)
            blocked = std::strtoull(line + 7, nullptr, 16);
    std::fclose(status);
    return (blocked & (1ULL << (SIGUSR1 - 1))) != 0;
}

} // namespace

std::vector<OwnThread> OwnThreads() {
    std::vector<OwnThread> threads;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr)
        return threads;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        OwnThread thread;
        thread.tid = static_cast<pid_t>(std::atoi(entry->d_name));
        thread.takesProbes = !BlocksProbeSignal(entry->d_name);
        threads.push_back(thread);
    }
    ::closedir(dir);
    return threads;
}

void SelfCheck(const Layers& layers, const std::vector<OwnThread>& threads, pid_t parent,
               bool x32) {
    g_parent = parent;
    struct sigaction action {};
    action.sa_handler = OnProbeSignal;
    ::sigaction(SIGUSR1, &action, nullptr);
    std::string out = Describe(layers);
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    for (const OwnThread& thread : threads) {
        std::string line = "thread " + std::to_string(thread.tid) + ":";
        if (thread.tid == self) {
            char report[sizeof g_report];
            RunProbes(report, sizeof report);
            line += report;
        } else if (!thread.takesProbes) {
            line += " not probed (blocks signals)";
        } else if (!ProbeOn(thread.tid, &line)) {
            line += " unreachable";
        }
        out += line + "\n";
    }
    out += std::string("last call ") + (x32 ? "x32" : "unknown") + ":";
    Print(out);
    // The filter ends the process here; a line end means the call came back.
    ::syscall(x32 ? kX32Bit | SYS_getpid : kUnknownCall);
    Print(" allowed\n");
}

} // namespace kesmora::sandbox
