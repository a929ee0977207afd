/*
 * Replaces the program's global operator new and delete so that heap use can be counted while a
 * guard is alive. The operators funnel into checked_malloc or the plain delete, which report to
 * note_allocation; that counts only when the calling thread's guard depth is above zero.
 */
#include "support/alloc_guard.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A depth rather than a flag, so guards can nest.
thread_local int t_guard_depth = 0;
// Never reset; a guard subtracts the value it saw at construction.
thread_local std::size_t t_violations = 0;
std::atomic<std::size_t> g_total_violations{0};

void note_allocation() {
    if (t_guard_depth > 0) {
        ++t_violations;
        g_total_violations.fetch_add(1, std::memory_order_relaxed);
    }
}

// An alignment of 0 means an ordinary request. Zero bytes become one, since malloc(0) may return
// null and would be taken for a failure. aligned_alloc gets a multiple of the alignment: 100 bytes
// at 64 become 128.
void* checked_malloc(std::size_t size, std::size_t alignment) {
    note_allocation();
    if (size == 0)
        size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace test_support {

std::size_t guarded_allocation_count() {
    return g_total_violations.load();
}

NoAllocationGuard::NoAllocationGuard() : m_start(t_violations) {
    ++t_guard_depth;
}
NoAllocationGuard::~NoAllocationGuard() {
    --t_guard_depth;
}
std::size_t NoAllocationGuard::violations() const {
    return t_violations - m_start;
}

} // namespace test_support

void* operator new(std::size_t size) {
    return checked_malloc(size, 0);
}
void* operator new[](std::size_t size) {
    return checked_malloc(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return checked_malloc(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return checked_malloc(size, std::size_t(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return checked_malloc(size, 0);
    } catch (...) {
        return nullptr;
    }
}
// Deleting null frees nothing and is not counted. free accepts memory from both malloc and
// aligned_alloc, so the other forms can forward here.
void operator delete(void* p) noexcept {
    if (p)
        note_allocation();
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    operator delete(p);
}
