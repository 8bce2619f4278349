/*
 * Splits a switch string on whitespace, drops the words that name remote-debugging switches and
 * rejoins the rest. DropDebuggingSwitches applies this to the engine's flags variable after
 * unsetting the debugging one.
 */
#include "app/startup/engine_switches.h"

#include <cstdlib>
#include <sstream>

namespace kesmora {

namespace {

// Chromium accepts both "--" and "-" before a switch name.
bool IsDebuggingSwitch(const std::string& word) {
    const std::string::size_type name = word.find_first_not_of('-');
    // Only one or two leading dashes qualify, so "-remote-debugging-pipe" (one dash) is dropped,
    // while a bare "remote-debugging-port" is kept.
    if (name == std::string::npos || name == 0 || name > 2)
        return false;
    return word.compare(name, 16, "remote-debugging") == 0;
}

} // namespace

std::string WithoutDebuggingSwitches(const std::string& switches) {
    std::istringstream words(switches);
    std::string word;
    std::string kept;
    while (words >> word) {
        if (IsDebuggingSwitch(word))
            continue;
        if (!kept.empty())
            kept += ' ';
        kept += word;
    }
    return kept;
}

void DropDebuggingSwitches() {
    unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags == nullptr)
        return;
    const std::string kept = WithoutDebuggingSwitches(flags);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
}

} // namespace kesmora
