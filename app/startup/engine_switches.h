// The web engine's own switches that reach it past the program's fixed argument list.
#pragma once

#include <string>

namespace kesmora {

// The engine reads QTWEBENGINE_REMOTE_DEBUGGING and the switches in
// QTWEBENGINE_CHROMIUM_FLAGS from the environment. A debugging port or pipe would serve
// the logged-in console to any local process, so both ways are closed before the engine
// starts: the first variable is removed, and every "--remote-debugging..." switch is
// taken out of the second (the others, such as "--disable-gpu", are kept: desktops
// without working OpenGL need them).
void DropDebuggingSwitches();

// The switch list without its remote-debugging switches, in order, separated by one
// space; an empty list stays empty.
std::string WithoutDebuggingSwitches(const std::string& switches);

} // namespace kesmora
