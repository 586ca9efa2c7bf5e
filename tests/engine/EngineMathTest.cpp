/*
 * Pins down the scalar helpers case by case: the clamp's order of tests and its NaN handling, the
 * seeded noise generator, the accuracy and symmetry of the fast sine and tanh, phase wrapping, and
 * power-of-two rounding with its floor of 2 and cap of 2^30.
 */
#include "EngineMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(EngineMath, ClampTestsTheLowerBoundFirst)
{
    struct Case
    {
        float x, lo, hi, expected;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 10.0f, 5.0f},    {-1.0f, 0.0f, 10.0f, 0.0f},   {11.0f, 0.0f, 10.0f, 10.0f},
        {0.0f, 0.0f, 10.0f, 0.0f},    {10.0f, 0.0f, 10.0f, 10.0f},  {5.0f, 20.0f, 10.0f, 20.0f},
        {15.0f, 20.0f, 10.0f, 20.0f}, {25.0f, 20.0f, 10.0f, 10.0f}, // crossed bounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampTo(c.x, c.lo, c.hi), c.expected)
            << "clampTo(" << c.x << ", " << c.lo << ", " << c.hi << ")";
}

TEST(EngineMath, ClampPassesAValueThatIsNotANumber)
{
    // NaN fails both the lower and the upper comparison, so it comes back unchanged.
    EXPECT_TRUE(std::isnan(clampTo(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));
}

TEST(EngineMath, NoiseIsAReproducibleXorshiftSequenceInMinusOneToOne)
{
    std::uint32_t state = 0x3C6EF36Au;
    EXPECT_NEAR(nextNoise(state), -0.730604f, 1e-6f);
    EXPECT_NEAR(nextNoise(state), -0.743824f, 1e-6f);

    std::uint32_t a = 0x12345u, b = 0x12345u;
    double sum = 0.0;
    for (int n = 0; n < 100000; ++n)
    {
        const float x = nextNoise(a);
        ASSERT_EQ(x, nextNoise(b));
        ASSERT_GE(x, -1.0f);
        ASSERT_LE(x, 1.0f);
        // A zero state is a fixed point of xorshift, so the state must never reach it.
        ASSERT_NE(a, 0u);
        sum += x;
    }
    EXPECT_NEAR(sum / 100000.0, 0.0, 0.01); // centred
}

TEST(EngineMath, FastSinStaysCloseToTheSineOverMinusPiToPi)
{
    EXPECT_FLOAT_EQ(fastSin(1.5707964f), 1.0f);
    EXPECT_NEAR(fastSin(0.5f), 0.479329f, 1e-6f);
    EXPECT_EQ(fastSin(0.0f), 0.0f);
    float worst = 0.0f;
    for (int n = -10000; n <= 10000; ++n)
    {
        const float x = 3.1415927f * static_cast<float>(n) / 10000.0f;
        worst = std::max(worst, std::fabs(fastSin(x) - std::sin(x)));
        ASSERT_EQ(fastSin(-x), -fastSin(x)) << "odd symmetry at " << x;
    }
    EXPECT_LT(worst, 0.0011f);
}

TEST(EngineMath, FastTanhIsExactAtZeroOneAtThreeAndUnboundedBeyond)
{
    struct Case
    {
        float x, expected, tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},     {1.0f, 0.77778f, 1e-5f}, {3.0f, 1.0f, 0.0f},
        {5.0f, 1.0317f, 1e-4f}, {10.0f, 1.37f, 1e-2f},   {-3.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fastTanh(c.x), c.expected, c.tolerance) << "fastTanh(" << c.x << ")";
    EXPECT_GT(fastTanh(100.0f), fastTanh(10.0f));
}

TEST(EngineMath, WrapPiBringsPhasesIntoMinusPiUpToPi)
{
    const float pi = 3.1415927f, twoPi = 6.2831855f;
    struct Case
    {
        float x, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f}, {3.6f, 3.6f - twoPi},   {-pi, -pi},
        {pi, -pi},    {-3.2f, -3.2f + twoPi}, {1.7f * 7.0f, 1.7f * 7.0f - twoPi - twoPi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapPi(c.x), c.expected) << "wrapPi(" << c.x << ")";
    EXPECT_TRUE(std::isnan(wrapPi(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EngineMath, NextPow2GivesTheSmallestPowerOfTwoNotBelowNAndAtLeastTwoUpToTwoToThe30)
{
    const int cases[][2] = {{0, 2},
                            {1, 2},
                            {2, 2},
                            {3, 4},
                            {4, 4},
                            {5, 8},
                            {2880, 4096},
                            {4096, 4096},
                            {4097, 8192},
                            {1 << 30, 1 << 30},
                            {(1 << 30) + 1, 1 << 30},
                            {std::numeric_limits<int>::max(), 1 << 30}};
    for (const auto& c : cases)
        EXPECT_EQ(nextPow2(c[0]), c[1]) << "nextPow2(" << c[0] << ")";
}
