#include "allocation_guard.h"

#include <atomic>
#include <cerrno>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {

std::atomic<std::size_t> limit{0};
std::atomic<std::size_t> largest{0};

bool refused(std::size_t n) {
    const std::size_t l = limit.load(std::memory_order_relaxed);
    if (l == 0 || n <= l)
        return false;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n))
        ;
    errno = ENOMEM;
    return true;
}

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

AllocationGuard::AllocationGuard(std::size_t limit_bytes) {
    largest.store(0);
    limit.store(limit_bytes);
}

AllocationGuard::~AllocationGuard() {
    limit.store(0);
}

std::size_t AllocationGuard::largest_refused() const {
    return largest.load();
}
