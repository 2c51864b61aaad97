#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ovalis::test {

namespace {

std::atomic<std::size_t> gFailAtLeast{0};

} // namespace

void FailNextAllocationOf(std::size_t bytes) { gFailAtLeast = bytes; }

} // namespace ovalis::test

// The test program's allocation functions, so a test can make one fail.
void* operator new(std::size_t size)
{
    const std::size_t limit = ovalis::test::gFailAtLeast.load();
    if (limit != 0 && size >= limit) {
        ovalis::test::gFailAtLeast = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
