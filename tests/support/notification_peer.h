// The test notification service (notification_service.py) on the session bus the test
// runs on, for the length of a test. Its record holds one JSON line per call.
//
//   kesmora::test::NotificationPeer service(dir.path(), /*markup=*/true);
//   if (!service.ready()) MISSING_PEER() << "the notification service did not start";
#pragma once

#include "tests/support/child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace kesmora::test {

class NotificationPeer {
public:
    // Starts the service with its files in `folder` and waits (bounded) until it owns
    // org.freedesktop.Notifications. With `markup` it says it reads body markup.
    NotificationPeer(const std::string& folder, bool markup);
    ~NotificationPeer();

    bool ready() const { return ready_; }
    // The calls recorded so far, one JSON object a line, oldest first.
    std::vector<std::string> Calls() const;
    // Stops the service; its name leaves the bus.
    void Stop();

private:
    std::string record_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
};

} // namespace kesmora::test
