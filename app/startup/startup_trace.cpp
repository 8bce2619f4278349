/*
 * Logs a named start-up phase with the millisecond count from ProcessAge, only when the category's
 * debug level is on.
 */
#include "app/startup/startup_trace.h"

#include "platform/system/process_age.h"

Q_LOGGING_CATEGORY(lcStartup, "kesmora.startup", QtWarningMsg)

namespace kesmora {

void StartupPhase(const char* phase) {
    if (!lcStartup().isDebugEnabled())
        return;
    qCDebug(lcStartup, "%s %lld ms", phase, static_cast<long long>(ProcessAge().count()));
}

} // namespace kesmora
