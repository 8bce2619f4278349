// Handing addresses to the desktop's opener, in the order the program made them.
#pragma once

#include "common/text.h"

#include <chrono>

namespace kesmora {

// Hands an http:// or https:// address (scheme in any case) to the desktop's opener
// (`xdg-open` from PATH, the address as its one argument, no shell, in a session of its
// own with its standard streams on /dev/null). Anything else, the empty address
// included, is dropped silently. Returns at once; whether a browser opened is not
// looked at.
//
// Hand-offs reach the desktop in the order they were made: they are queued, and a
// thread of their own starts each opener once the one before it has returned, or has
// had kOpenerTurn to do so (an opener that waits for the browser it started must not
// hold the rest). The first exit page therefore opens before the second.
void OpenInBrowser(const Text& address);

// How long one opener may keep the next one waiting.
inline constexpr std::chrono::milliseconds kOpenerTurn{1000};

// Waits until every hand-off made so far has been started, for at most `limit`; true
// when they all were. The program calls it on its way out, so that pages handed over
// in its last moment are not lost with the process. Does not wait for the openers to
// return.
bool StartQueuedHandOffs(std::chrono::milliseconds limit);

} // namespace kesmora
