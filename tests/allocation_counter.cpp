// The test process's replacement of the global allocation functions, counting each operator new. In a file of
// its own: inlined into code that frees what std::make_unique made, GCC takes the free() below for a mismatch
// with new (-Wmismatched-new-delete), though both ends are these replacements.
#include "tests/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n)
{
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace vexa::test {

long AllocationCount()
{
    return g_allocations.load();
}

}  // namespace vexa::test
