#pragma once

// Counts heap allocations made by the calling thread between start() and
// stop(). The processor test binary routes malloc and its relatives through
// AllocationCounter.cpp; outside a counting window nothing changes.
namespace sorvane::test::allocations
{
void start();
long stop();
} // namespace sorvane::test::allocations
