// Namespaces around the helper: its own user namespace (this user as root in it, so
// that it may change its own mounts), a network namespace with no interface up, an
// IPC namespace of its own, and a PID namespace in which the serving process is the
// only one.
#include "sandbox/helper/helper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesmora::sandbox {
namespace {

bool WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// The one user and group of ours become root of the new user namespace; no other
// identity exists there, and supplementary groups cannot be changed.
bool MapIdentity(uid_t uid, gid_t gid) {
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
}

// True once the other end of `fd` has no writer left.
bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

[[noreturn]] void Keep(pid_t child) {
    ::close(0);
    ::close(1);
    if (!LoadKeeperPolicy()) {
        ::kill(child, SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            ::_exit(3);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

} // namespace

bool EnterNamespaces() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // The user namespace alone first: where its map is refused (a security module may
    // let the unshare through and refuse the map), nothing else has changed yet, above
    // all no PID namespace, in which a process that is not its first could start no
    // thread. A user namespace without a map only takes rights away.
    if (::unshare(CLONE_NEWUSER) != 0 || !MapIdentity(uid, gid))
        return false;
    return ::unshare(CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWNS | CLONE_NEWPID) == 0;
}

bool ForkIntoPidNamespace() {
    // The keeper holds the write end for its life: a child that finds it hung up lost
    // the keeper before it could ask to die with it.
    int alive[2];
    if (::pipe2(alive, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0) {
        ::close(alive[0]);
        Keep(child);
    }
    ::close(alive[1]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (HungUp(alive[0]))
        ::_exit(3);
    ::close(alive[0]);
    // Our own view of /proc, in which thread numbers are the ones this process uses.
    ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    return true;
}

bool EmptyRoot() {
    // Our mounts stay ours; then a read-only empty file system is made the root, the
    // old one is let go, and no thread keeps a folder of it.
    constexpr unsigned long kSealed = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/tmp", "tmpfs", kSealed, "size=4k,nr_inodes=2,mode=0555") != 0 ||
        ::chdir("/tmp") != 0)
        return false;
    if (::syscall(SYS_pivot_root, ".", ".") != 0 || ::umount2(".", MNT_DETACH) != 0)
        return false;
    return ::chdir("/") == 0;
}

bool DieWithParent(int parentEnd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return parentEnd < 0 || !HungUp(parentEnd);
}

} // namespace kesmora::sandbox
