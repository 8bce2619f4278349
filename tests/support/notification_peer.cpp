#include "tests/support/notification_peer.h"

#include "tests/support/temp_dir.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace kesmora::test {
namespace {

// Python, its D-Bus binding and the bus all have to come up: generous on a loaded
// machine, and bounded.
constexpr std::chrono::seconds kStartLimit{20};

} // namespace

NotificationPeer::NotificationPeer(const std::string& folder, bool markup)
    : record_(folder + "/notifications.jsonl") {
    const std::string readyFile = folder + "/notifications.ready";
    // The system's interpreter: it has the D-Bus and GLib bindings.
    std::vector<std::string> argv = {
        "/usr/bin/python3", KESMORA_TEST_SUPPORT_DIR "/notification_service.py",
        "--record",         record_,
        "--ready",          readyFile};
    if (markup)
        argv.push_back("--markup");
    process_ = std::make_unique<ChildProcess>(argv, folder + "/notifications.log");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline && process_->running()) {
        if (!ReadFile(readyFile).empty()) {
            ready_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NotificationPeer::~NotificationPeer() = default;

std::vector<std::string> NotificationPeer::Calls() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(record_));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

void NotificationPeer::Stop() {
    if (process_)
        process_->Stop();
}

} // namespace kesmora::test
