// The end of the program when its display goes away under it (the X server ends with
// the session). Qt's X11 platform then ends the process itself, with exit code 1 and
// without the program's ordered end: what the console's profile held in memory would
// be lost with it.
#pragma once

#include <functional>

namespace kesmora {

// From now on, when the toolkit reports that its X11 connection broke, `end` runs on
// the window thread before the toolkit ends the process. `end` should not return: what
// follows it is the toolkit's own exit. An empty `end` stops the watch.
void OnDisplayLost(std::function<void()> end);

// Runs what the toolkit's libraries registered for the end of the application object
// (the web engine's own end: its threads finished, what it holds written to disk), for
// an end that cannot wait for that object's destruction. Each runs once.
void RunToolkitEndRoutines();

} // namespace kesmora
