/*
 * Counts heap allocations through a replaced global operator new. The tests assert that per-sample
 * processing, per-block setting writes, and preparing again at a rate the buffers already fit
 * allocate nothing. The counter is read just before and after the measured code, so setup
 * allocations are excluded.
 */
#include "EngineRender.h"
#include "ReverbEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation of this test program goes through here (malloc and free underneath, which GCC cannot see
// are paired through these replacements), so a test can count what a call allocates.
namespace
{
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request still asks malloc for one byte, so a non-null pointer comes back;
    // failure throws, as operator new must.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(RealtimeSafety, ProcessingAndBlockUpdatesAllocateNothing)
{
    ProcessorSettings s;
    s.lush = 1.0f;
    s.duck = 0.7f;
    s.sweep = 0.4f;
    s.sweepRateRadians = sweepRateFor(0.5, 48000.0);
    s.freeze = false;
    ReverbEngine engine;
    s.applyTo(engine);
    engine.prepare(48000.0);
    const auto input = whiteNoise(48000, 0.8f);
    StereoBuffer output(input.size());

    // Input, output and settings are built before this read, so only the loop's allocations count.
    const long before = allocations.load();
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        if (n % 128 == 0)
        {
            // Settings are rewritten every 128 frames, with freeze on for one block in each 50
            // (blocks 49, 99, …), so turning freeze on and off is measured too.
            s.freeze = (n / 128) % 50 == 49;
            s.applyTo(engine);
        }
        engine.processSample(input.left[n], input.right[n], output.left[n], output.right[n]);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

TEST(RealtimeSafety, PreparingAgainAtARateThatFitsAllocatesNothing)
{
    ReverbEngine engine;
    engine.prepare(96000.0);
    const long before = allocations.load();
    engine.prepare(48000.0);
    engine.prepare(96000.0);
    EXPECT_EQ(allocations.load() - before, 0);
    // The buffers were sized for 96 kHz, so 192 kHz must grow them.
    engine.prepare(192000.0);
    EXPECT_GT(allocations.load() - before, 0) << "a higher rate needs larger buffers";
}
