#pragma once

#include <cstddef>

// Counts heap allocations and releases made on the calling thread while counting is on. The
// binary that links AllocationCounter.cpp replaces the global operator new and delete and the
// malloc family, so nothing reaches the heap unseen.
namespace AllocationCounter
{
void start();
// Stops counting and returns the number of allocations and releases since start().
std::size_t stop();
} // namespace AllocationCounter
