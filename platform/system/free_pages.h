// Handing freed heap pages back to the system.
#pragma once

namespace kesmora {

// Gives the system back the whole free pages of every heap of this process, not only
// those at the top of a heap, which are the only ones the allocator returns by itself.
// A burst of large short-lived blocks followed by a few long-lived small ones otherwise
// keeps the burst's pages resident for the life of the process. Takes a few
// milliseconds for a hundred megabytes freed and holds each heap's lock meanwhile. True
// when pages were returned; false when none were free or the process's allocator is not
// one this knows (a sanitizer's, a C library without the call).
bool ReturnFreePages();

// Whether ReturnFreePages can return anything in this process.
bool CanReturnFreePages();

} // namespace kesmora
