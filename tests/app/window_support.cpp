/*
 * Sets up the one QApplication the window tests share and the helpers they use around it. The
 * application is registered with a step that runs before it is created and one that runs after,
 * which installs the event pump and points the built-in addresses at a port where nothing listens
 * until a test calls SetSite. OpenerLog hands its temporary file to the opener through an
 * environment variable, DemoSite starts a Python server as a child process and reads its port back
 * from a file, and BoxAnswer polls for modal message boxes, records them and clicks one button.
 * Settle runs events with deferred deletions forced before and after.
 */
#include "tests/app/window_support.h"

#include "app/core/build_config.h"
#include "app/platform_hooks/desktop_opener.h"
#include "app/platform_hooks/event_pump.h"
#include "tests/app/test_application.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kesmora::test {
namespace {

// The web view wants shared OpenGL contexts, set before the application exists.
[[maybe_unused]] ::testing::Environment* const kApplication = AddTestApplication(
    "window_test",
    [] {
        // Closing a test's last window would otherwise quit the application that later tests
        // share.
        QApplication::setQuitOnLastWindowClosed(false);
        InstallEventPump();
        // Until a test names its peer, the sites are a port where nothing listens.
        SetSite("http://127.0.0.1:9");
    },
    [] { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); });

// mkstemp fills in the XXXXXX and creates the file; the descriptor is closed at once and the
// unique name returned, with the file left in place.
std::string TempFile(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0)
        close(fd);
    return pattern;
}

// A missing or unreadable file gives no lines rather than an error, so a log can be read before
// anything has written to it.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

void SetSite(const std::string& site) {
    BuildConfig config;
    config.serviceHost = site.c_str();
    config.adHost = site.c_str();
    config.exitPage1 = (site + "/exit-one").c_str();
    config.exitPage2 = (site + "/exit-two").c_str();
    config.contactNumber = "800000000";
    config.homePage = "https://www.kesmora.example";
    SetBuildConfig(config);
}
std::string ExitPageOne() {
    return GetBuildConfig().exitPage1.c_str();
}
std::string ExitPageTwo() {
    return GetBuildConfig().exitPage2.c_str();
}

// The opener reads the log's name from the environment it is started with, and
// hand-offs start one after another: those made before a log (a window of an earlier
// test going away) are started before its name is set, and those made under it
// before it goes.
constexpr std::chrono::seconds kHandOffsStarted{10};

OpenerLog::OpenerLog() : path_(TempFile("kesmora-opener")) {
    StartQueuedHandOffs(kHandOffsStarted);
    setenv("KESMORA_TEST_OPENER_LOG", path_.c_str(), 1);
}

OpenerLog::~OpenerLog() {
    StartQueuedHandOffs(kHandOffsStarted);
    std::remove(path_.c_str());
}

// Truncates through a temporary stream that is closed at the end of the statement.
void OpenerLog::Clear() {
    std::ofstream(path_, std::ios::trunc);
}

// Rereads the file on each call, so lines appended since the last call show up.
std::vector<std::string> OpenerLog::Lines() const {
    return ReadLines(path_);
}

// Polls every 20 ms while running events; on timeout it returns what is there, which may be fewer
// than count.
std::vector<std::string> OpenerLog::WaitForLines(std::size_t count, int limitMs) const {
    QElapsedTimer clock;
    clock.start();
    while (Lines().size() < count && clock.elapsed() < limitMs)
        QTest::qWait(20);
    return Lines();
}

struct DemoSite::Process {
    std::unique_ptr<ChildProcess> child;
};

// Without KESMORA_DEMO_SERVER nothing is started and port_ stays 0, so ok() is false and log_
// empty.
DemoSite::DemoSite(const std::vector<std::string>& extra) : process_(std::make_unique<Process>()) {
    const char* server = std::getenv("KESMORA_DEMO_SERVER");
    if (server == nullptr)
        return;
    log_ = TempFile("kesmora-demo-log");
    // The name is reserved and the file removed, then passed with --port 0; the loop rereads it
    // every 50 ms for up to 10 s and keeps a positive port only once something listens there
    // within 2 s, otherwise port_ stays 0.
    const std::string portFile = TempFile("kesmora-demo-port");
    std::remove(portFile.c_str());
    std::vector<std::string> argv{"python3",     server,   "--port", "0",
                                  "--port-file", portFile, "--log",  log_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_->child = std::make_unique<ChildProcess>(argv, log_ + ".out");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port > 0 && WaitUntilListening(port, 2000)) {
            port_ = port;
            break;
        }
        QTest::qWait(50);
    }
    std::remove(portFile.c_str());
}

// The child is released before its log files are removed.
DemoSite::~DemoSite() {
    process_.reset();
    if (!log_.empty()) {
        std::remove(log_.c_str());
        std::remove((log_ + ".out").c_str());
    }
}

std::string DemoSite::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Takes each log line's second whitespace-separated field; a line with fewer fields adds an empty
// target.
std::vector<std::string> DemoSite::RequestTargets() const {
    std::vector<std::string> targets;
    for (const std::string& line : ReadLines(log_)) {
        std::istringstream fields(line);
        std::string method, target;
        fields >> method >> target;
        targets.push_back(target);
    }
    return targets;
}

// Keeps QTimer out of the header, which only declares Poller.
struct BoxAnswer::Poller {
    QTimer timer;
};

BoxAnswer::BoxAnswer(int button) : poller_(std::make_unique<Poller>()) {
    // Timers also fire inside nested modal loops, so a box shown with exec() is handled while
    // exec() blocks.
    QObject::connect(&poller_->timer, &QTimer::timeout, [this, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        SeenMessageBox s;
        s.caption = box->windowTitle();
        s.text = box->text();
        QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* b : buttons)
            s.buttons << b->text();
        // Sorting by global x gives the order the buttons stand in on screen, which can differ
        // from the order buttons() returns.
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* b : buttons)
            s.buttonsLeftToRight << b->text();
        s.applicationModal = box->windowModality() == Qt::ApplicationModal;
        s.hasOwner = box->parentWidget() != nullptr;
        seen.push_back(s);
        // If the box has no button of that role, nothing is clicked and the same box is recorded
        // again on the next tick.
        if (QAbstractButton* b = box->button(static_cast<QMessageBox::StandardButton>(button)))
            b->click();
    });
    poller_->timer.start(10);
}

BoxAnswer::~BoxAnswer() = default;

// Deletions posted before the wait and those posted during it are both run, so objects given to
// deleteLater are gone on return.
void Settle(int ms) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kesmora::test
