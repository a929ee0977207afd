// Allocation guard for tests of real-time code: while a NoAllocationGuard lives on a thread, any
// global operator new or delete on that thread counts as a violation.
#pragma once

#include <cstddef>

namespace test_support {

// Number of allocations and frees seen inside guards since the program started.
std::size_t guarded_allocation_count();

class NoAllocationGuard {
  public:
    NoAllocationGuard();
    ~NoAllocationGuard();
    NoAllocationGuard(const NoAllocationGuard&) = delete;
    NoAllocationGuard& operator=(const NoAllocationGuard&) = delete;

    // Allocations made on this thread since the guard was created.
    std::size_t violations() const;

  private:
    std::size_t m_start;
};

} // namespace test_support
