/*
 * A single detached thread takes jobs from a mutex-guarded deque and runs them one at a time with
 * the lock released. The running_ flag and the idle_ condition let Shutdown wait for the current
 * job to finish. After kHelperIdle without work, the thread stops the sandbox helper.
 */
#include "app/window/content_worker.h"

#include "platform/net/http_exchange.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kesmora {

ContentWorker& ContentWorker::Instance() {
    // The instance is deliberately leaked, so the detached thread never touches a destroyed
    // object.
    static ContentWorker* worker = new ContentWorker;
    return *worker;
}

ContentWorker::ContentWorker() : thread_([this] { Run(); }) {
    thread_.detach();
}

void ContentWorker::Post(std::function<void()> job) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopped_)
        return;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void ContentWorker::Deliver(std::function<void()> apply) {
    // Under the lock: Shutdown cannot pass while a call is being posted to the
    // application object, which goes right after it.
    std::lock_guard<std::mutex> guard(lock_);
    QCoreApplication* app = QCoreApplication::instance();
    if (stopped_ || app == nullptr)
        return;
    QMetaObject::invokeMethod(app, std::move(apply), Qt::QueuedConnection);
}

bool ContentWorker::Shutdown(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    stopped_ = true;
    // Jobs still queued are discarded; only the job already under way can still run.
    jobs_.clear();
    platform::SetExchangesStopped(true);
    return idle_.wait_for(guard, wait, [this] { return !running_; });
}

void ContentWorker::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    const auto posted = [this] { return !jobs_.empty(); };
    for (;;) {
        // When the wait times out with no job, the sandbox is stopped with the lock released. The
        // thread then waits with no time limit until a job is posted.
        if (!wake_.wait_for(guard, kHelperIdle, posted)) {
            RunUnlocked(guard, [this] { sandbox_.Stop(); });
            wake_.wait(guard, posted);
        }
        // The job is taken out of the queue while the lock is still held, so clearing the queue in
        // Shutdown cannot race with it.
        const std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        RunUnlocked(guard, job);
    }
}

void ContentWorker::RunUnlocked(std::unique_lock<std::mutex>& guard,
                                const std::function<void()>& job) {
    running_ = true;
    guard.unlock();
    job();
    guard.lock();
    running_ = false;
    // This wakes Shutdown, whose predicate then sees that running_ is false.
    idle_.notify_all();
}

} // namespace kesmora
