// Where start-up spends its time: the logging category "kesmora.startup" (off by
// default; QT_LOGGING_RULES="kesmora.startup.debug=true" turns it on) logs each phase
// with the milliseconds since the process was launched, as the system counts them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace kesmora {

// Logs "<phase> <ms> ms" in the category when it is on; costs a check otherwise.
void StartupPhase(const char* phase);

} // namespace kesmora
