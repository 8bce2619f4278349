#include "app/platform_hooks/desktop_opener.h"

#include "platform/automation/qstring_convert.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kesmora {
namespace {

bool HasWebScheme(const Text& address) {
    const Text lower = ToLower(Left(address, 8));
    return StartsWith(lower, "http://") || StartsWith(lower, "https://");
}

// The hand-offs not yet started, and the thread that starts them one after another.
struct HandOffQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> waiting; // UTF-8 addresses, oldest first
    int starting = 0;                // taken from `waiting`, opener not started yet
    bool served = false;             // a thread is serving the queue
    std::vector<pid_t> unreaped;     // openers that outlived their turn
};

// Never destroyed: its thread may still wait on an opener while the process ends.
HandOffQueue& Queue() {
    static auto* queue = new HandOffQueue;
    return *queue;
}

// Starts `xdg-open address` without a shell, detached from the program's session and
// terminal, with the signals the program changed back at their defaults.
pid_t StartOpener(std::string address) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char program[] = "xdg-open";
    char* argv[] = {program, address.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, &actions, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits until the opener has returned or its turn is over; true when it returned.
bool AwaitReturn(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd watched{fd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&watched, 1, static_cast<int>(kOpenerTurn.count()));
        while (ready < 0 && errno == EINTR);
        ::close(fd);
    } else {
        // Kernels before 5.3 have no process descriptors: look every 10 ms.
        for (auto spent = std::chrono::milliseconds(0); spent < kOpenerTurn;
             spent += std::chrono::milliseconds(10)) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

// Collects the openers that have returned since their turn ended.
void ReapReturned(std::vector<pid_t>& pids) {
    std::vector<pid_t> still;
    for (pid_t pid : pids)
        if (::waitpid(pid, nullptr, WNOHANG) == 0)
            still.push_back(pid);
    pids.swap(still);
}

void Serve() {
    HandOffQueue& queue = Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    while (!queue.waiting.empty()) {
        std::string address = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        ++queue.starting;
        lock.unlock();
        const pid_t pid = StartOpener(std::move(address));
        lock.lock();
        --queue.starting;
        queue.changed.notify_all();
        if (pid <= 0)
            continue;
        lock.unlock();
        const bool returned = AwaitReturn(pid);
        lock.lock();
        ReapReturned(queue.unreaped);
        if (!returned)
            queue.unreaped.push_back(pid);
    }
    queue.served = false;
}

} // namespace

void OpenInBrowser(const Text& address) {
    if (!HasWebScheme(address))
        return;
    const QByteArray utf8 = ToQString(address).toUtf8();
    HandOffQueue& queue = Queue();
    const std::lock_guard<std::mutex> lock(queue.mutex);
    queue.waiting.emplace_back(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (queue.served)
        return;
    try {
        std::thread(Serve).detach();
        queue.served = true;
    } catch (const std::system_error&) {
        // No thread to be had: the address goes the way of any failed hand-off.
        queue.waiting.clear();
    }
}

bool StartQueuedHandOffs(std::chrono::milliseconds limit) {
    HandOffQueue& queue = Queue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    return queue.changed.wait_for(
        lock, limit, [&queue] { return queue.waiting.empty() && queue.starting == 0; });
}

} // namespace kesmora
