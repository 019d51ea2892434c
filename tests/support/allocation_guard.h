// Refuses, and records, every single heap allocation above a limit while a
// guard lives: a decoder that would take gigabytes for a small file shows up
// here without the machine paying for it. Link allocation_guard.cpp into the
// test executable that uses it (it replaces malloc, calloc and realloc).
// Under AddressSanitizer, which owns malloc, it records them through the
// sanitizer's allocation hook but can't refuse them.
#pragma once

#include <cstddef>

class AllocationGuard {
public:
    explicit AllocationGuard(std::size_t limit_bytes);
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    // The largest request refused so far, 0 when none was.
    std::size_t largest_refused() const;
};
