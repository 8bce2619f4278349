#include "sandbox/sandbox.h"

#include "sandbox/helper_spawner.h"
#include "sandbox/protocol.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesmora {
namespace {

using sandbox::Clock;

// waitid's selector for a process descriptor (P_PIDFD; not in every C library's headers).
constexpr int kByPidfd = 3;

// Waits for the helper's end through its descriptor: never a process that merely took
// its number after another part of the program reaped it.
void Reap(int pidfd) {
    siginfo_t info{};
    while (::syscall(SYS_waitid, kByPidfd, pidfd, &info, WEXITED, nullptr) < 0 && errno == EINTR) {
    }
}

// The helper runs threads (the script engine's), and a killed process can be reaped only
// once every thread is gone; its main thread is a zombie before that. Either means the
// helper will answer nothing more.
bool MainThreadIsZombie(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char stat[256];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    stat[n] = '\0';
    // "pid (name) S ...": the name may hold spaces and parentheses, the state follows
    // the last ')'.
    const char* close = std::strrchr(stat, ')');
    return close != nullptr && close[1] == ' ' && close[2] == 'Z';
}

// Looked at without reaping it: until we reap it, its number is not given to another
// process. (Its descriptor is readable once all of it ended, and also once reaped.)
template <typename Helper> bool HasEnded(const Helper& helper) {
    pollfd ended{helper.pidfd, POLLIN, 0};
    return ::poll(&ended, 1, 0) != 0 || MainThreadIsZombie(helper.pid);
}

void SayOnce(std::atomic<bool>* said, const char* text) {
    if (!said->exchange(true))
        std::fputs(text, stderr);
}

// Said once per program on stderr: where the kernel has no user namespaces, or where
// the helper could not shut the files in its own, it confines itself with less, and
// whoever runs the program should know.
void ReportWeakerConfinement(char layers) {
    static std::atomic<bool> noEmptyRoot{false}, landlock{false}, filterOnly{false};
    if ((layers & sandbox::kConfinedByNamespaces) != 0) {
        if ((layers & sandbox::kConfinedByEmptyRoot) == 0)
            SayOnce(&noEmptyRoot,
                    "kesmora: the content sandbox could not make its empty root; it is confined "
                    "by its namespaces, system-call filter and resource limits, with the "
                    "machine's files in view\n");
    } else if ((layers & sandbox::kConfinedByLandlock) != 0) {
        SayOnce(&landlock, "kesmora: no user namespaces; the content sandbox is confined by "
                           "Landlock, its system-call filter and resource limits\n");
    } else {
        SayOnce(&filterOnly, "kesmora: neither user namespaces nor Landlock; the content sandbox "
                             "is confined by its system-call filter and resource limits alone\n");
    }
}

// Killed through its descriptor, which names the helper and no later process of its
// number, even when something else in the program reaped it. The signal ends all its
// threads (a main thread that ended may leave others running); the process it serves
// from when it forked into a namespace dies with it (its parent-death signal, and it is
// the first process of its PID namespace).
template <typename Helper> void Kill(Helper* helper) {
    if (helper->pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, helper->pidfd, SIGKILL, nullptr, 0);
        Reap(helper->pidfd);
        ::close(helper->pidfd);
    }
    helper->pidfd = -1;
    helper->pid = -1;
    if (helper->channel >= 0)
        ::close(helper->channel);
    helper->channel = -1;
    helper->ready = false;
}

std::string Request(char kind, const std::string& body) {
    std::string request;
    request.reserve(body.size() + 1);
    request += kind;
    request += body;
    return request;
}

} // namespace

ContentSandbox::ContentSandbox(std::string helperPath)
    : helperPath_(std::move(helperPath)), recordDeadline_(kRecordDeadline),
      pictureDeadline_(kPictureDeadline) {}

ContentSandbox::ContentSandbox(std::string helperPath, std::chrono::milliseconds itemDeadline)
    : helperPath_(std::move(helperPath)), recordDeadline_(itemDeadline),
      pictureDeadline_(itemDeadline) {}

ContentSandbox::~ContentSandbox() {
    Stop();
    std::lock_guard<std::mutex> guard(lock_);
    spawner_.reset();
}

bool ContentSandbox::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    return StartLocked();
}

bool ContentSandbox::Spawn() {
    std::lock_guard<std::mutex> guard(lock_);
    return SpawnLocked();
}

void ContentSandbox::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    StopLocked();
    Kill(&spare_);
    // A run of failing items ended with the quiet that led here: the next run starts
    // without a spare, as a healthy one does.
    failed_ = false;
}

pid_t ContentSandbox::HelperPid() {
    std::lock_guard<std::mutex> guard(lock_);
    return current_.pid;
}

int ContentSandbox::HelpersStarted() {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
}

AdRecordValues ContentSandbox::ReadRecord(const Text& record) {
    AdRecordValues values;
    std::string reply;
    if (record.size() >= kMaxSandboxItem ||
        !Exchange(Request(sandbox::kRecordRequest, record.str()), recordDeadline_, &reply))
        return values;
    if (!sandbox::DecodeRecordReply(reply, &values)) {
        std::lock_guard<std::mutex> guard(lock_);
        FailedLocked(); // a helper that answers out of bounds is not trusted again
    }
    return values;
}

TilePicture ContentSandbox::DecodePicture(const Bytes& bytes) {
    TilePicture picture;
    std::string reply;
    if (bytes.size() >= kMaxSandboxItem ||
        !Exchange(Request(sandbox::kPictureRequest, bytes.str()), pictureDeadline_, &reply))
        return picture;
    if (!sandbox::DecodePictureReply(reply, &picture)) {
        std::lock_guard<std::mutex> guard(lock_);
        FailedLocked();
    }
    return picture;
}

bool ContentSandbox::Exchange(const std::string& request, std::chrono::milliseconds limit,
                              std::string* reply) {
    std::lock_guard<std::mutex> guard(lock_);
    // A helper that ended since the last item (killed, or out of CPU time) is replaced
    // before the item is sent, so the item does not pay for it.
    if (current_.pid > 0 && HasEnded(current_))
        StopLocked();
    if (!StartLocked())
        return false;
    const Clock::time_point deadline = Clock::now() + limit;
    if (sandbox::SendMessage(current_.channel, request, deadline) &&
        sandbox::ReceiveMessage(current_.channel, reply, sandbox::kMaxReply, deadline))
        return true;
    FailedLocked();
    return false;
}

// The helper for the next item: the running one, else the spare, else a new one.
bool ContentSandbox::SpawnLocked() {
    if (current_.pid > 0)
        return true;
    if (spare_.pid > 0 && !HasEnded(spare_)) {
        current_ = spare_;
        spare_ = Helper();
        return true;
    }
    Kill(&spare_);
    return Launch(&current_);
}

bool ContentSandbox::StartLocked() {
    if (!SpawnLocked())
        return false;
    if (current_.ready)
        return true;
    if (!AwaitReady(&current_))
        return false;
    LaunchSpareIfHostile();
    return true;
}

void ContentSandbox::FailedLocked() {
    StopLocked();
    failed_ = true;
    lastFailure_ = Clock::now();
    LaunchSpareIfHostile();
}

// Only while items fail: a spare costs a helper's memory, which a healthy day need not
// pay.
void ContentSandbox::LaunchSpareIfHostile() {
    if (spare_.pid > 0 || !failed_ || Clock::now() - lastFailure_ > kSpareFor)
        return;
    Launch(&spare_);
}

bool ContentSandbox::Launch(Helper* helper) {
    if (helperPath_.empty())
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    if (!spawner_)
        spawner_ = std::make_unique<sandbox::HelperSpawner>();
    const pid_t pid = spawner_->Spawn(helperPath_, pair[1]);
    ::close(pair[1]);
    helper->channel = pair[0];
    // Nobody reaps it before its descriptor is taken: its number is still its own.
    const long pidfd = pid > 0 ? ::syscall(SYS_pidfd_open, pid, 0) : -1;
    if (pidfd < 0) {
        if (pid > 0 && errno != ESRCH) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        Kill(helper);
        return false;
    }
    helper->pid = pid;
    helper->pidfd = static_cast<int>(pidfd);
    ++started_;
    return true;
}

bool ContentSandbox::AwaitReady(Helper* helper) {
    std::string ready;
    if (!sandbox::ReceiveMessage(helper->channel, &ready, 2, Clock::now() + kStartDeadline) ||
        ready.size() != 2 || ready[0] != sandbox::kReady) {
        Kill(helper);
        return false;
    }
    ReportWeakerConfinement(ready[1]);
    helper->ready = true;
    return true;
}

void ContentSandbox::StopLocked() {
    Kill(&current_);
}

} // namespace kesmora
