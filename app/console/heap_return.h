// Returning the heap pages that the engine's work for a page leaves free.
#pragma once

namespace kesmora {

// Asks for this process's free heap pages to go back to the system within 30 s, on a
// thread of the global pool; calls meanwhile join that one. Call from the window thread
// after engine work that allocates much and briefly: the engine's handling of a
// notification takes about 1.7 MB of short-lived blocks here, and the allocator hands
// back only the pages at the top of its heap, so a notification every few seconds
// otherwise keeps raising the process's resident memory through a shift.
void ReturnHeapPagesSoon();

} // namespace kesmora
