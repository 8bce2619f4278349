// How long ago this process started, as the system counts it (from before the dynamic
// loader ran, which the program's own clocks cannot see).
#pragma once

#include <chrono>

namespace kesmora {

// Time since this process was started; zero when the system does not tell (no /proc,
// an unreadable or malformed entry), never negative.
std::chrono::milliseconds ProcessAge();

} // namespace kesmora
