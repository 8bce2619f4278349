// The system's requests to end: SIGTERM (the session ends, the machine shuts down, a
// service manager stops the program), SIGHUP (its terminal or session went away) and
// SIGINT (Ctrl+C). Left at their defaults they end the process where it stands: the
// engine's processes outlive it and the last seconds of cookies, local storage and
// downloads are lost. Caught, they reach the window thread as one signal of an object,
// and the program ends in its ordered way.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kesmora {

// Catches the three signals from now on, in every thread of the process: a handler
// writes the signal's number into a pipe, whose other end an ExitSignals object reads.
// A signal that comes before an ExitSignals object exists waits in the pipe. The web
// engine sets these signals back to their defaults when it starts, so call this early
// in main and once more after the engine has started; the pipe is made once. A signal
// that was ignored when the program started (nohup, a background job) stays ignored.
void CatchExitSignals();

class ExitSignals : public QObject {
    Q_OBJECT
public:
    // Reads the pipe on the thread that makes it (an event loop must run there).
    explicit ExitSignals(QObject* parent = nullptr);

signals:
    // Once per caught signal, with its number, on the owning thread.
    void received(int signalNumber);

private:
    void Read();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kesmora
