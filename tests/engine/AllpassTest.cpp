/*
 * Checks a hand-built Allpass three ways: its exact impulse response, that it passes an impulse's
 * energy unchanged, and that the two-argument process at a delay of 5.0 matches the fixed delay of
 * 5.
 */
#include "Allpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
Allpass allpass(int length, float gain, int delaySamples)
{
    Allpass ap;
    ap.buffer.assign(static_cast<std::size_t>(length), 0.0f);
    // Every length used here is a power of two (8, 512 and 16), so mask is length minus one.
    ap.mask = length - 1;
    ap.gain = gain;
    ap.delaySamples = delaySamples;
    return ap;
}
} // namespace

TEST(Allpass, ImpulseResponseIsMinusGainThenDecayingEchoesAtTheDelay)
{
    auto ap = allpass(8, 0.5f, 3);
    std::vector<float> out;
    for (int n = 0; n < 13; ++n)
        out.push_back(ap.process(n == 0 ? 1.0f : 0.0f));
    // With g = 0.5 and delay 3 the output is -g at once, then 1 - g² = 0.75 at sample 3, and each
    // later echo is g times the previous one.
    const std::vector<float> expected = {-0.5f, 0, 0, 0.75f, 0, 0, 0.375f, 0, 0, 0.1875f, 0, 0, 0.09375f};
    EXPECT_EQ(out, expected);
}

TEST(Allpass, KeepsTheEnergyOfAnImpulseAtAWholeNumberDelay)
{
    auto ap = allpass(512, 0.7f, 131);
    double energy = 0.0;
    for (int n = 0; n < 40000; ++n)
    {
        const double y = ap.process(n == 0 ? 1.0f : 0.0f);
        energy += y * y;
    }
    // Energy is g² + (1 - g²)²/(1 - g²) = 0.49 + 0.51 = 1; the roughly 305 echoes in 40000 samples
    // shrink by 0.7 each, far below the 1e-5 tolerance.
    EXPECT_NEAR(energy, 1.0, 1e-5);
}

TEST(Allpass, TwoArgumentFormAtAWholeNumberEqualsTheFixedDelayForm)
{
    auto fixed = allpass(16, 0.625f, 5);
    auto variable = allpass(16, 0.625f, 0);
    for (int n = 0; n < 64; ++n)
    {
        const float x = std::sin(0.3f * static_cast<float>(n));
        ASSERT_EQ(fixed.process(x), variable.process(x, 5.0f)) << "sample " << n;
    }
}
