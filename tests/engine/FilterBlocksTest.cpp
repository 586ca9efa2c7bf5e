/*
 * Checks the small filter blocks at their limits and against exact recurrences: the one-pole's
 * coefficient extremes and corner rule, the DC blocker's geometric decay, and the Smoothed step.
 */
#include "DcBlocker.h"
#include "OnePole.h"
#include "Smoothed.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OnePole, CoefficientOneFollowsTheInputAndZeroHoldsTheState)
{
    OnePole follow{1.0f, 0.0f};
    OnePole hold{0.0f, 0.25f};
    for (float x : {0.5f, -2.0f, 7.0f})
    {
        // Coefficient 1 outputs the input and 0 keeps the state, consistent with the state moving
        // by coeff × (x - state).
        EXPECT_EQ(follow.process(x), x);
        EXPECT_EQ(hold.process(x), 0.25f);
    }
}

TEST(OnePole, LowPassSettlesOnAStepAndItsComplementIsAHighPass)
{
    OnePole lp{onePoleCoefficient(1000.0f, 48000.0f), 0.0f};
    float high = 0.0f;
    for (int n = 0; n < 48000; ++n)
        high = 1.0f - lp.process(1.0f);
    EXPECT_NEAR(lp.state, 1.0f, 1e-6f);
    EXPECT_NEAR(high, 0.0f, 1e-6f);
}

TEST(OnePole, CoefficientFollowsTheCornerFrequencyRule)
{
    struct Case
    {
        float hz, fs, expected;
    };
    const Case cases[] = {
        {9000.0f, 48000.0f, 0.692136f}, {10804.5f, 22050.0f, 0.953984f}, {120.0f, 48000.0f, 0.0155852f}};
    for (const auto& c : cases)
        EXPECT_NEAR(onePoleCoefficient(c.hz, c.fs), c.expected, 1e-6f) << c.hz << " Hz at " << c.fs;
}

TEST(DcBlocker, ConstantInputDecaysGeometricallyByThePoleRadius)
{
    DcBlocker dc;
    dc.r = 0.9f;
    float expected = 1.0f;
    for (int n = 0; n < 20; ++n)
    {
        // With a step in and r = 0.9 the output is 1 at first, then 1 - 1 + 0.9 × 1 = 0.9, and
        // each later output is r times the one before.
        EXPECT_FLOAT_EQ(dc.process(1.0f), expected) << "sample " << n;
        expected *= 0.9f;
    }
    for (int n = 0; n < 2000; ++n)
        dc.process(1.0f);
    EXPECT_NEAR(dc.y1, 0.0f, 1e-6f);
}

TEST(Smoothed, StepsAFractionOfTheRemainingDistanceEachTime)
{
    Smoothed s{0.0f};
    EXPECT_EQ(s.current, 0.0f);
    EXPECT_EQ(s.target, 0.0f);
    s.target = 1.0f;
    s.step(0.5f);
    // 0 + 0.5 × (1 - 0) = 0.5, then 0.5 + 0.5 × 0.5 = 0.75; a coefficient of 1 lands on the
    // target, and 0 stays put.
    EXPECT_EQ(s.current, 0.5f);
    s.step(0.5f);
    EXPECT_EQ(s.current, 0.75f);
    s.step(1.0f);
    EXPECT_EQ(s.current, 1.0f);
    s.target = 3.0f;
    s.step(0.0f);
    EXPECT_EQ(s.current, 1.0f);
}
