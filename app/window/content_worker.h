// The one thread on which the program makes its own exchanges (status text, records,
// pictures, the tile-press refetch), so that the window thread never waits on the
// network. Jobs run one at a time in the order they were posted, which keeps the
// order of the requests on the wire; a second tile press while one is in flight is
// queued behind it (each press fetches and opens). Results go back to the
// window thread as queued calls.
#pragma once

#include "sandbox/sandbox.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kesmora {

class ContentWorker {
public:
    // The program's worker, made on first use and never destroyed: at exit it may still
    // be in a job that nobody waits for (see Shutdown).
    static ContentWorker& Instance();

    void Post(std::function<void()> job);

    // From the worker: runs `apply` on the window thread when its event loop (or a
    // sendPostedEvents on the application object) gets to it. Dropped after Shutdown.
    void Deliver(std::function<void()> apply);

    // The worker's content sandbox; only jobs use it.
    ContentSandbox& Sandbox() { return sandbox_; }

    // How long Shutdown waits for the job under way.
    static constexpr std::chrono::milliseconds kStopWait{1000};

    // After this long without a job the sandbox's helper ends. Its work comes in bursts
    // (the start's items within a second, a tile press's record) and a waiting helper
    // holds some 25 MB for the rest of the shift; the next item starts one again, which
    // costs that item a helper's start on the other core.
    static constexpr std::chrono::milliseconds kHelperIdle{2000};

    // Takes no more jobs or deliveries and stops every exchange of the process (a host
    // that drips would otherwise hold the job for as long as its limits allow), then
    // waits at most `wait` for the job under way to end. True when no job is running
    // any more, so the process may end normally.
    bool Shutdown(std::chrono::milliseconds wait = kStopWait);

private:
    ContentWorker();
    void Run();
    // Runs `job` with the lock released, marked as the job under way.
    void RunUnlocked(std::unique_lock<std::mutex>& guard, const std::function<void()>& job);

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stopped_ = false;
    ContentSandbox sandbox_;
    std::thread thread_;
};

} // namespace kesmora
