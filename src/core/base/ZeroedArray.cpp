#include "base/ZeroedArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ovalis {

namespace {

// From this size on, memory comes zeroed from the system (calloc of a block
// this large maps fresh pages and does not write them). Smaller arrays go
// through operator new like any other allocation of the program.
constexpr std::size_t kLargeBytes = std::size_t{4} << 20;

// Huge pages for the aligned interior of a large block: a fault then maps
// 2 MiB at once instead of 4 KiB, which is most of the cost of filling a
// fresh block on some systems. Only advice: refused, nothing changes.
void AdviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

} // namespace

std::size_t PhysicalMemory() noexcept
{
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && size > 0 && static_cast<unsigned long>(pages) <= SIZE_MAX / static_cast<unsigned long>(size))
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
#endif
    return 0;
}

void* AllocateZeroed(std::size_t count, std::size_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    if (count > SIZE_MAX / size)
        throw std::bad_alloc();
    const std::size_t bytes = count * size;
    if (bytes < kLargeBytes) {
        void* p = ::operator new(bytes);
        std::memset(p, 0, bytes);
        return p;
    }
    void* p = std::calloc(count, size);
    if (!p)
        throw std::bad_alloc();
    AdviseHugePages(p, bytes);
    return p;
}

void ReleaseZeroed(void* p, std::size_t count, std::size_t size) noexcept
{
    if (!p)
        return;
    if (count * size < kLargeBytes)
        ::operator delete(p);
    else
        std::free(p);
}

} // namespace ovalis
