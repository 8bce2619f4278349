#include "app/startup/exit_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

namespace kesmora {
namespace {

constexpr std::array<int, 3> kExitSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe between the handler and the window thread: [0] read, [1] write. -1 until
// CatchExitSignals made it.
int g_pipe[2] = {-1, -1};

// Runs on whichever thread the signal lands: only calls that are safe there.
extern "C" void WriteSignalNumber(int signalNumber) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end; dropping one more loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void CatchExitSignals() {
    // A signal the program was started with ignored (nohup, a background job) stays
    // ignored: whoever started it wants it to outlive that hang-up or interrupt. Read
    // once, before the engine sets every one of them back to its default.
    static const std::array<bool, kExitSignals.size()> ignoredAtLaunch = [] {
        std::array<bool, kExitSignals.size()> ignored{};
        for (std::size_t i = 0; i < kExitSignals.size(); ++i) {
            struct sigaction current {};
            ignored[i] = ::sigaction(kExitSignals[i], nullptr, &current) == 0 &&
                         current.sa_handler == SIG_IGN;
        }
        return ignored;
    }();
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = &WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (std::size_t i = 0; i < kExitSignals.size(); ++i)
        ::sigaction(kExitSignals[i], ignoredAtLaunch[i] ? &ignore : &action, nullptr);
}

ExitSignals::ExitSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::Read);
}

void ExitSignals::Read() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace kesmora
