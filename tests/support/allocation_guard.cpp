#include "allocation_guard.h"

#include "sanitizer.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<std::size_t> limit{0};
std::atomic<std::size_t> largest{0};

// Whether a request of `n` bytes is above the limit of a living guard; the
// largest such is kept.
bool above_limit(std::size_t n) {
    const std::size_t l = limit.load(std::memory_order_relaxed);
    if (l == 0 || n <= l)
        return false;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n))
        ;
    return true;
}

} // namespace

#ifdef ZORVEX_UNDER_ASAN

// AddressSanitizer owns malloc, and a malloc of our own would take the heap
// from under it. Its allocator reports every allocation to a hook instead:
// one above the limit is recorded as refused, though it goes through (so a
// decoder that does ask for gigabytes costs them in this build; the ordinary
// build refuses them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                  std::size_t),
                                              void (*free_hook)(const volatile void*));
}

namespace {

void on_malloc(const volatile void*, std::size_t n) {
    (void)above_limit(n);
}

void on_free(const volatile void*) {}

// The sanitizer takes a pair of hooks or none.
void install_hook() {
    static const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    if (installed == 0)
        std::abort();
}

} // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {

bool refused(std::size_t n) {
    if (!above_limit(n))
        return false;
    errno = ENOMEM;
    return true;
}

void install_hook() {}

} // namespace

extern "C" void* malloc(std::size_t n) {
    return refused(n) ? nullptr : __libc_malloc(n);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    std::size_t n = 0;
    if (__builtin_mul_overflow(count, size, &n) || refused(n))
        return nullptr;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t n) {
    return refused(n) ? nullptr : __libc_realloc(p, n);
}

#endif

AllocationGuard::AllocationGuard(std::size_t limit_bytes) {
    install_hook();
    largest.store(0);
    limit.store(limit_bytes);
}

AllocationGuard::~AllocationGuard() {
    limit.store(0);
}

std::size_t AllocationGuard::largest_refused() const {
    return largest.load();
}
