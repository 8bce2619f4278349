#include "platform/system/free_pages.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A sanitizer brings its own allocator; the C library's heaps then hold almost nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESMORA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define KESMORA_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(KESMORA_OWN_ALLOCATOR)
#define KESMORA_TRIMMED_HEAPS 1
#endif

namespace kesmora {

bool CanReturnFreePages() {
#if defined(KESMORA_TRIMMED_HEAPS)
    return true;
#else
    return false;
#endif
}

bool ReturnFreePages() {
#if defined(KESMORA_TRIMMED_HEAPS)
    // No pad: nothing beyond what is in use stays at the top of a heap.
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace kesmora
