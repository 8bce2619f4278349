// Starts helpers from a thread of its own that lives as long as the object. A helper
// asks to be killed when its parent ends, and to the kernel its parent is the thread
// that started it: started from whichever thread hands in an item, a helper would die
// with that thread.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kesmora::sandbox {

class HelperSpawner {
public:
    HelperSpawner();
    // Ends the thread; helpers it started are killed by their parent-death signal.
    ~HelperSpawner();
    HelperSpawner(const HelperSpawner&) = delete;
    HelperSpawner& operator=(const HelperSpawner&) = delete;

    // Runs `path --serve` with `channel` as its stdin and stdout and, of this process's
    // environment, only the locale, the time zone and sanitizer options; the process
    // id, or -1.
    pid_t Spawn(const std::string& path, int channel);

private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    const std::string* path_ = nullptr; // a request waits while set
    int channel_ = -1;
    pid_t pid_ = -1;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace kesmora::sandbox
