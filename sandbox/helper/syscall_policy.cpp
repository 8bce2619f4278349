// The helper's system-call allow-list. Once it has warmed up, the helper only reads
// requests from its channel, runs the engine and the picture readers in memory, and
// writes answers back: that is all the list allows. A call the list does not name ends
// the process; a few calls that the C library or the engine try and cope without (or
// that the self-check probes) fail with EPERM instead, so that a refusal costs one
// item at most, never a crash that looks like hostile input.
#include "sandbox/helper/helper.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

// Calls new enough that the C library's headers may not know them; new calls share one
// number on every architecture.
constexpr int kFchmodat2 = 452;

// Allowed as they come: none of them names a file, a process or the network.
constexpr int kAllowed[] = {
    // The channel (a connected socket pair on stdin and stdout), read and written under poll.
    SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(recvfrom),
    SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(close),
    // Memory: the allocator, the engine's heap and stacks (mapped and made accessible
    // below, never executable); sizing and writing a file, which the file-size limit
    // bounds.
    SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(membarrier),
    SCMP_SYS(ftruncate), SCMP_SYS(fallocate), SCMP_SYS(lseek), SCMP_SYS(pread64),
    SCMP_SYS(pwrite64), SCMP_SYS(fstat),
    // Threads and waiting: locks, the watchdog's timed waits, a new thread's own set-up.
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
    SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep),
    // Signals within the process: handlers, masks, the alternate stack, the way back.
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    SCMP_SYS(restart_syscall),
    // Clocks, randomness (hash seeds) and what the process may ask about itself.
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(getrandom),
    SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid),
    SCMP_SYS(getegid), SCMP_SYS(getrusage),
    // The end.
    SCMP_SYS(exit), SCMP_SYS(exit_group)};

// Refused with EPERM. Everything else that is not allowed kills.
constexpr int kRefused[] = {
    // Files by name, opened, looked at or changed. The engine probes a few at start
    // (/proc/self/maps for its stack, the watchdog /proc/self/statm) and copes.
    SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat), SCMP_SYS(access),
    SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
    SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getcwd), SCMP_SYS(chdir), SCMP_SYS(fchdir),
    SCMP_SYS(chmod), SCMP_SYS(fchmod), SCMP_SYS(fchmodat), kFchmodat2, SCMP_SYS(chown),
    SCMP_SYS(fchown), SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(utime), SCMP_SYS(utimes),
    SCMP_SYS(utimensat), SCMP_SYS(futimesat), SCMP_SYS(truncate), SCMP_SYS(setxattr),
    SCMP_SYS(lsetxattr), SCMP_SYS(fsetxattr), SCMP_SYS(getxattr), SCMP_SYS(lgetxattr),
    SCMP_SYS(fgetxattr), SCMP_SYS(listxattr), SCMP_SYS(llistxattr), SCMP_SYS(flistxattr),
    SCMP_SYS(removexattr), SCMP_SYS(lremovexattr), SCMP_SYS(fremovexattr), SCMP_SYS(rename),
    SCMP_SYS(renameat), SCMP_SYS(renameat2), SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(symlink),
    SCMP_SYS(symlinkat), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat),
    SCMP_SYS(rmdir), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(name_to_handle_at),
    SCMP_SYS(open_by_handle_at), SCMP_SYS(inotify_init1), SCMP_SYS(fanotify_init), SCMP_SYS(ioctl),
    // New memory files: memory that the address-space limit counts only while mapped.
    // The engine makes its heap and stacks from anonymous memory when it may not.
    SCMP_SYS(memfd_create), SCMP_SYS(memfd_secret),
    // The network: no sockets, and none of the calls that pass descriptors.
    SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
    SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(sendmsg), SCMP_SYS(sendmmsg), SCMP_SYS(recvmsg),
    SCMP_SYS(recvmmsg),
    // Programs and other processes: no new process or program, no signal, descriptor,
    // memory, priority or limit of another.
    SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(kill),
    SCMP_SYS(tkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo), SCMP_SYS(pidfd_open),
    SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal), SCMP_SYS(ptrace),
    SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(process_madvise),
    SCMP_SYS(kcmp), SCMP_SYS(wait4), SCMP_SYS(waitid), SCMP_SYS(setpriority), SCMP_SYS(getpriority),
    SCMP_SYS(sched_setaffinity), SCMP_SYS(sched_setscheduler), SCMP_SYS(sched_setparam),
    SCMP_SYS(ioprio_set), SCMP_SYS(setrlimit),
    // System V and POSIX IPC.
    SCMP_SYS(shmget), SCMP_SYS(shmat), SCMP_SYS(shmctl), SCMP_SYS(shmdt), SCMP_SYS(semget),
    SCMP_SYS(semop), SCMP_SYS(semctl), SCMP_SYS(semtimedop), SCMP_SYS(msgget), SCMP_SYS(msgsnd),
    SCMP_SYS(msgrcv), SCMP_SYS(msgctl), SCMP_SYS(mq_open), SCMP_SYS(mq_unlink),
    // The kernel's wider doors: asynchronous I/O rings, programs in the kernel, counters,
    // keys, fault handling, mounts, namespaces, identities.
    SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register), SCMP_SYS(bpf),
    SCMP_SYS(perf_event_open), SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key),
    SCMP_SYS(userfaultfd), SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root),
    SCMP_SYS(chroot), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(personality), SCMP_SYS(uname),
    SCMP_SYS(sysinfo), SCMP_SYS(setuid), SCMP_SYS(setgid), SCMP_SYS(setreuid), SCMP_SYS(setregid),
    SCMP_SYS(setresuid), SCMP_SYS(setresgid), SCMP_SYS(setgroups), SCMP_SYS(capset)};

// One argument compared: `datum` with EQ or NE, `mask` and `datum` with MASKED_EQ. (The
// library's macros build the same with a compound literal, which is not C++.)
scmp_arg_cmp Arg(unsigned int arg, scmp_compare op, scmp_datum_t datum) {
    return scmp_arg_cmp{arg, op, datum, 0};
}
scmp_arg_cmp Arg(unsigned int arg, scmp_compare op, scmp_datum_t mask, scmp_datum_t datum) {
    return scmp_arg_cmp{arg, op, mask, datum};
}

bool Add(scmp_filter_ctx filter, std::uint32_t action, int call) {
    if (call < 0)
        return true; // not a call of this architecture
    return seccomp_rule_add(filter, action, call, 0) == 0;
}

// `call` allowed when every comparison of `allowed` holds, refused with EPERM when any
// of `refused` holds (together they cover every case).
bool Checked(scmp_filter_ctx filter, int call, std::initializer_list<scmp_arg_cmp> allowed,
             std::initializer_list<scmp_arg_cmp> refused) {
    if (seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(allowed.size()),
                               allowed.begin()) != 0)
        return false;
    for (const scmp_arg_cmp& when : refused)
        if (seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EPERM), call, 1, &when) != 0)
            return false;
    return true;
}

// fcntl with the commands the helper's code uses: descriptor flags, status flags,
// duplicating with close-on-exec, a memory file's seals. Refused: whatever makes a
// descriptor signal someone (an owner, a signal, O_ASYNC), leases and folder
// notifications, and the rest of what the helper never asks for.
constexpr int kFcntlAllowed[] = {F_GETFD,         F_SETFD,     F_GETFL,
                                 F_DUPFD_CLOEXEC, F_ADD_SEALS, F_GET_SEALS};
constexpr int kFcntlRefused[] = {F_DUPFD,      F_GETOWN,     F_SETOWN,    F_GETOWN_EX, F_SETOWN_EX,
                                 F_GETSIG,     F_SETSIG,     F_GETLEASE,  F_SETLEASE,  F_NOTIFY,
                                 F_GETLK,      F_SETLK,      F_SETLKW,    F_OFD_GETLK, F_OFD_SETLK,
                                 F_OFD_SETLKW, F_GETPIPE_SZ, F_SETPIPE_SZ};

bool AddFcntl(scmp_filter_ctx filter) {
    const int call = SCMP_SYS(fcntl);
    for (int command : kFcntlAllowed)
        if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, Arg(1, SCMP_CMP_EQ, command)) != 0)
            return false;
    for (int command : kFcntlRefused)
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                             Arg(1, SCMP_CMP_EQ, command)) != 0)
            return false;
    const scmp_arg_cmp setfl = Arg(1, SCMP_CMP_EQ, F_SETFL);
    const scmp_arg_cmp quiet[] = {setfl, Arg(2, SCMP_CMP_MASKED_EQ, O_ASYNC, 0)};
    const scmp_arg_cmp signalling[] = {setfl, Arg(2, SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC)};
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, 2, quiet) == 0 &&
           seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EPERM), call, 2, signalling) == 0;
}

// Calls allowed only with some arguments.
bool AddChecked(scmp_filter_ctx filter) {
    const auto pid = static_cast<scmp_datum_t>(::getpid());
    return
        // Threads, not processes. clone3 passes its flags in memory a filter cannot
        // read: it answers "no such call", and the C library falls back to clone.
        Checked(filter, SCMP_SYS(clone), {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)},
                {Arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)}) &&
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
        // Signals only to its own threads (abort, the self-check).
        Checked(filter, SCMP_SYS(tgkill), {Arg(0, SCMP_CMP_EQ, pid)}, {Arg(0, SCMP_CMP_NE, pid)}) &&
        // Its own limits read (the C library's getrlimit), none set, nobody else's.
        Checked(filter, SCMP_SYS(prlimit64), {Arg(0, SCMP_CMP_EQ, 0), Arg(2, SCMP_CMP_EQ, 0)},
                {Arg(0, SCMP_CMP_NE, 0), Arg(2, SCMP_CMP_NE, 0)}) &&
        // Its own processor set (the C library counts processors); nobody else's.
        Checked(filter, SCMP_SYS(sched_getaffinity), {Arg(0, SCMP_CMP_EQ, 0)},
                {Arg(0, SCMP_CMP_NE, 0)}) &&
        // Answers on the connected channel only, never to an address.
        Checked(filter, SCMP_SYS(sendto), {Arg(4, SCMP_CMP_EQ, 0)}, {Arg(4, SCMP_CMP_NE, 0)}) &&
        // Thread names (a new thread's name); every other process control is refused.
        Checked(filter, SCMP_SYS(prctl), {Arg(0, SCMP_CMP_EQ, PR_SET_NAME)},
                {Arg(0, SCMP_CMP_NE, PR_SET_NAME)});
}

// Descriptors and memory, with arguments checked.
bool AddCheckedMemory(scmp_filter_ctx filter) {
    constexpr scmp_datum_t kNegative = 0x80000000u;
    return
        // fstat by descriptor only. A filter cannot read the path, and the kernel takes
        // a path that is not empty (an absolute one whatever the descriptor) before the
        // descriptor: only the form without a path at all (null, with AT_EMPTY_PATH)
        // passes. The C library's fstat passes an empty path and is refused; fstat
        // itself stays.
        Checked(filter, SCMP_SYS(newfstatat),
                {Arg(0, SCMP_CMP_MASKED_EQ, kNegative, 0), Arg(1, SCMP_CMP_EQ, 0),
                 Arg(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)},
                {Arg(0, SCMP_CMP_MASKED_EQ, kNegative, kNegative), Arg(1, SCMP_CMP_NE, 0),
                 Arg(3, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)}) &&
        // Memory mapped or made readable and writable, never executable: the engine
        // runs interpreted in the helper and compiles nothing.
        Checked(filter, SCMP_SYS(mmap), {Arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)},
                {Arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)}) &&
        Checked(filter, SCMP_SYS(mprotect), {Arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)},
                {Arg(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)});
}

// A filter whose unnamed calls kill the process, as do calls through another
// architecture's entry (i386, x32); loaded on every thread, with no new privileges.
scmp_filter_ctx NewFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr)
        return nullptr;
    if (seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0 ||
        seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 1) != 0 ||
        seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) != 0) {
        seccomp_release(filter);
        return nullptr;
    }
    return filter;
}

bool Load(scmp_filter_ctx filter, bool rulesAdded) {
    // With thread synchronisation the load fails as a whole when a thread cannot take
    // the filter: no thread is left out.
    const bool loaded = rulesAdded && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return loaded;
}

} // namespace

bool LoadSyscallPolicy() {
    scmp_filter_ctx filter = NewFilter();
    if (filter == nullptr)
        return false;
    bool added = AddChecked(filter) && AddCheckedMemory(filter) && AddFcntl(filter);
    for (int call : kAllowed)
        added = added && Add(filter, SCMP_ACT_ALLOW, call);
    for (int call : kRefused)
        added = added && Add(filter, SCMP_ACT_ERRNO(EPERM), call);
    return Load(filter, added);
}

bool LoadKeeperPolicy() {
    scmp_filter_ctx filter = NewFilter();
    if (filter == nullptr)
        return false;
    bool added = true;
    for (int call : {SCMP_SYS(wait4), SCMP_SYS(exit_group), SCMP_SYS(exit), SCMP_SYS(rt_sigreturn),
                     SCMP_SYS(restart_syscall)})
        added = added && Add(filter, SCMP_ACT_ALLOW, call);
    return Load(filter, added);
}

} // namespace kesmora::sandbox
