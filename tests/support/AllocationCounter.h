#pragma once

#include <cstddef>
#include <vector>

// Counts heap allocations made by the calling thread between start() and
// stop(). A test binary that links AllocationCounter.cpp sees both doors to
// the heap: the global operator new, which it replaces in every form and
// exports so that code in a plug-in loaded later resolves its own calls to
// it, and the C allocator (malloc and its relatives), whether the C library
// or a sanitizer's run-time owns it. Outside a counting window nothing
// changes.
namespace sorvane::test::allocations
{
void start();
long stop();

/** Sizes of the first few allocations of the last counting window, in the
    order they were made, to say what a failing test saw. Call after stop(). */
std::vector<std::size_t> firstSizes();
} // namespace sorvane::test::allocations
