// allocation_count.cpp: where the allocations are seen (see allocation_count.h).
#include "support/allocation_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define COUNT_WITH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a preprocessor without __has_feature could not parse the call in the
// #elif itself.
#define COUNT_WITH_SANITIZER 1
#endif
#endif

namespace {

// Only the thread that counts: a fuzzer's or sanitizer's own threads allocate when they
// please, and the code under watch runs on one thread.
thread_local bool counting = false;
thread_local unsigned long allocations = 0;

// The forwarders below call this before they allocate, so a request that fails counts too.
inline void noteAllocation() {
    if (counting) allocations++;
}

}  // namespace

// Each start resets the thread's one total, so a count begun inside another wipes the outer one's.
void startAllocationCount() {
    allocations = 0;
    counting = true;
}

// The total stays after counting ends, so a second stop, as from ~AllocationCount() after stop(),
// returns the same number.
unsigned long stopAllocationCount() {
    counting = false;
    return allocations;
}

#if defined(COUNT_WITH_SANITIZER)
// The sanitizer owns malloc and operator new; it calls these on every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace {
void onMalloc(const volatile void*, size_t) { noteAllocation(); }
void onFree(const volatile void*) {}
}  // namespace
// Set during static initialization, when the hooks go in; true only if the sanitizer accepted
// them.
const bool ALLOCATIONS_COUNTED = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;

#elif defined(__GLIBC__)
const bool ALLOCATIONS_COUNTED = true;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    noteAllocation();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
// Blocks from the __libc_ calls above must return to the same allocator, so free is replaced along
// with them.
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t size) {
    noteAllocation();
    // Asks for at least one byte, so null means failure and never an empty request; going to
    // __libc_malloc, not malloc, keeps one new at one count.
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The counting is left to the single form; a note here too would make one array count as two.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

#else
const bool ALLOCATIONS_COUNTED = false;
#endif
