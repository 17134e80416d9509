// allocation_counter.h: how many times this test process has called operator new, for the tests that a frame
// in steady state allocates nothing.
#pragma once

namespace vexa::test {

long AllocationCount();

}  // namespace vexa::test
