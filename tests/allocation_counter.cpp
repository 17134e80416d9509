// The test process's replacement of the global allocation functions, counting each allocation.
//
// Every form is replaced, so that whatever the library picks for an allocation (array, nothrow, over-aligned)
// is counted, and so that each delete frees what its own new took. The replacements are kept out of line: GCC
// pairs `operator new` with `operator delete` and malloc with free, so with the body of only one side inlined
// into a caller (a delete's free() after a new that stayed a call, or the reverse) it sees a pointer freed by
// the other family and warns (-Wmismatched-new-delete, an error with -Werror at -O2 and above).
#include "tests/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GNUC__)
#define VEXA_OUT_OF_LINE __attribute__((noinline))
#else
#define VEXA_OUT_OF_LINE
#endif

namespace {

std::atomic<long> g_allocations{0};

void* Allocate(std::size_t n) noexcept
{
    ++g_allocations;
    return std::malloc(n ? n : 1);
}

// aligned_alloc wants a size that is a multiple of the alignment (a power of two).
void* AllocateAligned(std::size_t n, std::align_val_t alignment) noexcept
{
    ++g_allocations;
    const std::size_t a = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((n ? n : 1) + a - 1) & ~(a - 1);
    return std::aligned_alloc(a, rounded);
}

void* OrThrow(void* p)
{
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

VEXA_OUT_OF_LINE void* operator new(std::size_t n)
{
    return OrThrow(Allocate(n));
}
VEXA_OUT_OF_LINE void* operator new[](std::size_t n)
{
    return OrThrow(Allocate(n));
}
VEXA_OUT_OF_LINE void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
VEXA_OUT_OF_LINE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
VEXA_OUT_OF_LINE void* operator new(std::size_t n, std::align_val_t a)
{
    return OrThrow(AllocateAligned(n, a));
}
VEXA_OUT_OF_LINE void* operator new[](std::size_t n, std::align_val_t a)
{
    return OrThrow(AllocateAligned(n, a));
}
VEXA_OUT_OF_LINE void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(n, a);
}
VEXA_OUT_OF_LINE void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return AllocateAligned(n, a);
}

// malloc and aligned_alloc both hand back what free() releases, so every delete is the same call.
VEXA_OUT_OF_LINE void operator delete(void* p) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
VEXA_OUT_OF_LINE void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace vexa::test {

long AllocationCount()
{
    return g_allocations.load();
}

}  // namespace vexa::test
