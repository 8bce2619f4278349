#include "app/startup/display_loss.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <utility>

// Qt's own, exported from QtCore for its modules: the routines registered with
// qAddPostRoutine, which the application object runs as it is destroyed.
void qt_call_post_routines();

namespace kesmora {
namespace {

std::function<void()> g_end;
QtMessageHandler g_previous = nullptr;
bool g_ending = false;

// The words of the toolkit's warning just before it ends the process.
bool IsDisplayLost(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

bool OnWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previous != nullptr)
        g_previous(type, context, message);
    if (g_ending || !g_end || !IsDisplayLost(type, message) || !OnWindowThread())
        return;
    g_ending = true;
    g_end();
}

} // namespace

void OnDisplayLost(std::function<void()> end) {
    g_end = std::move(end);
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(&WatchMessages);
        return true;
    }();
    static_cast<void>(installed);
}

void RunToolkitEndRoutines() {
    qt_call_post_routines();
}

} // namespace kesmora
