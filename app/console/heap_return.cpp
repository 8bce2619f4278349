#include "app/console/heap_return.h"

#include "platform/system/free_pages.h"

#include <QThreadPool>
#include <QTimer>

namespace kesmora {
namespace {

// Long enough that a burst is returned once and a steady stream costs one return in
// this time (a few milliseconds each); short against the sampling of a day's memory.
constexpr int kDelayMs = 30 * 1000;

} // namespace

void ReturnHeapPagesSoon() {
    static bool pending = false;
    if (pending || !CanReturnFreePages())
        return;
    pending = true;
    // The return holds each heap's lock while it walks it: off the window thread, which
    // then waits only if it allocates from that heap meanwhile.
    QTimer::singleShot(kDelayMs, [] {
        pending = false;
        QThreadPool::globalInstance()->start([] { ReturnFreePages(); });
    });
}

} // namespace kesmora
