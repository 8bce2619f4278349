#include "app/platform_hooks/event_pump.h"

#include "platform/window/window_services.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <array>
#include <string>

namespace kesmora {
namespace {

constexpr std::array<QEvent::Type, 8> kInputEventTypes = {
    QEvent::MouseButtonPress,
    QEvent::MouseButtonRelease,
    QEvent::MouseButtonDblClick,
    QEvent::MouseMove,
    QEvent::KeyPress,
    QEvent::KeyRelease,
    QEvent::Wheel,
    QEvent::ShortcutOverride,
};

bool IsInputEvent(QEvent::Type type) {
    for (QEvent::Type t : kInputEventTypes)
        if (t == type)
            return true;
    return false;
}

// Notes every mouse or keyboard event the application delivers, so a probe can tell
// whether delivering the queued input found any.
class InputTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (IsInputEvent(event->type()))
            ++delivered_;
        return QObject::eventFilter(watched, event);
    }
    unsigned long delivered() const { return delivered_; }

private:
    unsigned long delivered_ = 0;
};

InputTracker* g_tracker = nullptr;

// Input from the window system reaches the application only while its event loop
// runs, so the input that can wait here is input queued to the application's objects.
// Delivers exactly that (no other kind of event) and tells whether there was any.
bool DeliverQueuedInput() {
    if (g_tracker == nullptr || QCoreApplication::instance() == nullptr)
        return false;
    const unsigned long before = g_tracker->delivered();
    for (QEvent::Type type : kInputEventTypes)
        QCoreApplication::sendPostedEvents(nullptr, type);
    return g_tracker->delivered() != before;
}

// The pumping services serve the window thread alone: called from a worker (where the
// request routines may run), they do nothing.
bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

void ProcessPendingMessages() {
    if (!OnWindowThread())
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr)
        return;
    // An event that keeps re-posting itself must not hold the caller: a bounded number
    // of passes, each taking what is queued at its start.
    constexpr int kMaxPasses = 64;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

bool InputPending() {
    return OnWindowThread() && DeliverQueuedInput();
}

void PumpIfInputPending() {
    if (InputPending())
        ProcessPendingMessages();
}

void InstallEventPump() {
    if (g_tracker == nullptr) {
        g_tracker = new InputTracker;
        g_tracker->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_tracker);
    }
    platform::WindowServices services;
    services.processPendingMessages = &ProcessPendingMessages;
    services.inputPending = &InputPending;
    platform::SetWindowServices(services);
}

} // namespace kesmora
