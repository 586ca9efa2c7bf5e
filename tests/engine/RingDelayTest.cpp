#include "RingDelay.h"

#include <gtest/gtest.h>

namespace
{
RingDelay ringOfLength(int length)
{
    RingDelay ring;
    ring.buffer.assign(static_cast<std::size_t>(length), 0.0f);
    ring.mask = length - 1;
    return ring;
}
} // namespace

TEST(RingDelay, LinearReadsCountBackFromTheLastWrite)
{
    auto ring = ringOfLength(8);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f})
        ring.write(x);
    const float cases[][2] = {{1.0f, 4.0f}, {2.0f, 3.0f}, {1.5f, 3.5f}, {4.0f, 1.0f}, {3.25f, 1.75f}};
    for (const auto& c : cases)
        EXPECT_EQ(ring.readLinear(c[0]), c[1]) << "delay " << c[0];
}

TEST(RingDelay, WritesWrapAroundTheRing)
{
    auto ring = ringOfLength(4);
    for (int n = 1; n <= 10; ++n)
        ring.write(static_cast<float>(n));
    EXPECT_EQ(ring.writeIndex, 10 % 4);
    EXPECT_EQ(ring.readLinear(1.0f), 10.0f);
    EXPECT_EQ(ring.readLinear(3.0f), 8.0f);
    EXPECT_EQ(ring.readLinear(1.5f), 9.5f); // interpolates across the wrap
}

TEST(RingDelay, CubicReadsHitStoredSamplesAndReproduceAStraightLine)
{
    auto ring = ringOfLength(8);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        ring.write(x);
    // Whole-number delays return the stored sample exactly.
    for (int d = 3; d <= 5; ++d)
        EXPECT_EQ(ring.readCubic(static_cast<float>(d)), 7.0f - static_cast<float>(d)) << "delay " << d;
    // Between the samples the Catmull-Rom curve follows the line.
    for (float d : {2.25f, 3.5f, 4.75f})
        EXPECT_NEAR(ring.readCubic(d), 7.0f - d, 1e-5f) << "delay " << d;
}

TEST(RingDelay, CubicReadWrapsItsEarliestPointToTheEndOfTheRing)
{
    // With the read position at slot 0, the point before it comes from the last slot.
    auto ring = ringOfLength(8);
    for (float x : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f})
        ring.write(x); // writeIndex back at 0; slot 0 holds 10 (written 8 writes ago)
    // delay 8 lands exactly on slot 0; its neighbours are slot 7 (80) and slots 1, 2.
    EXPECT_EQ(ring.readCubic(8.0f), 10.0f);
    const float frac = 0.5f;
    const float ym1 = 80.0f, y0 = 10.0f, y1 = 20.0f, y2 = 30.0f;
    const float c1 = 0.5f * y1 - 0.5f * ym1;
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    EXPECT_EQ(ring.readCubic(7.5f), ((c3 * frac + c2) * frac + c1) * frac + y0);
}
